import QtQuick
import QtQuick.Controls
import Kalvoren

// The full-width button of the welcome and business screens: filled (the main action),
// outlined or text; while busy it shows a progress mark instead of its label and takes no taps.
// It takes the keyboard focus with Tab, shows a focus ring while it holds it, and Enter,
// Return or Space press it.
Button {
    id: control
    /// "filled", "outlined" or "text".
    property string kind: "filled"
    property bool busy: false

    implicitHeight: kind === "text" ? 44 : 52
    enabled: !busy
    font.pixelSize: 16
    font.bold: kind === "filled"

    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
        Label {
            id: label
            anchors.centerIn: parent
            visible: !control.busy
            text: control.text
            font: control.font
            color: control.kind === "filled" ? "white"
                 : (control.enabled ? AccountStyle.primary : AccountStyle.secondaryText)
        }
        BusyIndicator {
            anchors.centerIn: parent
            width: 28
            height: 28
            running: control.busy
            visible: control.busy
        }
    }
    background: Rectangle {
        radius: AccountStyle.radius
        color: control.kind !== "filled" ? (control.down ? AccountStyle.primaryLight : "transparent")
             : (!control.enabled && !control.busy ? "#9BB3CC" : (control.down ? Qt.darker(AccountStyle.primary, 1.2) : AccountStyle.primary))
        border.color: control.kind === "outlined" ? AccountStyle.primary : "transparent"
        border.width: control.kind === "outlined" ? 1.5 : 0

        FocusRing { shown: control.visualFocus }
    }

    focusPolicy: Qt.StrongFocus
    Keys.onPressed: event => {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && control.enabled
                && !event.isAutoRepeat) {
            event.accepted = true
            control.clicked()
        }
    }
}
