import QtQuick
import Kalvoren

// Lays the lock page over every page while the app lock is locked. After the first frame, and
// whenever the lock engages, it opens the unlock prompt by itself; a refused prompt leaves the
// lock page up until "Kilidi Aç". Once unlocked, the keyboard focus goes back where it was.
Item {
    id: gate
    /// The lock page covers the app.
    readonly property bool covering: AppLock.locked
    property Item focusBeforeLock: null

    onCoveringChanged: {
        if (covering) {
            focusBeforeLock = Window.activeFocusItem
        } else if (focusBeforeLock) {
            focusBeforeLock.forceActiveFocus()
            focusBeforeLock = null
        }
    }

    Loader {
        anchors.fill: parent
        active: AppLock.locked
        source: "AppLockScreen.qml"
        onLoaded: {
            item.busy = Qt.binding(() => AppLock.unlocking)
            item.unlockRequested.connect(AppLock.tryUnlock)
        }
    }

    Connections {
        target: AppLock
        function onLockEngaged() {
            Qt.callLater(AppLock.tryUnlock) // qmllint disable type
        }
    }

    Component.onCompleted: Qt.callLater(AppLock.tryUnlock) // qmllint disable type
}
