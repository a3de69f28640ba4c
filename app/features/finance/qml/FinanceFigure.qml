import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One figure of the summary: a title with its caption and the amount at the right.
Rectangle {
    id: figure
    property string title
    property string caption
    property string value
    property color valueColor: Theme.text
    property bool tinted: false
    Layout.fillWidth: true
    implicitHeight: 64
    radius: Theme.cornerRadius
    color: tinted ? Theme.accentSurface : Theme.surface
    RowLayout {
        anchors.fill: parent
        anchors.margins: 12
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label { Layout.fillWidth: true; text: figure.title; font.weight: Font.DemiBold; color: Theme.text; elide: Text.ElideRight }
            Label { Layout.fillWidth: true; text: figure.caption; color: Theme.mutedText; font.pixelSize: 12; elide: Text.ElideRight }
        }
        Label { text: figure.value; font.pixelSize: 18; font.weight: Font.Bold; color: figure.valueColor }
    }
}
