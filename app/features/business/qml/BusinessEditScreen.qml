import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "/business/edit": the current business's details. Reads the business once, after its first
// frame; closes itself after a save.
Page {
    id: root

    property BusinessService businessService
    property BusinessFormController controller: BusinessFormController {
        businessService: root.businessService
        editing: true
    }

    signal backRequested()

    background: Rectangle { color: AccountStyle.background }

    Connections {
        target: root.controller
        function onCloseRequested() { root.backRequested() }
        function onErrorOccurred(message) { snack.show(message, true) }
        function onSucceeded(message) { snack.show(message, false) }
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
                onClicked: root.backRequested()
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
                busy: root.businessService !== null && root.businessService.isLoading
                onClicked: root.controller.submit()
            }
        }
    }

    BusyOverlay {
        busy: root.businessService !== null && root.businessService.isLoading
        text: qsTr("Güncelleniyor...")
    }
    LocalSnackBar { id: snack }
}
