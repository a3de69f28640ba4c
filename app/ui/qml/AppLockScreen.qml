import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The lock page over the whole app while the app lock is locked: the logo, what to do, and
// "Kilidi Aç", which asks the computer to confirm its user. It takes every click and key, so
// nothing below it can be reached while it shows.
Rectangle {
    id: screen
    /// The unlock action; the button waits while a prompt is open.
    signal unlockRequested()
    property bool busy: false

    color: Theme.pageBackground

    // Swallows the pointer so the pages below stay out of reach.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 420)
        spacing: 16

        AppLogo {
            Layout.alignment: Qt.AlignHCenter
            size: 72
            radius: 20
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "Kalvoren+ kilitli"
            font.pixelSize: 22
            font.weight: Font.Bold
            color: Theme.text
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Defterinizi görmek için kimliğinizi doğrulayın."
            color: Theme.mutedText
        }
        AppButton {
            id: unlockButton
            objectName: "appLockUnlock"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            iconText: "◉"
            label: "Kilidi Aç"
            isLoading: screen.busy
            focus: true
            onClicked: screen.unlockRequested()
        }
    }

    Keys.onPressed: event => event.accepted = true
    Component.onCompleted: unlockButton.forceActiveFocus()
}
