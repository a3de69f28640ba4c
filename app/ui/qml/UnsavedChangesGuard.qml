import QtQuick
import Kalvoren

// Wraps a form page. While hasUnsavedChanges is true, leaving asks first ("Değişiklikler
// Kaydedilmedi"); only "Çık" leaves, any other answer keeps the page and its entries.
//   UnsavedChangesGuard { hasUnsavedChanges: form.dirty; onLeave: stack.pop()
//                         CustomerForm { id: form } }
// The router calls attemptLeave() on the top page's guard before going back.
Item {
    id: root

    property bool hasUnsavedChanges: false
    /// Whether the navigator can go back from this page.
    property bool canGoBack: true
    default property alias content: holder.data

    /// The page may go: the caller leaves it.
    signal leave()

    /// Leaves at once when nothing is unsaved; otherwise asks, and leaves only on "Çık".
    function attemptLeave() {
        if (!hasUnsavedChanges) {
            if (canGoBack)
                leave()
            return
        }
        Dialogs.confirm(root, Dialogs.unsavedChanges(), function (answer) {
            if (answer === true && root.canGoBack)
                root.leave()
        })
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    Keys.onBackPressed: event => {
        event.accepted = true
        attemptLeave()
    }
}
