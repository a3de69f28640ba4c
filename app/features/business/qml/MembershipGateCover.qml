pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One gate for one user and business: the opaque layer while the membership is checked, the
// panel while access is refused, nothing while the member may work.
FocusScope {
    id: cover

    required property string userId
    required property string businessId
    /// The gate's state; made here unless the caller hands one in.
    property MembershipGate gate: MembershipGate {
        userId: cover.userId
        businessId: cover.businessId
    }
    readonly property bool covering: cover.gate.blocked || cover.gate.checking

    Component.onCompleted: cover.gate.start()
    Connections {
        target: cover.gate
        function onSignedOut() { Router.resetTo("/login") }
    }
    onCoveringChanged: if (cover.covering) retryButton.forceActiveFocus()

    Rectangle {
        objectName: "membershipCover"
        anchors.fill: parent
        visible: cover.covering
        color: Theme.pageBackground
        // Swallows every press and wheel turn, so the page underneath cannot be used.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onWheel: wheel => wheel.accepted = true
        }

        BusyIndicator {
            objectName: "membershipChecking"
            anchors.centerIn: parent
            visible: cover.gate.checking
            running: visible
        }

        ColumnLayout {
            objectName: "membershipPanel"
            visible: !cover.gate.checking && cover.gate.blocked
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 440)
            spacing: 14

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 64
                height: 64
                radius: 32
                color: Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.10)
                Label {
                    anchors.centerIn: parent
                    // Glyphs the app's font has: a cross when refused, a mark when unverified.
                    text: cover.gate.revoked ? "×" : "!"
                    font.pixelSize: 34
                    font.bold: true
                    color: Theme.dangerText
                }
            }
            Label {
                objectName: "membershipTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: cover.gate.title
                font.pixelSize: 20
                font.bold: true
                color: Theme.text
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "membershipExplanation"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: cover.gate.explanation
                color: Theme.mutedText
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "membershipExtra"
                Layout.fillWidth: true
                visible: cover.gate.extraMessage !== ""
                horizontalAlignment: Text.AlignHCenter
                text: cover.gate.extraMessage
                color: Theme.dangerText
                wrapMode: Text.Wrap
            }
            AppButton {
                id: retryButton
                objectName: "membershipRetry"
                Layout.fillWidth: true
                Layout.topMargin: 6
                label: qsTr("Yeniden kontrol et")
                onClicked: cover.gate.recheck()
            }
            AppButton {
                objectName: "membershipSignOut"
                Layout.fillWidth: true
                outlined: true
                label: qsTr("Oturumu kapat")
                isLoading: cover.gate.signingOut
                enabled: !cover.gate.signingOut
                onClicked: cover.gate.signOut()
            }
        }
    }
}
