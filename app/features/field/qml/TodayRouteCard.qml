import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The home's card of today's route: "Bugünün rotası" with the stops done, or "Rota bitti" with
// the way to the day end. Takes no space while there is nothing to show.
ItemDelegate {
    id: card
    objectName: "todayRouteCard"
    visible: route.shown
    implicitHeight: visible ? implicitContentHeight + topPadding + bottomPadding : 0
    padding: 16
    focusPolicy: Qt.StrongFocus

    RouteTodayCardState { id: route }
    ScreenRouting { holder: route; onReturned: (path, result) => route.routeClosed(path, result) }
    Component.onCompleted: route.start()

    onClicked: route.open()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: Theme.cornerRadius
        color: route.finished ? Theme.accentSurface : Theme.primary
        border.color: route.finished ? Theme.primary : "transparent"
        FocusRing { shown: card.visualFocus; radius: Theme.cornerRadius }
    }
    contentItem: RowLayout {
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label { objectName: "todayRouteTitle"; Layout.fillWidth: true; text: route.title; font.weight: Font.Bold; font.pixelSize: 16; color: route.finished ? Theme.accentText : "white"; elide: Text.ElideRight }
            Label { objectName: "todayRouteLine"; Layout.fillWidth: true; text: route.line; color: route.finished ? Theme.accentText : "white"; elide: Text.ElideRight }
        }
        Label { text: route.action; font.weight: Font.DemiBold; color: route.finished ? Theme.accentText : "white" }
    }
}
