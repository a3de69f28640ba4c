import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One pending task: the kind's glyph in a tinted square (amber for the urgent kinds), the
// task's text with its count, a chevron. A tap opens the task's route.
AbstractButton {
    id: tile
    /// The task kind's name ("kritikStok", …).
    property string kind
    property string taskText
    signal tapped()

    readonly property color tone: CardToneColors.color(DashboardCards.taskKindTone(kind))

    Layout.fillWidth: true
    padding: 12
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    onClicked: tapped()
    Keys.onReturnPressed: tapped()
    Keys.onEnterPressed: tapped()
    Accessible.name: taskText

    background: Rectangle {
        radius: 12
        color: tile.hovered ? Theme.pressedSurface : Theme.surface
        border.color: Theme.divider
        FocusRing { shown: tile.activeFocus; gap: 0 }
    }
    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            implicitWidth: 36
            implicitHeight: 36
            radius: 10
            color: Qt.rgba(tile.tone.r, tile.tone.g, tile.tone.b, 0.14)
            Label {
                anchors.centerIn: parent
                text: DashboardCards.taskKindGlyph(tile.kind)
                color: tile.tone
                font.pixelSize: 17
            }
        }
        Label {
            Layout.fillWidth: true
            text: tile.taskText
            color: Theme.text
            wrapMode: Text.Wrap
        }
        Label { text: "›"; color: Theme.mutedText; font.pixelSize: 18 }
    }
}
