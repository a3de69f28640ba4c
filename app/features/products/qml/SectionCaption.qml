import QtQuick
import QtQuick.Controls
import Kalvoren

// A section heading inside a product form ("Temel Bilgiler", "Fiyatlandırma", …).
Label {
    font.weight: Font.DemiBold
    font.pixelSize: 15
    color: Theme.text
    topPadding: 4
}
