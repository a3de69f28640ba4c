import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// The bar at the top of the ledger pages: back, the title, then the page's own actions.
ToolBar {
    id: bar
    property string title
    default property alias actions: actionRow.data
    Layout.fillWidth: true
    Material.foreground: Theme.appBarForeground
    background: Rectangle { color: Theme.appBarBackground }
    implicitHeight: 56
    RowLayout {
        anchors.fill: parent
        anchors.rightMargin: 8
        ToolButton {
            objectName: "backButton"
            text: "←"
            font.pixelSize: 22
            Accessible.name: qsTr("Geri")
            onClicked: Router.back()
        }
        Label {
            objectName: "screenTitle"
            Layout.fillWidth: true
            text: bar.title
            elide: Text.ElideRight
            font.pixelSize: Theme.appBarTitleSize
            font.weight: Theme.appBarTitleWeight
            color: Theme.appBarTitleColor
        }
        RowLayout { id: actionRow; spacing: 4 }
    }
}
