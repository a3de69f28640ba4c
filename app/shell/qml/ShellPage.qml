import QtQuick
import Kalvoren
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A full page with the app's title bar: the back control while there is a page to go back
// to, and the title.
Page {
    id: page
    property string pageTitle
    property bool showBack: Router.depth > 1

    background: Rectangle { color: Theme.pageBackground }

    header: ToolBar {
        Material.foreground: Theme.appBarForeground
        background: Rectangle { color: Theme.appBarBackground }
        implicitHeight: 56
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: page.showBack ? 4 : 16
            anchors.rightMargin: 16
            spacing: 4
            ToolButton {
                visible: page.showBack
                text: "←"
                font.pixelSize: 22
                onClicked: Router.back()
            }
            Label {
                Layout.fillWidth: true
                text: page.pageTitle
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.appBarTitleSize
                font.weight: Theme.appBarTitleWeight
                color: Theme.appBarTitleColor
            }
        }
    }
}
