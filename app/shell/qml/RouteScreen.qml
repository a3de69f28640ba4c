import QtQuick
import Kalvoren

// A screen route's view: the screen behind its permission gate, inside its narrow frame.
NarrowFrame {
    id: frame
    /// The page map from the Router.
    property var page

    narrow: frame.page.frame === "narrow"
    PermissionGate {
        anchors.fill: parent
        gate: frame.page.gate
        routeName: frame.page.name
        component: frame.page.component
        inputs: frame.page.inputs
    }
}
