import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// A section heading of the team screen.
Label {
    Layout.fillWidth: true
    Layout.topMargin: 4
    font.pixelSize: 16
    font.weight: Font.DemiBold
    color: Theme.text
    elide: Text.ElideRight
}
