import QtQuick
import Kalvoren

// One route as the route table resolved it: the error page, the not-found page, or the
// screen inside its narrow frame and permission gate. A focus scope: when the navigator gives the
// page the focus once it is in place, the field the screen focused keeps it.
FocusScope {
    id: root
    /// The page map from the Router (name, kind, screen, inputs, gate, frame, pageText, url);
    /// given when the page is pushed and kept for the page's life.
    property var page

    Loader {
        id: loader
        anchors.fill: parent
    }

    /// Loads the page's view with the page's values as its initial properties.
    function show() {
        if (!root.page)
            loader.source = ""
        else if (root.page.kind === "error")
            loader.setSource(Qt.resolvedUrl("ErrorPage.qml"), { "message": root.page.pageText })
        else if (root.page.kind === "notFound")
            loader.setSource(Qt.resolvedUrl("NotFoundPage.qml"), { "text": root.page.pageText })
        else
            loader.setSource(Qt.resolvedUrl("RouteScreen.qml"), { "page": root.page })
    }
    Component.onCompleted: root.show()
}
