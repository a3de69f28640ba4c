pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "/home": the frame around the day's work. The desktop rail on the left, a one-pixel line,
// and the four tabs the navigation plan chose, all kept alive, one shown. The side menu opens
// from a tab screen's menu button. Back on another tab returns to the first. After the first
// frame the shell asks an owner whose shop is still named after the product for its name.
Item {
    id: screen
    objectName: "homeScreen"

    Shortcut {
        // Ctrl+F: the global search. Qt 6.4's linter does not resolve the StandardKey enum.
        sequences: [StandardKey.Find] // qmllint disable unqualified
        onActivated: Router.push("/find")
    }

    /// The shell's state; the app's holders unless a host gives another.
    property HomeShellState shell: HomeShellState {}
    /// A signed-in user chose "Çıkış Yap" in the side menu; the guarded sign-out's dialogs follow.
    signal signOutRequested()
    onSignOutRequested: signOutDialogs.start()

    /// Opens the side menu (tab screens call it through their menuRequested signal).
    function openDrawer() { drawer.open() }

    Component.onCompleted: screen.shell.open()
    Component.onDestruction: screen.shell.close()

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }

    // Back on another tab selects the first; on the first tab the router goes on as usual.
    LeaveGuard {
        active: screen.shell.currentTab !== 0
        onLeaveRequested: screen.shell.back()
    }

    Connections {
        target: Tr
        function onLanguageChanged() { screen.shell.refreshTexts() }
    }
    Connections {
        target: screen.shell
        function onBusinessNameNeeded() { namePrompt.openIfNeeded() }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        DesktopNavigationRail {
            id: rail
            objectName: "navigationRail"
            Layout.fillHeight: true
            Layout.preferredWidth: implicitWidth
            shell: screen.shell
            extended: screen.width >= 1100
        }
        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            color: Theme.divider
        }
        StackLayout {
            id: tabStack
            objectName: "tabStack"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: screen.shell.currentTab

            Repeater {
                model: screen.shell.tabScreens
                delegate: Loader {
                    id: tab
                    required property int index
                    required property string modelData

                    objectName: "tab_" + modelData
                    /// The tab screen's file; empty while the screen is not built.
                    readonly property string screenUrl: "" + Router.screenUrl(modelData)

                    Component.onCompleted: {
                        if (modelData === "TodayTab" || modelData === "MoneyTab")
                            setSource(screenUrl, { "shell": screen.shell })
                        else if (screenUrl !== "")
                            setSource(screenUrl)
                        else
                            setSource(Qt.resolvedUrl("PendingScreenPage.qml"),
                                      { "routeName": screen.shell.tabs.tileAt(index).label })
                    }
                    onLoaded: {
                        // Tab screens that carry a menu button show it and open the side menu.
                        if (item.hasOwnProperty("showsMenu"))
                            item.showsMenu = true
                        // A tab screen that reads the shell (its quick actions, say) gets it.
                        if (item.hasOwnProperty("homeShell"))
                            item.homeShell = screen.shell
                    }
                    Connections {
                        target: tab.item
                        ignoreUnknownSignals: true
                        function onMenuRequested() { screen.openDrawer() }
                    }
                }
            }
        }
    }

    HomeDrawer {
        id: drawer
        objectName: "homeDrawer"
        shell: screen.shell
        onSignOutRequested: screen.signOutRequested()
    }

    SignOutDialogs {
        id: signOutDialogs
        objectName: "signOutDialogs"
        parent: Overlay.overlay
    }

    BusinessNamePrompt {
        id: namePrompt
        objectName: "businessNamePrompt"
        parent: Overlay.overlay
    }
    // The home prompts and the rating question.
    HomePromptExplanationDialog {
        prompts: screen.shell.prompts
        parent: Overlay.overlay
    }
    HomePromptJoinDialog {
        prompts: screen.shell.prompts
        parent: Overlay.overlay
    }
    RatingDialog {
        service: screen.shell.rating
        parent: Overlay.overlay
    }
}
