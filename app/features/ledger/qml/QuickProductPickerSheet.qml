import QtQuick
import QtQuick.Controls
import Kalvoren

// Picks one product of the business (searched over all of them); answers the product
// (id, name, salePrice, unit) or null.
BottomSheet {
    id: sheet
    objectName: "quickProductPickerSheet"
    property string heading: qsTr("Ürün seç")
    maxShare: 0.85
    ProductSearchState { id: search }
    Component.onCompleted: search.start()

    Label { x: 24; text: sheet.heading; font.pixelSize: 18; font.weight: Font.Bold; color: Theme.text }
    SearchField {
        x: 16
        width: sheet.width - 32
        hint: qsTr("Ürün ara...")
        onEdited: text => search.searchText = text
    }
    Repeater {
        model: search.products
        SheetEntry {
            required property int index
            required property string name
            required property string priceText
            title: name
            subtitle: priceText
            // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
            onClicked: sheet.finish(search.choose(index)) // qmllint disable unqualified
        }
    }
}
