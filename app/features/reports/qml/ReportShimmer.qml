import QtQuick
import Kalvoren

// The placeholder bar shown while the report loads: full width, 16 high, its brightness
// breathing.
Rectangle {
    id: bar
    implicitHeight: 16
    radius: 8
    color: Theme.divider
    SequentialAnimation on opacity {
        loops: Animation.Infinite
        running: bar.visible
        NumberAnimation { from: 1; to: 0.4; duration: 700; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 0.4; to: 1; duration: 700; easing.type: Easing.InOutQuad }
    }
}
