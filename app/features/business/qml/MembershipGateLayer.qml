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

    Loader {
        id: loader
        anchors.fill: parent
        active: false
        sourceComponent: MembershipGateCover {
            id: cover
            userId: layer.userId
            businessId: layer.businessId
            onCoveringChanged: layer.covering = cover.covering
            Component.onCompleted: layer.covering = cover.covering
        }
    }
    // A change of key always makes a fresh gate, which starts in its checking state.
    onKeyChanged: {
        loader.active = false
        layer.covering = false
        loader.active = layer.key !== ""
    }
    Component.onCompleted: loader.active = layer.key !== ""
}
