import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// A breakdown without rows: a large muted icon and the text under it, centred.
ColumnLayout {
    id: empty
    property string text
    spacing: 12
    Label {
        Layout.alignment: Qt.AlignHCenter
        text: "▤"
        font.pixelSize: 40
        color: Theme.hintText
    }
    Label {
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 360
        text: empty.text
        color: Theme.mutedText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
