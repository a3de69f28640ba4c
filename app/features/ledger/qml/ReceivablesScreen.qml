import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/transactions/receivables": who is overdue, what falls due this week, and WhatsApp reminders.
Page {
    id: page
    objectName: "receivablesScreen"
    Material.accent: Theme.accentStrong

    ReceivablesState { id: receivables }
    ScreenRouting { holder: receivables }
    LedgerConfirmHost { prompts: receivables.prompts }
    Component.onCompleted: receivables.start()

    background: Rectangle { color: Theme.pageBackground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppBar {
            Layout.fillWidth: true
            titleObjectName: "screenTitle"
            onBackRequested: Router.back()
            title: qsTr("Tahsilat")
        }

        AppTabBar {
            id: tabs
            Layout.fillWidth: true
            TabButton { objectName: "overdueTab"; text: receivables.overdueTabTitle }
            TabButton { objectName: "upcomingTab"; text: receivables.upcomingTabTitle }
        }

        BusyIndicator {
            visible: receivables.loading
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 48
        }
        Label {
            objectName: "receivablesBuilding"
            visible: receivables.loading && receivables.buildingText !== ""
            text: receivables.buildingText
            color: Theme.mutedText
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
        }
        Item { visible: receivables.loading; Layout.fillHeight: true }

        StackLayout {
            visible: !receivables.loading
            currentIndex: tabs.currentIndex
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Vadesi geçen
            Item {
                EmptyStateView {
                    anchors.fill: parent
                    visible: receivables.overdue.count === 0
                    icon: "✓"
                    title: qsTr("Vadesi geçen alacağınız yok")
                    message: qsTr("Veresiye yazarken vade koyarsanız gecikenler burada toplanır ve tek dokunuşla hatırlatabilirsiniz.")
                }
                AppListView {
                    id: overdueList
                    objectName: "overdueList"
                    anchors.fill: parent
                    visible: receivables.overdue.count > 0
                    clip: true
                    spacing: 10
                    model: receivables.overdue
                    reuseItems: true
                    ScrollBar.vertical: ScrollBar {}
                    // The list holds the pages read so far; its end asks for the next one. The end
                    // reached while a page was on its way asks again once the page has landed.
                    function askForMoreAtTheEnd() {
                        if (overdueList.atYEnd && overdueList.count > 0 && receivables.overdueHasMore)
                            receivables.loadMoreOverdue()
                    }
                    onAtYEndChanged: overdueList.askForMoreAtTheEnd()
                    onCountChanged: Qt.callLater(overdueList.askForMoreAtTheEnd) // qmllint disable type
                    header: Item {
                        width: ListView.view ? ListView.view.width : 0
                        implicitHeight: summary.implicitHeight + 20
                        Rectangle {
                            id: summary
                            y: 12
                            width: Math.min(parent.width - 2 * Theme.pagePadding, Theme.listMaxWidth)
                            x: (parent.width - width) / 2
                            implicitHeight: 72
                            radius: 14
                            color: Theme.dangerSurface
                            RowLayout {
                                anchors.fill: parent
                                anchors.margins: 14
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Label { text: qsTr("Vadesi geçen toplam"); color: Theme.mutedText }
                                    Label {
                                        objectName: "totalOverdue"
                                        // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                                        text: receivables.totalOverdueText // qmllint disable unqualified
                                        color: Theme.dangerText; font.pixelSize: 22; font.bold: true
                                    }
                                }
                                Label {
                                    // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                                    text: receivables.customerCountText // qmllint disable unqualified
                                    color: Theme.text
                                }
                            }
                        }
                    }
                    footer: Item {
                        width: ListView.view ? ListView.view.width : 0
                        // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                        implicitHeight: receivables.batchRunning ? 160 : 88 // qmllint disable unqualified
                    }
                    delegate: Item {
                        id: overdueRow
                        required property int index
                        required property string customerId
                        required property string name
                        required property int badge
                        required property string tone
                        required property string detail
                        required property string amountText
                        readonly property color toneColor: tone === "danger" ? Theme.dangerText : tone === "warning" ? Theme.warningText : Theme.accentText

                        width: ListView.view ? ListView.view.width : 0
                        implicitHeight: section.implicitHeight
                        Rectangle {
                            id: section
                            objectName: "receivableSection"
                            width: Math.min(parent.width - 2 * Theme.pagePadding, Theme.listMaxWidth)
                            x: (parent.width - width) / 2
                            implicitHeight: sectionRow.implicitHeight + 24
                            radius: 14
                            color: Theme.surface
                            border.color: Theme.divider
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                                onClicked: receivables.openCustomer(overdueRow.customerId) // qmllint disable unqualified
                            }
                            RowLayout {
                                id: sectionRow
                                x: 12; y: 12; width: parent.width - 24
                                spacing: 12
                                Rectangle {
                                    implicitWidth: 52; implicitHeight: 52; radius: 12
                                    color: Qt.rgba(overdueRow.toneColor.r, overdueRow.toneColor.g, overdueRow.toneColor.b, 0.15)
                                    ColumnLayout {
                                        anchors.centerIn: parent
                                        spacing: -2
                                        Label { text: overdueRow.badge; font.bold: true; font.pixelSize: 18; color: overdueRow.toneColor; Layout.alignment: Qt.AlignHCenter }
                                        Label { text: qsTr("gün"); font.pixelSize: 11; color: overdueRow.toneColor; Layout.alignment: Qt.AlignHCenter }
                                    }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Label { text: overdueRow.name; font.weight: Font.DemiBold; color: Theme.text; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight; Layout.fillWidth: true }
                                    Label { text: overdueRow.detail; color: Theme.mutedText; font.pixelSize: 12 }
                                    Label { text: overdueRow.amountText; color: overdueRow.toneColor; font.bold: true; font.pixelSize: 16 }
                                }
                                ColumnLayout {
                                    spacing: 4
                                    AppButton {
                                        objectName: "remindButton"; outlined: true; label: qsTr("Hatırlat")
                                        // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                                        onClicked: receivables.remind(overdueRow.index) // qmllint disable unqualified
                                    }
                                    AppButton {
                                        textOnly: true; label: qsTr("Ödeme Al")
                                        // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                                        onClicked: receivables.takePayment(overdueRow.customerId) // qmllint disable unqualified
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // Yaklaşan
            Item {
                EmptyStateView {
                    anchors.fill: parent
                    visible: receivables.upcoming.count === 0
                    icon: "▦"
                    title: qsTr("Bu hafta vadesi dolan yok")
                    message: qsTr("Önümüzdeki 7 gün içinde tahsil edilecek alacaklar burada görünür.")
                }
                AppListView {
                    id: upcomingList
                    anchors.fill: parent
                    visible: receivables.upcoming.count > 0
                    clip: true
                    spacing: 8
                    topMargin: 12
                    model: receivables.upcoming
                    ScrollBar.vertical: ScrollBar {}
                    delegate: ItemDelegate {
                        id: upcomingRow
                        required property string customerId
                        required property string name
                        required property int badge
                        required property string detail
                        required property string amountText

                        width: ListView.view ? Math.min(ListView.view.width - 2 * Theme.pagePadding, Theme.listMaxWidth) : 0
                        x: ListView.view ? (ListView.view.width - width) / 2 : 0
                        // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                        onClicked: receivables.openCustomer(customerId) // qmllint disable unqualified
                        background: Rectangle { radius: 12; color: Theme.surface; border.color: Theme.divider }
                        contentItem: RowLayout {
                            spacing: 12
                            Rectangle {
                                implicitWidth: 40; implicitHeight: 40; radius: 20
                                color: Theme.chipBackground
                                Label { anchors.centerIn: parent; text: upcomingRow.badge; font.bold: true; color: Theme.accentText }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                Label { text: upcomingRow.name; color: Theme.text; font.weight: Font.DemiBold; elide: Text.ElideRight; Layout.fillWidth: true }
                                Label { text: upcomingRow.detail; color: Theme.mutedText; font.pixelSize: 12 }
                            }
                            Label { text: upcomingRow.amountText; color: Theme.text; font.bold: true }
                        }
                    }
                }
            }
        }
    }

    AppButton {
        objectName: "remindAll"
        visible: receivables.canRemindAll && !receivables.loading && tabs.currentIndex === 0
        label: qsTr("Hepsine hatırlat")
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        onClicked: receivables.remindAll()
    }

    // While the batch's list of debtors is read: how far it is.
    Rectangle {
        objectName: "batchReadingPanel"
        visible: receivables.batchReading
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        implicitHeight: readingColumn.implicitHeight + 28
        color: Theme.surface
        border.color: Theme.divider
        ColumnLayout {
            id: readingColumn
            x: Theme.pagePadding; y: 14
            width: parent.width - 2 * Theme.pagePadding
            spacing: 8
            ProgressBar { Layout.fillWidth: true; value: receivables.batchReadingProgress }
            Label { objectName: "batchReadingText"; text: receivables.batchReadingText; color: Theme.text }
        }
    }

    // The batch panel: one chat after another, at the user's pace.
    Rectangle {
        objectName: "batchPanel"
        visible: receivables.batchRunning
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        implicitHeight: batchColumn.implicitHeight + 28
        color: Theme.surface
        border.color: Theme.divider
        ColumnLayout {
            id: batchColumn
            x: Theme.pagePadding; y: 14
            width: parent.width - 2 * Theme.pagePadding
            spacing: 8
            ProgressBar { Layout.fillWidth: true; value: receivables.batchProgress }
            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label { objectName: "batchCount"; text: receivables.batchCountText; color: Theme.text; font.weight: Font.DemiBold }
                    Label { text: receivables.batchNextText; color: Theme.mutedText; wrapMode: Text.Wrap; maximumLineCount: 2; Layout.fillWidth: true }
                }
                AppButton { textOnly: true; label: qsTr("Bitir"); onClicked: receivables.finishBatch() }
                AppButton {
                    objectName: "batchNext"
                    label: receivables.batchHasNext ? qsTr("Sıradaki") : qsTr("Tamam")
                    onClicked: receivables.batchHasNext ? receivables.next() : receivables.finishBatch()
                }
            }
        }
    }
}
