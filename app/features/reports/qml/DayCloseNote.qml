import QtQuick
import QtQuick.Controls
import Kalvoren

// A bordered, rounded box with one muted text across its width.
Rectangle {
    id: note
    property string text
    property color textColor: Theme.mutedText
    implicitHeight: label.implicitHeight + 28
    radius: 12
    color: "transparent"
    border.color: Theme.divider
    Label {
        id: label
        anchors.fill: parent
        anchors.margins: 14
        text: note.text
        color: note.textColor
        wrapMode: Text.Wrap
    }
}
