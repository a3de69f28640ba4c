import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kalvoren

// The app's look at the root of a view: the page's background, the font (Inter, texts as
// written: Qt's upper-casing is not Turkish-aware and would turn "git" into "GIT") and the
// Material theme, accent and colours of the app's Theme, light or dark, for every control
// below it. The root view is one; a view shown alone (a test, a screenshot) is another.
Pane {
    padding: 0
    font.family: Theme.fontFamily
    font.capitalization: Font.MixedCase
    background: Rectangle { color: Theme.pageBackground }

    Material.theme: Theme.isDark ? Material.Dark : Material.Light
    Material.accent: Theme.accentStrong
    Material.primary: Theme.primary
    Material.background: Theme.pageBackground
    Material.foreground: Theme.text
    // The same look for what opens in the window's overlay without one of its own.
    Component.onCompleted: {
        Theme.lookAfterWindowOf(this)
        // Qt's hover tooltip is one, shared by every item. Fading out, it stays drawn for good
        // when its item is hidden meanwhile (Qt 6.4): a page that opens over the home while
        // the compact rail's "Kasa" tooltip fades left it over the new page's back arrow and
        // title. It closes at once instead.
        ToolTip.toolTip.exit = null
    }
}
