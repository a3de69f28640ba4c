import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// The app bar of the stock screens: back, the title, and the screen's actions at the right.
//   header: StockPageHeader { title: qsTr("Stok Geçmişi"); ToolButton { … } }
ToolBar {
    id: bar
    /// The title, already translated.
    property string title
    /// The action buttons at the right.
    default property alias actions: actionRow.data

    Material.foreground: Theme.appBarForeground
    background: Rectangle { color: Theme.appBarBackground }
    implicitHeight: 56
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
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
        RowLayout {
            id: actionRow
            spacing: 4
        }
    }
}
