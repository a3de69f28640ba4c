pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// The home shell's side menu: a header with the business and the account, then the navigation
// plan's sections (a grey title where a section has one, a divider between sections). A tile
// with a route closes the menu and opens it. The last tile belongs to the account: without one
// it offers a free account, with one it signs out.
AppDrawer {
    id: drawer

    /// The home shell whose drawer entries and header are shown.
    required property HomeShellState shell
    /// The tile of the account section's sign-out was chosen by a signed-in user.
    signal signOutRequested()

    edge: Qt.LeftEdge
    width: Math.min(320, (parent ? parent.width : 320) - 56)
    height: parent ? parent.height : 0
    padding: 0

    background: Rectangle { color: Theme.surface }

    function openTile(route) {
        drawer.close()
        Router.push(route)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "drawerHeader"
            Layout.fillWidth: true
            Layout.preferredHeight: headerColumn.implicitHeight + 48
            color: Theme.accentStrong
            ColumnLayout {
                id: headerColumn
                x: 20
                y: 24
                width: parent.width - 40
                spacing: 6
                Rectangle {
                    Layout.preferredWidth: 56
                    Layout.preferredHeight: 56
                    radius: 28
                    color: Theme.onPrimary
                    Label {
                        objectName: "drawerInitial"
                        anchors.centerIn: parent
                        text: drawer.shell.businessInitial
                        font.pixelSize: 26
                        font.bold: true
                        color: Theme.accentStrong
                    }
                }
                Label {
                    objectName: "drawerBusinessName"
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    text: drawer.shell.businessTitle
                    elide: Text.ElideRight
                    font.pixelSize: 18
                    font.bold: true
                    color: Theme.onPrimary
                }
                Label {
                    objectName: "drawerAccountName"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: drawer.shell.accountName
                    elide: Text.ElideRight
                    font.pixelSize: 14
                    color: Theme.onPrimary
                    opacity: 0.85
                }
            }
        }


        AppListView {
            id: list
            objectName: "drawerEntries"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: drawer.shell.drawer
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            delegate: Column {
                id: entry
                required property int index
                required property int target
                required property string label
                required property string glyph
                required property string route
                required property string description
                required property string sectionTitle
                required property bool firstInSection

                readonly property bool isAccountTile: target === drawer.shell.accountTileTarget
                readonly property bool signsOut: isAccountTile && drawer.shell.signedIn

                width: list.width

                Rectangle {
                    visible: entry.firstInSection && entry.index > 0
                    width: parent.width
                    height: 1
                    color: Theme.divider
                }
                Label {
                    visible: entry.firstInSection && entry.sectionTitle !== ""
                    leftPadding: 20
                    topPadding: 14
                    bottomPadding: 4
                    text: entry.sectionTitle
                    font.pixelSize: 12
                    font.bold: true
                    font.letterSpacing: 1.2
                    color: Theme.mutedText
                }
                ItemDelegate {
                    id: tile
                    objectName: "drawerTile"
                    width: parent.width
                    focusPolicy: Qt.StrongFocus
                    leftPadding: 20
                    rightPadding: 16
                    readonly property color tint: entry.signsOut ? Theme.danger
                                                                 : (entry.isAccountTile ? Theme.accentText : Theme.text)
                    readonly property string caption: entry.isAccountTile && !drawer.shell.signedIn
                                                      ? qsTr("Ücretsiz hesap aç") : entry.label
                    readonly property string subtitle: entry.isAccountTile && !drawer.shell.signedIn
                                                       ? qsTr("Kayıtlarınızı yedekleyin") : entry.description
                    Accessible.name: caption
                    onClicked: {
                        if (entry.isAccountTile) {
                            drawer.close()
                            if (drawer.shell.signedIn)
                                drawer.signOutRequested()
                            else
                                Router.push("/telefonla-devam", { "kayit": true })
                        } else if (entry.route !== "") {
                            drawer.openTile(entry.route)
                        }
                    }
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    background: Rectangle {
                        color: tile.down || tile.hovered ? Theme.pressedSurface : "transparent"
                        FocusRing { shown: tile.visualFocus; radius: 4 }
                    }
                    contentItem: RowLayout {
                        spacing: 16
                        Label {
                            Layout.preferredWidth: 24
                            horizontalAlignment: Text.AlignHCenter
                            text: entry.glyph
                            font.pixelSize: 18
                            color: entry.isAccountTile ? tile.tint : Theme.mutedText
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 1
                            Label {
                                Layout.fillWidth: true
                                text: tile.caption
                                elide: Text.ElideRight
                                font.pixelSize: 15
                                font.weight: entry.isAccountTile ? Font.DemiBold : Font.Normal
                                color: tile.tint
                            }
                            Label {
                                Layout.fillWidth: true
                                visible: text !== ""
                                text: tile.subtitle
                                wrapMode: Text.Wrap
                                font.pixelSize: 12
                                color: Theme.mutedText
                            }
                        }
                    }
                }
            }
        }
    }
}
