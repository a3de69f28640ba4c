import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kalvoren

// The app's menu, drawn in the app's theme wherever it opens (see AppDialog).
Menu {
    Material.theme: Theme.isDark ? Material.Dark : Material.Light
    Material.accent: Theme.accentStrong
    Material.primary: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.text
    font.family: Theme.fontFamily
    font.capitalization: Font.MixedCase
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 40
        radius: 8
        color: Theme.surface
        border.color: Theme.divider
    }
}
