import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "/business-selection": the user's businesses to choose from. Opened when none is selected,
// or with isSwitch to change the current business (then it never continues by itself).
Page {
    id: root

    /// The business context whose list is shown; the app's own unless given.
    property var businessService: null
    readonly property var business: businessService ? businessService : BusinessService
    /// The route argument was exactly true.
    property bool isSwitch: false
    /// The screen's state; made here unless the caller hands one in.
    property BusinessSelectionController controller: BusinessSelectionController {
        businessService: root.business
        isSwitch: root.isSwitch
    }

    /// The screen moves the app's router itself; a host that routes by the navigator's signals
    /// turns it off.
    property alias drivesRouter: navigator.drivesRouter
    ScreenNavigator {
        id: navigator
        objectName: "navigator"
    }
    /// The owner chose "İşletmeyi sil" on a card; the screen runs the confirmation and deletion.
    signal deleteRequested(string businessId)

    readonly property BusinessListModel businesses: root.business.businessList
    readonly property bool loading: root.business.isLoading

    /// Shows a failure of the guarded sign-out (the controller's message).
    function showError(message) { SnackBars.showError(message) }

    /// Deleting a business: the owner confirms with its name; anybody else is told why not.
    property BusinessDeletion deletion: BusinessDeletion {
        businessService: root.business
    }
    function startDeletion(businessId) {
        root.deleteRequested(businessId)
        if (root.deletion.begin(businessId))
            deletionDialog.open()
    }
    BusinessDeletionDialog {
        id: deletionDialog
        parent: Overlay.overlay
        deletion: root.deletion
    }
    Connections {
        target: root.deletion
        function onRefused(message) { SnackBars.showError(message) }
        function onDeleted(message) { SnackBars.showSuccess(message) }
        function onFailed(message) { SnackBars.showError(message) }
    }

    background: Rectangle { color: Theme.pageBackground }

    Connections {
        target: root.controller
        function onHomeRequested() { navigator.go("/home", undefined, true) }
        function onBackRequested() { navigator.back() }
        function onErrorOccurred(message) { SnackBars.showError(message) }
    }
    // Qt 6.4's linter types the Qt object's callLater method as a plain value.
    Component.onCompleted: Qt.callLater(root.controller.autoContinue) // qmllint disable type

    header: AppBar {
        showBack: root.isSwitch
        divided: true
        title: root.isSwitch ? qsTr("İşletme Değiştir") : qsTr("İşletme Seçin")
        onBackRequested: navigator.back()
        ToolButton {
            objectName: "signOutButton"
            visible: !root.isSwitch
            text: "⎋"
            font.pixelSize: 20
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Çıkış yap")
            Accessible.name: qsTr("Çıkış yap")
            // The guarded sign-out asks first, backs up, and says why when it cannot.
            onClicked: signOutDialogs.start()
        }
    }

    // Loading with nothing to show yet: three placeholder cards.
    ColumnLayout {
        id: placeholders
        visible: root.loading && root.businesses.count === 0
        anchors.top: parent.top
        anchors.topMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 48, Theme.narrowPageWidth)
        spacing: 12
        Repeater {
            model: 3
            Rectangle {
                Layout.fillWidth: true
                height: 88
                radius: Theme.cornerRadius
                color: Theme.chipBackground
                SequentialAnimation on opacity {
                    loops: Animation.Infinite
                    // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                    running: placeholders.visible // qmllint disable unqualified
                    NumberAnimation { from: 1; to: 0.5; duration: 700 }
                    NumberAnimation { from: 0.5; to: 1; duration: 700 }
                }
            }
        }
    }

    // No business at all: the app's one empty view (its texts are keys it translates).
    EmptyStateView {
        objectName: "noBusinessView"
        visible: !root.loading && root.businesses.count === 0
        anchors.fill: parent
        icon: "⌂"
        title: "Henüz işletmeniz yok"
        message: "İlk işletmenizi oluşturarak başlayın"
        actionLabel: "İşletme Oluştur"
        hasAction: true
        onActionTriggered: navigator.go("/create-business", undefined, false)
    }

    AppListView {
        id: list
        visible: root.businesses.count > 0
        anchors.fill: parent
        anchors.topMargin: 20
        spacing: 12
        clip: true
        model: root.businesses
        onDragEnded: if (contentY < -80) root.controller.refresh()
        header: Item { height: 0 }
        delegate: Item {
            id: entry
            required property string businessId
            required property string name
            required property string description
            required property string logoUrl
            required property string currency
            required property string modeLabel
            required property string typeLabel
            required property bool isOwned
            required property bool isJoined
            width: ListView.view.width
            height: card.implicitHeight
            BusinessListCard {
                id: card
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(entry.width - 48, Theme.narrowPageWidth)
                name: entry.name
                description: entry.description
                logoUrl: entry.logoUrl
                currency: entry.currency
                modeLabel: entry.modeLabel
                typeLabel: entry.typeLabel
                owned: entry.isOwned
                joined: entry.isJoined
                // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                selected: entry.businessId === root.business.currentBusinessId // qmllint disable unqualified
                onTapped: root.controller.choose(entry.businessId) // qmllint disable unqualified
                onDeleteRequested: root.startDeletion(entry.businessId) // qmllint disable unqualified
            }
        }
        footer: Item {
            id: footerItem
            width: ListView.view ? ListView.view.width : 0
            height: joinCard.height + 100
            Rectangle {
                id: joinCard
                objectName: "joinCard"
                y: 12
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Başka bir işletmeye katıl")
                Keys.onPressed: event => {
                    if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) && !event.isAutoRepeat) {
                        event.accepted = true
                        navigator.go("/join-team", undefined, false)
                    }
                }
                FocusRing { shown: joinCard.activeFocus }
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(footerItem.width - 48, Theme.narrowPageWidth)
                height: 72
                radius: Theme.cornerRadius
                color: "transparent"
                border.color: Theme.divider
                border.width: 1
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 16
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            text: qsTr("Başka bir işletmeye katıl")
                            font.pixelSize: 16
                            font.bold: true
                            color: Theme.text
                        }
                        Label {
                            text: qsTr("Davet kodunuz varsa buradan girin")
                            font.pixelSize: 13
                            color: Theme.mutedText
                        }
                    }
                    Label {
                        text: "→"
                        font.pixelSize: 22
                        color: Theme.accentText
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                    onClicked: navigator.go("/join-team", undefined, false) // qmllint disable unqualified
                }
            }
        }
    }

    AppButton {
        objectName: "newBusinessButton"
        visible: root.businesses.count > 0 && root.business.ownsAnyBusiness
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        width: 180
        label: "+  " + qsTr("Yeni İşletme")
        onClicked: navigator.go("/create-business", undefined, false)
    }

    LoadingOverlay {
        anchors.fill: parent
        z: 90
        isLoading: root.loading && root.businesses.count > 0
        message: qsTr("Yükleniyor...")
    }

    SignOutDialogs {
        id: signOutDialogs
        objectName: "selectionSignOutDialogs"
        parent: Overlay.overlay
    }
}
