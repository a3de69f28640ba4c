import QtQuick
import QtQuick.Controls
import Kalvoren

// The e-Arşiv screen over the whole window, above the screen that opened it. The screen has no
// route of its own: back, Escape and its bar's back arrow close it here (its leave guard takes
// them), and the page below stays where it was.
AppPopup {
    id: popup
    objectName: "eArsivScreenPopup"
    property var orderIds: []
    property var customerIds: []
    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    onClosed: popup.destroy()

    contentItem: EArsivScreen {
        orderIds: popup.orderIds
        customerIds: popup.customerIds
        focus: true
        LeaveGuard {
            active: popup.opened
            onLeaveRequested: popup.close()
        }
    }
}
