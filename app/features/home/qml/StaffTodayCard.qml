import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The staff member's day under "BUGÜN": records entered, the van's items, the cash handover.
Rectangle {
    id: card
    /// The card's lines (StaffTodayLineListModel).
    property var lines
    /// The text shown when there is no line.
    property string emptyText
    /// A tappable line asks for its route.
    signal lineTapped(string route)

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 28
    radius: 14
    color: Theme.surface
    border.color: Theme.divider
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 4
        Label {
            text: qsTr("BUGÜN")
            color: Theme.mutedText
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
        Repeater {
            model: card.lines
            delegate: StaffTodayLine {
                required property var model
                glyph: model.icon
                lineText: model.text
                route: model.route
                onTapped: r => card.lineTapped(r)
            }
        }
        Label {
            visible: card.emptyText !== ""
            Layout.fillWidth: true
            text: card.emptyText
            color: Theme.mutedText
            wrapMode: Text.Wrap
        }
    }
}
