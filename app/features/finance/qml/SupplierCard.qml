import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One supplier: the badge, the name and phone, the balance with its word, the goods taken and
// the money paid, and the three actions ("Mal aldım", "Ödeme yaptım", the statement).
Rectangle {
    id: card
    required property string supplierId
    required property string name
    required property string initial
    required property string phone
    required property string address
    required property string notes
    required property string balanceText
    required property string balanceLabel
    required property bool owes
    required property string figuresText
    required property int index
    signal addDebt()
    signal addPayment()
    signal showStatement()
    signal editRequested()
    signal deleteRequested()

    objectName: "supplierCard" + index
    implicitHeight: column.implicitHeight + 24
    radius: Theme.cornerRadius
    color: Theme.surface
    border.color: Theme.divider

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Rectangle {
                width: 40; height: 40; radius: 20
                color: Theme.accentSurface
                Label { anchors.centerIn: parent; text: card.initial; font.weight: Font.Bold; color: Theme.accentText }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    objectName: "supplierName"
                    Layout.fillWidth: true
                    text: card.name
                    elide: Text.ElideRight
                    font.weight: Font.DemiBold
                    font.pixelSize: 16
                    color: Theme.text
                }
                Label {
                    Layout.fillWidth: true
                    visible: card.phone !== ""
                    text: card.phone
                    elide: Text.ElideRight
                    color: Theme.mutedText
                    font.pixelSize: 12
                }
            }
            ColumnLayout {
                spacing: 0
                Label {
                    objectName: "supplierBalance"
                    Layout.alignment: Qt.AlignRight
                    text: card.balanceText
                    font.weight: Font.Bold
                    font.pixelSize: 16
                    color: card.owes ? Theme.dangerText : Theme.text
                }
                Label {
                    objectName: "supplierBalanceLabel"
                    Layout.alignment: Qt.AlignRight
                    text: card.balanceLabel
                    font.pixelSize: 12
                    color: card.owes ? Theme.dangerText : Theme.successText
                }
            }
            ToolButton {
                objectName: "editSupplier"
                text: "✎"
                Accessible.name: qsTr("Düzenle")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Düzenle")
                onClicked: card.editRequested()
            }
            ToolButton {
                objectName: "deleteSupplier"
                text: "✕"
                Accessible.name: qsTr("Sil")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Sil")
                onClicked: card.deleteRequested()
            }
        }
        Label {
            objectName: "supplierFigures"
            Layout.fillWidth: true
            text: card.figuresText
            elide: Text.ElideRight
            color: Theme.mutedText
            font.pixelSize: 13
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            AppButton {
                objectName: "addDebt"
                Layout.fillWidth: true
                outlined: true
                label: qsTr("Mal aldım")
                onClicked: card.addDebt()
            }
            AppButton {
                objectName: "addPayment"
                Layout.fillWidth: true
                label: qsTr("Ödeme yaptım")
                onClicked: card.addPayment()
            }
            ToolButton {
                objectName: "showStatement"
                text: "☰"
                Accessible.name: qsTr("Hesap dökümü")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Hesap dökümü")
                onClicked: card.showStatement()
            }
        }
    }
}
