import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The account screens' reassurance: the ledger stays on this device, encrypted. A small lock
// and one line of small secondary text that wraps when the row is narrow.
RowLayout {
    id: note
    objectName: "encryptedLedgerNote"
    spacing: 8

    // A small padlock drawn from two shapes: the fonts carry no lock glyph.
    Item {
        objectName: "encryptedLedgerLock"
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 1
        implicitWidth: 10
        implicitHeight: 13
        Rectangle {
            x: 2
            width: 6
            height: 9
            radius: 3
            color: "transparent"
            border.width: 1.5
            border.color: Theme.mutedText
        }
        Rectangle {
            y: 5
            width: 10
            height: 8
            radius: 2
            color: Theme.mutedText
        }
    }
    Label {
        objectName: "encryptedLedgerNoteText"
        Layout.fillWidth: true
        text: qsTr("Defteriniz bu bilgisayarda şifreli saklanır")
        font.pixelSize: 12
        color: Theme.mutedText
        wrapMode: Text.Wrap
    }
}
