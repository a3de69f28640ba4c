import QtQuick
import Kalvoren

// Loads a screen component of the app module with its inputs as initial properties; shows a
// plain page with the route's name while the screen is not built.
Item {
    id: root
    property string routeName
    property string component
    property var inputs: ({})

    /// The screen's file; empty while the screen is not built.
    readonly property string url: component ? "" + Router.screenUrl(component) : ""

    Loader {
        id: loader
        anchors.fill: parent
    }

    Component.onCompleted: {
        if (root.url !== "")
            loader.setSource(root.url, root.inputs || {})
        else
            loader.setSource(Qt.resolvedUrl("PendingScreenPage.qml"),
                             { "routeName": root.routeName !== "" ? root.routeName : root.component })
    }
}
