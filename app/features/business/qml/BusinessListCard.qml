pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One business in the selection list: logo, name, description and chips (mode, "Katıldığım"
// for a business of another owner, type, currency); the chosen one is marked; the owner gets a
// menu with "İşletmeyi sil", a member a chevron. A tap anywhere else chooses the business; Tab
// reaches the card (a focus ring shows it) and Enter, Return or Space choose it.
Rectangle {
    id: root
    property string name
    property string description
    property string logoUrl
    property string currency
    property string modeLabel
    property string typeLabel
    /// The signed-in user owns the business; a member's business reads "Katıldığım".
    property bool owned: false
    /// Someone else's business the user works in.
    property bool joined: !owned
    property bool selected: false

    signal tapped()
    signal deleteRequested()


    Layout.fillWidth: true
    implicitHeight: Math.max(row.implicitHeight + 32, 88)
    radius: Theme.cornerRadius
    color: Theme.surface
    border.color: selected ? Theme.primary : Theme.divider
    border.width: selected ? 2 : 1

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: root.name
    Keys.onPressed: event => {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) && !event.isAutoRepeat) {
            event.accepted = true
            root.tapped()
        }
    }
    FocusRing { shown: root.activeFocus }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 16
        spacing: 14

        Rectangle {
            Layout.alignment: Qt.AlignTop
            width: 52
            height: 52
            radius: 12
            color: root.selected ? Theme.accentSurface : Theme.chipBackground
            clip: true
            Image {
                id: logo
                anchors.fill: parent
                source: root.logoUrl
                fillMode: Image.PreserveAspectCrop
                visible: status === Image.Ready
                asynchronous: true
            }
            Label {
                anchors.centerIn: parent
                visible: !logo.visible
                text: "⌂"
                font.pixelSize: 26
                color: root.selected ? Theme.accentText : Theme.mutedText
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                Layout.fillWidth: true
                text: root.name
                elide: Text.ElideRight
                font.pixelSize: 17
                font.bold: true
                color: root.selected ? Theme.accentText : Theme.text
            }
            Label {
                Layout.fillWidth: true
                visible: root.description.length > 0
                text: root.description
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                font.pixelSize: 13
                color: Theme.mutedText
            }
            Flow {
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 6
                Repeater {
                    model: Array.from([root.modeLabel,
                                       root.joined ? qsTr("Katıldığım") : "",
                                       root.typeLabel,
                                       root.currency]).filter(t => t && t.length > 0)
                    Rectangle {
                        id: chip
                        required property string modelData
                        width: chipText.implicitWidth + 16
                        height: chipText.implicitHeight + 8
                        radius: 6
                        color: Theme.chipBackground
                        Label {
                            id: chipText
                            anchors.centerIn: parent
                            text: chip.modelData
                            font.pixelSize: 12
                            color: Theme.mutedText
                        }
                    }
                }
            }
        }

        Rectangle {
            visible: root.selected
            width: 26
            height: 26
            radius: 13
            color: Theme.primary
            Label {
                anchors.centerIn: parent
                text: "✓"
                color: "white"
                font.bold: true
                font.pixelSize: 14
            }
        }

        ToolButton {
            objectName: "businessMenuButton"
            visible: root.owned
            text: "⋮"
            font.pixelSize: 20
            ToolTip.visible: hovered
            ToolTip.text: qsTr("İşletme işlemleri")
            onClicked: menu.open()
            AppMenu {
                id: menu
                MenuItem {
                    text: qsTr("İşletmeyi sil")
                    contentItem: Label {
                        text: "✕  " + qsTr("İşletmeyi sil")
                        color: Theme.dangerText
                        leftPadding: 8
                    }
                    onTriggered: root.deleteRequested()
                }
            }
        }
        Label {
            visible: !root.owned
            text: "›"
            font.pixelSize: 26
            color: Theme.mutedText
        }
    }
}
