import QtQuick
import Kalvoren

// The "Bugün" tab of a wholesale business: the day's route, orders, van stock and the evening
// count as shortcut cards.
HubPage {
    /// The home shell whose hub cards are shown.
    property HomeShellState shell: null

    objectName: "todayTab"
    heading: qsTr("Bugün")
    subheading: qsTr("Rotan, siparişlerin ve akşam sayımın.")
    cards: shell ? shell.todayHub : null
}
