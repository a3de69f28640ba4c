import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The page of every sign-in, registration and code screen: a back control when asked, an
// optional small label above the title, the title, the subtitle and the screen's own body, in
// one scrolling column at most 520 wide and centred on wider windows. The bottom keeps clear
// of an on-screen keyboard, so the body stays reachable above it.
//
//   AuthPageScaffold {
//       title: qsTr("Giriş Yap"); subtitle: qsTr("Hesabınıza giriş yapın")
//       eyebrow: qsTr("Tekrar hoş geldiniz"); showBack: true
//       IdentityField { ... }
//   }
//   // after a sign-in: scaffold.replaceStackWith("/home")
Page {
    id: root

    // The page head: Page's own `title`, then the subtitle (both already translated by the
    // caller's qsTr).
    property string subtitle
    /// The small label above the title; none when empty.
    property string eyebrow
    /// Shows the back control at the top.
    property bool showBack: false
    /// The back control only reports backPressed (a screen shown inside another, or a step
    /// that goes back within the screen); else it leaves the route.
    property bool handlesBack: false
    signal backPressed()
    /// The screen's own content, laid out in the column below the subtitle.
    default property alias body: bodyColumn.data
    /// The screen moves the app's router itself; a host that routes by the navigator's signals
    /// turns it off.
    property alias drivesRouter: navigator.drivesRouter
    readonly property alias navigator: navigator

    /// Opens the route and removes every route below it, so back cannot return to the
    /// sign-in screens.
    function replaceStackWith(route) { navigator.go(route, undefined, true) }

    ScreenNavigator {
        id: navigator
        objectName: "navigator"
    }

    background: Rectangle { color: Theme.pageBackground }

    readonly property real columnWidth: Math.min(520, root.width - 2 * Theme.pagePadding)
    // The height of an on-screen keyboard (0 on a desktop without one). Qt 6.4's linter types
    // Qt.inputMethod as a plain QObject and knows none of its properties.
    readonly property real keyboardHeight: Qt.inputMethod.keyboardRectangle.height // qmllint disable type

    Flickable {
        id: scroller
        objectName: "authPageScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.pagePadding + root.keyboardHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            objectName: "authPageColumn"
            x: (scroller.width - width) / 2
            y: Theme.pagePadding
            width: root.columnWidth
            spacing: 8

            ToolButton {
                id: backButton
                objectName: "authBackButton"
                visible: root.showBack
                text: "←"
                font.pixelSize: 22
                Layout.leftMargin: -8
                ToolTip.visible: hovered
                ToolTip.text: Tr.text("Geri", Tr.language)
                Accessible.name: Tr.text("Geri", Tr.language)
                onClicked: root.handlesBack ? root.backPressed() : navigator.back()
            }
            Label {
                objectName: "authEyebrow"
                visible: root.eyebrow !== ""
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: AuthForms.capitals(root.eyebrow, Tr.language)
                font.pixelSize: 13
                font.weight: Font.DemiBold
                font.letterSpacing: 1
                color: Theme.accentText
            }
            Label {
                objectName: "authTitle"
                Layout.fillWidth: true
                text: root.title
                wrapMode: Text.Wrap
                font.pixelSize: 30
                font.weight: Font.Black
                color: Theme.text
            }
            Label {
                objectName: "authSubtitle"
                visible: root.subtitle !== ""
                Layout.fillWidth: true
                Layout.bottomMargin: 16
                text: root.subtitle
                wrapMode: Text.Wrap
                font.pixelSize: 16
                color: Theme.mutedText
            }
            ColumnLayout {
                id: bodyColumn
                objectName: "authPageBody"
                Layout.fillWidth: true
                spacing: 16
            }
        }
    }
}
