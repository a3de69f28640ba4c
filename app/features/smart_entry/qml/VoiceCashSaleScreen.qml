import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/voice-cash-sales": say a sale, see the products understood, queue it, and save every queued
// sale as a cash sale at the end of the day. The queue lives only while the screen is open.
Page {
    id: page
    objectName: "voiceCashSaleScreen"
    Material.accent: Theme.accentStrong

    VoiceCashSaleState { id: voice }
    Component.onCompleted: voice.open()
    Connections {
        target: voice
        function onErrorShown(message) { SnackBars.showError(message) }
        function onSuccessShown(message) { SnackBars.showSuccess(message) }
        function onUncataloguedShown(names) {
            notice.names = names
            notice.open()
        }
    }

    background: Rectangle { color: Theme.pageBackground }

    header: AppBar {
        titleObjectName: "screenTitle"
        onBackRequested: Router.back()
        title: qsTr("Sesli Nakit Satış")
        ToolButton {
            objectName: "cartButton"
            visible: voice.queuedCount > 0
            text: "☰ " + voice.queuedCount
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Sepeti aç")
            onClicked: queueSheet.open()
        }
    }

    // The progress view.
    ColumnLayout {
        anchors.centerIn: parent
        visible: voice.processing
        spacing: 12
        BusyIndicator { running: parent.visible; Layout.alignment: Qt.AlignHCenter }
        Label { text: qsTr("İşleniyor..."); color: Theme.mutedText; Layout.alignment: Qt.AlignHCenter }
    }

    // The microphone view.
    Flickable {
        id: micView
        objectName: "microphoneView"
        anchors.fill: parent
        visible: !voice.processing && !voice.showingItems
        contentHeight: micColumn.implicitHeight + 32
        clip: true
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: micColumn
            width: Math.min(micView.width - 2 * Theme.pagePadding, Theme.formMaxWidth)
            x: (micView.width - width) / 2
            y: 16
            spacing: 16
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: howTo.implicitHeight + 24
                radius: Theme.cornerRadius
                color: Theme.accentSurface
                ColumnLayout {
                    id: howTo
                    anchors.fill: parent
                    anchors.margins: 12
                    Label { text: qsTr("Nasıl Kullanılır?"); font.bold: true; color: Theme.text }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        color: Theme.text
                        textFormat: Text.PlainText
                        text: qsTr("1. Mikrofona dokunup satışı söyleyin") + "\n"
                              + qsTr("2. \"3 tane ekmek 45 lira\" gibi") + "\n"
                              + qsTr("3. Kuyruğa ekleyin, gün sonunda kaydedin")
                    }
                }
            }
            Rectangle {
                objectName: "errorCard"
                visible: voice.errorMessage.length > 0
                Layout.fillWidth: true
                implicitHeight: errorText.implicitHeight + 24
                radius: Theme.cornerRadius
                color: Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.1)
                border.color: Theme.danger
                Label {
                    id: errorText
                    anchors.fill: parent
                    anchors.margins: 12
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    color: Theme.dangerText
                    text: voice.errorMessage
                }
            }
            RoundButton {
                id: micButton
                objectName: "microphoneButton"
                visible: voice.recordingAvailable
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 120
                Layout.preferredHeight: 120
                enabled: voice.hasPermission
                text: voice.recording ? "■" : "●"
                font.pixelSize: 44
                Material.background: voice.recording ? Theme.danger : (voice.ready ? Theme.primary : Theme.divider)
                Material.foreground: "white"
                Accessible.name: voice.microphoneText
                onClicked: voice.tapMicrophone()
                SequentialAnimation on scale {
                    running: voice.recording
                    loops: Animation.Infinite
                    alwaysRunToEnd: true
                    NumberAnimation { from: 1.0; to: 1.2; duration: 1000; easing.type: Easing.InOutCubic }
                    NumberAnimation { from: 1.2; to: 1.0; duration: 1000; easing.type: Easing.InOutCubic }
                }
            }
            Label {
                objectName: "microphoneText"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: Theme.mutedText
                text: voice.microphoneText
            }
            Rectangle {
                objectName: "transcriptCard"
                visible: voice.transcript.length > 0
                Layout.fillWidth: true
                implicitHeight: transcriptColumn.implicitHeight + 24
                radius: Theme.cornerRadius
                color: Theme.surface
                border.color: Theme.divider
                ColumnLayout {
                    id: transcriptColumn
                    anchors.fill: parent
                    anchors.margins: 12
                    Label { text: qsTr("Söyledikleriniz:"); font.bold: true; color: Theme.text }
                    Label {
                        objectName: "transcriptText"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        color: Theme.text
                        text: voice.transcript
                    }
                }
            }
        }
    }

    // The items view.
    ColumnLayout {
        objectName: "itemsView"
        anchors.fill: parent
        anchors.margins: Theme.pagePadding
        visible: !voice.processing && voice.showingItems
        spacing: 12
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: summary.implicitHeight + 24
            radius: Theme.cornerRadius
            color: Theme.accentSurface
            ColumnLayout {
                id: summary
                anchors.fill: parent
                anchors.margins: 12
                Label { text: qsTr("Ürünler Tanındı!"); font.bold: true; color: Theme.positive }
                Label { objectName: "itemsTotal"; text: voice.itemsTotalText; color: Theme.text; textFormat: Text.PlainText }
            }
        }
        AppListView {
            objectName: "itemList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 6
            model: voice.itemRows
            delegate: Rectangle {
                id: itemRow
                required property var modelData
                width: ListView.view ? ListView.view.width : 0
                implicitHeight: 56
                radius: Theme.cornerRadius
                color: Theme.surface
                border.color: Theme.divider
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 10
                    Rectangle {
                        implicitWidth: 36; implicitHeight: 36; radius: 6
                        color: Theme.accentSurface
                        Label { anchors.centerIn: parent; text: itemRow.modelData.quantityText; font.bold: true; color: Theme.text }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label { Layout.fillWidth: true; elide: Text.ElideRight; textFormat: Text.PlainText; text: itemRow.modelData.name; color: Theme.text; font.bold: true }
                        Label { text: itemRow.modelData.priceText; textFormat: Text.PlainText; color: Theme.mutedText }
                    }
                    Label { text: itemRow.modelData.totalText; textFormat: Text.PlainText; color: Theme.text; font.bold: true }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            AppButton {
                objectName: "cancelItemsButton"
                outlined: true
                label: qsTr("İptal")
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: voice.cancelItems()
            }
            AppButton {
                objectName: "addToQueueButton"
                label: qsTr("Kuyruğa Ekle")
                Layout.fillWidth: true
                Layout.preferredWidth: 2
                onClicked: voice.addToQueue()
            }
        }
    }

    footer: ToolBar {
        visible: !voice.processing && !voice.showingItems
                 && ((!voice.recording && voice.transcript.length > 0) || voice.queuedCount > 0)
        Material.background: Theme.surface
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Theme.pagePadding
            anchors.rightMargin: Theme.pagePadding
            AppButton {
                objectName: "recognizeButton"
                visible: !voice.recording && voice.transcript.length > 0
                label: qsTr("Ürünleri Tanı")
                Layout.fillWidth: true
                onClicked: voice.recognize()
            }
            Label {
                objectName: "waitingText"
                visible: !(!voice.recording && voice.transcript.length > 0)
                text: voice.waitingText
                color: Theme.text
                Layout.fillWidth: true
            }
            AppButton {
                objectName: "saveAllButton"
                visible: !(!voice.recording && voice.transcript.length > 0)
                label: qsTr("Tüm Satışları Kaydet")
                onClicked: voice.saveAll()
            }
        }
    }

    // The queue sheet.
    AppDrawer {
        id: queueSheet
        objectName: "queueSheet"
        edge: Qt.BottomEdge
        width: page.width
        height: page.height * 0.6
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: Theme.pagePadding
            RowLayout {
                Layout.fillWidth: true
                Label { text: qsTr("Bekleyen Satışlar"); font.bold: true; font.pixelSize: 18; color: Theme.text; Layout.fillWidth: true }
                ToolButton {
                    text: "✕"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Kapat")
                    onClicked: queueSheet.close()
                }
            }
            AppListView {
                objectName: "queueList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 6
                model: voice.queueRows
                delegate: Rectangle {
                    id: queueRow
                    required property var modelData
                    width: ListView.view ? ListView.view.width : 0
                    implicitHeight: 56
                    radius: Theme.cornerRadius
                    color: Theme.surface
                    border.color: Theme.divider
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 8
                        spacing: 10
                        Label { text: queueRow.modelData.countText; font.bold: true; color: Theme.accentText }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label { Layout.fillWidth: true; elide: Text.ElideRight; textFormat: Text.PlainText; text: queueRow.modelData.names; color: Theme.text }
                            Label { text: queueRow.modelData.timeText; color: Theme.mutedText }
                        }
                        Label { text: queueRow.modelData.totalText; font.bold: true; color: Theme.text }
                        ToolButton {
                            text: "✕"
                            enabled: !voice.processing // qmllint disable unqualified
                            ToolTip.visible: hovered
                            ToolTip.text: qsTr("Sil")
                            onClicked: {
                                voice.removeQueued(queueRow.modelData.id) // qmllint disable unqualified
                                queueSheet.close()
                                if (voice.queuedCount > 0)
                                    queueSheet.open()
                            }
                        }
                    }
                }
            }
            AppButton {
                objectName: "saveQueueButton"
                label: qsTr("Tümünü Kaydet")
                Layout.fillWidth: true
                onClicked: {
                    queueSheet.close()
                    voice.saveAll()
                }
            }
        }
    }

    // The uncatalogued notice.
    AppDialog {
        id: notice
        objectName: "uncataloguedNotice"
        property var names: []
        title: qsTr("Bu ürünler katalogda yok")
        modal: true
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 460)
        standardButtons: Dialog.NoButton
        ColumnLayout {
            width: parent.width
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: Theme.text
                text: qsTr("Satış kaydedildi ama aşağıdaki ürünler kataloğunuzda bulunamadığı için STOKTAN DÜŞÜLMEDİ:")
                      + "\n" + notice.names.map(n => "• " + n).join("\n") + "\n"
                      + qsTr("Bu ürünleri Ürünler bölümünden eklerseniz bir dahakine stok kendiliğinden düşer.")
            }
        }
        footer: RowLayout {
            AppButton {
                objectName: "noticeCloseButton"
                Layout.alignment: Qt.AlignRight
                Layout.margins: 12
                textOnly: true
                label: qsTr("Anladım")
                onClicked: notice.close()
            }
        }
    }
}
