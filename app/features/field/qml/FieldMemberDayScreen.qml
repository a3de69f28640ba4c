import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/orders/member-day": one field member's day for the owner: the position known on opening,
// stops visited out of today's, the collection and the credit written, the next stop, the
// member's orders on the way and today's stops with their outcomes.
Page {
    id: page
    objectName: "memberDayScreen"
    Material.accent: Theme.accentStrong
    property string memberId
    property string memberName
    property var position: ({})

    MemberDayScreenState { id: day; memberId: page.memberId; memberName: page.memberName; position: page.position }
    ScreenRouting { holder: day }
    Component.onCompleted: day.start()
    Keys.onEscapePressed: Router.back()

    background: Rectangle { color: Theme.pageBackground }

    component SummaryColumn: ColumnLayout {
        id: summary
        property string value
        property string label
        property color tone
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        spacing: 2
        Label { Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; text: summary.value; color: summary.tone; font.pixelSize: 22; font.weight: Font.Bold; elide: Text.ElideRight }
        Label { Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; text: summary.label; color: Theme.mutedText; elide: Text.ElideRight }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        AppBar {
            Layout.fillWidth: true
            titleObjectName: "screenTitle"
            onBackRequested: Router.back()
            title: page.memberName
            ToolButton {
                objectName: "reloadMemberDay"
                text: "⟳"
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Yenile")
                onClicked: day.reload()
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            BusyIndicator { anchors.centerIn: parent; visible: day.loading; running: visible }
            Flickable {
                id: flick
                anchors.fill: parent
                visible: !day.loading
                contentHeight: body.implicitHeight + 2 * Theme.pagePadding
                clip: true
                ScrollBar.vertical: ScrollBar { }
                ColumnLayout {
                    id: body
                    x: Theme.pagePadding; y: Theme.pagePadding
                    width: Math.min(flick.width - 2 * Theme.pagePadding, 760)
                    spacing: 12

                    Rectangle {
                        objectName: "positionCard"
                        Layout.fillWidth: true
                        implicitHeight: positionRow.implicitHeight + 24
                        radius: Theme.cornerRadius
                        color: Theme.surface
                        border.color: Theme.divider
                        RowLayout {
                            id: positionRow
                            x: 12; y: 12; width: parent.width - 24
                            spacing: 12
                            Label { text: day.positionLive ? "◉" : "⊘"; font.pixelSize: 24; color: day.positionLive ? Theme.successText : Theme.mutedText }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label { Layout.fillWidth: true; text: day.positionTitle; font.weight: Font.DemiBold; color: Theme.text; elide: Text.ElideRight }
                                Label { Layout.fillWidth: true; text: day.positionSubtitle; color: Theme.mutedText; wrapMode: Text.Wrap }
                            }
                            ToolButton {
                                objectName: "memberDayMap"
                                visible: day.hasPosition
                                text: "◎"; font.pixelSize: 22
                                ToolTip.visible: hovered
                                ToolTip.text: qsTr("Haritada gör")
                                onClicked: day.openMap()
                            }
                        }
                    }

                    Rectangle {
                        objectName: "summaryCard"
                        Layout.fillWidth: true
                        implicitHeight: summaryRow.implicitHeight + 24
                        radius: Theme.cornerRadius
                        color: Theme.surface
                        border.color: Theme.divider
                        RowLayout {
                            id: summaryRow
                            x: 12; y: 12; width: parent.width - 24
                            SummaryColumn { value: day.stopsText; label: qsTr("Durak"); tone: Theme.accentText }
                            SummaryColumn { value: day.collectedText; label: qsTr("Tahsilat"); tone: Theme.successText }
                            SummaryColumn { value: day.debtText; label: qsTr("Yazılan borç"); tone: Theme.warningText }
                        }
                    }

                    Rectangle {
                        objectName: "nextStopCard"
                        Layout.fillWidth: true
                        implicitHeight: nextRow.implicitHeight + 24
                        radius: Theme.cornerRadius
                        color: day.routeDone ? Theme.surface : Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.08)
                        border.color: day.routeDone ? Theme.success : Theme.primary
                        RowLayout {
                            id: nextRow
                            x: 12; y: 12; width: parent.width - 24
                            spacing: 12
                            Label { text: day.routeDone ? "✓" : "➜"; font.pixelSize: 22; color: day.routeDone ? Theme.successText : Theme.primary }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label { Layout.fillWidth: true; text: day.nextTitle; font.weight: Font.DemiBold; color: Theme.text; wrapMode: Text.Wrap }
                                Label { Layout.fillWidth: true; visible: text.length > 0; text: day.nextSubtitle; color: Theme.mutedText; wrapMode: Text.Wrap }
                            }
                        }
                    }

                    Label { text: qsTr("Yolda olan siparişler"); font.weight: Font.Bold; font.pixelSize: 16; color: Theme.text }
                    Label { visible: day.orders.length === 0; text: qsTr("Bekleyen sipariş yok"); color: Theme.mutedText }
                    Repeater {
                        model: day.orders
                        Rectangle {
                            id: orderCard
                            required property var modelData
                            objectName: "memberOrder_" + orderCard.modelData.id
                            Layout.fillWidth: true
                            implicitHeight: orderRow.implicitHeight + 20
                            radius: Theme.cornerRadius
                            color: Theme.surface
                            border.color: Theme.divider
                            RowLayout {
                                id: orderRow
                                x: 12; y: 10; width: parent.width - 24
                                spacing: 12
                                Label { text: "⌂"; font.pixelSize: 22; color: Theme.accentText }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Label { Layout.fillWidth: true; text: orderCard.modelData.dealer; font.weight: Font.DemiBold; color: Theme.text; elide: Text.ElideRight }
                                    Label { Layout.fillWidth: true; text: orderCard.modelData.subtitle; color: Theme.mutedText; wrapMode: Text.Wrap; maximumLineCount: 4; elide: Text.ElideRight }
                                }
                                Label { text: orderCard.modelData.total; font.weight: Font.Bold; color: Theme.text }
                            }
                        }
                    }

                    Label { text: qsTr("Bugünün durakları"); font.weight: Font.Bold; font.pixelSize: 16; color: Theme.text }
                    Label { visible: day.stops.length === 0; text: qsTr("Bugün için planlanmış durak yok"); color: Theme.mutedText }
                    Repeater {
                        model: day.stops
                        RowLayout {
                            id: stopRow
                            required property var modelData
                            objectName: "memberStop_" + stopRow.modelData.id
                            Layout.fillWidth: true
                            spacing: 10
                            Label { text: stopRow.modelData.visited ? "✓" : "○"; font.pixelSize: 18; color: stopRow.modelData.visited ? Theme.successText : Theme.mutedText }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                Label { Layout.fillWidth: true; text: stopRow.modelData.name; color: Theme.text; elide: Text.ElideRight }
                                Label { Layout.fillWidth: true; visible: text.length > 0; text: stopRow.modelData.outcome; font.pixelSize: 12; color: Theme.mutedText; elide: Text.ElideRight }
                            }
                        }
                    }
                }
            }
        }
    }
}
