import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One tappable row of a sheet: an icon, a title and an optional subtitle (texts as given).
// It takes the focus with Tab or the arrows, shows the focus ring, and Enter or Space choose it.
ItemDelegate {
    id: entry
    property string iconText
    property string title
    property string subtitle
    width: parent ? parent.width : 300
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: entry.clicked()
    Keys.onEnterPressed: entry.clicked()
    FocusRing { shown: entry.visualFocus; gap: -3 }
    contentItem: RowLayout {
        spacing: 16
        // Glyphs differ in width; a fixed column keeps the titles of a sheet aligned.
        Label {
            text: entry.iconText
            visible: text !== ""
            Layout.preferredWidth: 28
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 22
            color: entry.highlighted || entry.hovered ? Theme.text : Theme.accentText
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label { text: entry.title; font.pixelSize: 16; font.weight: Font.DemiBold; color: Theme.text; Layout.fillWidth: true; elide: Text.ElideRight }
            Label { text: entry.subtitle; visible: text !== ""; font.pixelSize: 13; color: Theme.mutedText; Layout.fillWidth: true; wrapMode: Text.Wrap }
        }
    }
}
