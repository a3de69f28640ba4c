import QtQuick
import Kalvoren

// Sign-in and business set-up screens on wide windows: up to 640 wide the screen fills the
// space; wider, the page background fills the window and the screen stands centred, at most
// 560 wide, at full height.
Rectangle {
    id: root
    property bool narrow: true
    default property alias content: holder.data
    readonly property bool framed: narrow && width > 640

    anchors.fill: parent
    color: framed ? Theme.pageBackground : "transparent"

    Item {
        id: holder
        objectName: "narrowFrameContent"
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.framed ? Math.min(Theme.narrowPageWidth, root.width) : root.width
        height: root.height
    }
}
