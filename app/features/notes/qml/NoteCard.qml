import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One note: tinted with its colour, the title (with a pin when pinned), up to three lines of
// content and how long ago it changed. A click opens the editor; the menu pins or deletes.
Rectangle {
    id: card
    required property string noteId
    required property string title
    required property string content
    required property string colorText
    required property color tint
    required property bool pinned
    required property string timeText
    signal openRequested()
    signal pinRequested()
    signal deleteRequested()

    implicitHeight: column.implicitHeight + 24
    radius: 12
    color: Theme.surface
    border.color: Theme.divider
    Rectangle { anchors.fill: parent; radius: 12; color: card.tint }

    MouseArea {
        anchors.fill: parent
        onClicked: card.openRequested()
    }
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            Label { visible: card.pinned; text: "★"; color: Theme.accentText }
            Label {
                objectName: "noteTitle"
                Layout.fillWidth: true
                text: card.title
                wrapMode: Text.Wrap
                font.weight: Font.DemiBold
                font.pixelSize: 16
                color: Theme.text
            }
            ToolButton {
                objectName: "noteMenuButton"
                text: "⋮"
                Accessible.name: qsTr("Menü")
                onClicked: menu.open()
                AppMenu {
                    id: menu
                    MenuItem {
                        objectName: "notePin"
                        text: card.pinned ? qsTr("Sabitlemeyi Kaldır") : qsTr("Sabitle")
                        onTriggered: card.pinRequested()
                    }
                    MenuItem {
                        objectName: "noteDelete"
                        text: qsTr("Sil")
                        onTriggered: card.deleteRequested()
                    }
                }
            }
        }
        Label {
            Layout.fillWidth: true
            visible: card.content !== ""
            text: card.content
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            color: Theme.mutedText
        }
        Label {
            text: card.timeText
            font.pixelSize: 12
            color: Theme.mutedText
        }
    }
}
