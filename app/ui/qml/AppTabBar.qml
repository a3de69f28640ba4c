import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kalvoren

// The app's tab strip: the chosen tab's caption and mark in the accent for text, which reads
// at 4.5:1 on the page and the bar in both looks (the brand blue itself does not).
TabBar {
    Material.accent: Theme.accentText
    Material.foreground: Theme.mutedText
    font.family: Theme.fontFamily
}
