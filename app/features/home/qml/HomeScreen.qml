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

    Component.onCompleted: {
        screen.shell.open()
        // A join request already waiting when the home is built shows at once.
        if (screen.shell.prompts && screen.shell.prompts.joinPromptShowing)
            joinDialog.made()
    }
    Component.onDestruction: screen.shell.close()

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }

    // Back on another tab selects the first; on the first tab the router goes on as usual.
    // While the guided tour is up, back (Escape among them) ends the tour first.
    LeaveGuard {
        active: screen.shell.currentTab !== 0 || tourLoader.item !== null
        onLeaveRequested: {
            const tour = tourLoader.item as GuidedTour
            if (tour)
                tour.tourState.finish()
            else
                screen.shell.back()
        }
    }

    Connections {
        target: Tr
        function onLanguageChanged() { screen.shell.refreshTexts() }
    }
    Connections {
        target: screen.shell
        function onBusinessNameNeeded() { namePrompt.openIfNeeded() }
    }

    // The desktop learns here of a newer build (a banner) or one it must install (a panel).
    UpdateGate {
        id: updateGate
        objectName: "updateGate"
        anchors.fill: parent
    }

    RowLayout {
        parent: updateGate.contentItem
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

    /// The first visible item under `root` whose objectName matches, depth first.
    function findNamed(root, test) {
        if (!root)
            return null
        const kids = root.children
        for (let i = 0; i < kids.length; ++i) {
            const kid = kids[i]
            if (kid.visible && test(kid))
                return kid
            const found = screen.findNamed(kid, test)
            if (found)
                return found
        }
        return null
    }
    /// The control a tour step explains: the rail's tab, or the menu button of the shown tab.
    function tourTarget(stepIndex) {
        const tour = tourLoader.item as GuidedTour
        if (!tour)
            return null
        const tab = tour.tourState.tab
        if (tab >= 0)
            return screen.findNamed(rail, (it) => it.objectName === "railDestination" && it.index === tab)
        return screen.findNamed(tabStack.children[tabStack.currentIndex],
                                (it) => it.objectName.endsWith("MenuButton"))
    }

    // The step's control may not be laid out yet (a tab just shown): look again a little later,
    // for up to three seconds.
    Timer {
        id: ringTimer
        property int tries: 0
        interval: 0
        onTriggered: {
            const tour = tourLoader.item as GuidedTour
            if (!tour)
                return
            const target = screen.tourTarget(tour.tourState.stepIndex)
            tour.target = target
            if (!target && tries < 60) {
                tries += 1
                interval = 50
                restart()
            }
        }
    }

    // The guided tour the settings asked for: over the tabs' body (the rail stays in view).
    Loader {
        id: tourLoader
        objectName: "guidedTourLoader"
        active: screen.shell.tourRequested
        x: rail.width + 1
        y: updateGate.contentItem.y
        width: screen.width - x
        height: screen.height - y
        // From its file: Qt 6.4 cannot start a bound inline component from a Loader.
        source: active ? Qt.resolvedUrl("GuidedTour.qml") : ""
        onLoaded: {
            item.wholesale = screen.shell.wholesale
            item.ringLayer = screen
            item.forceActiveFocus()
        }
        Connections {
            target: tourLoader.item
            ignoreUnknownSignals: true
            function onTabRequested(tab) { screen.shell.selectTab(tab) }
            // After the tab switch has laid out, so the ring finds the shown tab's controls.
            function onStepShown(stepIndex) {
                ringTimer.tries = 0
                ringTimer.interval = 0
                ringTimer.restart()
            }
            function onDone() {
                screen.shell.clearTourRequest()
                screen.shell.selectTab(0)
            }
        }
    }

    // The side menu is made on its first opening (from a tab's menu button), not with the home.
    // Qt 6.4's linter cannot tie a component made later to this file's ids; it is only made here.
    LazyPopup {
        id: drawer
        sourceComponent: HomeDrawer {
            objectName: "homeDrawer"
            shell: screen.shell // qmllint disable unqualified
            onSignOutRequested: screen.signOutRequested() // qmllint disable unqualified
        }
    }

    // The guarded sign-out's dialogs, made when a sign-out is first asked for.
    Loader {
        id: signOutDialogs
        objectName: "signOutDialogs"
        parent: Overlay.overlay
        active: false
        source: active ? Qt.resolvedUrl("SignOutDialogs.qml") : ""
        function start() {
            signOutDialogs.active = true
            const dialogs = signOutDialogs.item as SignOutDialogs
            if (dialogs)
                dialogs.start()
        }
    }

    BusinessNamePrompt {
        id: namePrompt
        objectName: "businessNamePrompt"
        parent: Overlay.overlay
    }
    // The home prompts and the rating question, each made when it is first raised (most days
    // raise none); once made, a dialog follows its prompt itself. Qt 6.4's linter cannot tie a
    // component made later to this file's ids; each is only made here.
    LazyPopup {
        id: explanationDialog
        parent: Overlay.overlay
        sourceComponent: HomePromptExplanationDialog {
            prompts: screen.shell.prompts // qmllint disable unqualified
        }
    }
    LazyPopup {
        id: joinDialog
        parent: Overlay.overlay
        sourceComponent: HomePromptJoinDialog {
            prompts: screen.shell.prompts // qmllint disable unqualified
        }
    }
    LazyPopup {
        id: ratingDialog
        parent: Overlay.overlay
        sourceComponent: RatingDialog {
            service: screen.shell.rating // qmllint disable unqualified
        }
    }
    Connections {
        target: screen.shell.prompts
        function onExplanationVisibleChanged() {
            if (screen.shell.prompts.explanationVisible)
                explanationDialog.open()
        }
        function onJoinPromptChanged() {
            if (screen.shell.prompts.joinPromptShowing)
                joinDialog.made()
        }
    }
    Connections {
        target: screen.shell.rating
        function onDialogVisibleChanged() {
            if (screen.shell.rating.dialogVisible)
                ratingDialog.open()
        }
    }
}
