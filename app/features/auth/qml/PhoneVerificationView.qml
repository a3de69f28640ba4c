import QtQuick
import Kalvoren

// The root view's page above every other while the signed-in account still owes its number's
// SMS code: the code screen in link mode. It goes when the auth controller no longer asks for
// the code.
Item {
    id: root
    /// The root view's inputs; the view is always required and stands alone.
    property bool required: true
    property bool standalone: true

    PhoneCodeScreen {
        anchors.fill: parent
        linkMode: true
        overlay: true
    }
}
