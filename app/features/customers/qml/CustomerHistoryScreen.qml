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
    Material.accent: Theme.primary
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
    header: ToolBar {
        Material.foreground: Theme.appBarForeground
        background: Rectangle { color: Theme.appBarBackground }
        implicitHeight: 104
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                Layout.leftMargin: 4
                ToolButton {
                    objectName: "historyBack"
                    text: "←"
                    font.pixelSize: 22
                    onClicked: page.goBack()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    FocusRing { shown: parent.visualFocus; radius: 6 }
                }
                Label {
                    objectName: "historyTitle"
                    Layout.fillWidth: true
                    text: history.title
                    elide: Text.ElideRight
                    font.pixelSize: Theme.appBarTitleSize
                    font.weight: Theme.appBarTitleWeight
                    color: Theme.appBarTitleColor
                }
            }
            TabBar {
                id: tabs
                objectName: "historyTabs"
                Layout.fillWidth: true
                background: Rectangle { color: Theme.appBarBackground }
                TabButton { objectName: "takenTab"; font.capitalization: Font.MixedCase; text: history.firstTabLabel }
                TabButton { objectName: "paidTab"; font.capitalization: Font.MixedCase; text: qsTr("Tahsilat geçmişi") }
            }
        }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: tabs.currentIndex
        HistoryTab { tab: 0; rows: history.taken; tabView: history.takenView; holder: history }
        HistoryTab { tab: 1; rows: history.paid; tabView: history.paidView; holder: history }
    }
}
