import QtQuick
import Kalvoren
import QtQuick.Controls
import QtQuick.Controls.Material

// A full page with the app's title bar: the back control while there is a page to go back
// to, and the title.
Page {
    id: page
    property string pageTitle
    property bool showBack: Router.depth > 1

    background: Rectangle { color: Theme.pageBackground }

    header: AppBar {
        showBack: page.showBack
        title: page.pageTitle
        onBackRequested: Router.back()
    }
}
