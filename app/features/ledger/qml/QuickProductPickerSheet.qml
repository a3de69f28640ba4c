import QtQuick
import QtQuick.Controls
import Kalvoren

// Picks one product of the business (searched over all of them); answers the product
// (id, name, salePrice, unit) or null. Enter in the search takes the only match.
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
        objectName: "productPickerSearch"
        hint: qsTr("Ürün ara...")
        onEdited: text => search.searchText = text
        Keys.onReturnPressed: event => sheet.takeOnlyMatch(event)
        Keys.onEnterPressed: event => sheet.takeOnlyMatch(event)
    }
    function takeOnlyMatch(event) {
        if (search.products.count !== 1)
            return
        event.accepted = true
        sheet.finish(search.choose(0))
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
