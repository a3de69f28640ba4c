pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// A tab page of shortcut cards: a bold heading, a grey line under it, then one card per target
// the home features allow (the model holds only those). A card opens its route. With no card
// left the page says the area is switched off and offers the home-feature settings.
Page {
    id: page

    /// The page's heading and the line under it (translated by the caller).
    property string heading
    property string subheading
    /// The cards: a NavTileListModel of the shell.
    property NavTileListModel cards: null

    background: Rectangle { color: Theme.pageBackground }

    Flickable {
        id: flick
        objectName: "hubCards"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.pagePadding
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: Theme.pagePadding
            y: Theme.pagePadding
            width: Math.min(flick.width - 2 * Theme.pagePadding, Theme.listMaxWidth)
            spacing: 12

            Label {
                Layout.fillWidth: true
                text: page.heading
                font: Theme.font("headlineSmall")
                color: Theme.textColor("headlineSmall")
            }
            Label {
                Layout.fillWidth: true
                Layout.bottomMargin: 12
                wrapMode: Text.Wrap
                text: page.subheading
                font: Theme.font("bodyMedium")
                color: Theme.mutedText
            }

            Repeater {
                id: cardRepeater
                model: page.cards
                delegate: ItemDelegate {
                    id: card
                    required property string label
                    required property string glyph
                    required property string route
                    required property string description

                    objectName: "hubCard"
                    Layout.fillWidth: true
                    padding: 16
                    enabled: card.route !== ""
                    focusPolicy: Qt.StrongFocus
                    onClicked: Router.push(card.route)
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    background: Rectangle {
                        radius: Theme.cornerRadius
                        color: card.down ? Theme.pressedSurface : Theme.surface
                        border.color: Theme.divider
                        FocusRing { shown: card.visualFocus; radius: Theme.cornerRadius }
                    }
                    contentItem: RowLayout {
                        spacing: 16
                        Rectangle {
                            Layout.preferredWidth: 44
                            Layout.preferredHeight: 44
                            radius: 10
                            color: Theme.accentSurface
                            Label {
                                anchors.centerIn: parent
                                text: card.glyph
                                font.pixelSize: 20
                                color: Theme.accentText
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: card.label
                                elide: Text.ElideRight
                                font: Theme.font("titleMedium")
                                color: Theme.textColor("titleMedium")
                            }
                            Label {
                                Layout.fillWidth: true
                                visible: card.description !== ""
                                text: card.description
                                wrapMode: Text.Wrap
                                font: Theme.font("bodySmall")
                                color: Theme.mutedText
                            }
                        }
                        Label {
                            text: "›"
                            font.pixelSize: 24
                            color: Theme.mutedText
                        }
                    }
                }
            }

            Rectangle {
                objectName: "hubClosedCard"
                visible: cardRepeater.count === 0
                Layout.fillWidth: true
                Layout.preferredHeight: closedColumn.implicitHeight + 48
                radius: Theme.cornerRadius
                color: Theme.surface
                border.color: Theme.divider
                ColumnLayout {
                    id: closedColumn
                    anchors.centerIn: parent
                    width: parent.width - 48
                    spacing: 12
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: "⊘"
                        font.pixelSize: 32
                        color: Theme.mutedText
                    }
                    Label {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: qsTr("Bu alan ana ekranınızda kapalı.")
                        font: Theme.font("bodyLarge")
                        color: Theme.textColor("bodyLarge")
                    }
                    AppButton {
                        objectName: "editFeaturesButton"
                        Layout.alignment: Qt.AlignHCenter
                        outlined: true
                        label: qsTr("Özellikleri düzenle")
                        onClicked: Router.push("/settings/home-features")
                    }
                }
            }
        }
    }
}
