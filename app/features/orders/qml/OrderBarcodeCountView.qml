import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "Okutarak Say": a keyboard barcode reader types each code and Enter; every accepted code adds
// one unit to its order line. The banner tells what the last code did.
Rectangle {
    id: view
    objectName: "barcodeCountView"
    property DeliverySheetState delivery
    color: Theme.pageBackground
    focus: true
    Keys.onEscapePressed: view.delivery.cancelCounting()

    function take() {
        view.delivery.submitCode(codeField.text)
        codeField.text = ""
        codeField.forceActiveFocus()
    }
    Component.onCompleted: codeField.forceActiveFocus()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        AppBar {
            Layout.fillWidth: true
            title: qsTr("Okutarak Say")
            onBackRequested: view.delivery.cancelCounting()
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 132
            color: Theme.surface
            border.color: Theme.divider
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 16
                spacing: 8
                Label { text: qsTr("Barkod okuyucuyla okutun ya da kodu yazıp Enter'a basın"); color: Theme.mutedText }
                AppTextField {
                    id: codeField
                    objectName: "countCodeField"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Barkod")
                    onAccepted: view.take()
                }
            }
            Rectangle {
                objectName: "countBanner"
                visible: view.delivery.bannerText !== ""
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: 40
                color: view.delivery.bannerColor
                Label { anchors.centerIn: parent; text: view.delivery.bannerText; color: "white"; font.bold: true }
            }
        }
        AppListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: view.delivery.countLines
            delegate: ItemDelegate {
                id: countRow
                required property string name
                required property string countText
                required property string progress
                readonly property color tone: progress === "done" ? Theme.positive : progress === "partial" ? Theme.warning : Theme.mutedText
                width: ListView.view ? ListView.view.width : 0
                focusPolicy: Qt.NoFocus
                contentItem: RowLayout {
                    spacing: 12
                    Label { text: countRow.progress === "done" ? "✔" : countRow.progress === "partial" ? "◔" : "○"; color: countRow.tone; font.pixelSize: 18 }
                    Label { Layout.fillWidth: true; text: countRow.name; color: Theme.text; elide: Text.ElideRight }
                    Label { text: countRow.countText; font.bold: true; color: countRow.progress === "done" ? Theme.positive : Theme.text }
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 76
            color: Theme.surface
            border.color: Theme.divider
            RowLayout {
                anchors.fill: parent
                anchors.margins: 12
                Label { objectName: "countSummary"; Layout.fillWidth: true; text: view.delivery.countSummary; font.bold: true; color: Theme.text }
                AppButton { objectName: "finishCounting"; label: qsTr("Bitir"); iconText: "✓"; onClicked: view.delivery.finishCounting() }
            }
        }
    }
}
