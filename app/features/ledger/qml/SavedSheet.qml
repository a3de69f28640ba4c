import QtQuick
import QtQuick.Controls
import Kalvoren

// The saved confirmation of collection mode ("Tahsilat kaydedildi", "Devam et").
BottomSheet {
    id: sheet
    objectName: "savedSheet"
    property string heading
    Label { x: 24; text: "✓ " + sheet.heading; font.pixelSize: 20; font.weight: Font.Bold; color: Theme.successText; bottomPadding: 16 }
    AppButton { x: 24; width: sheet.width - 48; label: qsTr("Devam et"); onClicked: sheet.finish(true) }
}
