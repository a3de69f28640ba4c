pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kalvoren

// The app's drop-down: the box, its list and every entry in the app's theme, set here rather
// than inherited, since the list opens in the window's overlay. The chosen entry reads in the
// accent for text. Each entry is a plain label: an "&" (as in "Fruit & Vegetables") is a
// letter, never a shortcut mark.
ComboBox {
    id: control
    /// The objectName of each entry's label, for a test to find the entries by.
    property string entryName: ""
    font.family: Theme.fontFamily
    Material.theme: Theme.isDark ? Material.Dark : Material.Light
    Material.accent: Theme.accentStrong
    Material.background: Theme.surface
    Material.foreground: Theme.text

    delegate: AppComboEntry {
        id: entry
        required property int index
        required property var model
        width: ListView.view ? ListView.view.width : implicitWidth
        highlighted: control.highlightedIndex === entry.index
        hoverEnabled: control.hoverEnabled
        /// The entry's text: its role of the model, or the entry itself.
        readonly property string shown: {
            if (!control.textRole)
                return entry.model.modelData
            return Array.isArray(control.model) ? entry.model.modelData[control.textRole]
                                                : entry.model[control.textRole]
        }
        Accessible.name: entry.shown
        contentItem: Label {
            objectName: control.entryName
            text: entry.shown
            font: control.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            color: control.currentIndex === entry.index ? Theme.accentText : Theme.text
        }
    }

    popup.background: Rectangle {
        radius: 8
        color: Theme.surface
        border.color: Theme.divider
    }
}
