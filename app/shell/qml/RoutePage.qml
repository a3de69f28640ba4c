import QtQuick
import Kalvoren

// One route as the route table resolved it: the error page, the not-found page, or the
// screen inside its narrow frame and permission gate. A focus scope: when the navigator gives the
// page the focus once it is in place, the field the screen focused keeps it.
FocusScope {
    id: root
    /// The page map from the Router (name, kind, screen, inputs, gate, frame, pageText, url).
    property var page

    Loader {
        anchors.fill: parent
        sourceComponent: {
            if (!root.page)
                return null
            if (root.page.kind === "error")
                return errorPage
            if (root.page.kind === "notFound")
                return notFoundPage
            return screenPage
        }
    }

    Component {
        id: errorPage
        ErrorPage { message: root.page.pageText }
    }
    Component {
        id: notFoundPage
        NotFoundPage { text: root.page.pageText }
    }
    Component {
        id: screenPage
        NarrowFrame {
            narrow: root.page.frame === "narrow"
            PermissionGate {
                anchors.fill: parent
                gate: root.page.gate
                screen: Component {
                    ScreenLoader {
                        routeName: root.page.name
                        component: root.page.component
                        inputs: root.page.inputs
                    }
                }
            }
        }
    }
}
