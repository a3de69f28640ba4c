import QtQuick
import QtQuick.Controls
import Kalvoren

// The source line under catalogue data taken from Open Food Facts.
Label {
    text: qsTr("Kaynak: Open Food Facts (ODbL)")
    font.pixelSize: 11
    color: Theme.mutedText
    horizontalAlignment: Text.AlignLeft
}
