import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kalvoren

// The app's plain popup, drawn in the app's theme wherever it opens (see AppDialog).
Popup {
    Material.theme: Theme.isDark ? Material.Dark : Material.Light
    Material.accent: Theme.accentStrong
    Material.primary: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.text
    font.family: Theme.fontFamily
    font.capitalization: Font.MixedCase
    // What a modal one lays over the page below it: the theme's scrim in both looks.
    Overlay.modal: Rectangle { color: Theme.scrim }
    background: Rectangle { radius: 12; color: Theme.surface; border.color: Theme.divider }
}
