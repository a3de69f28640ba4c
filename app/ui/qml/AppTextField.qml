import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kalvoren

// The app's one-line text field: typed text, placeholder, selection and caret in the app's
// theme, set here rather than inherited, so a field in a sheet or dialog over the window's
// overlay reads in the dark look too, and a placeholder is never Qt's pale grey (2.6:1).
TextField {
    color: Theme.text
    placeholderTextColor: Theme.mutedText
    selectionColor: Theme.accentStrong
    selectedTextColor: Theme.onPrimary
    Material.accent: Theme.accentStrong
}
