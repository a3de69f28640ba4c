import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Kalvoren

// Where the photo of a receipt or a ledger page comes from. Answers {"source": "kamera"} (only
// where there is a camera), {"source": "galeri", "imagePath": path} once a picture is picked and
// made smaller (quality 85, at most 2400 × 2400, upright), or {"source": "toplu"}; null when
// dismissed (a chooser closed without a picture, or a picture that cannot be read, answers null
// too; the latter shows "Galeri hatası: …").
BottomSheet {
    id: sheet
    objectName: "photoSourceSheet"
    property string heading

    PhotoPicker {
        id: picker
        quality: 85
        maxWidth: 2400
        maxHeight: 2400
        sourceName: "Galeri"
        onPicked: path => sheet.finish({ "source": "galeri", "imagePath": path })
        onFailed: sheet.finish(null)
    }

    Label { x: 24; text: sheet.heading; font.pixelSize: 18; font.weight: Font.Bold; color: Theme.text; bottomPadding: 8 }
    SheetEntry {
        objectName: "photoSourceCamera"
        visible: picker.cameraAvailable
        iconText: "◎"
        title: qsTr("Kamera")
        subtitle: qsTr("Yeni fotoğraf çek")
        onClicked: sheet.finish({ "source": "kamera" })
    }
    SheetEntry {
        objectName: "photoSourceGallery"
        iconText: "▣"
        enabled: !picker.busy
        title: picker.cameraAvailable ? qsTr("Galeri") : qsTr("Bilgisayardan seç")
        subtitle: picker.cameraAvailable ? qsTr("Mevcut fotoğraf seç")
                                         : qsTr("Defter ya da fiş fotoğrafı dosyasını seçin")
        onClicked: if (FileDialogs.ready()) pictureDialog.open()
    }
    SheetEntry {
        objectName: "photoSourceBatch"
        iconText: "▤"
        title: qsTr("Toplu fotoğraf")
        subtitle: qsTr("Birden fazla fotoğrafı arka arkaya işle")
        onClicked: sheet.finish({ "source": "toplu" })
    }
    BusyIndicator {
        anchors.horizontalCenter: parent.horizontalCenter
        running: picker.busy
        visible: running
    }
    FileDialog {
        id: pictureDialog
        currentFolder: FileFolders.pictures
        parentWindow: sheet.parent ? sheet.parent.Window.window : null
        title: qsTr("Fotoğraf seç")
        nameFilters: [qsTr("Görsel") + " (*.jpg *.jpeg *.png *.webp *.heic *.heif)"]
        onAccepted: picker.take(selectedFile)
        onRejected: sheet.finish(null)
    }
}
