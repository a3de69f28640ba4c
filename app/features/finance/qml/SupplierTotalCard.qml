import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "TOPTANCILARA TOPLAM BORCUM": what the shop owes all its suppliers; red while it owes,
// green when nothing is owed or it paid ahead.
Rectangle {
    id: card
    objectName: "supplierTotalCard"
    property string amountText
    property string line
    property bool owed: false
    implicitHeight: column.implicitHeight + 32
    radius: Theme.cornerRadius
    color: card.owed ? Theme.dangerSurface : Theme.successSurface
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 4
        Label {
            text: qsTr("TOPTANCILARA TOPLAM BORCUM")
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: card.owed ? Theme.dangerText : Theme.successText
        }
        Label {
            objectName: "supplierTotalAmount"
            text: card.amountText
            font.pixelSize: 28
            font.weight: Font.Bold
            color: card.owed ? Theme.dangerText : Theme.successText
        }
        Label {
            objectName: "supplierTotalLine"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: card.line
            color: Theme.text
        }
    }
}
