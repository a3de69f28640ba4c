import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// A selectable tile: a glyph, a title and a line of text, with a radio mark (or a check when
// `checkMark` is set) on the chosen one. The border is twice as thick when chosen. Tab reaches
// it (a focus ring shows it has the focus), and Enter, Return or Space choose it.
Rectangle {
    id: root
    property string glyph: ""
    property string title: ""
    property string subtitle: ""
    property bool chosen: false
    property bool checkMark: false

    signal clicked()

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 28
    radius: Theme.cornerRadius
    color: chosen ? Theme.accentSurface : Theme.surface
    border.color: chosen ? Theme.primary : Theme.divider
    border.width: chosen ? 2 : 1
    Behavior on border.width { NumberAnimation { duration: 150 } }
    Behavior on color { ColorAnimation { duration: 150 } }

    activeFocusOnTab: true
    Keys.onPressed: event => {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)
                && !event.isAutoRepeat) {
            event.accepted = true
            root.clicked()
        }
    }
    FocusRing { shown: root.activeFocus }

    Accessible.role: Accessible.RadioButton
    Accessible.name: root.title + ". " + root.subtitle
    Accessible.checked: root.chosen

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 14
        spacing: 14
        Rectangle {
            width: 40
            height: 40
            radius: 10
            color: root.chosen ? Theme.primary : Theme.chipBackground
            Label {
                anchors.centerIn: parent
                text: root.glyph
                font.pixelSize: 20
                color: root.chosen ? "white" : Theme.mutedText
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                text: root.title
                font.pixelSize: 16
                font.bold: true
                color: Theme.text
            }
            Label {
                Layout.fillWidth: true
                text: root.subtitle
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: Theme.mutedText
            }
        }
        Rectangle {
            width: 22
            height: 22
            radius: root.checkMark ? 11 : 11
            border.color: root.chosen ? Theme.primary : Theme.divider
            border.width: 2
            color: root.checkMark && root.chosen ? Theme.primary : "transparent"
            visible: !root.checkMark || root.chosen
            Rectangle {
                visible: !root.checkMark && root.chosen
                anchors.centerIn: parent
                width: 10
                height: 10
                radius: 5
                color: Theme.primary
            }
            Label {
                visible: root.checkMark && root.chosen
                anchors.centerIn: parent
                text: "✓"
                color: "white"
                font.pixelSize: 13
                font.bold: true
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
