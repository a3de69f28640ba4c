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
    /// The cards' wording: the modes' own titles, or BusinessCatalog.setupChoices(Tr.language) where the
    /// question is how the user sells (the set-up screens).
    property var choices: BusinessCatalog.modes(Tr.language)
    signal modeChosen(string modeKey)

    spacing: 10
    Layout.fillWidth: true

    Repeater {
        model: root.choices
        ChoiceTile {
            id: tile
            objectName: "modeChoice_" + tile.key
            required property string key
            required property string label
            required subtitle
            glyph: tile.key === "wholesale" ? "⇆" : "⌂"
            title: tile.label
            chosen: root.modeKey === tile.key
            checkMark: true
            onClicked: root.modeChosen(tile.key)
        }
    }
}
