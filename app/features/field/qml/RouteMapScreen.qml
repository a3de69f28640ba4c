import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/orders/route-map": today's stops, the members' latest positions and a chosen member's
// trail on a street map, with a card that sums the day up or describes the tapped marker.
Page {
    id: page
    objectName: "routeMapScreen"
    Material.accent: Theme.accentStrong
    property string memberId
    property string memberName
    /// The first load placed the camera; later loads keep what the user looks at.
    property bool placed: false

    RouteMapState { id: routeMap; memberId: page.memberId; memberName: page.memberName }
    ScreenRouting { holder: routeMap }
    Component.onCompleted: routeMap.start()
    Keys.onEscapePressed: Router.back()
    Connections {
        target: routeMap
        function onContentChanged() {
            if (page.placed || map.width <= 0)
                return
            page.placed = true
            map.camera.show(routeMap.cameraPoints, 48, 48, 48, 180)
        }
    }

    background: Rectangle { color: Theme.pageBackground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        AppBar {
            Layout.fillWidth: true
            titleObjectName: "screenTitle"
            onBackRequested: Router.back()
            title: routeMap.title
            ToolButton {
                objectName: "reloadMap"
                text: "⟳"
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Yenile")
                onClicked: routeMap.reload()
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            BusyIndicator { anchors.centerIn: parent; visible: routeMap.loading; running: visible }
            TileMapView {
                id: map
                anchors.fill: parent
                visible: !routeMap.loading
                routeLine: routeMap.routeLine
                trailLine: routeMap.trailLine
                onTapped: routeMap.clearSelection()

                Repeater {
                    objectName: "memberMarkers"
                    model: routeMap.memberMarkers
                    Item {
                        id: member
                        required property var modelData
                        objectName: "member_" + member.modelData.userId
                        width: 140; height: 74
                        x: map.xOf(member.modelData.lat, member.modelData.lng) - width / 2 // qmllint disable unqualified
                        y: map.yOf(member.modelData.lat, member.modelData.lng) - height / 2 // qmllint disable unqualified
                        MapMarkerLabel {
                            anchors.horizontalCenter: parent.horizontalCenter
                            anchors.bottom: dot.top
                            anchors.bottomMargin: 2
                            text: member.modelData.name
                        }
                        Rectangle {
                            id: dot
                            anchors.centerIn: parent
                            anchors.verticalCenterOffset: 12
                            width: 30; height: 30; radius: 15
                            color: member.modelData.live ? Theme.inverseSurface : Theme.mutedText
                            border.width: 3
                            border.color: member.modelData.live ? Theme.success : Theme.onPrimary
                            Label { anchors.centerIn: parent; text: member.modelData.name.charAt(0); color: Theme.onPrimary; font.weight: Font.Bold }
                            MouseArea { anchors.fill: parent; onClicked: routeMap.selectMember(member.modelData.userId) } // qmllint disable unqualified
                        }
                    }
                }
                Repeater {
                    objectName: "stopMarkers"
                    model: routeMap.stopMarkers
                    Item {
                        id: stop
                        required property var modelData
                        readonly property bool isNext: stop.modelData.state === "next"
                        objectName: "stopMarker_" + stop.modelData.number
                        width: 130; height: 66
                        x: map.xOf(stop.modelData.lat, stop.modelData.lng) - width / 2 // qmllint disable unqualified
                        y: map.yOf(stop.modelData.lat, stop.modelData.lng) - height // qmllint disable unqualified
                        Rectangle {
                            id: circle
                            anchors.horizontalCenter: parent.horizontalCenter
                            anchors.top: parent.top
                            width: stop.isNext ? 36 : 30
                            height: width
                            radius: width / 2
                            color: stop.modelData.state === "visited" ? Theme.success : stop.isNext ? Theme.warning : Theme.primary
                            border.width: 2
                            border.color: Theme.onPrimary
                            Label {
                                anchors.centerIn: parent
                                text: stop.modelData.state === "visited" ? "✓" : stop.modelData.number
                                color: Theme.onPrimary
                                font.weight: Font.Bold
                            }
                            MouseArea { anchors.fill: parent; onClicked: routeMap.selectStop(stop.modelData.id) } // qmllint disable unqualified
                        }
                        MapMarkerLabel {
                            anchors.horizontalCenter: parent.horizontalCenter
                            anchors.top: circle.bottom
                            anchors.topMargin: 2
                            text: stop.modelData.name
                        }
                    }
                }
            }
            MapInfoCard {
                objectName: "mapInfoCard"
                visible: !routeMap.loading
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 12
                tone: routeMap.infoTone
                glyph: routeMap.infoGlyph
                title: routeMap.infoTitle
                subtitle: routeMap.infoSubtitle
                action: routeMap.infoAction
                onActionClicked: routeMap.runInfoAction()
            }
        }
    }
}
