import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// One customer's whole history over its page: what the customer took (credit sales; orders in
// wholesale mode) and what it paid, newest first a page at a time, following the ledger while
// it is open.
Page {
    id: page
    objectName: "customerHistoryScreen"
    Material.accent: Theme.accentStrong
    property string customerId
    /// Shown over the customer page: back closes it instead of leaving the route.
    property bool embedded: false
    signal finished()

    CustomerHistoryState { id: history; customerId: page.customerId }
    ScreenRouting { holder: history }

    function goBack() {
        if (page.embedded)
            page.finished()
        else
            Router.back()
    }
    Keys.onEscapePressed: page.goBack()
    focus: true

    background: Rectangle { color: Theme.pageBackground }
    header: AppBar {
        backObjectName: "historyBack"
        titleObjectName: "historyTitle"
        title: history.title
        onBackRequested: page.goBack()
        below: AppTabBar {
            id: tabs
            objectName: "historyTabs"
            background: Rectangle { color: Theme.appBarBackground }
            TabButton { objectName: "takenTab"; font.capitalization: Font.MixedCase; text: history.firstTabLabel }
            TabButton { objectName: "paidTab"; font.capitalization: Font.MixedCase; text: qsTr("Tahsilat geçmişi") }
        }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: tabs.currentIndex
        HistoryTab { tab: 0; rows: history.taken; tabView: history.takenView; holder: history }
        HistoryTab { tab: 1; rows: history.paid; tabView: history.paidView; holder: history }
    }
}
