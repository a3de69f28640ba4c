import QtQuick
import QtQuick.Controls
import Kalvoren

// The ways an order goes to its dealer: answers "whatsapp", "pdf", "thermal", "copy" or null.
BottomSheet {
    id: sheet
    objectName: "orderShareSheet"
    property string whatsappSubtitle
    Label { x: 24; text: qsTr("Sevk listesini paylaş"); font.pixelSize: 18; font.weight: Font.Bold; color: Theme.text; bottomPadding: 8 }
    SheetEntry { objectName: "shareWhatsapp"; iconText: "✆"; title: qsTr("WhatsApp ile gönder"); subtitle: sheet.whatsappSubtitle; onClicked: sheet.finish("whatsapp") }
    SheetEntry { objectName: "sharePdf"; iconText: "▤"; title: qsTr("PDF sevk listesi"); subtitle: qsTr("Yazdırılabilir, imza satırlı"); onClicked: sheet.finish("pdf") }
    SheetEntry { objectName: "shareThermal"; visible: !LedgerScreenSession.desktop; iconText: "▥"; title: qsTr("Bluetooth yazıcıdan bas"); subtitle: qsTr("58 mm veya 80 mm termal fiş"); onClicked: sheet.finish("thermal") }
    SheetEntry { objectName: "shareCopy"; iconText: "❐"; title: qsTr("Metni kopyala"); onClicked: sheet.finish("copy") }
}
