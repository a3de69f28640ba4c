import QtQuick
import Kalvoren
import QtQuick.Controls

// The page of "/splash": the logo and a small spinner while start-up decides where to go.
Rectangle {
    id: root
    color: Theme.surface

    SplashStartup {}

    Column {
        anchors.centerIn: parent
        spacing: 32

        AppLogo {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 192
        }
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 24
            height: 24
            running: root.visible
        }
    }
}
