pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Kalvoren

// "/ocr/capture" and "/ocr/stock-entry": choose one photo of a ledger page, a receipt or a
// supplier's invoice, pick the mode and the sector, and read it. The reading runs on the
// app-wide SmartReadingProvider; its progress shows in a dialog, its records open the review
// ("/ocr/review"), a failure offers retry, manual entry or close.
Page {
    id: page
    objectName: "photoCaptureScreen"
    /// The photo picked before the screen opened (the photo entry passes it).
    property string imagePath: ""
    /// "stockEntry" for "/ocr/stock-entry".
    property string initialMode: ""
    Material.accent: Theme.accentStrong

    PhotoCaptureState { id: capture }

    Component.onCompleted: capture.open(page.initialMode, page.imagePath)
    Connections {
        target: capture
        function onCropAsked(path) {
            cropQuestion.path = path
            cropQuestion.open()
        }
        function onProgressOpened() { progress.open() }
        function onProgressClosed() { if (progress.opened) progress.finish() }
        function onReviewOpened() { Router.push("/ocr/review") }
        function onReadingFailed() {
            errorCard.message = SmartReadingProvider.errorText
            errorCard.open()
        }
        function onErrorShown(message) { SnackBars.showError(message) }
    }

    background: Rectangle { color: Theme.pageBackground }

    header: AppBar {
        titleObjectName: "screenTitle"
        onBackRequested: Router.back()
        title: capture.title
        ToolButton {
            objectName: "guideButton"
            text: "?"
            font.pixelSize: 20
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Nasıl fotoğraf çekmeliyim?")
            Accessible.name: ToolTip.text
            onClicked: guide.open()
        }
        ToolButton {
            objectName: "modeSwitch"
            text: SmartReadingProvider.stockEntryMode ? "₺" : "▤"
            font.pixelSize: 20
            enabled: !capture.processing
            ToolTip.visible: hovered
            ToolTip.text: capture.modeSwitchTip
            Accessible.name: capture.modeSwitchTip
            onClicked: capture.switchMode()
        }
        ToolButton {
            id: sectorButton
            objectName: "sectorButton"
            text: "⌂"
            font.pixelSize: 20
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Sektör Seçin")
            Accessible.name: ToolTip.text
            onClicked: sectorMenu.open()
            AppMenu {
                id: sectorMenu
                objectName: "sectorMenu"
                y: sectorButton.height
                Repeater {
                    model: capture.sectorKeys
                    delegate: MenuItem {
                        required property string modelData
                        required property int index
                        objectName: "sector_" + modelData
                        text: (SmartReadingProvider.sector === modelData ? "✓  " : "    ")
                              + capture.sectorLabels[index]
                        onTriggered: capture.chooseSector(modelData)
                    }
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "modeBand"
            Layout.fillWidth: true
            implicitHeight: 36
            color: SmartReadingProvider.stockEntryMode ? Theme.warningFill : Theme.accentStrong
            Label {
                anchors.centerIn: parent
                text: capture.bandText
                font.pixelSize: 13
                font.weight: Font.Bold
                font.letterSpacing: 1
                color: Theme.onPrimary
            }
        }

        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: column.implicitHeight + 32
            clip: true
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: column
                width: Math.min(scroller.width - 2 * Theme.pagePadding, Theme.formMaxWidth)
                x: (scroller.width - width) / 2
                y: 16
                spacing: 16

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: headerColumn.implicitHeight + 32
                    radius: Theme.cornerRadius
                    color: Theme.accentSurface
                    ColumnLayout {
                        id: headerColumn
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 4
                        Label { text: "✦ " + qsTr("Akıllı Okuma"); font.pixelSize: 17; font.bold: true; color: Theme.accentText }
                        Label {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            color: Theme.text
                            text: qsTr("Defter veya fiş fotoğrafını çekin, AI otomatik olarak ürünleri tanıyacak.")
                        }
                    }
                }

                Rectangle {
                    objectName: "photoArea"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 300
                    radius: Theme.cornerRadius
                    color: Theme.fieldFill
                    border.color: Theme.fieldBorder
                    clip: true
                    Image {
                        objectName: "capturedPhoto"
                        anchors.fill: parent
                        anchors.margins: 4
                        visible: capture.photo !== ""
                        source: capture.photoUrl
                        fillMode: Image.PreserveAspectFit
                        asynchronous: true
                        sourceSize.height: 600
                    }
                    Column {
                        anchors.centerIn: parent
                        visible: capture.photo === ""
                        spacing: 8
                        Label { anchors.horizontalCenter: parent.horizontalCenter; text: "▣"; font.pixelSize: 48; color: Theme.hintText }
                        Label { anchors.horizontalCenter: parent.horizontalCenter; text: qsTr("Fotoğraf seçin veya çekin"); color: Theme.mutedText }
                    }
                    BusyIndicator {
                        anchors.centerIn: parent
                        running: capture.picking
                        visible: running
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    ChoiceCard {
                        objectName: "cameraCard"
                        visible: capture.cameraAvailable
                        Layout.fillWidth: true
                        enabled: !capture.processing && !capture.picking
                        glyph: "◎"
                        text: qsTr("Kamera")
                        onClicked: page.openChooser()
                    }
                    ChoiceCard {
                        objectName: "fileCard"
                        Layout.fillWidth: true
                        enabled: !capture.processing && !capture.picking
                        glyph: "▣"
                        text: capture.cameraAvailable ? qsTr("Galeri") : qsTr("Bilgisayardan seç")
                        onClicked: page.openChooser()
                    }
                }

                AppButton {
                    objectName: "readPhotoButton"
                    visible: capture.photo !== ""
                    Layout.fillWidth: true
                    label: qsTr("Fotoğrafı İşle")
                    isLoading: capture.processing
                    enabled: !capture.processing
                    onClicked: capture.startReading()
                }
                AppButton {
                    objectName: "changePhotoButton"
                    visible: capture.photo !== ""
                    Layout.fillWidth: true
                    outlined: true
                    iconText: "↺"
                    label: qsTr("Fotoğrafı Değiştir")
                    enabled: !capture.processing
                    onClicked: capture.clearPhoto()
                }

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: tipsColumn.implicitHeight + 32
                    radius: Theme.cornerRadius
                    color: Theme.surface
                    border.color: Theme.divider
                    ColumnLayout {
                        id: tipsColumn
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 6
                        Label { text: "ℹ " + qsTr("İpuçları"); font.bold: true; color: Theme.text }
                        Repeater {
                            model: [qsTr("İyi aydınlatılmış ortamda çekin"), qsTr("Tüm yazılar görünür olsun"),
                                    qsTr("Kağıdı düz tutun"), qsTr("Bulanık olmadığından emin olun")]
                            delegate: Label {
                                required property string modelData
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                text: "• " + modelData
                                color: Theme.mutedText
                            }
                        }
                    }
                }
            }
        }
    }

    function openChooser() {
        if (FileDialogs.ready())
            chooser.open()
    }

    FileDialog {
        id: chooser
        currentFolder: FileFolders.pictures
        objectName: "capturePhotoDialog"
        parentWindow: page.Window.window
        title: qsTr("Defter ya da fiş fotoğrafı seçin")
        nameFilters: [qsTr("Görsel") + " (*.jpg *.jpeg *.png *.webp *.heic *.heif)"]
        onAccepted: capture.takePickedFile(selectedFile)
    }

    ConfirmDialog {
        id: cropQuestion
        objectName: "cropQuestion"
        property string path
        parent: Overlay.overlay
        title: qsTr("Fotoğrafı Kırp")
        message: qsTr("Sadece okumak istediğiniz alanı seçmek ister misiniz?\n\n• Daha hızlı işleme\n• Daha doğru okuma\n• Gereksiz alanları çıkar")
        confirmLabel: qsTr("Evet, Kırp")
        cancelLabel: qsTr("Hayır, Tamamını İşle")
        // Dismissed counts as no: the whole photo is used either way on the desktop.
        onAnswered: answer => capture.usePhoto(path, answer === true)
    }

    ReadingProgressDialog {
        id: progress
        parent: Overlay.overlay
        onCancelled: capture.cancelProgress()
    }

    ReadingErrorCard {
        id: errorCard
        parent: Overlay.overlay
        onRetry: capture.startReading()
        onManualEntry: capture.enterManually()
        onCloseChosen: capture.closeError()
    }

    PhotoGuideSheet {
        id: guide
        parent: Overlay.overlay
    }
}
