import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The shop at a glance: the greeting with the business's name, the cards other features place
// here, the money summary and today's figures for owners and admins, the staff member's day,
// the getting-started steps, two figures, the pending work, the quick actions and the newest
// records. Every figure comes from DashboardController; DashboardScreenState decides when they
// load and what the header says. Pull the page down (or press F5) to sync and reload.
Page {
    id: screen
    objectName: "dashboardScreen"
    focus: true
    background: Rectangle { color: Theme.pageBackground }

    /// The menu button was pressed: the home shell hosting this screen opens its drawer. Alone
    /// (route "/dashboard") nobody listens and the button does nothing.
    signal menuRequested()

    readonly property bool loading: DashboardController.state === DashboardController.Loading
    readonly property string currency: DashboardController.currency

    Keys.onPressed: event => {
        if (event.key === Qt.Key_F5) {
            screenState.pullToRefresh()
            event.accepted = true
        }
    }

    DashboardScreenState {
        id: screenState
        lowStockCount: DashboardController.lowStockCount
        debtorCount: DashboardController.debtorCount
        checklistKnown: DashboardController.tasksReady
        checklistVisible: DashboardController.checklistVisible
        language: Tr.language
    }
    ScreenRouting {
        holder: screenState
        onReturned: (route, result) => screenState.pageClosed(route)
    }

    // The sheets are made on their first opening, not with the home: most days never open them.
    // Qt 6.4's linter cannot tie a component made later to this file's ids; each is only made
    // here.
    LazyPopup {
        id: notificationsSheet
        sourceComponent: NotificationsSheet {
            onRouteChosen: route => screenState.open(route) // qmllint disable unqualified
        }
    }
    LazyPopup {
        id: debtorsSheet
        sourceComponent: DebtorsSheet {
            debtors: DashboardController.debtors
            debtorCount: DashboardController.debtorCount
            onMoreWanted: DashboardController.loadMoreDebtors()
            totalReceivable: DashboardController.totalReceivable
            currency: screen.currency // qmllint disable unqualified
            onDebtorChosen: (customerId, customerName) => screenState.open("/transactions", // qmllint disable unqualified
                { "customerId": customerId, "customerName": customerName })
        }
    }

    BusyIndicator {
        objectName: "refreshIndicator"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 8
        z: 2
        width: 40
        height: 40
        running: screenState.refreshing
        visible: running
    }

    Flickable {
        id: flick
        objectName: "dashboardFlickable"
        anchors.fill: parent
        contentWidth: width
        contentHeight: page.implicitHeight + 16
        clip: true
        // A pull past the top by more than 40 units syncs and reloads.
        onDragEnded: if (contentY < -40) screenState.pullToRefresh()
        ScrollBar.vertical: OverflowScrollBar { overflowing: flick.contentHeight > flick.height }

        ColumnLayout {
            id: page
            width: Math.min(flick.width - 2 * Theme.pagePadding, Theme.listMaxWidth)
            x: (flick.width - width) / 2
            y: 8
            spacing: 0

            // ---- header ----
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                AbstractButton {
                    id: menuButton
                    objectName: "dashboardMenuButton"
                    implicitWidth: 44
                    implicitHeight: 44
                    focusPolicy: Qt.StrongFocus
                    hoverEnabled: true
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Menüyü aç")
                    onClicked: screen.menuRequested()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    background: Rectangle {
                        radius: 12
                        color: menuButton.hovered ? Theme.pressedSurface : Theme.surface
                        border.color: Theme.divider
                        FocusRing { shown: menuButton.activeFocus; gap: 0 }
                    }
                    contentItem: Column {
                        topPadding: 4
                        Label { anchors.horizontalCenter: parent.horizontalCenter; text: "☰"; color: Theme.text; font.pixelSize: 16 }
                        Label { anchors.horizontalCenter: parent.horizontalCenter; text: qsTr("Menü"); color: Theme.mutedText; font.pixelSize: 9 }
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        text: "Kalvoren+"
                        color: Theme.accentText
                        font.pixelSize: 22
                        font.bold: true
                    }
                    Label {
                        objectName: "greeting"
                        Layout.fillWidth: true
                        text: screenState.greeting
                        color: Theme.mutedText
                        elide: Text.ElideRight
                    }
                }
                AbstractButton {
                    id: bell
                    objectName: "notificationsButton"
                    implicitWidth: 44
                    implicitHeight: 44
                    focusPolicy: Qt.StrongFocus
                    hoverEnabled: true
                    Accessible.role: Accessible.Button
                    Accessible.name: screenState.notificationTooltip
                    ToolTip.visible: hovered
                    ToolTip.text: screenState.notificationTooltip
                    onClicked: {
                        // The sheet shows the counts of this moment.
                        const sheet = notificationsSheet.made() as NotificationsSheet
                        sheet.lowStockNotice = screenState.lowStockNotice
                        sheet.debtorNotice = screenState.debtorNotice
                        sheet.done = false
                        sheet.open()
                    }
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    background: Rectangle {
                        radius: 22
                        color: bell.hovered ? Theme.pressedSurface : Theme.surface
                        border.color: Theme.divider
                        FocusRing { shown: bell.activeFocus; gap: 0 }
                    }
                    contentItem: Label { text: "✉"; color: Theme.text; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter; font.pixelSize: 18 }
                    Rectangle {
                        objectName: "notificationBadge"
                        visible: screenState.notificationBadge > 0
                        anchors.right: parent.right
                        anchors.top: parent.top
                        width: 20
                        height: 20
                        radius: 10
                        color: Theme.dangerFill
                        border.color: Theme.onPrimary
                        border.width: 2
                        Label {
                            anchors.centerIn: parent
                            text: screenState.notificationBadge
                            color: Theme.onPrimary
                            font.pixelSize: 10
                            font.bold: true
                        }
                    }
                }
                AbstractButton {
                    id: settingsButton
                    objectName: "settingsButton"
                    implicitWidth: 44
                    implicitHeight: 44
                    focusPolicy: Qt.StrongFocus
                    hoverEnabled: true
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Ayarlar")
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Ayarlar")
                    onClicked: screenState.open("/settings")
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    background: Rectangle {
                        radius: 22
                        color: settingsButton.hovered ? Theme.pressedSurface : Theme.surface
                        border.color: Theme.divider
                        FocusRing { shown: settingsButton.activeFocus; gap: 0 }
                    }
                    contentItem: Label { text: "⚙"; color: Theme.text; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter; font.pixelSize: 18 }
                }
            }
            Item { implicitHeight: 16 }

            // ---- changes of this computer that another one replaced, waiting for review ----
            NoticeBanner {
                objectName: "conflictNotice"
                Layout.fillWidth: true
                Layout.bottomMargin: visible ? 16 : 0
                text: DashboardController.conflictNotice
                action: DashboardController.conflictAction
                onActionClicked: screenState.open("/sync-conflicts")
            }

            // ---- how safe the records are (the guest banner without an account) ----
            BackupStatusView {
                Layout.fillWidth: true
                Layout.bottomMargin: visible ? 16 : 0
            }
            UploadProgressBar {
                Layout.fillWidth: true
                Layout.bottomMargin: visible ? 16 : 0
            }

            // ---- cards other features place here ----
            VideoTutorialCard { Layout.bottomMargin: 16 }
            StaffTodayCard {
                objectName: "staffTodayCard"
                visible: screenState.staffCardShown
                Layout.bottomMargin: 16
                lines: screenState.staffLines
                emptyText: screenState.staffEmptyText
                onLineTapped: route => screenState.pushAndRefreshStaffToday(route)
            }

            // ---- the money of the day (owners and admins) ----
            ColumnLayout {
                objectName: "dailySummary"
                visible: screenState.canSeeMoney
                Layout.fillWidth: true
                Layout.bottomMargin: 16
                spacing: 8
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("GÜNLÜK ÖZET")
                        color: Theme.mutedText
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                    AppButton {
                        objectName: "reportsLink"
                        textOnly: true
                        Layout.preferredHeight: 36
                        label: qsTr("Detaylar")
                        onClicked: screenState.open("/reports")
                    }
                }
                AbstractButton {
                    id: receivableCard
                    objectName: "dashboardReceivableCard"
                    Layout.fillWidth: true
                    padding: 18
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: qsTr("Toplam Alacak")
                    onClicked: {
                        const sheet = debtorsSheet.made() as DebtorsSheet
                        sheet.done = false
                        sheet.open()
                    }
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    background: Rectangle {
                        radius: 16
                        color: Theme.accentStrong
                        FocusRing { shown: receivableCard.activeFocus; gap: 2 }
                    }
                    contentItem: ColumnLayout {
                        spacing: 4
                        RowLayout {
                            Layout.fillWidth: true
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label { text: qsTr("Toplam Alacak"); color: Theme.onPrimary }
                                Label {
                                    objectName: "totalReceivable"
                                    Layout.fillWidth: true
                                    text: screen.loading ? "..." : DashboardCards.money(DashboardController.totalReceivable, screen.currency, Tr.language)
                                    color: Theme.onPrimary
                                    font.pixelSize: 28
                                    font.bold: true
                                    elide: Text.ElideRight
                                }
                            }
                            Label {
                                objectName: "debtorBadge"
                                leftPadding: 10
                                rightPadding: 10
                                topPadding: 5
                                bottomPadding: 5
                                text: "☺ " + DashboardController.debtorCount
                                color: Theme.onPrimary
                                font.bold: true
                                background: Rectangle { radius: height / 2; color: Qt.rgba(1, 1, 1, 0.2) }
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            Label { text: "ℹ"; color: Theme.onPrimary; font.pixelSize: 12 }
                            Label {
                                Layout.fillWidth: true
                                text: qsTr("Müşteri borçlarını görmek için dokunun")
                                color: Theme.onPrimary
                                font.pixelSize: 12
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
                // Today's figures: how many records, how much in cash and on credit.
                Rectangle {
                    objectName: "todaySummary"
                    Layout.fillWidth: true
                    implicitHeight: todayColumn.implicitHeight + 24
                    radius: 14
                    color: Theme.surface
                    border.color: Theme.divider
                    ColumnLayout {
                        id: todayColumn
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 4
                        Label { text: qsTr("Bugün"); color: Theme.text; font.weight: Font.DemiBold }
                        Label {
                            objectName: "todaySummaryText"
                            Layout.fillWidth: true
                            text: DashboardController.todaySummaryFailed
                                  ? qsTr("Bugünün rakamları okunamadı.")
                                  : DashboardController.todaySummaryText
                            color: DashboardController.todaySummaryFailed ? Theme.dangerText : Theme.mutedText
                            wrapMode: Text.Wrap
                        }
                        Label {
                            objectName: "todayPaymentsAndExpenses"
                            visible: !DashboardController.todaySummaryFailed && DashboardController.todaySummaryText !== ""
                            Layout.fillWidth: true
                            text: Tr.fill(qsTr("tahsilat {0} · gider {1}"),
                                       [DashboardCards.money(DashboardController.todayPaymentsAmount, screen.currency, Tr.language),
                                        DashboardCards.money(DashboardController.todayExpensesAmount, screen.currency, Tr.language)])
                            color: Theme.mutedText
                            font.pixelSize: 12
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            TodayRouteCard { Layout.fillWidth: true; Layout.bottomMargin: visible ? 16 : 0 }
            TeamInFieldCard { Layout.fillWidth: true; Layout.bottomMargin: visible ? 16 : 0 }
            OverdueCollectionCard { Layout.fillWidth: true; cardState: OverdueCollectionCardState {} }

            GettingStartedCard {
                objectName: "gettingStartedCard"
                Layout.bottomMargin: visible ? 16 : 0
                steps: DashboardController.checklistSteps
                checklistVisible: DashboardController.checklistVisible
                doneCount: DashboardController.checklistDoneCount
                onStepTapped: (kind, route) => screenState.openChecklistStep(kind, route)
            }

            // ---- two figures ----
            RowLayout {
                Layout.fillWidth: true
                Layout.bottomMargin: 16
                spacing: 12
                MetricTile {
                    objectName: "collectedTile"
                    visible: screenState.canSeeMoney
                    Layout.preferredWidth: 1
                    label: qsTr("Bugün Tahsil")
                    value: DashboardCards.money(DashboardController.todayCollected, screen.currency, Tr.language)
                    caption: qsTr("kasaya giren")
                    valueColor: Theme.positive
                    loading: screen.loading
                    onTapped: screenState.open("/transactions")
                }
                MetricTile {
                    objectName: "lowStockTile"
                    Layout.preferredWidth: 1
                    label: qsTr("Düşük Stok")
                    value: DashboardController.lowStockCount
                    caption: qsTr("ürün kritik seviyede")
                    valueColor: Theme.dangerText
                    loading: screen.loading
                    onTapped: screenState.open("/stock")
                }
                // Staff see the stock tile alone, at the width it has beside its pair.
                Item {
                    visible: !screenState.canSeeMoney
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                }
            }

            NextStepsSection {
                objectName: "nextSteps"
                Layout.fillWidth: true
                Layout.bottomMargin: 20
                tasks: DashboardController.tasks
                shown: DashboardController.tasksReady
                onTaskTapped: route => screenState.openTaskRoute(route)
            }

            // ---- quick actions ----
            ColumnLayout {
                objectName: "quickActions"
                visible: screenState.quickActions.count > 0
                Layout.fillWidth: true
                Layout.bottomMargin: 20
                spacing: 8
                Label {
                    text: qsTr("HIZLI İŞLEMLER")
                    color: Theme.mutedText
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    Repeater {
                        model: screenState.quickActions
                        delegate: QuickActionTile {
                            required property var model
                            objectName: "quickAction_" + model.route
                            Layout.preferredWidth: 1
                            label: model.label
                            glyph: model.glyph
                            // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                            onTapped: screenState.open(model.route) // qmllint disable unqualified
                        }
                    }
                }
            }

            // ---- newest records (owners and admins) ----
            ColumnLayout {
                objectName: "recentRecords"
                visible: screenState.canSeeMoney
                Layout.fillWidth: true
                spacing: 8
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("SON İŞLEMLER")
                        color: Theme.mutedText
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                    AppButton {
                        objectName: "allRecordsLink"
                        visible: DashboardController.recentSales.count > 0
                        textOnly: true
                        Layout.preferredHeight: 36
                        label: qsTr("Tümünü Gör")
                        onClicked: screenState.open("/transactions")
                    }
                }
                RecentTransactionsList {
                    Layout.fillWidth: true
                    sales: DashboardController.recentSales
                    currency: screen.currency
                    loading: screen.loading
                    onSaleTapped: saleId => screenState.open("/transactions/detail", saleId)
                }
            }

            // ---- the team cards, at the end (each decides whether it shows) ----
            TeamSetupCard { Layout.topMargin: visible ? 16 : 0 }
            PartnerInviteCard { Layout.topMargin: visible ? 16 : 0 }
            Item { implicitHeight: 100 }
        }
    }
}
