import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/orders/route-day": the dealers due on a day in route order, the next stop with its
// directions, the day's progress, the day picker, ordering by position, the weekly plan of the
// day, and a stop's visit actions in a sheet.
Page {
    id: page
    objectName: "routeDayScreen"
    Material.accent: Theme.accentStrong

    RouteDayState { id: day }
    ScreenRouting { holder: day; onReturned: (route, result) => day.routeClosed(route, result) }
    PromptHost { prompts: day.prompts; currency: day.currency; suffix: day.currencySuffix; z: 10 }
    Component.onCompleted: { day.start(); handoverBadge.refresh() }
    CashHandoverBadge { id: handoverBadge }
    Connections { target: Router; function onPageClosed() { handoverBadge.refresh() } }
    Keys.onEscapePressed: Router.back()

    background: Rectangle { color: Theme.pageBackground }

    /// Opens a sheet made from the component with the given properties.
    function show(component, properties) {
        const popup = component.createObject(page, properties)
        popup.open()
    }
    function openStop(row) { page.show(stopSheet, { row: row, holder: day }) }
    function openLocation(row) {
        const sheet = locationSheet.createObject(page, { customerId: row.id, dealerName: row.name, dealerAddress: row.address, stored: row.location })
        sheet.answered.connect(result => { if (result === true) day.reload() })
        sheet.open()
    }
    Component { id: locationSheet; DealerLocationSheet {} }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppBar {
            Layout.fillWidth: true
            titleObjectName: "screenTitle"
            onBackRequested: Router.back()
            title: qsTr("Rota")
            EArsivOpener { objectName: "eArsivOpener"; applicable: day.total > 0; stopRows: day.rows }
            ToolButton {
                objectName: "memberChoice"
                text: day.memberChoice === "__all__" ? qsTr("Tüm ekip") : qsTr("Benim")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Rota görünümü")
                onClicked: day.memberChoice = day.memberChoice === "__all__" ? "__mine__" : "__all__"
            }
            ToolButton {
                objectName: "sortByLocation"
                visible: day.total >= 2
                enabled: !day.busy
                text: "⇅"
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Konuma göre sırala")
                onClicked: day.sortByLocation()
            }
            ToolButton {
                objectName: "planDay"
                text: "✎"
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Bu günün bayilerini düzenle")
                onClicked: day.planDay()
            }
            ToolButton {
                objectName: "routeMap"
                text: "◎"
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Haritada gör")
                onClicked: Router.push("/orders/route-map", { memberId: LedgerScreenSession.signedInUserId })
            }
            ToolButton {
                objectName: "cashHandover"
                // The handover is kept on the server: a shop without an account is not offered it.
                visible: !LedgerScreenSession.guestMode
                text: handoverBadge.pendingCount > 0 ? "₺ " + handoverBadge.pendingCount : "₺"
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Kasa Teslimi")
                onClicked: Router.push("/orders/cash-handover")
            }
        }

        LocationSharingCard { Layout.fillWidth: true; Layout.leftMargin: Theme.pagePadding; Layout.rightMargin: Theme.pagePadding; Layout.topMargin: visible ? Theme.pagePadding : 0; wanted: !LedgerScreenSession.ownerOrAdmin }
        Rectangle {
            objectName: "dayHeader"
            Layout.fillWidth: true
            Layout.margins: Theme.pagePadding
            implicitHeight: 64
            radius: Theme.cornerRadius
            color: Theme.surface
            border.color: Theme.divider
            RowLayout {
                anchors.fill: parent
                anchors.margins: 4
                ToolButton {
                    objectName: "previousDay"
                    text: "‹"
                    font.pixelSize: 24
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Önceki gün")
                    onClicked: day.previousDay()
                }
                ItemDelegate {
                    objectName: "dayTitle"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    onClicked: picker.open()
                    contentItem: ColumnLayout {
                        spacing: 2
                        Label {
                            Layout.alignment: Qt.AlignHCenter
                            text: day.title
                            font.weight: Font.Bold
                            font.pixelSize: 16
                            color: Theme.text
                        }
                        Label {
                            Layout.alignment: Qt.AlignHCenter
                            text: day.dateLine
                            color: Theme.mutedText
                        }
                    }
                }
                ToolButton {
                    objectName: "nextDay"
                    text: "›"
                    font.pixelSize: 24
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Sonraki gün")
                    onClicked: day.nextDay()
                }
            }
        }

        RowLayout {
            objectName: "dayProgress"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.pagePadding
            Layout.rightMargin: Theme.pagePadding
            visible: day.total > 0 && !day.loading
            spacing: 12
            ProgressBar {
                Layout.fillWidth: true
                from: 0
                to: Math.max(1, day.total)
                value: day.done
                Material.accent: day.finished ? Theme.success : Theme.primary
            }
            Label { text: day.done + "/" + day.total; font.weight: Font.Bold; color: Theme.text }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator { anchors.centerIn: parent; visible: day.loading; running: visible }

            ColumnLayout {
                objectName: "emptyDay"
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * Theme.pagePadding, Theme.formMaxWidth)
                visible: !day.loading && day.total === 0
                spacing: 10
                Label { Layout.alignment: Qt.AlignHCenter; text: "◎"; font.pixelSize: 44 }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: day.emptyTitle
                    font.weight: Font.Bold
                    font.pixelSize: 18
                    color: Theme.text
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: day.loadError.length > 0 ? day.loadError : day.emptyHelp
                    color: Theme.mutedText
                }
                AppButton { objectName: "planEmptyDay"; Layout.fillWidth: true; label: day.planLabel; onClicked: day.planDay() }
                AppButton { Layout.fillWidth: true; outlined: true; label: qsTr("Bayilere Git"); onClicked: Router.push("/customers") }
            }

            AppListView {
                id: stopList
                objectName: "stopList"
                anchors.fill: parent
                anchors.leftMargin: Theme.pagePadding
                anchors.rightMargin: Theme.pagePadding
                visible: !day.loading && day.total > 0
                clip: true
                spacing: 6
                model: day.rows
                delegate: Rectangle {
                    id: stopRow
                    required property var modelData
                    required property int index
                    objectName: "stop_" + stopRow.modelData.id
                    width: ListView.view.width
                    implicitHeight: stopColumn.implicitHeight + 20
                    radius: Theme.cornerRadius
                    color: Theme.surface
                    border.color: stopRow.modelData.current ? Theme.primary : Theme.divider
                    border.width: stopRow.modelData.current ? 2 : 1
                    MouseArea {
                        anchors.fill: parent
                        onClicked: page.openStop(stopRow.modelData) // qmllint disable unqualified
                    }
                    ColumnLayout {
                        id: stopColumn
                        x: 12; y: 10; width: parent.width - 24
                        spacing: 4
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            // Reordering by hand: drag the handle onto the place the stop goes to.
                            Label {
                                objectName: "stopDrag_" + stopRow.modelData.id
                                visible: day.total >= 2 // qmllint disable unqualified
                                text: "≡"
                                font.pixelSize: 20
                                color: dragArea.pressed ? Theme.accentText : Theme.mutedText
                                MouseArea {
                                    id: dragArea
                                    anchors.fill: parent
                                    anchors.margins: -6
                                    preventStealing: true
                                    cursorShape: Qt.SizeVerCursor
                                    enabled: !day.busy // qmllint disable unqualified
                                    hoverEnabled: true
                                    ToolTip.visible: containsMouse && !pressed
                                    ToolTip.text: qsTr("Sürükleyerek sırala")
                                    onReleased: mouse => {
                                        const at = dragArea.mapToItem(stopList.contentItem, mouse.x, mouse.y) // qmllint disable unqualified
                                        const target = stopList.indexAt(8, at.y) // qmllint disable unqualified
                                        if (target >= 0 && target !== stopRow.index)
                                            day.moveStop(stopRow.index, target) // qmllint disable unqualified
                                    }
                                }
                            }
                            Rectangle {
                                implicitWidth: 28; implicitHeight: 28; radius: 14
                                color: stopRow.modelData.mark === "done" ? Theme.success
                                     : stopRow.modelData.mark === "closed" ? Theme.mutedText
                                     : stopRow.modelData.current ? Theme.primary : "transparent"
                                border.color: Theme.divider
                                Label {
                                    anchors.centerIn: parent
                                    text: stopRow.modelData.position
                                    font.weight: Font.Bold
                                    color: stopRow.modelData.mark === "open" && !stopRow.modelData.current ? Theme.text : "white"
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 1
                                Label {
                                    Layout.fillWidth: true
                                    text: stopRow.modelData.name
                                    elide: Text.ElideRight
                                    font.weight: stopRow.modelData.visited ? Font.Normal : Font.DemiBold
                                    color: stopRow.modelData.visited ? Theme.mutedText : Theme.text
                                }
                                Label {
                                    Layout.fillWidth: true
                                    visible: stopRow.modelData.subtitle.length > 0
                                    text: stopRow.modelData.subtitle
                                    elide: Text.ElideRight
                                    font.pixelSize: 12
                                    color: Theme.mutedText
                                }
                            }
                            Label {
                                visible: stopRow.modelData.collected.length > 0
                                text: stopRow.modelData.collected
                                font.weight: Font.Bold
                                color: Theme.successText
                            }
                        }
                        Label {
                            visible: stopRow.modelData.current && stopRow.modelData.noSaleLastWeek
                            text: "⚠ " + qsTr("Geçen hafta almadı")
                            color: Theme.warningText
                        }
                        Label {
                            Layout.fillWidth: true
                            visible: stopRow.modelData.current && stopRow.modelData.address.length > 0
                            text: stopRow.modelData.address
                            elide: Text.ElideRight
                            color: Theme.mutedText
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            visible: stopRow.modelData.current
                            AppButton {
                                objectName: "directions_" + stopRow.modelData.id
                                Layout.fillWidth: true
                                visible: stopRow.modelData.canDirect
                                outlined: true
                                label: qsTr("Sıradaki Durağa Git")
                                onClicked: day.openDirections(stopRow.modelData.id) // qmllint disable unqualified
                            }
                            AppButton {
                                Layout.fillWidth: true
                                label: qsTr("Ziyareti başlat")
                                onClicked: page.openStop(stopRow.modelData) // qmllint disable unqualified
                            }
                        }
                    }
                }
            }
        }
        Rectangle {
            objectName: "finishedCard"
            Layout.fillWidth: true
            Layout.margins: Theme.pagePadding
            visible: day.finished && !day.loading
            implicitHeight: finishedColumn.implicitHeight + 24
            radius: Theme.cornerRadius
            color: Theme.surface
            border.color: Theme.success
            ColumnLayout {
                id: finishedColumn
                x: 12; y: 12; width: parent.width - 24
                Label { text: qsTr("Rota bitti"); font.weight: Font.Bold; font.pixelSize: 18; color: Theme.text }
                Label { Layout.fillWidth: true; wrapMode: Text.Wrap; text: day.finishedText; color: Theme.mutedText }
                AppButton { Layout.fillWidth: true; label: qsTr("Gün Sonu Yap"); onClicked: Router.push("/orders/day-end") }
            }
        }
    }

    DatePickerDialog {
        id: picker
        heading: qsTr("Rota günü")
        firstDate: day.firstPickable()
        lastDate: day.lastPickable()
        initialDate: day.date
        onPicked: (start, end) => day.pickDate(start)
    }

    Component {
        id: stopSheet
        BottomSheet {
            id: sheet
            objectName: "routeStopSheet"
            property var row
            property RouteDayState holder
            Connections {
                target: sheet.holder
                function onStopWritten(customerId) { if (sheet.row && customerId === sheet.row.id) sheet.finish(true) }
            }
            /// Leaves the sheet for one of the stop's screens; the day is read again on return.
            function leaveFor(action) {
                const id = sheet.row.id
                sheet.finish(false)
                action(id)
            }
            Label { x: 24; width: sheet.width - 48; text: sheet.row ? sheet.row.name : ""; elide: Text.ElideRight; font.pixelSize: 18; font.weight: Font.Bold; color: Theme.text }
            Label { objectName: "stopContact"; x: 24; width: sheet.width - 48; visible: sheet.row && sheet.row.contactLine.length > 0; text: sheet.row ? sheet.row.contactLine : ""; elide: Text.ElideRight; color: Theme.mutedText }
            Label { objectName: "stopDebt"; x: 24; visible: sheet.row && sheet.row.debtText.length > 0; text: sheet.row ? sheet.row.debtText : ""; color: sheet.row && sheet.row.inDebt ? Theme.dangerText : Theme.mutedText }
            Rectangle {
                objectName: "stopClosedBox"
                x: 24; width: sheet.width - 48
                visible: sheet.row && sheet.row.closedText.length > 0
                implicitHeight: visible ? closedColumn.implicitHeight + 16 : 0
                radius: Theme.cornerRadius
                color: Theme.pageBackground
                border.color: Theme.divider
                Column {
                    id: closedColumn
                    x: 8; y: 8; width: parent.width - 16
                    spacing: 2
                    Label { width: parent.width; text: sheet.row ? sheet.row.closedText : ""; wrapMode: Text.Wrap; color: Theme.text }
                    Label { visible: sheet.row && sheet.row.collectedText.length > 0; text: sheet.row ? sheet.row.collectedText : ""; color: Theme.successText }
                    AppButton { objectName: "stopUndo"; textOnly: true; enabled: !sheet.holder.busy; label: qsTr("GERİ AL"); onClicked: sheet.holder.recordOutcome(sheet.row.id, "undo") }
                }
            }
            Row {
                x: 24; width: sheet.width - 48
                spacing: 8
                AppButton { objectName: "stopOrder"; width: (parent.width - 8) / 2; enabled: !sheet.holder.busy; label: qsTr("SİPARİŞ AL"); onClicked: sheet.leaveFor(id => sheet.holder.takeOrder(id)) }
                AppButton { objectName: "stopPayment"; width: (parent.width - 8) / 2; enabled: !sheet.holder.busy; outlined: true; label: qsTr("TAHSİLAT AL"); onClicked: sheet.leaveFor(id => sheet.holder.takePayment(id)) }
            }
            AppButton { objectName: "stopComplete"; x: 24; width: sheet.width - 48; enabled: !sheet.holder.busy; iconText: "✓"; label: qsTr("Ziyareti bitir"); onClicked: sheet.holder.recordOutcome(sheet.row.id, "completed") }
            SheetEntry { objectName: "stopNoSale"; enabled: !sheet.holder.busy; iconText: "✕"; title: qsTr("Almadı"); onClicked: reasons.open() }
            SheetEntry { objectName: "stopSkip"; enabled: !sheet.holder.busy; iconText: "↷"; title: qsTr("Atla"); onClicked: sheet.holder.recordOutcome(sheet.row.id, "skipped") }
            DealerOpenOrdersCard {
                x: 24; width: sheet.width - 48
                customerId: sheet.row ? sheet.row.id : ""
                customerName: sheet.row ? sheet.row.name : ""
                onBalanceMayHaveChanged: sheet.holder.reload()
            }
            SheetEntry { objectName: "stopHistory"; enabled: !sheet.holder.busy; iconText: "☰"; title: qsTr("Geçmiş hareketler"); subtitle: qsTr("Sipariş geçmişi ve tahsilat geçmişi"); onClicked: sheet.leaveFor(id => sheet.holder.openHistory(id)) }
            SheetEntry { objectName: "stopLocation"; iconText: "◉"; title: qsTr("Konumu ayarla"); onClicked: { page.openLocation(sheet.row); sheet.finish(false) } } // qmllint disable unqualified
            SheetEntry { objectName: "stopBack"; iconText: "←"; title: qsTr("Çık / Rotaya dön"); onClicked: sheet.finish(false) }
            SheetEntry { objectName: "stopDealer"; enabled: !sheet.holder.busy; iconText: "☺"; title: qsTr("Bayi kartını aç"); onClicked: sheet.leaveFor(id => sheet.holder.openDealer(id)) }
            AppMenu {
                id: reasons
                objectName: "noSaleReasons"
                title: qsTr("Neden almadı?")
                Repeater {
                    model: ["Kapalıydı", "Sahibi yoktu", "Mal istemedi", "Parası yoktu"]
                    MenuItem {
                        required property string modelData
                        text: qsTr(modelData)
                        onTriggered: sheet.holder.recordOutcome(sheet.row.id, "no_sale", modelData) // qmllint disable unqualified
                    }
                }
            }
        }
    }
}
