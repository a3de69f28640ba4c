import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One line of the staff member's card: a glyph and the text; with a route it is tappable and
// ends in a chevron.
AbstractButton {
    id: line
    property string glyph
    property string lineText
    /// The route a tap opens; empty when the line only informs.
    property string route
    signal tapped(string route)

    Layout.fillWidth: true
    topPadding: 8
    bottomPadding: 8
    leftPadding: 4
    rightPadding: 4
    enabled: route !== ""
    focusPolicy: enabled ? Qt.StrongFocus : Qt.NoFocus
    hoverEnabled: enabled
    onClicked: tapped(route)
    Keys.onReturnPressed: tapped(route)
    Keys.onEnterPressed: tapped(route)
    Accessible.name: lineText

    background: Rectangle {
        radius: 8
        color: line.hovered ? Theme.pressedSurface : "transparent"
        FocusRing { shown: line.activeFocus; gap: 0 }
    }
    contentItem: RowLayout {
        spacing: 10
        Label { text: line.glyph; color: Theme.accentText; font.pixelSize: 16 }
        Label {
            Layout.fillWidth: true
            text: line.lineText
            color: Theme.text
            wrapMode: Text.Wrap
        }
        Label { visible: line.route !== ""; text: "›"; color: Theme.mutedText; font.pixelSize: 18 }
    }
}
