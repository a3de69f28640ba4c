import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// The progress of the app-wide photo reading, on a rounded card a tap outside does not close: a status
// badge and bar coloured by the provider's progress look, the message and the detail as they
// stand (Turkish whatever the language), the percentage and "İptal". "İptal" and Escape only
// close the dialog and answer cancelled(); the reading goes on. finish() closes it without that
// answer, when the reading has ended.
AppDialog {
    id: dialog
    objectName: "readingProgressDialog"

    signal cancelled()

    /// Closes the dialog because the reading ended.
    function finish() {
        finishing = true
        close()
    }
    property bool finishing: false

    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 360, 360)
    padding: 24

    readonly property color lookColor: {
        switch (SmartReadingProvider.progressLook) {
        case SmartReadingProvider.SuccessLook: return Theme.success
        case SmartReadingProvider.ErrorLook: return Theme.danger
        case SmartReadingProvider.WorkingLook: return Theme.primary
        case SmartReadingProvider.AnalysingLook: return Theme.warning
        default: return Theme.mutedText
        }
    }
    readonly property color barColor: SmartReadingProvider.progressLook === SmartReadingProvider.NeutralLook
        ? Theme.primary : lookColor
    readonly property string glyph: {
        switch (SmartReadingProvider.progressLook) {
        case SmartReadingProvider.SuccessLook: return "✓"
        case SmartReadingProvider.ErrorLook: return "!"
        case SmartReadingProvider.AnalysingLook: return "✦"
        default: return "◎"
        }
    }

    background: Rectangle { color: Theme.surface; radius: 20 }

    // The badge grows from 0.8 to 1.0 of its size as the dialog opens.
    property real badgeScale: 0.8
    Behavior on badgeScale { NumberAnimation { duration: 800; easing.type: Easing.InOutQuad } }
    onOpened: {
        finishing = false
        badgeScale = 1.0
    }
    onClosed: {
        badgeScale = 0.8
        if (!finishing)
            cancelled()
        finishing = false
    }

    contentItem: ColumnLayout {
        spacing: 14
        Rectangle {
            objectName: "progressBadge"
            Layout.alignment: Qt.AlignHCenter
            width: 72
            height: 72
            radius: 18
            scale: dialog.badgeScale
            color: Qt.rgba(dialog.lookColor.r, dialog.lookColor.g, dialog.lookColor.b, 0.12)
            Label {
                anchors.centerIn: parent
                text: dialog.glyph
                font.pixelSize: 32
                font.bold: true
                color: dialog.lookColor
            }
        }
        Label {
            objectName: "progressMessage"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: SmartReadingProvider.progressMessage
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: Theme.text
        }
        ProgressBar {
            objectName: "progressBar"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: SmartReadingProvider.progressFraction
            Material.accent: dialog.barColor
        }
        Label {
            objectName: "progressPercent"
            Layout.alignment: Qt.AlignHCenter
            text: SmartReadingProvider.progressPercentText
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: dialog.barColor
        }
        Label {
            objectName: "progressDetail"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: text !== ""
            text: SmartReadingProvider.progressDetail
            font.pixelSize: 12
            color: Theme.mutedText
        }
        AppButton {
            objectName: "progressCancel"
            Layout.alignment: Qt.AlignHCenter
            textOnly: true
            label: qsTr("İptal")
            onClicked: dialog.close()
        }
    }
}
