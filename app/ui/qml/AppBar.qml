import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// A screen's app bar: the back arrow, the title, and the screen's own actions after them, in
// the theme's app-bar colours and sizes, so a screen never builds its bar by hand.
//   AppBar { Layout.fillWidth: true; title: qsTr("Notlar"); onBackRequested: Router.back() }
//   AppBar { title: qsTr("Siparişler"); onBackRequested: …; ToolButton { text: "⋮" } }
ToolBar {
    id: bar
    /// The title, already translated.
    property string title
    /// The back arrow is shown (a screen at the bottom of the stack has none).
    property bool showBack: true
    /// The title label's objectName, for tests that read the title.
    property string titleObjectName: "appBarTitle"
    /// The screen's actions, placed after the title.
    default property alias actions: row.data
    /// The back arrow was pressed (or activated by the keyboard).
    signal backRequested()

    Material.foreground: Theme.appBarForeground
    background: Rectangle { color: Theme.appBarBackground }
    implicitHeight: 56

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.rightMargin: 8
        spacing: 0
        ToolButton {
            objectName: "backButton"
            visible: bar.showBack
            text: "←"
            font.pixelSize: 22
            Accessible.name: qsTr("Geri")
            onClicked: bar.backRequested()
        }
        Label {
            objectName: bar.titleObjectName
            Layout.fillWidth: true
            Layout.leftMargin: bar.showBack ? 0 : 16
            text: bar.title
            elide: Text.ElideRight
            font.pixelSize: Theme.appBarTitleSize
            font.weight: Theme.appBarTitleWeight
            color: Theme.appBarTitleColor
        }
    }
}
