import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// The keyboard barcode entry page: a USB barcode reader types into the focused field and ends
// with Enter, or the user types the code and presses "Devam et". It covers the window like a
// page and answers the trimmed code once, or null when the user goes back.
AnswerDialog {
    id: dialog
    objectName: "barcodeEntryDialog"
    property string heading
    anchors.centerIn: undefined
    // A page of its own: it covers the window, app bar included.
    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 800
    height: parent ? parent.height : 600
    padding: 0
    dim: false
    initialFocus: code.input
    background: Rectangle { color: Theme.pageBackground }

    BarcodeEntryState { id: entry; onAccepted: code => dialog.finish(code) }

    // A child of the dialog's own content item rather than a replacement for it: the field's id
    // must not force the deferred contentItem to be built early.
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        AppBar {
            Layout.fillWidth: true
            backObjectName: "barcodeEntryBack"
            title: dialog.heading
            onBackRequested: dialog.finish(null)
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * Theme.pagePadding, 480)
                spacing: 16
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "▥"
                    font.pixelSize: 56
                    color: Theme.accentText
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTr("USB barkod okuyucuyla okutun veya barkodu yazıp Enter’a basın.")
                    color: Theme.text
                }
                LabeledTextField {
                    id: code
                    objectName: "barcodeEntryField"
                    Layout.fillWidth: true
                    label: qsTr("Barkod")
                    errorMessage: entry.errorText
                    onSubmitted: entry.submit(code.text)
                }
                AppButton {
                    objectName: "barcodeEntrySubmit"
                    Layout.fillWidth: true
                    label: qsTr("Devam et")
                    onClicked: entry.submit(code.text)
                }
            }
        }
    }
}
