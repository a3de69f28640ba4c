import QtQuick
import QtQuick.Controls
import Kalvoren

// The note under a breakdown that lists only the newest of more records: the header's total
// still covers them all.
Rectangle {
    id: note
    property string text
    visible: text !== ""
    implicitHeight: visible ? label.implicitHeight + 20 : 0
    color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.12)
    Label {
        id: label
        anchors.fill: parent
        anchors.margins: 10
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        text: note.text
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: Theme.text
    }
}
