import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kalvoren

// The app's multi-line text field, in the app's theme as AppTextField is.
TextArea {
    color: Theme.text
    placeholderTextColor: Theme.mutedText
    selectionColor: Theme.accentStrong
    selectedTextColor: Theme.onPrimary
    Material.accent: Theme.accentStrong
}
