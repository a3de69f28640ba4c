import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Kalvoren

// The picture pick of a form's photo field: open() shows the source sheet "Fotoğraf Seç"
// (the camera only where there is one; on the desktop "Dosya seç"; "Fotoğrafı Kaldır" only
// while the form holds a picture). The sheet closes before the file chooser opens; the chosen
// picture is compressed (quality 85, at most 1024 × 1024, upright) and handed over by
// picked(path). Removing answers removed(), after the sheet has gone. Cancelling anything
// changes nothing; a picture that cannot be read shows "Fotoğraf seçilemedi.".
//
//   PhotoSourcePicker { id: source; onPicked: path => form.choosePhoto(path) }
//   PhotoField { onTapped: source.open(form.photoSource !== "") }
Item {
    id: root
    /// Forwarded to the compression: JPEG quality and the largest edge.
    property alias quality: picker.quality
    property alias maxWidth: picker.maxWidth
    property alias maxHeight: picker.maxHeight
    readonly property bool busy: picker.busy

    signal picked(string path)
    signal removed()

    function open(hasPhoto) {
        sheet.hasPhoto = hasPhoto
        sheet.done = false
        sheet.open()
    }

    PhotoPicker {
        id: picker
        onPicked: path => root.picked(path)
    }
    FileDialog {
        id: chooser
        currentFolder: FileFolders.pictures
        objectName: "photoFileDialog"
        parentWindow: root.Window.window
        title: qsTr("Bilgisayardan görsel seç")
        nameFilters: [qsTr("Görsel") + " (*.jpg *.jpeg *.png *.webp *.heic *.heif)"]
        onAccepted: picker.take(selectedFile)
    }

    component SourceRow: ItemDelegate {
        id: row
        property string glyph
        property string title
        property string subtitle
        property color tint: Theme.primary
        property bool danger: false
        width: parent ? parent.width : 300
        focusPolicy: Qt.StrongFocus
        Keys.onReturnPressed: row.clicked()
        Keys.onEnterPressed: row.clicked()
        FocusRing { shown: row.visualFocus; gap: -3 }
        contentItem: RowLayout {
            spacing: 16
            Rectangle {
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                radius: 12
                color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.1)
                Label {
                    anchors.centerIn: parent
                    text: row.glyph
                    font.pixelSize: 22
                    color: row.tint
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    text: row.title
                    font.pixelSize: 16
                    font.weight: Font.Medium
                    color: row.danger ? row.tint : Theme.text
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                }
                Label {
                    text: row.subtitle
                    font.pixelSize: 12
                    color: row.danger ? Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.7) : Theme.mutedText
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    BottomSheet {
        id: sheet
        objectName: "photoPickSheet"
        parent: Overlay.overlay
        property bool hasPhoto: false
        // Set when a row was chosen; acted on once the sheet has closed.
        property string chosen: ""

        onOpened: chosen = ""
        onClosed: {
            if (chosen === "gallery") {
                if (FileDialogs.ready())
                    chooser.open()
            } else if (chosen === "remove") {
                root.removed()
            }
            chosen = ""
        }

        Label {
            x: 24
            text: qsTr("Fotoğraf Seç")
            font.pixelSize: 18
            font.weight: Font.DemiBold
            color: Theme.text
            bottomPadding: 12
        }
        SourceRow {
            objectName: "photoPickCamera"
            visible: picker.cameraAvailable
            glyph: "◎"
            title: qsTr("Kamera")
            subtitle: qsTr("Fotoğraf çek")
            onClicked: { sheet.chosen = "gallery"; sheet.finish("camera") }
        }
        SourceRow {
            objectName: "photoPickGallery"
            glyph: "▣"
            title: picker.cameraAvailable ? qsTr("Galeri") : qsTr("Dosya seç")
            subtitle: picker.cameraAvailable ? qsTr("Galeriden seç") : qsTr("Bilgisayardan görsel seç")
            onClicked: { sheet.chosen = "gallery"; sheet.finish("gallery") }
        }
        SourceRow {
            objectName: "photoPickRemove"
            visible: sheet.hasPhoto
            glyph: "✕"
            title: qsTr("Fotoğrafı Kaldır")
            subtitle: qsTr("Mevcut fotoğrafı sil")
            tint: Theme.danger
            danger: true
            onClicked: { sheet.chosen = "remove"; sheet.finish("remove") }
        }
        Item { width: 1; height: 8 }
        AppButton {
            objectName: "photoPickCancel"
            x: 16
            width: parent.width - 32
            textOnly: true
            label: qsTr("İptal")
            onClicked: sheet.finish(null)
        }
    }
}
