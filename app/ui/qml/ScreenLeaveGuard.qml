import QtQuick
import Kalvoren

// The router's back action asks a form screen first while the screen drives the router (an
// embedded screen leaves that to its host): a LeaveGuard exists only while this is active.
//   ScreenLeaveGuard { active: root.drivesRouter; guarding: root.hasUnsavedChanges
//                      onLeaveRequested: root.requestBack() }
Loader {
    id: root

    /// Leaving asks first: something is unsaved.
    property bool guarding: false

    /// The router wants to go back while guarding.
    signal leaveRequested()

    sourceComponent: LeaveGuard {}

    Binding {
        target: root.item
        property: "active"
        value: root.guarding
        when: root.item !== null
    }
    Connections {
        target: root.item
        function onLeaveRequested() { root.leaveRequested() }
    }
}
