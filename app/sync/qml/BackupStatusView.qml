import QtQuick
import Kalvoren

// The small view at the top of the dashboard, the day-end and the route-day screens: the guest
// banner while the records exist only on this computer, else the backup status row. It takes
// no space until its first load, and follows the guest state and the status every 20 seconds.
Item {
    id: root
    objectName: "backupStatusView"

    /// The business whose status shows: the screens' current business unless set.
    property alias businessId: row.businessId
    readonly property alias rowState: row.rowState
    readonly property bool guest: row.rowState.isGuest

    implicitHeight: guest ? banner.implicitHeight : row.implicitHeight
    visible: guest || row.rowState.loaded

    BackupStatusRow {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        visible: !root.guest && rowState.loaded
    }
    GuestBanner {
        id: banner
        anchors.left: parent.left
        anchors.right: parent.right
        visible: root.guest
        onAccountRequested: routeArgument => Router.push("/telefonla-devam", routeArgument)
    }
}
