import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Kalvoren

// Where the photo of a receipt or a ledger page comes from. Answers {"source": "toplu"},
// {"source": "kamera"} or, once a picture is picked, {"source": "galeri", "imagePath": url};
// null when dismissed (a picker closed without a picture answers null too).
BottomSheet {
    id: sheet
    objectName: "photoSourceSheet"
    property string heading

    Label { x: 24; text: sheet.heading; font.pixelSize: 18; font.weight: Font.Bold; color: Theme.text; bottomPadding: 8 }
    SheetEntry {
        objectName: "photoSourceBatch"
        iconText: "▤"
        title: qsTr("Toplu yükleme")
        subtitle: qsTr("Birden çok fişi ya da defter sayfasını sırayla okut")
        onClicked: sheet.finish({ "source": "toplu" })
    }
    SheetEntry {
        objectName: "photoSourceCamera"
        iconText: "◎"
        title: qsTr("Kamera")
        subtitle: qsTr("Fişin ya da sayfanın fotoğrafını çek")
        onClicked: sheet.finish({ "source": "kamera" })
    }
    SheetEntry {
        objectName: "photoSourceGallery"
        iconText: "▣"
        title: qsTr("Galeri")
        subtitle: qsTr("Bilgisayardaki bir fotoğrafı seç")
        onClicked: if (FileDialogs.ready()) pictureDialog.open()
    }
    FileDialog {
        id: pictureDialog
        parentWindow: sheet.parent ? sheet.parent.Window.window : null
        title: qsTr("Fotoğraf seç")
        nameFilters: [qsTr("Görsel") + " (*.jpg *.jpeg *.png *.webp *.heic *.heif)"]
        onAccepted: sheet.finish({ "source": "galeri", "imagePath": String(selectedFile) })
        onRejected: sheet.finish(null)
    }
}
