import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kalvoren

// The app's dialog: a Dialog drawn in the app's theme, light or dark, wherever it opens. A
// popup takes its look from the item it opens over, and one opened over the window's overlay
// (a picker, a question asked by the shell) would take Qt's white default; so every dialog,
// picker and question of the app is one of these, and its surface, text, accent and font are
// decided here, once.
//   AppDialog { title: qsTr("Bakiye Güncelle"); LabeledTextField { … } }
Dialog {
    Material.theme: Theme.isDark ? Material.Dark : Material.Light
    Material.accent: Theme.accentStrong
    Material.primary: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.text
    font.family: Theme.fontFamily
    font.capitalization: Font.MixedCase
    // What a modal one lays over the page below it: the theme's scrim in both looks.
    Overlay.modal: Rectangle { color: Theme.scrim }
    // Drawn here, not by the style: the surface is the theme's in both looks, and a renderer
    // without shader effects (the style draws its shadow with one) still draws it.
    background: Rectangle { radius: 16; color: Theme.surface; border.color: Theme.divider }
}
