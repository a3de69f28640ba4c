import QtQuick
import QtQuick.Controls
import Kalvoren

// The picker as a bottom sheet over 92% of the window height. It closes itself when the
// controller closes (with a product or without) and when dismissed, which counts as closing
// without a choice.
Drawer {
    id: root
    property ProductPickerController controller
    property string title: qsTr("Ürün seç")

    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    height: parent ? parent.height * 0.92 : 0
    modal: true
    background: Item {}

    onClosed: if (controller && !controller.isClosed) controller.close()

    Connections {
        target: root.controller
        function onClosed() { root.close() }
    }

    ProductPickerSheet {
        anchors.fill: parent
        controller: root.controller
        title: root.title
    }
}
