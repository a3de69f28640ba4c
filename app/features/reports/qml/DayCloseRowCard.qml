import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One tappable row of the close-the-day screen: the title, the subtitle under it when there is
// one, the value in bold at the end and a chevron. Its texts are the roles of a DayCloseRow.
AbstractButton {
    id: row
    required property string title
    required property string subtitle
    required property string valueText

    hoverEnabled: true
    padding: 14
    leftPadding: 16
    rightPadding: 12
    Accessible.name: title + " " + valueText
    Keys.onReturnPressed: row.clicked()
    Keys.onEnterPressed: row.clicked()
    background: Rectangle {
        radius: 12
        color: row.hovered ? Theme.pressedSurface : Theme.surface
        border.color: Theme.divider
        FocusRing { shown: row.visualFocus }
    }
    contentItem: RowLayout {
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label { Layout.fillWidth: true; text: row.title; color: Theme.text; font.weight: Font.DemiBold; wrapMode: Text.Wrap }
            Label {
                Layout.fillWidth: true
                visible: row.subtitle !== ""
                text: row.subtitle
                color: Theme.mutedText
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
        Label { visible: row.valueText !== ""; text: row.valueText; font.bold: true; color: Theme.text }
        Label { text: "›"; font.pixelSize: 20; color: Theme.mutedText }
    }
}
