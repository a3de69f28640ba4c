import QtQuick
import Kalvoren

// Loads a screen component of the app module with its inputs as initial properties; shows a
// plain page with the route's name while the screen is not built.
Item {
    id: root
    property string routeName
    property string component
    property var inputs: ({})

    readonly property url url: component ? Router.screenUrl(component) : ""

    Loader {
        id: loader
        anchors.fill: parent
    }
    Loader {
        anchors.fill: parent
        active: root.url.toString() === ""
        sourceComponent: PendingScreenPage {
            routeName: root.routeName !== "" ? root.routeName : root.component
        }
    }

    Component.onCompleted: {
        if (root.url.toString() !== "")
            loader.setSource(root.url, root.inputs || {})
    }
}
