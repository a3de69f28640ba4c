pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kalvoren

// The category chips above the product list: "Tümü" and one chip per category name. Takes no
// space when the business has no categories (or they could not be read). Choosing a chip calls
// chosen(id), with null for "Tümü".
Item {
    id: root
    property string businessId: ""
    property string selectedId: ""
    signal chosen(var categoryId)

    implicitHeight: categories.hasCategories ? 36 : 0
    visible: categories.hasCategories

    ProductCategories {
        id: categories
        businessId: root.businessId
        selectedId: root.selectedId
    }

    AppListView {
        anchors.fill: parent
        orientation: ListView.Horizontal
        spacing: 6
        leftMargin: 16
        rightMargin: 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: categories.chips
        delegate: Rectangle {
            id: chip
            required property int index
            required property string name
            required property bool selected
            height: 36
            width: chipLabel.implicitWidth + 28
            radius: 18
            color: selected ? Theme.accentStrong : Theme.chipBackground
            border.color: selected ? Theme.accentStrong : Theme.divider
            Label {
                id: chipLabel
                anchors.centerIn: parent
                text: chip.name
                font.pixelSize: 13
                font.weight: chip.selected ? Font.DemiBold : Font.Normal
                color: chip.selected ? Theme.onPrimary : Theme.text
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.chosen(categories.chips.categoryAt(chip.index))
            }
        }
    }
}
