import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One key figure of the reports: a rounded card tinted with its colour, the icon at the top and,
// at the bottom, the value in bold in its colour above the title. A click opens its rows.
AbstractButton {
    id: card
    required property string title
    required property string valueText
    required property string glyph
    required property color tint

    hoverEnabled: true
    padding: 16
    Accessible.name: title + " " + valueText
    Keys.onReturnPressed: card.clicked()
    Keys.onEnterPressed: card.clicked()

    background: Rectangle {
        radius: 14
        color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, card.hovered ? 0.16 : 0.10)
        border.color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.30)
        FocusRing { shown: card.visualFocus }
    }
    contentItem: ColumnLayout {
        spacing: 4
        Label {
            text: card.glyph
            font.pixelSize: 24
            color: card.tint
        }
        Item { Layout.fillHeight: true }
        Label {
            objectName: "kpiValue"
            Layout.fillWidth: true
            text: card.valueText
            font.bold: true
            font.pixelSize: 18
            color: card.tint
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 11
            elide: Text.ElideRight
        }
        Label {
            Layout.fillWidth: true
            text: card.title
            // On the card's tint the muted grey falls under 4.5:1 once hovered.
            color: Theme.text
            font.pixelSize: 13
            elide: Text.ElideRight
        }
    }
}
