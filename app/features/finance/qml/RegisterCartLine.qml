import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One cart line of the register: name and line total, the unit price, and four controls
// (decrease, the quantity that opens the quantity dialog, increase, remove).
Item {
    id: line
    required property string productId
    required property string name
    required property string lineTotalText
    required property string unitPriceText
    required property string quantityText
    signal decrease()
    signal increase()
    signal remove()
    signal editQuantity()
    implicitHeight: column.implicitHeight + 12

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 2
        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: line.name
                elide: Text.ElideRight
                font.weight: Font.DemiBold
                color: Theme.text
            }
            Label {
                objectName: "lineTotal"
                text: line.lineTotalText
                font.weight: Font.Bold
                color: Theme.text
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                Layout.fillWidth: true
                text: line.unitPriceText
                elide: Text.ElideRight
                color: Theme.mutedText
            }
            ToolButton {
                objectName: "decrease"
                text: "−"
                Accessible.name: Tr.fill(qsTr("{0} azalt"), [line.name])
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: line.decrease()
            }
            Button {
                objectName: "quantityButton"
                flat: true
                text: line.quantityText
                Accessible.name: qsTr("Miktar")
                onClicked: line.editQuantity()
            }
            ToolButton {
                objectName: "increase"
                text: "+"
                Accessible.name: Tr.fill(qsTr("{0} artır"), [line.name])
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: line.increase()
            }
            ToolButton {
                objectName: "remove"
                text: "✕"
                Accessible.name: Tr.fill(qsTr("{0} kaldır"), [line.name])
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: line.remove()
            }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.divider
    }
}
