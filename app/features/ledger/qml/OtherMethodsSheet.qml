import QtQuick
import QtQuick.Controls
import Kalvoren

// "Nasıl yazmak istersiniz?": one entry per way of writing; answers the chosen method.
BottomSheet {
    id: sheet
    objectName: "otherMethodsSheet"
    property string heading
    property var options: []
    Label { x: 24; text: sheet.heading; font.pixelSize: 18; font.weight: Font.Bold; color: Theme.text; bottomPadding: 8 }
    Repeater {
        model: sheet.options
        SheetEntry {
            required property var modelData
            iconText: ({manual: "✎", voice: "♪", photo: "◎", barcode: "▦"})[modelData.method] || ""
            title: modelData.title
            subtitle: modelData.subtitle
            onClicked: sheet.finish(modelData.method)
        }
    }
}
