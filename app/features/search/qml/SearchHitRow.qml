import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One row of the search's hit list: a kind's title, a hit card, or "Tümünü Göster".
Item {
    id: row
    required property string kind
    required property int type
    required property string rowId
    required property string title
    required property string subtitle
    required property string amountText
    required property bool amountDanger
    required property string stockText
    required property bool stockLow
    signal chosen()

    readonly property string glyph: ["▤", "☺", "⇄"][type]
    implicitHeight: kind === "header" ? 36 : kind === "more" ? 40 : 64

    Label {
        visible: row.kind === "header"
        anchors.verticalCenter: parent.verticalCenter
        text: row.glyph + "  " + row.title
        font.weight: Font.Bold
        color: Theme.accentText
    }
    AppButton {
        visible: row.kind === "more"
        anchors.centerIn: parent
        textOnly: true
        label: row.title
        onClicked: row.chosen()
    }
    ItemDelegate {
        objectName: "searchHit"
        visible: row.kind === "hit"
        anchors.fill: parent
        onClicked: row.chosen()
        background: Rectangle { radius: Theme.cornerRadius; color: Theme.surface; border.color: Theme.divider }
        contentItem: RowLayout {
            spacing: 12
            Rectangle {
                width: 40; height: 40; radius: 20
                color: Theme.accentSurface
                Label { anchors.centerIn: parent; text: row.glyph; color: Theme.accentText }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label { Layout.fillWidth: true; text: row.title; elide: Text.ElideRight; font.weight: Font.DemiBold; color: Theme.text }
                Label { Layout.fillWidth: true; visible: row.subtitle !== ""; text: row.subtitle; elide: Text.ElideRight; color: Theme.mutedText; font.pixelSize: 12 }
            }
            ColumnLayout {
                spacing: 0
                Label {
                    Layout.alignment: Qt.AlignRight
                    visible: row.amountText !== ""
                    text: row.amountText
                    font.weight: Font.Bold
                    color: row.amountDanger ? Theme.dangerText : (row.type === 2 ? Theme.successText : Theme.accentText)
                }
                Label {
                    Layout.alignment: Qt.AlignRight
                    visible: row.stockText !== ""
                    text: row.stockText
                    font.pixelSize: 12
                    color: row.stockLow ? Theme.dangerText : Theme.mutedText
                }
            }
        }
    }
}
