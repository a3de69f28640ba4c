import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The card over the map's bottom edge: an icon on a tinted patch, a bold title, a grey
// subtitle of up to four lines and, when it has one, a filled action button at the right.
Rectangle {
    id: card
    property string tone: "blue"
    property string glyph
    property string title
    property string subtitle
    property string action
    signal actionClicked()
    readonly property color toneColor: tone === "green" ? Theme.successText : tone === "grey" ? Theme.mutedText : Theme.accentText

    implicitHeight: row.implicitHeight + 24
    radius: Theme.cornerRadius
    color: Theme.surface
    border.color: Theme.divider
    RowLayout {
        id: row
        x: 12; y: 12; width: parent.width - 24
        spacing: 12
        Rectangle {
            implicitWidth: 44; implicitHeight: 44; radius: 22
            color: "transparent"
            Rectangle { anchors.fill: parent; radius: 22; color: card.toneColor; opacity: 0.15 }
            Label { anchors.centerIn: parent; text: card.glyph; color: card.toneColor; font.pixelSize: 20 }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label { objectName: "infoTitle"; Layout.fillWidth: true; text: card.title; font.weight: Font.Bold; color: Theme.text; elide: Text.ElideRight }
            Label {
                objectName: "infoSubtitle"
                Layout.fillWidth: true
                visible: card.subtitle.length > 0
                text: card.subtitle
                color: Theme.mutedText
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
            }
        }
        AppButton {
            objectName: "infoAction"
            visible: card.action.length > 0
            label: card.action
            onClicked: card.actionClicked()
        }
    }
}
