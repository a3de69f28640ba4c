import QtQuick
import QtQuick.Controls
import Kalvoren

// One entry of a drop-down's list (AppComboBox's, or a screen's own delegate): the highlighted
// and pressed entry on the accent wash, on which the theme's text colours read in both looks
// (the style's own highlight is too light under them in the dark look).
ItemDelegate {
    id: entry
    background: Rectangle {
        color: entry.highlighted || entry.down ? Theme.accentSurface
             : entry.hovered ? Theme.pressedSurface : "transparent"
    }
}
