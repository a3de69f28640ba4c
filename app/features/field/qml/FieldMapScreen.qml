pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/orders/field-map" ("Sahadakiler"): one card per team member with the live state, the
// movement, the time of the last position, the battery and today's stops; a card opens the
// member's day, its map button the route map on the member. Ends with how sharing works.
Page {
    id: page
    objectName: "fieldMapScreen"
    Material.accent: Theme.accentStrong

    FieldMapState { id: field }
    ScreenRouting { holder: field }
    Component.onCompleted: field.start()
    Keys.onEscapePressed: Router.back()

    background: Rectangle { color: Theme.pageBackground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        AppBar {
            Layout.fillWidth: true
            titleObjectName: "screenTitle"
            onBackRequested: Router.back()
            title: qsTr("Sahadakiler")
            ToolButton {
                objectName: "teamMapButton"
                text: "◎ " + qsTr("Haritadan bak")
                font.capitalization: Font.MixedCase
                onClicked: field.openTeamMap()
            }
            ToolButton {
                objectName: "reloadFieldMap"
                text: "⟳"
                font.pixelSize: 20
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Yenile")
                Accessible.name: qsTr("Yenile")
                onClicked: field.reload()
            }
        }
        Flickable {
            id: flick
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: body.implicitHeight + 2 * Theme.pagePadding
            clip: true
            ScrollBar.vertical: ScrollBar { }
            // A pull past the top loads again.
            onDragEnded: if (contentY < -72) field.reload()

            ColumnLayout {
                id: body
                x: Math.max(Theme.pagePadding, (flick.width - width) / 2)
                y: Theme.pagePadding
                width: Math.min(flick.width - 2 * Theme.pagePadding, 760)
                spacing: 10

                Label {
                    visible: field.canManage
                    text: qsTr("Ekip")
                    font.weight: Font.Bold
                    font.pixelSize: 16
                    color: Theme.text
                }
                BusyIndicator {
                    objectName: "fieldMapLoading"
                    Layout.alignment: Qt.AlignHCenter
                    visible: field.canManage && field.loading
                    running: visible
                }
                ColumnLayout {
                    objectName: "fieldMapEmpty"
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    Layout.bottomMargin: 16
                    visible: field.canManage && !field.loading && (field.error.length > 0 || field.emptyText.length > 0)
                    spacing: 8
                    Label { Layout.alignment: Qt.AlignHCenter; text: field.error.length > 0 ? "⚠" : "☷"; font.pixelSize: 48; color: Theme.hintText }
                    Label {
                        objectName: "fieldMapMessage"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: field.error.length > 0 ? field.error : field.emptyText
                        color: Theme.mutedText
                        wrapMode: Text.Wrap
                    }
                }
                Repeater {
                    model: field.canManage && !field.loading && field.error.length === 0 ? field.members : []
                    ItemDelegate {
                        id: memberCard
                        required property var modelData
                        objectName: "memberCard_" + memberCard.modelData.userId
                        Layout.fillWidth: true
                        padding: 12
                        focusPolicy: Qt.StrongFocus
                        onClicked: field.openMemberDay(memberCard.modelData.userId)
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        background: Rectangle {
                            radius: Theme.cornerRadius
                            color: memberCard.down ? Theme.pressedSurface : Theme.surface
                            border.color: Theme.divider
                            FocusRing { shown: memberCard.visualFocus; radius: Theme.cornerRadius }
                        }
                        contentItem: RowLayout {
                            spacing: 12
                            Item {
                                implicitWidth: 44
                                implicitHeight: 44
                                Rectangle {
                                    anchors.fill: parent
                                    radius: width / 2
                                    color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12)
                                    Label { anchors.centerIn: parent; text: memberCard.modelData.manager ? "★" : "●"; font.pixelSize: 18; color: Theme.accentText }
                                }
                                Rectangle {
                                    objectName: "liveDot_" + memberCard.modelData.userId
                                    readonly property bool live: memberCard.modelData.live
                                    width: 14; height: 14; radius: 7
                                    anchors.right: parent.right
                                    anchors.bottom: parent.bottom
                                    color: live ? Theme.success : Theme.hintText
                                    border.color: Theme.surface
                                    border.width: 2
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label { Layout.fillWidth: true; text: memberCard.modelData.title; font.weight: Font.DemiBold; color: Theme.text; elide: Text.ElideRight }
                                Label {
                                    Layout.fillWidth: true
                                    text: memberCard.modelData.subtitle
                                    color: memberCard.modelData.live ? Theme.text : Theme.mutedText
                                    wrapMode: Text.Wrap
                                }
                            }
                            ToolButton {
                                objectName: "memberMap_" + memberCard.modelData.userId
                                visible: memberCard.modelData.hasPosition
                                text: "◎"
                                font.pixelSize: 22
                                ToolTip.visible: hovered
                                ToolTip.text: qsTr("Haritada aç")
                                Accessible.name: qsTr("Haritada aç")
                                onClicked: field.openMemberMap(memberCard.modelData.userId)
                            }
                            Label { visible: !memberCard.modelData.hasPosition; text: "›"; color: Theme.mutedText; font.pixelSize: 22 }
                        }
                    }
                }
                LocationHelpCard { Layout.fillWidth: true; Layout.topMargin: 8 }
            }
        }
    }
}
