import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One row of a detail card: a grey label, a bold value, optionally a line under it and a
// chevron when it opens something.
Item {
    id: row
    property string label
    property string value
    property string detailText
    property color valueColor: Theme.text
    property bool tappable: false
    signal tapped()

    Layout.fillWidth: true
    implicitHeight: content.implicitHeight + 4
    activeFocusOnTab: tappable
    Keys.onReturnPressed: if (tappable) tapped()
    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: label + ": " + value

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        Label { text: row.label; color: Theme.mutedText; Layout.preferredWidth: 120 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label { text: row.value; color: row.valueColor; font.weight: Font.DemiBold; elide: Text.ElideRight; Layout.fillWidth: true; horizontalAlignment: Text.AlignRight }
            Label { visible: row.detailText !== ""; text: row.detailText; color: Theme.mutedText; font.pixelSize: 12; Layout.fillWidth: true; horizontalAlignment: Text.AlignRight }
        }
        Label { visible: row.tappable; text: "›"; font.pixelSize: 20; color: Theme.mutedText }
    }
    MouseArea { anchors.fill: parent; enabled: row.tappable; cursorShape: Qt.PointingHandCursor; onClicked: row.tapped() }
    FocusRing { shown: row.activeFocus }
}
