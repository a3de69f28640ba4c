import QtQuick
import QtQuick.Controls
import Kalvoren

// "Nasıl yazmak istersiniz?": one entry per way of writing; answers the chosen method.
BottomSheet {
    id: sheet
    objectName: "otherMethodsSheet"
    property string heading
    /// The ways to offer (an EntryMethodListModel).
    property alias options: entries.model
    Label { x: 24; text: sheet.heading; font.pixelSize: 18; font.weight: Font.Bold; color: Theme.text; bottomPadding: 8 }
    Repeater {
        id: entries
        SheetEntry {
            id: entry
            required property string method
            required iconText
            required title
            required subtitle
            // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
            onClicked: sheet.finish(entry.method) // qmllint disable unqualified
        }
    }
}
