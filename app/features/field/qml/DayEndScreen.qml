import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/orders/day-end": one day of field work read back from the ledger: the route's result, what
// should be in the till, who collected what, the cash to hand over, the day's deliveries, what
// should still be in the van and the orders not delivered. Nothing on it writes.
Page {
    id: page
    objectName: "dayEndScreen"
    Material.accent: Theme.accentStrong

    DayEndState { id: dayEnd }
    ScreenRouting { holder: dayEnd; onReturned: (route, result) => dayEnd.routeClosed(route, result) }
    Component.onCompleted: dayEnd.start()
    Keys.onEscapePressed: Router.back()

    background: Rectangle { color: Theme.pageBackground }

    component Box: Rectangle {
        id: box
        default property alias content: inner.data
        property color tint: Theme.surface
        property color edge: Theme.divider
        Layout.fillWidth: true
        implicitHeight: inner.implicitHeight + 28
        radius: Theme.cornerRadius
        color: box.tint
        border.color: box.edge
        ColumnLayout {
            id: inner
            x: 14; y: 14; width: parent.width - 28
            spacing: 6
        }
    }

    component FigureRow: RowLayout {
        id: figure
        property string label
        property string value
        property bool strong: false
        Layout.fillWidth: true
        spacing: 8
        Label { Layout.fillWidth: true; text: figure.label; color: Theme.text; elide: Text.ElideRight; font.weight: figure.strong ? Font.DemiBold : Font.Normal }
        Label { text: figure.value; color: Theme.text; font.weight: figure.strong ? Font.Bold : Font.DemiBold }
    }

    component QuantityRow: RowLayout {
        id: quantityRow
        property string quantity
        property string name
        Layout.fillWidth: true
        spacing: 10
        Label { Layout.preferredWidth: 64; horizontalAlignment: Text.AlignRight; text: quantityRow.quantity; font.weight: Font.Bold; color: Theme.text }
        Label { Layout.fillWidth: true; text: quantityRow.name; color: Theme.text; wrapMode: Text.Wrap }
    }

    component Tag: Label {
        id: tag
        property color tone: Theme.mutedText
        visible: text.length > 0
        color: tag.tone
        leftPadding: 8; rightPadding: 8; topPadding: 3; bottomPadding: 3
        background: Rectangle { radius: 10; color: Qt.rgba(tag.tone.r, tag.tone.g, tag.tone.b, 0.12) }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        AppBar {
            Layout.fillWidth: true
            titleObjectName: "screenTitle"
            onBackRequested: Router.back()
            title: dayEnd.title
            ToolButton {
                objectName: "dayEndRouteDay"
                text: "⚑"
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Rota Günü")
                onClicked: dayEnd.openRouteDay()
            }
            ToolButton {
                objectName: "dayEndPickDay"
                text: "▦"
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Gün seç")
                onClicked: picker.open()
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            BusyIndicator { objectName: "dayEndLoading"; anchors.centerIn: parent; visible: dayEnd.loading; running: visible }
            Flickable {
                id: flick
                objectName: "dayEndList"
                anchors.fill: parent
                visible: !dayEnd.loading
                contentHeight: body.implicitHeight + 2 * Theme.pagePadding
                clip: true
                boundsBehavior: Flickable.DragOverBounds
                onDragEnded: if (contentY < -60) dayEnd.reload()
                ScrollBar.vertical: ScrollBar { }
                ColumnLayout {
                    id: body
                    x: Math.max(Theme.pagePadding, (flick.width - width) / 2); y: Theme.pagePadding
                    width: Math.min(flick.width - 2 * Theme.pagePadding, 760)
                    spacing: 12

                    GuestBanner {
                        Layout.fillWidth: true
                        visible: LedgerScreenSession.guestMode
                        onAccountRequested: routeArgument => Router.push("/telefonla-devam", routeArgument)
                    }

                    Label { objectName: "dayEndDay"; text: dayEnd.dayText; font.weight: Font.Bold; font.pixelSize: 18; color: Theme.text }

                    Box {
                        objectName: "dayEndRoute"
                        visible: dayEnd.hasRoute
                        Label { text: qsTr("Rota"); font.weight: Font.Bold; color: Theme.text }
                        Label { Layout.fillWidth: true; text: dayEnd.routeLine; color: Theme.text; wrapMode: Text.Wrap }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 6
                            Tag { text: dayEnd.noSaleText }
                            Tag { text: dayEnd.skippedText }
                            Tag { objectName: "dayEndOpenStops"; text: dayEnd.openText.length > 0 ? "⚠ " + dayEnd.openText : ""; tone: Theme.warning; font.weight: Font.DemiBold }
                        }
                    }

                    Box {
                        objectName: "dayEndTill"
                        tint: Theme.successSurface
                        edge: Theme.successBorder
                        Label { text: qsTr("Kasada olması gereken"); color: Theme.successText; font.weight: Font.DemiBold }
                        Label { objectName: "dayEndTillTotal"; text: dayEnd.tillText; color: Theme.successText; font.pixelSize: 28; font.weight: Font.Bold }
                        FigureRow { label: qsTr("Nakit"); value: dayEnd.cashText }
                        FigureRow { label: qsTr("Kredi kartı"); value: dayEnd.cardText }
                        FigureRow { label: qsTr("Toplam tahsilat"); value: dayEnd.tillText; strong: true }
                        Label { Layout.fillWidth: true; text: qsTr("Kasadaki parayı nakit tutarıyla karşılaştırın; kart tahsilatı POS hesabındadır."); color: Theme.mutedText; wrapMode: Text.Wrap; font.pixelSize: 12 }
                    }

                    Box {
                        objectName: "dayEndMembers"
                        visible: dayEnd.showMembers
                        Label { text: qsTr("KİM NE TOPLADI"); font.weight: Font.Bold; color: Theme.mutedText; font.pixelSize: 12 }
                        Repeater {
                            model: dayEnd.memberRows
                            ColumnLayout {
                                id: memberRow
                                required property var modelData
                                Layout.fillWidth: true
                                spacing: 2
                                RowLayout {
                                    Layout.fillWidth: true
                                    Label { Layout.fillWidth: true; text: memberRow.modelData.name; color: Theme.text; font.weight: Font.DemiBold; elide: Text.ElideRight }
                                    Label { text: memberRow.modelData.total; color: Theme.successText; font.weight: Font.Bold }
                                }
                                Label { Layout.fillWidth: true; text: memberRow.modelData.detail; color: Theme.mutedText; wrapMode: Text.Wrap; font.pixelSize: 12 }
                            }
                        }
                        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                        Label { Layout.fillWidth: true; text: qsTr("Sağdaki rakam o kişinin toplam tahsilatı. Kasaya teslim edilecek fiziksel tutar yalnız nakit bölümüdür."); color: Theme.mutedText; wrapMode: Text.Wrap; font.pixelSize: 12 }
                    }

                    AppButton {
                        objectName: "dayEndHandover"
                        // The handover is kept on the server: a shop without an account is not
                        // offered it.
                        visible: !LedgerScreenSession.guestMode
                        Layout.fillWidth: true
                        label: dayEnd.handoverLabel
                        onClicked: dayEnd.openHandover()
                    }

                    Box {
                        objectName: "dayEndWork"
                        Label { text: qsTr("Günün işi"); font.weight: Font.Bold; color: Theme.text }
                        FigureRow { label: qsTr("Teslim edilen sipariş"); value: dayEnd.deliveredCount }
                        FigureRow { label: qsTr("Teslim tutarı"); value: dayEnd.deliveredTotalText }
                        FigureRow { label: qsTr("Veresiye yazılan"); value: dayEnd.creditText }
                    }

                    Box {
                        objectName: "dayEndVan"
                        visible: dayEnd.vanOpen
                        Label { text: qsTr("Araçta olması gereken"); font.weight: Font.Bold; color: Theme.text }
                        Repeater {
                            model: dayEnd.vanRows
                            QuantityRow {
                                required property var modelData
                                quantity: modelData.quantity
                                name: modelData.name
                            }
                        }
                        Label { visible: dayEnd.vanRows.length === 0; text: qsTr("Araç boş — yüklenen mal kalmadı."); color: Theme.mutedText; wrapMode: Text.Wrap; Layout.fillWidth: true }
                        Label { objectName: "dayEndVanBackToShop"; visible: dayEnd.vanRows.length > 0; text: qsTr("Günü kapatınca sayımda araçta bulunan mal dükkânın stoğuna geri döner."); color: Theme.mutedText; wrapMode: Text.Wrap; Layout.fillWidth: true }
                        AppButton { objectName: "dayEndVanCount"; Layout.fillWidth: true; outlined: true; label: qsTr("Sayıma geç"); onClicked: dayEnd.openVanCount() }
                    }

                    Box {
                        id: undeliveredBox
                        objectName: "dayEndUndelivered"
                        readonly property bool any: dayEnd.undeliveredCount > 0
                        tint: any ? Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.10) : Theme.surface
                        edge: any ? Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.5) : Theme.divider
                        Label { text: undeliveredBox.any ? qsTr("Teslim edilmeyenler") : qsTr("Teslim edilmeyen yok"); font.weight: Font.Bold; color: undeliveredBox.any ? Theme.warningText : Theme.text }
                        Label { Layout.fillWidth: true; text: undeliveredBox.any ? dayEnd.undeliveredLine : qsTr("Bugüne yazılan bütün siparişler teslim edildi."); color: Theme.mutedText; wrapMode: Text.Wrap }
                        Repeater {
                            model: dayEnd.undeliveredRows
                            QuantityRow {
                                required property var modelData
                                quantity: modelData.quantity
                                name: modelData.name
                            }
                        }
                    }
                }
            }
        }
    }

    DatePickerDialog {
        id: picker
        heading: qsTr("Gün seç")
        firstDate: dayEnd.firstPickable()
        lastDate: dayEnd.lastPickable()
        initialDate: dayEnd.day
        onPicked: (start, end) => dayEnd.pickDay(start)
    }
}
