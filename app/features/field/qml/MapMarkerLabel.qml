import QtQuick
import QtQuick.Controls
import Kalvoren

// The name under or over a map marker: a white box with round corners, bold 11-point text, at
// most two lines, ending in an ellipsis.
Label {
    property int maxWidth: 130
    width: Math.min(implicitWidth, maxWidth)
    padding: 3
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    maximumLineCount: 2
    elide: Text.ElideRight
    font.pixelSize: 11
    font.weight: Font.Bold
    color: Theme.text
    background: Rectangle { color: Theme.surface; radius: 6; border.color: Theme.divider }
}
