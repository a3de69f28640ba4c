import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/orders/deliver": what was handed to the dealer and how it was paid. Every line starts as
// delivered in full; closes with true once the delivery is recorded.
Page {
    id: page
    objectName: "deliverySheetScreen"
    property string orderId
    property string dealerName
    property string currency
    Material.accent: Theme.accentStrong

    DeliverySheetState {
        id: sheet
        orderId: page.orderId
        dealerName: page.dealerName
        pageCurrency: page.currency
        onPaymentWayRequested: page.askWay()
    }
    ScreenRouting { holder: sheet }
    Component.onCompleted: sheet.start()

    /// Opens a sheet or dialog made from the component and hands its one answer to `handler`.
    function ask(component, properties, handler) {
        const popup = component.createObject(page, properties)
        popup.answered.connect(handler)
        popup.open()
    }
    function askWay() {
        page.ask(waySheet, { totalText: sheet.paymentSheetTotal(), subtitle: sheet.paymentSheetSubtitle() }, function (way) {
            if (way === null || way === undefined)
                return
            if (way === 3)
                page.askPartial()
            else
                sheet.deliver(way)
        })
    }
    function askPartial() {
        page.ask(partialDialog, { prompt: sheet.partialPrompt(), suffix: sheet.currencySuffix, acceptAmount: text => sheet.acceptedPartial(text) }, function (amount) {
            if (amount === null || amount === undefined)
                return
            page.ask(methodPicker, {}, function (method) {
                if (method)
                    sheet.deliverPartial(amount, method)
            })
        })
    }
    Component { id: waySheet; OrderDeliveryWaySheet {} }
    Component { id: partialDialog; OrderPartialAmountDialog {} }
    Component { id: methodPicker; PaymentMethodPicker {} }

    background: Rectangle { color: Theme.pageBackground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppBar {
            Layout.fillWidth: true
            titleObjectName: "screenTitle"
            onBackRequested: Router.back()
            title: qsTr("Teslim Onayı")
            ToolButton {
                objectName: "scanAction"
                text: "▥ " + qsTr("Okut")
                enabled: !sheet.loading
                onClicked: sheet.startCounting()
            }
            ToolButton {
                objectName: "allAction"
                text: qsTr("Hepsini verdim")
                enabled: !sheet.loading
                onClicked: sheet.markAll()
            }
            ToolButton {
                objectName: "noneAction"
                text: qsTr("Hiçbirini vermedim")
                enabled: !sheet.loading
                onClicked: sheet.markNone()
            }
        }

        BusyIndicator { visible: sheet.loading; running: visible; Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 48 }

        AppListView {
            id: lineList
            objectName: "deliveryLines"
            visible: !sheet.loading
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            model: sheet.lines
            ScrollBar.vertical: ScrollBar {}
            header: ColumnLayout {
                width: ListView.view ? Math.min(ListView.view.width - 2 * Theme.pagePadding, Theme.listMaxWidth) : 0
                x: ListView.view ? (ListView.view.width - width) / 2 : 0
                spacing: 8
                Item { Layout.preferredHeight: 4 }
                Rectangle {
                    objectName: "vanNotice"
                    // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                    visible: sheet.showVanNotice // qmllint disable unqualified
                    Layout.fillWidth: true
                    implicitHeight: vanText.implicitHeight + 20
                    radius: 10
                    color: Qt.rgba(0.96, 0.62, 0.04, 0.12)
                    Label { id: vanText; x: 12; y: 10; width: parent.width - 24; wrapMode: Text.Wrap; color: Theme.text
                        text: qsTr("Araç günü açık değil: teslim edilen mal dükkânın stoğundan düşer.") }
                }
                Rectangle {
                    objectName: "partialNotice"
                    // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                    visible: sheet.showPartialNotice // qmllint disable unqualified
                    Layout.fillWidth: true
                    implicitHeight: partialText.implicitHeight + 20
                    radius: 10
                    color: Qt.rgba(0.96, 0.62, 0.04, 0.12)
                    Label { id: partialText; x: 12; y: 10; width: parent.width - 24; wrapMode: Text.Wrap; color: Theme.text
                        text: "⚠ " + qsTr("Eksik teslim var. Bayiye yalnız işaretlediğiniz kadarı yazılır.") }
                }
            }
            delegate: Rectangle {
                id: line
                required property int index
                required property string name
                required property string quantityText
                required property bool partial
                required property bool missing
                required property bool scanned
                required property int checkState
                required property bool canLower
                required property bool canRaise
                width: ListView.view ? Math.min(ListView.view.width - 2 * Theme.pagePadding, Theme.listMaxWidth) : 0
                x: ListView.view ? (ListView.view.width - width) / 2 : 0
                implicitHeight: lineRow.implicitHeight + 16
                radius: 12
                color: missing ? Qt.rgba(0.94, 0.27, 0.27, 0.05) : Theme.surface
                border.color: Theme.divider
                RowLayout {
                    id: lineRow
                    x: 8; y: 8; width: parent.width - 16
                    spacing: 8
                    CheckBox {
                        objectName: "lineCheck" + line.index
                        tristate: true
                        checkState: line.checkState
                        // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                        nextCheckState: function () { sheet.toggleLine(line.index); return line.checkState } // qmllint disable unqualified
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: line.name + (line.scanned ? "  ▥" : "")
                            font.weight: Font.DemiBold
                            font.strikeout: line.missing
                            color: line.missing ? "#94A3B8" : Theme.text
                            elide: Text.ElideRight
                        }
                        Label {
                            objectName: "lineQuantity" + line.index
                            text: line.quantityText
                            color: line.partial ? Theme.warningText : Theme.mutedText
                            font.bold: line.partial
                        }
                    }
                    // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                    RoundButton { objectName: "lower" + line.index; text: "−"; enabled: line.canLower; onClicked: sheet.lowerLine(line.index) } // qmllint disable unqualified
                    RoundButton { objectName: "raise" + line.index; text: "+"; enabled: line.canRaise; onClicked: sheet.raiseLine(line.index) } // qmllint disable unqualified
                }
            }
            footer: Item { width: 1; height: 12 }
        }

        Rectangle {
            visible: !sheet.loading
            Layout.fillWidth: true
            implicitHeight: bottomColumn.implicitHeight + 24
            color: Theme.surface
            border.color: Theme.divider
            ColumnLayout {
                id: bottomColumn
                width: Math.min(parent.width - 2 * Theme.pagePadding, Theme.listMaxWidth)
                x: (parent.width - width) / 2
                y: 12
                spacing: 8
                RowLayout {
                    Layout.fillWidth: true
                    Label { objectName: "deliveryCount"; Layout.fillWidth: true; text: sheet.countText; color: Theme.mutedText }
                    Label { objectName: "deliveryTotal"; text: sheet.totalText; font.bold: true; font.pixelSize: 18; color: Theme.text }
                }
                AppButton {
                    objectName: "countButton"
                    visible: sheet.showCountButton
                    Layout.fillWidth: true
                    outlined: true
                    label: qsTr("Okutarak say")
                    iconText: "▥"
                    enabled: !sheet.busy
                    onClicked: sheet.startCounting()
                }
                AppButton {
                    objectName: "deliverButton"
                    Layout.fillWidth: true
                    label: qsTr("Teslim Et")
                    iconText: "✓"
                    isLoading: sheet.busy
                    onClicked: sheet.requestDelivery()
                }
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: sheet.counting
        // Qt 6.4's linter cannot tie an inline component to this file's ids; it is only made here.
        sourceComponent: OrderBarcodeCountView { delivery: sheet } // qmllint disable unqualified
    }
}
