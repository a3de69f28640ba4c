pragma ComponentBehavior: Bound
import QtQuick
import Kalvoren

// The access gate over every page while the signed-in user works in a business somebody else
// owns. A new gate starts whenever the user or the business changes (its key is
// "user:business"); owners, signed-out users and users without a business are never gated.
//   MembershipGateLayer { id: gateLayer; anchors.fill: parent }
Item {
    id: layer

    readonly property string userId: AuthController.userId
    readonly property var current: BusinessService.currentBusinessData
    readonly property string businessId: layer.current && layer.current.id ? layer.current.id : ""
    readonly property bool guarded: layer.userId !== "" && layer.businessId !== ""
        && layer.current.userId !== layer.userId
    readonly property string key: layer.guarded ? layer.userId + ":" + layer.businessId : ""
    /// The page underneath may be neither seen nor used.
    property bool covering: false

    // The cover is made from its file and handed its inputs when it is made: Qt 6.4 cannot make
    // a bound inline component inside a Loader ("Cannot instantiate bound component outside its
    // creation context"), which left every member ungated.
    Loader {
        id: loader
        anchors.fill: parent
        active: false
        onLoaded: layer.covering = (loader.item as MembershipGateCover).covering
    }
    Connections {
        target: loader.item as MembershipGateCover
        function onCoveringChanged() {
            layer.covering = (loader.item as MembershipGateCover).covering
        }
    }
    function openGate() {
        loader.active = false
        layer.covering = false
        if (layer.key === "")
            return
        loader.setSource(Qt.resolvedUrl("MembershipGateCover.qml"),
                         { "userId": layer.userId, "businessId": layer.businessId })
        loader.active = true
    }

    // A change of key always makes a fresh gate, which starts in its checking state.
    onKeyChanged: layer.openGate()
    Component.onCompleted: layer.openGate()
}
