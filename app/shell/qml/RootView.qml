import QtQuick
import Kalvoren

// The root view: the app's look (ThemedPane), the navigator, its message area and the one
// snack-bar host over every screen. While the account's phone must be confirmed, only the
// phone verification view is shown.
ThemedPane {
    id: root

    // Minimising the window sends the app to the background.
    RootApp { windowVisibility: root.Window.visibility }
    // The credit screens work through the app's services and follow its business and sign-in.
    LedgerSessionBinding {}

    // Hidden while the app lock is locked, so neither the ledger nor its shortcuts are reachable.
    RouterView {
        anchors.fill: parent
        visible: !AuthController.phoneVerificationNeeded && !AppLock.locked
        enabled: visible && !gateLayer.covering
    }

    // A member's access gate over every page of a business somebody else owns.
    MembershipGateLayer {
        id: gateLayer
        anchors.fill: parent
        visible: !AuthController.phoneVerificationNeeded
    }

    Loader {
        anchors.fill: parent
        active: AuthController.phoneVerificationNeeded
        clip: true
        sourceComponent: ScreenLoader {
            component: "PhoneVerificationView"
            inputs: ({ "required": true, "standalone": true })
        }
    }

    MessageArea {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    // The app lock's page over everything while it is locked.
    AppLockGate {
        anchors.fill: parent
        z: 10
    }

    // Above the pages, so a screen's snack bar still shows after the screen has closed (a
    // save that leaves its form).
    SnackBarHost {}
}
