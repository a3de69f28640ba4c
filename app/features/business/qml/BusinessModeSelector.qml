pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The two ways of working as option cards, retail first; the chosen one has a check mark.
ColumnLayout {
    id: root
    /// "retail" or "wholesale".
    property string modeKey: "retail"
    signal modeChosen(string modeKey)

    spacing: 10
    Layout.fillWidth: true

    Repeater {
        model: BusinessCatalog.modes()
        ChoiceTile {
            required property var modelData
            glyph: modelData.key === "wholesale" ? "⇆" : "⌂"
            title: modelData.title
            subtitle: modelData.description
            chosen: root.modeKey === modelData.key
            checkMark: true
            onClicked: root.modeChosen(modelData.key)
        }
    }
}
