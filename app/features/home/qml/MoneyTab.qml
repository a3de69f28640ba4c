import QtQuick
import Kalvoren

// The "Param" tab: nothing for a user who does not manage the business, the reports screen for
// a retail manager, the money hub for a wholesale manager.
Item {
    id: root
    /// The home shell that decides what the tab shows.
    property HomeShellState shell: null
    readonly property int view: shell ? shell.moneyView : HomeShellState.None

    objectName: "moneyTab"

    HubPage {
        anchors.fill: parent
        visible: root.view === HomeShellState.Hub
        heading: qsTr("Param")
        subheading: qsTr("Kasa, gelir gider ve raporlar.")
        cards: root.shell ? root.shell.moneyHub : null
    }
    Loader {
        anchors.fill: parent
        active: root.view === HomeShellState.Reports
        sourceComponent: ScreenLoader {
            component: "ReportsScreen"
            routeName: qsTr("Raporlar")
        }
    }
}
