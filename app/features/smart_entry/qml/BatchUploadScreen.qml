pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Kalvoren

// "/batch-upload": photos of credit-ledger pages for one customer, read one after the other,
// each saved as a credit sale of that customer. The selection lives in the app's holder, so
// leaving and coming back shows it as it was.
Page {
    id: page
    objectName: "batchUploadScreen"
    Material.accent: Theme.accentStrong
    readonly property BatchUploadProvider batch: Holders.get("BatchUploadProvider") as BatchUploadProvider

    Component.onCompleted: page.batch.open()
    // A run writes sales: leaving in the middle would hide its outcome.
    LeaveGuard { active: page.batch.processingView }

    background: Rectangle { color: Theme.pageBackground }
    header: AppBar {
        titleObjectName: "screenTitle"
        onBackRequested: Router.back()
        title: qsTr("Toplu Fotoğraf Yükleme")
        ToolButton {
            objectName: "clearBatch"
            visible: page.batch.canClear
            text: "✕"
            Accessible.name: qsTr("Temizle")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Temizle")
            onClicked: page.batch.clearBatch()
        }
    }

    FileDialog {
        id: manyPhotos
        currentFolder: FileFolders.pictures
        title: qsTr("Fotoğraf seç")
        fileMode: FileDialog.OpenFiles
        nameFilters: [qsTr("Görsel") + " (*.jpg *.jpeg *.png *.webp)"]
        onAccepted: {
            page.batch.finishPicking(selectedFiles)
            if (page.batch.hasItems)
                SnackBars.showSuccess(page.batch.selectedText)
        }
        onRejected: page.batch.finishPicking([])
    }
    FileDialog {
        id: onePhoto
        currentFolder: FileFolders.pictures
        title: qsTr("Fotoğraf seç")
        nameFilters: [qsTr("Görsel") + " (*.jpg *.jpeg *.png *.webp)"]
        onAccepted: page.batch.addBatchPhoto(selectedFile)
    }

    component Card: Rectangle {
        default property alias content: cardColumn.data
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 28
        radius: Theme.cornerRadius
        color: Theme.surface
        border.color: Theme.divider
        ColumnLayout {
            id: cardColumn
            anchors.fill: parent
            anchors.margins: 14
            spacing: 8
        }
    }

    Flickable {
        id: body
        anchors.fill: parent
        anchors.bottomMargin: bottomBar.visible ? bottomBar.height : 0
        contentHeight: column.implicitHeight + 32
        clip: true
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: column
            width: Math.min(body.width - 2 * Theme.pagePadding, Theme.formMaxWidth)
            x: (body.width - width) / 2
            y: 16
            spacing: 12

            Card {
                visible: page.batch.startView
                Label { text: qsTr("Toplu Veresiye Girişi"); font.bold: true; font.pixelSize: 17; color: Theme.text }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: Theme.mutedText
                    text: qsTr("Birden fazla defter fotoğrafını seçin, hepsi aynı müşteri için işlenecek.")
                }
            }

            // The customer picker.
            ColumnLayout {
                Layout.fillWidth: true
                visible: page.batch.startView || page.batch.readyView
                Label { text: qsTr("Müşteri Seçin"); font.bold: true; color: Theme.text }
                AppComboBox {
                    id: customerBox
                    objectName: "batchCustomer"
                    Layout.fillWidth: true
                    model: page.batch.customers
                    textRole: "name"
                    valueRole: "id"
                    currentIndex: page.batch.customerRow
                    displayText: currentIndex < 0 ? qsTr("Müşteri seçin") : page.batch.customerName
                    onActivated: index => page.batch.setBatchCustomer(currentValue)
                    delegate: AppComboEntry {
                        id: entry
                        width: ListView.view ? ListView.view.width : 200
                        required property string name
                        required property string balanceText
                        required property int index
                        contentItem: RowLayout {
                            Label { text: entry.name; Layout.fillWidth: true; color: Theme.text; elide: Text.ElideRight }
                            Label { text: entry.balanceText; color: Theme.dangerText; font.pixelSize: 12 }
                        }
                    }
                }
            }

            Label { visible: page.batch.startView; text: qsTr("Fotoğraflar"); font.bold: true; color: Theme.text }
            Rectangle {
                objectName: "pickPhotosBox"
                visible: page.batch.startView
                Layout.fillWidth: true
                implicitHeight: 200
                radius: Theme.cornerRadius
                color: Theme.surface
                border.color: Theme.primary
                ColumnLayout {
                    anchors.centerIn: parent
                    visible: !page.batch.selecting
                    Label { text: "▦"; font.pixelSize: 40; color: Theme.accentText; Layout.alignment: Qt.AlignHCenter }
                    Label { text: qsTr("Galeriden Fotoğraf Seç"); font.bold: true; color: Theme.text; Layout.alignment: Qt.AlignHCenter }
                    // The desktop's file chooser takes one file per pick: the rest come by "Daha Ekle".
                    Label { text: qsTr("Önce bir fotoğraf seçin; diğerlerini \"Daha Ekle\" ile ekleyin"); color: Theme.mutedText; Layout.alignment: Qt.AlignHCenter }
                }
                BusyIndicator { anchors.centerIn: parent; running: page.batch.selecting; visible: running }
                MouseArea {
                    anchors.fill: parent
                    enabled: !page.batch.selecting
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        page.batch.beginPicking()
                        manyPhotos.open()
                    }
                }
            }

            // The chosen photos.
            GridLayout {
                objectName: "photoGrid"
                visible: page.batch.readyView
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 12
                rowSpacing: 12
                Repeater {
                    model: page.batch.items
                    delegate: Rectangle {
                        id: cell
                        required property url source
                        required property int number
                        required property int index
                        Layout.fillWidth: true
                        Layout.preferredHeight: (body.width - 2 * Theme.pagePadding - 12) / 2 * 5 / 4
                        radius: Theme.cornerRadius
                        color: Theme.fieldFill
                        clip: true
                        Image {
                            anchors.fill: parent
                            source: cell.source
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                            sourceSize.width: 400
                        }
                        RoundButton {
                            objectName: "removePhoto" + cell.index
                            anchors.top: parent.top
                            anchors.right: parent.right
                            text: "✕"
                            Material.background: Theme.danger
                            Material.foreground: Theme.onPrimary
                            Accessible.name: qsTr("Sil")
                            onClicked: page.batch.removeBatchItem(cell.index)
                        }
                        Rectangle {
                            anchors.left: parent.left
                            anchors.bottom: parent.bottom
                            anchors.margins: 8
                            width: 28
                            height: 28
                            radius: 14
                            color: Theme.primary
                            Label { anchors.centerIn: parent; text: cell.number; color: Theme.onPrimary; font.bold: true }
                        }
                    }
                }
                Rectangle {
                    objectName: "addMorePhotos"
                    Layout.fillWidth: true
                    Layout.preferredHeight: (body.width - 2 * Theme.pagePadding - 12) / 2 * 5 / 4
                    radius: Theme.cornerRadius
                    color: Theme.surface
                    border.color: Theme.divider
                    Label { anchors.centerIn: parent; text: "+ " + qsTr("Daha Ekle"); color: Theme.accentText; font.bold: true }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: onePhoto.open()
                    }
                }
            }

            // The run.
            ColumnLayout {
                visible: page.batch.processingView
                Layout.fillWidth: true
                spacing: 12
                Item {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 120
                    implicitHeight: 120
                    ProgressBar {
                        anchors.centerIn: parent
                        width: 120
                        value: page.batch.progress
                    }
                    ColumnLayout {
                        anchors.centerIn: parent
                        anchors.verticalCenterOffset: -20
                        Label { objectName: "ringText"; text: page.batch.ringText; font.bold: true; font.pixelSize: 22; color: Theme.text; Layout.alignment: Qt.AlignHCenter }
                        Label { text: qsTr("işleniyor"); color: Theme.mutedText; Layout.alignment: Qt.AlignHCenter }
                    }
                }
                Label { text: page.batch.processingText; color: Theme.text; Layout.alignment: Qt.AlignHCenter }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 8
                    Label { text: Tr.fill(qsTr("{0} Başarılı"), [page.batch.successCount]); color: Theme.positive; font.bold: true }
                    Label { text: Tr.fill(qsTr("{0} Başarısız"), [page.batch.failedCount]); color: Theme.danger; font.bold: true }
                }
                Image {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 150
                    Layout.preferredHeight: 200
                    visible: page.batch.hasCurrentSource
                    source: page.batch.currentSource
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    sourceSize.width: 300
                }
            }

            // The summary.
            Card {
                visible: page.batch.completedView
                Label {
                    objectName: "summaryTitle"
                    text: (page.batch.failedCount > 0 ? "⚠ " : "✓ ") + page.batch.summaryTitle
                    font.bold: true
                    font.pixelSize: 18
                    color: page.batch.failedCount > 0 ? Theme.warningText : Theme.positive
                }
                Label { objectName: "summaryText"; text: page.batch.summaryText; color: Theme.text }
            }
            Repeater {
                model: page.batch.completedView ? page.batch.items : null
                delegate: Rectangle {
                    id: result
                    required property url source
                    required property int number
                    required property string status
                    required property string statusText
                    Layout.fillWidth: true
                    implicitHeight: 66
                    radius: Theme.cornerRadius
                    color: Theme.surface
                    border.color: Theme.divider
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 8
                        spacing: 10
                        Image {
                            Layout.preferredWidth: 50
                            Layout.preferredHeight: 50
                            source: result.source
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                            sourceSize.width: 100
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label { text: Tr.fill(qsTr("Fotoğraf {0}"), [result.number]); font.bold: true; color: Theme.text }
                            Label {
                                Layout.fillWidth: true
                                text: result.statusText
                                elide: Text.ElideRight
                                color: result.status === "success" ? Theme.positive : Theme.danger
                            }
                        }
                        Label {
                            text: result.status === "success" ? "✓" : "✕"
                            font.pixelSize: 20
                            color: result.status === "success" ? Theme.positive : Theme.danger
                        }
                    }
                }
            }
            AppButton {
                objectName: "retryFailed"
                visible: page.batch.completedView && page.batch.failedCount > 0
                Layout.fillWidth: true
                outlined: true
                iconText: "↺"
                label: qsTr("Başarısızları Tekrar Dene")
                onClicked: page.batch.retryFailedItems()
            }

            // The error.
            ColumnLayout {
                visible: page.batch.errorView
                Layout.fillWidth: true
                spacing: 8
                Label { text: qsTr("Bir hata oluştu"); font.bold: true; font.pixelSize: 18; color: Theme.dangerText; Layout.alignment: Qt.AlignHCenter }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: Theme.mutedText
                    text: page.batch.errorMessage !== "" ? page.batch.errorMessage : qsTr("Bilinmeyen hata")
                }
                AppButton {
                    Layout.alignment: Qt.AlignHCenter
                    label: qsTr("Tekrar Dene")
                    onClicked: page.batch.clearBatch()
                }
            }
        }
    }

    Rectangle {
        id: bottomBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: page.batch.readyView || page.batch.completedView
        implicitHeight: barColumn.implicitHeight + 24
        color: Theme.surface
        border.color: Theme.divider
        ColumnLayout {
            id: barColumn
            anchors.fill: parent
            anchors.margins: 12
            RowLayout {
                visible: page.batch.readyView
                Layout.fillWidth: true
                Label { objectName: "selectedText"; text: page.batch.selectedText; color: Theme.text; Layout.fillWidth: true }
                Label { text: page.batch.customerName; color: Theme.accentText; font.bold: true; elide: Text.ElideRight }
            }
            AppButton {
                objectName: "processAll"
                visible: page.batch.readyView
                Layout.fillWidth: true
                enabled: page.batch.canProcess
                label: qsTr("Tümünü İşle")
                onClicked: page.batch.processBatch()
            }
            AppButton {
                objectName: "newUpload"
                visible: page.batch.completedView
                Layout.fillWidth: true
                label: qsTr("Yeni Yükleme")
                onClicked: page.batch.clearBatch()
            }
        }
    }
}
