import QtQuick
import QtQuick.Controls
import Kalvoren

// A period chip of the reports: rounded, filled in the primary colour while chosen.
AbstractButton {
    id: chip
    checkable: false
    hoverEnabled: true
    leftPadding: 14
    rightPadding: 14
    topPadding: 8
    bottomPadding: 8
    Keys.onReturnPressed: chip.clicked()
    Keys.onEnterPressed: chip.clicked()
    background: Rectangle {
        radius: height / 2
        color: chip.checked ? Theme.primary : (chip.hovered ? Theme.pressedSurface : Theme.chipBackground)
        border.color: chip.checked ? Theme.primary : Theme.divider
        FocusRing { shown: chip.visualFocus }
    }
    contentItem: Label {
        text: chip.text
        color: chip.checked ? Theme.onPrimary : Theme.text
        font.weight: chip.checked ? Font.DemiBold : Font.Normal
    }
}
