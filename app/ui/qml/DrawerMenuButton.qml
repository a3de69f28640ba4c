import QtQuick
import QtQuick.Controls
import Kalvoren

// The menu button of an app bar: shown only when the page has a side drawer, which it opens.
ToolButton {
    /// The page's side drawer; null hides the button.
    property var drawer: null

    visible: drawer !== null && drawer !== undefined
    text: "☰"
    font.pixelSize: 20
    ToolTip.visible: hovered
    ToolTip.text: Tr.text("Menüyü aç", Tr.language)
    onClicked: drawer.open()
}
