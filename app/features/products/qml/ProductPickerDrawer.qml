import QtQuick
import QtQuick.Controls
import Kalvoren

// The picker as a bottom sheet over 92% of the window height. It closes itself when the
// controller closes (with a product or without) and when dismissed, which counts as closing
// without a choice. "Yeni ürün ekle" opens the product add form over it; the id that form
// answers becomes the chosen product.
AppDrawer {
    id: root
    property ProductPickerController controller
    property string title: qsTr("Ürün seç")

    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    height: parent ? parent.height * 0.92 : 0
    modal: true
    background: Item {}

    onClosed: if (controller && !controller.isClosed) controller.close()

    /// The router key of the add form opened from here; 0 when none is open.
    property real addFormKey: 0

    Connections {
        target: root.controller
        function onClosed() { root.close() }
        function onAddProductRequested() { root.addFormKey = Router.push("/products/add") }
    }
    Connections {
        target: Router
        function onPageClosed(key, result) {
            if (root.addFormKey === 0 || key !== root.addFormKey)
                return
            root.addFormKey = 0
            root.controller.finishAddProduct(result)
        }
    }

    ProductPickerSheet {
        anchors.fill: parent
        controller: root.controller
        title: root.title
    }
}
