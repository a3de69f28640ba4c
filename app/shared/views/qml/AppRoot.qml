import QtQuick

// The app's root view, created by the host program inside its window.
Item {
    id: root

    LoadingView {
        anchors.fill: parent
    }
}
