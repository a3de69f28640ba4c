import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "/business/edit": the current business's details. Reads the business once, after its first
// frame; closes itself after a save.
Page {
    id: root

    /// The business context; the app's own unless given.
    property var businessService: null
    readonly property var business: businessService ? businessService : BusinessService
    property BusinessFormController controller: BusinessFormController {
        businessService: root.business
        editing: true
    }

    /// The screen moves the app's router itself; a host that routes by the signals turns it off.
    property bool drivesRouter: true
    signal backRequested()

    /// Leaves the screen and tells the host.
    function leave() {
        root.backRequested()
        if (root.drivesRouter)
            Router.back()
    }

    background: Rectangle { color: AccountStyle.background }

    Connections {
        target: root.controller
        function onCloseRequested() { root.leave() }
        function onErrorOccurred(message) { SnackBars.showError(message) }
        function onSucceeded(message) { SnackBars.showSuccess(message) }
    }
    Component.onCompleted: Qt.callLater(root.controller.loadCurrent)

    header: ToolBar {
        height: 60
        background: Rectangle { color: AccountStyle.surface }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            ToolButton {
                text: "←"
                font.pixelSize: 22
                onClicked: root.leave()
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("İşletme Ayarları")
                font.pixelSize: 20
                font.bold: true
                color: AccountStyle.text
            }
        }
    }

    Flickable {
        visible: root.controller.loaded
        anchors.fill: parent
        contentHeight: column.implicitHeight + 64
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ColumnLayout {
            id: column
            y: 24
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 48, AccountStyle.pageWidth)
            spacing: 16
            BusinessFormFields {
                controller: root.controller
                showHeading: false
            }
            AccountButton {
                objectName: "saveButton"
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: qsTr("Değişiklikleri Kaydet")
                busy: root.business.isLoading
                onClicked: root.controller.submit()
            }
        }
    }

    BusyOverlay {
        busy: root.business.isLoading
        text: qsTr("Güncelleniyor...")
    }
}
