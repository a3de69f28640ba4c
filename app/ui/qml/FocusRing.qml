import QtQuick
import Kalvoren

// The ring drawn around a control while it holds the keyboard focus, so someone working with
// Tab always sees where Enter and Space will land. Put it inside the control (or inside its
// background) and bind `shown`; it follows the parent's corner radius, 3 px outside it.
//
//   background: Rectangle { radius: 12; FocusRing { shown: control.visualFocus } }
//   Rectangle { activeFocusOnTab: true; FocusRing { shown: parent.activeFocus } }
Rectangle {
    id: ring
    objectName: "focusRing"

    /// Whether the ring is drawn.
    property bool shown: false
    /// The space between the parent's edge and the ring.
    property real gap: 3

    anchors.fill: parent
    anchors.margins: -gap
    radius: (parent as Rectangle) ? (parent as Rectangle).radius + gap : gap
    color: "transparent"
    border.width: Theme.focusRingWidth
    border.color: Theme.focusRing
    visible: shown
    z: 100
}
