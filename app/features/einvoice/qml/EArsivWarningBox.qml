import QtQuick
import QtQuick.Controls
import Kalvoren

// An amber box with one warning; the text is shown as plain text.
Rectangle {
    id: box
    property string text
    implicitHeight: label.implicitHeight + 20
    radius: Theme.cornerRadius
    color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.14)
    border.color: Theme.warning
    Label {
        id: label
        x: 10; y: 10; width: box.width - 20
        text: "⚠ " + box.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.warningText
    }
}
