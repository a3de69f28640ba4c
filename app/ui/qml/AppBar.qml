import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// A screen's app bar: the menu or back button, the title (and a line under it), the screen's
// own actions after them, and an optional strip below (tabs), in the theme's app-bar colours
// and sizes, so a screen never builds its bar by hand and a colour or a size is decided here.
//   AppBar { Layout.fillWidth: true; title: qsTr("Notlar"); onBackRequested: Router.back() }
//   AppBar { title: qsTr("Siparişler"); onBackRequested: …; ToolButton { text: "⋮" } }
//   AppBar { title: …; subtitle: report.periodText }
//   AppBar { showTitle: !searching; SearchField { Layout.fillWidth: true; visible: searching } }
//   AppBar { title: …; below: AppTabBar { … } }
ToolBar {
    id: bar
    /// The title, already translated.
    property string title
    /// A smaller line under the title (a period, a count); hidden when empty.
    property string subtitle
    /// The title (and its line) is shown; a screen that puts a search field in its place hides it.
    property bool showTitle: true
    /// The back arrow is shown (a screen at the bottom of the stack has none).
    property bool showBack: true
    /// The back arrow can be pressed (a screen at work may hold it).
    property bool backEnabled: true
    /// The menu button (☰) is shown before the title, for a screen that opens the drawer.
    property bool showMenu: false
    /// A thin divider is drawn under the bar.
    property bool divided: false
    /// The objectNames of the back arrow, the menu button, the title and its line, for tests.
    property string backObjectName: "backButton"
    property string menuObjectName: "drawerButton"
    property string titleObjectName: "appBarTitle"
    property string subtitleObjectName: "appBarSubtitle"
    /// The screen's actions, placed after the title.
    default property alias actions: row.data
    /// A strip under the bar's row (a tab bar), as wide as the bar.
    property Item below: null
    /// The back arrow was pressed (or activated by the keyboard).
    signal backRequested()
    /// The menu button was pressed.
    signal menuRequested()

    readonly property int rowHeight: 56

    Material.foreground: Theme.appBarForeground
    background: Rectangle {
        color: Theme.appBarBackground
        Rectangle {
            visible: bar.divided
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.divider
        }
    }
    implicitHeight: rowHeight + (bar.below ? bar.below.implicitHeight : 0)
    padding: 0

    Item {
        id: strip
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: bar.below ? bar.below.implicitHeight : 0
        children: bar.below ? [bar.below] : []
    }
    Binding {
        target: bar.below
        property: "width"
        value: strip.width
        when: bar.below !== null
    }

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: bar.rowHeight
        anchors.leftMargin: bar.showBack || bar.showMenu ? 4 : 0
        anchors.rightMargin: 8
        spacing: 4
        ToolButton {
            objectName: bar.menuObjectName
            visible: bar.showMenu
            text: "☰"
            font.pixelSize: 20
            Accessible.name: qsTr("Menüyü aç")
            onClicked: bar.menuRequested()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: parent.visualFocus; radius: 6 }
        }
        ToolButton {
            objectName: bar.backObjectName
            visible: bar.showBack
            enabled: bar.backEnabled
            text: "←"
            font.pixelSize: 22
            Accessible.name: qsTr("Geri")
            onClicked: bar.backRequested()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: parent.visualFocus; radius: 6 }
        }
        ColumnLayout {
            visible: bar.showTitle
            Layout.fillWidth: true
            Layout.leftMargin: bar.showBack || bar.showMenu ? 0 : 16
            spacing: 0
            Label {
                objectName: bar.titleObjectName
                Layout.fillWidth: true
                text: bar.title
                elide: Text.ElideRight
                font.pixelSize: Theme.appBarTitleSize
                font.weight: Theme.appBarTitleWeight
                color: Theme.appBarTitleColor
            }
            Label {
                objectName: bar.subtitleObjectName
                Layout.fillWidth: true
                visible: bar.subtitle !== ""
                text: bar.subtitle
                elide: Text.ElideRight
                font.pixelSize: 12
                color: Theme.mutedText
            }
        }
    }
}
