import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// One order of the e-Arşiv list: its check box, dealer, payable and state; opened, its lines.
Rectangle {
    id: card
    required property EArsivScreenState holder
    required property int index
    required property string name
    required property string subtitle
    required property bool amber
    required property bool checked
    required property bool checkable
    required property string taxableText
    required property string discountText
    required property bool hasDiscount
    required property string vatText
    required property string payableText
    property bool expanded: false

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 16
    radius: Theme.cornerRadius
    color: Theme.surface
    border.color: card.amber ? Theme.warning : Theme.divider

    ColumnLayout {
        id: column
        x: 8; y: 8; width: card.width - 16
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            CheckBox {
                objectName: "rowCheck" + card.index
                checked: card.checked
                enabled: card.checkable
                Accessible.name: card.name
                onToggled: card.holder.setRowSelected(card.index, checked)
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label { Layout.fillWidth: true; text: card.name; textFormat: Text.PlainText; elide: Text.ElideRight; font.weight: Font.DemiBold; color: Theme.text }
                Label {
                    objectName: "rowSubtitle" + card.index
                    Layout.fillWidth: true
                    text: card.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: card.amber ? Theme.warningText : Theme.mutedText
                }
            }
            ToolButton {
                objectName: "rowExpand" + card.index
                text: card.expanded ? "▴" : "▾"
                Accessible.name: card.expanded ? qsTr("Kalemleri gizle") : qsTr("Kalemleri göster")
                onClicked: card.expanded = !card.expanded
            }
        }
        EArsivLinesSection {
            Layout.fillWidth: true
            visible: card.expanded
            holder: card.holder
            index: card.index
            taxableText: card.taxableText
            discountText: card.discountText
            hasDiscount: card.hasDiscount
            vatText: card.vatText
            payableText: card.payableText
        }
    }
}
