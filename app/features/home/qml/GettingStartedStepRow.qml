import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One step of the getting-started card: a check mark and the struck-through title when done,
// an empty circle and the title when open ("isteğe bağlı" after an open optional step).
AbstractButton {
    id: row
    property string title
    property bool done: false
    /// An open step that is not required is marked optional.
    property bool isRequired: true
    signal tapped()

    Layout.fillWidth: true
    topPadding: 8
    bottomPadding: 8
    leftPadding: 4
    rightPadding: 4
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    onClicked: tapped()
    Keys.onReturnPressed: tapped()
    Keys.onEnterPressed: tapped()
    Accessible.name: title

    background: Rectangle {
        radius: 8
        color: row.hovered ? Theme.pressedSurface : "transparent"
        FocusRing { shown: row.activeFocus; gap: 0 }
    }
    contentItem: RowLayout {
        spacing: 10
        Rectangle {
            implicitWidth: 22
            implicitHeight: 22
            radius: 11
            color: row.done ? Theme.positive : "transparent"
            border.width: row.done ? 0 : 2
            border.color: Theme.fieldBorder
            Label {
                anchors.centerIn: parent
                visible: row.done
                text: "✓"
                color: Theme.onPrimary
                font.pixelSize: 13
                font.bold: true
            }
        }
        Label {
            Layout.fillWidth: true
            text: row.title
            color: row.done ? Theme.hintText : Theme.text
            font.strikeout: row.done
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "optionalMark"
            visible: !row.done && !row.isRequired
            text: qsTr("isteğe bağlı")
            color: Theme.mutedText
            font.pixelSize: 11
        }
        Label { text: "›"; color: Theme.mutedText; font.pixelSize: 18 }
    }
}
