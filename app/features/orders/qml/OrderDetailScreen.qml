import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/orders/detail": one dealer order, its status moves, its delivery and its sharing. Leaving
// answers whether the order changed.
Page {
    id: page
    objectName: "orderDetailScreen"
    property string orderId
    Material.accent: Theme.accentStrong

    OrderDetailState { id: detail; orderId: page.orderId }
    ScreenRouting { holder: detail; onReturned: (route, result) => detail.routeClosed(route, result) }
    Component.onCompleted: detail.start()
    Keys.onEscapePressed: detail.leave()

    /// Opens a sheet or dialog made from the component and hands its one answer to `handler`.
    function ask(component, properties, handler) {
        const popup = component.createObject(page, properties)
        popup.answered.connect(handler)
        popup.open()
    }
    function openShare() {
        page.ask(shareSheet, { whatsappSubtitle: detail.whatsappSubtitle }, function (choice) {
            if (choice === "whatsapp") detail.shareWhatsapp()
            else if (choice === "pdf") detail.exportShippingList()
            else if (choice === "thermal") detail.printThermal()
            else if (choice === "copy") detail.copyText()
        })
    }
    Component { id: shareSheet; OrderShareSheet {} }

    background: Rectangle { color: Theme.pageBackground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppBar {
            Layout.fillWidth: true
            titleObjectName: "screenTitle"
            title: detail.title
            onBackRequested: detail.leave()
            EArsivOpener { objectName: "eArsivOpener"; applicable: detail.isDelivered; orderIds: [page.orderId] }
            ToolButton { objectName: "shareAction"; visible: detail.hasOrder; enabled: !detail.busy; text: "⇪ " + qsTr("Paylaş"); Accessible.name: qsTr("Sevk listesini paylaş"); onClicked: page.openShare() }
            ToolButton { objectName: "editAction"; visible: detail.isOpen; enabled: !detail.busy; text: "✎ " + qsTr("Düzenle"); onClicked: detail.editOrder() }
        }

        BusyIndicator { visible: detail.loading && !detail.hasOrder; running: visible; Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 48 }
        Label {
            visible: !detail.loading && !detail.hasOrder
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 48
            text: qsTr("Sipariş bulunamadı")
            color: Theme.mutedText
        }

        ScrollView {
            visible: detail.hasOrder
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ColumnLayout {
                width: Math.min(parent.width - 2 * Theme.pagePadding, Theme.listMaxWidth)
                x: (parent.width - width) / 2
                spacing: 12
                Item { Layout.preferredHeight: 4 }

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: headerColumn.implicitHeight + 28
                    radius: 14
                    color: Theme.surface
                    border.color: Theme.divider
                    OrderStatusChip {
                        id: statusChip
                        objectName: "statusChip"
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        y: 14
                        text: detail.statusText
                        icon: detail.statusIcon
                        tone: detail.statusColor
                    }
                    ColumnLayout {
                        id: headerColumn
                        x: 14; y: 14; width: parent.width - 28
                        spacing: 6
                        Label {
                            objectName: "dealerName"
                            Layout.fillWidth: true
                            Layout.rightMargin: statusChip.width + 8
                            text: detail.dealerName
                            font.bold: true
                            font.pixelSize: 18
                            color: Theme.text
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        Label { visible: detail.debtText !== ""; text: detail.debtText; color: Theme.mutedText }
                        Label { objectName: "deliveryDay"; text: "▦ " + detail.deliveryText; color: Theme.mutedText }
                    }
                }

                Label { objectName: "itemsCaption"; text: detail.itemsCaption; font.bold: true; color: Theme.text }
                Repeater {
                    model: detail.items
                    delegate: Rectangle {
                        id: itemRow
                        required property string name
                        required property string quantityLine
                        required property string totalText
                        Layout.fillWidth: true
                        implicitHeight: itemLayout.implicitHeight + 20
                        radius: 10
                        color: Theme.surface
                        border.color: Theme.divider
                        RowLayout {
                            id: itemLayout
                            x: 12; y: 10; width: parent.width - 24
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label { Layout.fillWidth: true; text: itemRow.name; color: Theme.text; wrapMode: Text.Wrap }
                                Label { text: itemRow.quantityLine; color: Theme.mutedText; font.pixelSize: 12 }
                            }
                            Label { text: itemRow.totalText; font.weight: Font.DemiBold; color: Theme.text }
                        }
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 52
                    radius: 10
                    color: Theme.accentSurface
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 12
                        Label { Layout.fillWidth: true; text: qsTr("Toplam"); color: Theme.text }
                        Label { objectName: "orderTotal"; text: detail.totalText; font.bold: true; font.pixelSize: 18; color: Theme.text }
                    }
                }
                ColumnLayout {
                    visible: detail.noteText !== ""
                    Layout.fillWidth: true
                    Label { text: qsTr("Not"); font.bold: true; color: Theme.text }
                    Label { Layout.fillWidth: true; text: detail.noteText; wrapMode: Text.Wrap; color: Theme.text }
                }
                Rectangle {
                    objectName: "reminderBox"
                    visible: detail.showReminderBox
                    Layout.fillWidth: true
                    implicitHeight: 64
                    radius: 10
                    color: Theme.surface
                    border.color: Theme.divider
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 12
                        Label { text: "◔"; color: detail.hasReminder ? Theme.accentText : Theme.mutedText; font.pixelSize: 20 }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label { text: detail.hasReminder ? qsTr("Hatırlatıcı kurulu") : qsTr("Hatırlatıcı yok"); font.weight: Font.DemiBold; color: Theme.text }
                            Label { objectName: "reminderHint"; text: detail.hasReminder ? detail.reminderText : detail.reminderHint; color: Theme.mutedText; font.pixelSize: 12 }
                        }
                        AppButton {
                            objectName: "reminderAction"
                            visible: detail.hasReminder || detail.canSetReminder
                            textOnly: true
                            enabled: !detail.busy
                            label: detail.hasReminder ? qsTr("Kaldır") : qsTr("Kur")
                            onClicked: detail.hasReminder ? detail.removeReminder() : detail.setReminder(detail.reminderDefaultDay(), detail.reminderDefaultHour(), 0)
                        }
                    }
                }
                Rectangle {
                    objectName: "convertedBox"
                    visible: detail.isDelivered
                    Layout.fillWidth: true
                    implicitHeight: convertedText.implicitHeight + 24
                    radius: 10
                    color: Qt.rgba(0.06, 0.73, 0.51, 0.12)
                    Label {
                        id: convertedText
                        x: 12; y: 12; width: parent.width - 24
                        wrapMode: Text.Wrap
                        color: Theme.text
                        text: "✓ " + qsTr("Bu sipariş satışa dönüştü. İptal ya da düzeltme, satış kaydı üzerinden yapılır.")
                    }
                }
                AppButton {
                    objectName: "restOrderButton"
                    visible: detail.hasRestOrder
                    Layout.fillWidth: true
                    outlined: true
                    label: detail.restOrderText
                    enabled: !detail.busy
                    onClicked: detail.openRestOrder()
                }
                Item { Layout.preferredHeight: 12 }
            }
        }

        Rectangle {
            visible: detail.isOpen
            Layout.fillWidth: true
            implicitHeight: 76
            color: Theme.surface
            border.color: Theme.divider
            RowLayout {
                width: Math.min(parent.width - 2 * Theme.pagePadding, Theme.listMaxWidth)
                x: (parent.width - width) / 2
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Repeater {
                    model: detail.nextStatusLabels
                    delegate: AppButton {
                        required property int index
                        required property string modelData
                        objectName: "statusButton" + index
                        outlined: true
                        // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                        enabled: !detail.busy // qmllint disable unqualified
                        label: modelData
                        onClicked: detail.moveToNext(index) // qmllint disable unqualified
                    }
                }
                AppButton {
                    objectName: "deliverButton"
                    Layout.fillWidth: true
                    enabled: !detail.busy
                    label: qsTr("Teslim Et")
                    iconText: "✓"
                    onClicked: detail.openDelivery()
                }
            }
        }
    }
}
