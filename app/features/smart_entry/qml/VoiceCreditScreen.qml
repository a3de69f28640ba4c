import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Kalvoren

// "/voice-credit/advanced": one spoken sentence (the customer, then each item) recorded, or an
// audio file picked, read into lines and handed to the review, which writes the credit sale
// (or, in order mode, the order). Closes with true once the review saved.
Page {
    id: page
    objectName: "voiceCreditScreen"
    property bool autoStart: false
    property bool asOrder: false
    Material.accent: Theme.accentStrong

    VoiceCreditState {
        id: voice
        autoStart: page.autoStart
        asOrder: page.asOrder
    }
    Component.onCompleted: voice.start()
    Component.onDestruction: voice.close()
    /// The router key of the open review; 0 for none.
    property double reviewKey: 0
    Connections {
        target: voice
        function onErrorShown(message) { SnackBars.showError(message) }
        function onInfoShown(message) { SnackBars.showSuccess(message) }
        function onNavigate(route, argument) { page.reviewKey = Router.push(route, argument) }
        function onCloseRequested(result) { Router.pop(result) }
    }
    Connections {
        target: Router
        function onPageClosed(key, result) {
            if (page.reviewKey === 0 || key !== page.reviewKey)
                return
            page.reviewKey = 0
            voice.reviewAnswered(result)
        }
    }

    background: Rectangle { color: Theme.pageBackground }

    header: AppBar {
        titleObjectName: "screenTitle"
        onBackRequested: Router.back()
        title: voice.title
        ToolButton {
            objectName: "pickAudioButton"
            text: "♫ " + qsTr("Ses Kaydı Seç")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Ses Kaydı Seç")
            onClicked: if (FileDialogs.ready()) audioDialog.open()
        }
    }

    FileDialog {
        id: audioDialog
        currentFolder: FileFolders.documents
        objectName: "audioFileDialog"
        parentWindow: page.Window.window
        title: qsTr("Ses Kaydı Seç")
        nameFilters: [qsTr("Ses dosyaları") + " (*.aac *.mid *.midi *.mp3 *.ogg *.wav *.m4a)"]
        onAccepted: voice.importFile(selectedFile)
    }

    // The processing view: nothing else of the body.
    ColumnLayout {
        objectName: "processingView"
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.pagePadding, Theme.formMaxWidth)
        visible: voice.processing
        spacing: 12
        BusyIndicator {
            running: parent.visible
            Layout.preferredWidth: 60
            Layout.preferredHeight: 60
            Layout.alignment: Qt.AlignHCenter
        }
        Label { text: qsTr("İşleniyor..."); font.bold: true; font.pixelSize: 18; color: Theme.text; Layout.alignment: Qt.AlignHCenter }
        Label {
            objectName: "statusText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Theme.mutedText
            text: voice.statusText
        }
    }

    Flickable {
        id: body
        objectName: "voiceCreditBody"
        anchors.fill: parent
        visible: !voice.processing
        contentHeight: column.implicitHeight + 32
        clip: true
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: column
            width: Math.min(body.width - 2 * Theme.pagePadding, Theme.formMaxWidth)
            x: (body.width - width) / 2
            y: 16
            spacing: 16

            // How to say it.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: howTo.implicitHeight + 24
                radius: Theme.cornerRadius
                color: Theme.accentSurface
                ColumnLayout {
                    id: howTo
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 6
                    Label { text: qsTr("Nasıl Kullanılır?"); font.bold: true; color: Theme.text }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        color: Theme.text
                        textFormat: Text.PlainText
                        text: "1. " + qsTr("KAYDA BAŞLA butonuna basın") + "\n"
                              + "2. " + qsTr("Müşteri adını söyleyin: ") + "\"Ahmet Yılmaz\"\n"
                              + "3. " + qsTr("Ürünleri sayın: ") + "\"2 silikon 200, 3 sprey boya 400\"\n"
                              + "4. " + qsTr("Bitince BİTİR'e basın; duraklasanız da kayıt kesilmez")
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: tip.implicitHeight + 12
                        radius: 6
                        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.1)
                        Label {
                            id: tip
                            anchors.fill: parent
                            anchors.margins: 6
                            wrapMode: Text.Wrap
                            color: Theme.accentText
                            text: qsTr("Düşünerek, duraklayarak konuşabilirsiniz; kayıt kesilmez.")
                        }
                    }
                }
            }

            // The error card.
            Rectangle {
                objectName: "errorCard"
                visible: voice.errorMessage.length > 0
                Layout.fillWidth: true
                implicitHeight: errorRow.implicitHeight + 16
                radius: Theme.cornerRadius
                color: Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.1)
                border.color: Theme.danger
                RowLayout {
                    id: errorRow
                    anchors.fill: parent
                    anchors.margins: 8
                    anchors.leftMargin: 12
                    spacing: 8
                    Label { text: "⚠"; color: Theme.dangerText; font.pixelSize: 18 }
                    Label {
                        objectName: "errorText"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        color: Theme.dangerText
                        text: voice.errorMessage
                    }
                    AppButton {
                        objectName: "errorCloseButton"
                        textOnly: true
                        label: qsTr("Kapat")
                        onClicked: voice.clearError()
                    }
                }
            }

            // The recording area.
            Item {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 230
                implicitHeight: 230
                visible: voice.recordingAvailable
                // The ring that grows behind the button while recording.
                Rectangle {
                    id: ring
                    property real wave
                    anchors.centerIn: parent
                    visible: voice.recording
                    width: 200 + 30 * wave
                    height: width
                    radius: width / 2
                    color: "transparent"
                    border.width: 3
                    border.color: Theme.danger
                    opacity: (1 - wave) * 0.3
                    NumberAnimation {
                        target: ring
                        property: "wave"
                        running: voice.recording
                        loops: Animation.Infinite
                        from: 0; to: 1; duration: 1500
                    }
                }
                RoundButton {
                    id: micButton
                    objectName: "microphoneButton"
                    anchors.centerIn: parent
                    width: 160
                    height: 160
                    enabled: voice.hasPermission
                    text: voice.recording ? "■" : "●"
                    font.pixelSize: 52
                    Material.background: voice.recording ? Theme.danger : Theme.primary
                    Material.foreground: "white"
                    Accessible.name: voice.recordLabel
                    onClicked: voice.tapRecord()
                    SequentialAnimation on scale {
                        running: voice.recording
                        loops: Animation.Infinite
                        alwaysRunToEnd: true
                        NumberAnimation { from: 1.0; to: 1.2; duration: 1000; easing.type: Easing.InOutCubic }
                        NumberAnimation { from: 1.2; to: 1.0; duration: 1000; easing.type: Easing.InOutCubic }
                    }
                }
            }
            Label {
                objectName: "recordLabel"
                visible: voice.recordingAvailable
                Layout.alignment: Qt.AlignHCenter
                font.bold: true
                font.pixelSize: 18
                color: voice.recording ? Theme.dangerText : Theme.text
                text: voice.recordLabel
            }
            Label {
                objectName: "recordHint"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.mutedText
                text: voice.hint
            }
            Label {
                visible: !voice.recordingAvailable
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.mutedText
                text: qsTr("Bir ses kaydını \"Ses Kaydı Seç\" ile açabilirsiniz.")
            }
            // The level bars.
            Row {
                objectName: "levelBars"
                visible: voice.recording
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredHeight: 48
                Repeater {
                    model: [0.35, 0.55, 0.75, 0.9, 1.0, 0.9, 0.75, 0.55, 0.35]
                    delegate: Item {
                        id: bar
                        required property real modelData
                        width: 13
                        height: 48
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            anchors.verticalCenter: parent.verticalCenter
                            width: 7
                            radius: 3
                            height: bar.modelData * 40 * voice.level + 8 // qmllint disable unqualified
                            color: Theme.danger
                            Behavior on height { NumberAnimation { duration: 140 } }
                        }
                    }
                }
            }
            AppButton {
                objectName: "resendButton"
                visible: !voice.recording && voice.canResend
                Layout.alignment: Qt.AlignHCenter
                outlined: true
                label: "⟳ " + qsTr("Kaydı tekrar gönder")
                onClicked: voice.resend()
            }

            // The status row.
            RowLayout {
                visible: voice.recording || voice.transcript.length > 0
                Layout.fillWidth: true
                spacing: 8
                Rectangle {
                    implicitWidth: 10; implicitHeight: 10; radius: 5
                    color: voice.recording ? Theme.danger : Theme.mutedText
                }
                Label {
                    text: voice.recording ? qsTr("KAYDEDİYOR") : qsTr("DURDURULDU")
                    font.bold: true
                    color: voice.recording ? Theme.dangerText : Theme.mutedText
                    Layout.fillWidth: true
                }
                Label { objectName: "characterCount"; text: voice.characterCountText; color: Theme.mutedText }
            }

            // The transcript.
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
                    RowLayout {
                        Layout.fillWidth: true
                        Label { text: qsTr("Söyledikleriniz:"); font.bold: true; color: Theme.text; Layout.fillWidth: true }
                        AppButton {
                            objectName: "clearTranscriptButton"
                            textOnly: true
                            label: qsTr("Temizle")
                            onClicked: voice.clearTranscript()
                        }
                    }
                    ScrollView {
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.min(transcriptText.implicitHeight, 180)
                        clip: true
                        Label {
                            id: transcriptText
                            objectName: "transcriptText"
                            width: transcriptColumn.width
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            color: Theme.text
                            text: voice.transcript
                        }
                    }
                }
            }
        }
    }

    footer: ToolBar {
        visible: !voice.processing
        Material.background: Theme.surface
        implicitHeight: 72
        RowLayout {
            anchors.fill: parent
            anchors.margins: 8
            anchors.leftMargin: Theme.pagePadding
            anchors.rightMargin: Theme.pagePadding
            spacing: 12
            AppButton {
                objectName: "recordButton"
                Layout.preferredWidth: (parent.width - parent.spacing) * 2 / 3
                Layout.preferredHeight: 52
                enabled: voice.hasPermission
                label: voice.recording ? "■ " + qsTr("DURDUR") : "● " + qsTr("KAYDA BAŞLA")
                onClicked: voice.tapRecord()
            }
            AppButton {
                objectName: "finishButton"
                Layout.preferredWidth: (parent.width - parent.spacing) / 3
                Layout.preferredHeight: 52
                enabled: voice.canFinish
                label: "✓ " + qsTr("BİTİR")
                onClicked: voice.finish()
            }
        }
    }
}
