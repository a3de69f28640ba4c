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
    // Up to a hundred matches: a list that makes only the rows in view, in its own share of the
    // sheet; the arrows and Tab still go through the sheet (the list leaves the keys to it).
    AppListView {
        id: matches
        objectName: "productPickerMatches"
        width: sheet.width
        height: Math.min(contentHeight, Math.max(120, (sheet.parent ? sheet.parent.height : 600) * sheet.maxShare - 150))
        clip: true
        keyNavigationEnabled: false
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        model: search.products
        delegate: SheetEntry {
            id: match
            required property int index
            required property string name
            required property string priceText
            width: ListView.view.width
            title: name
            subtitle: priceText
            // A row reached from the keyboard is scrolled into the list's view.
            onActiveFocusChanged: if (activeFocus) ListView.view.positionViewAtIndex(match.index, ListView.Contain)
            // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
            onClicked: sheet.finish(search.choose(match.index)) // qmllint disable unqualified
        }
    }
}
