pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// The desktop's side rail of the home shell: the "Kasa" and new-record buttons on top, the four
// tabs as destinations, the settings avatar at the bottom. Extended (labels beside icons) when
// the window is wide, compact otherwise; it scrolls when the window is too short for it.
Rectangle {
    id: rail

    /// The home shell whose tabs the rail shows and selects.
    required property HomeShellState shell
    /// Labels beside the icons.
    property bool extended: true

    implicitWidth: extended ? 232 : 96
    color: Theme.surface

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + bottomColumn.implicitHeight + 32)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 12
            y: 16
            width: flick.width - 24
            spacing: 8

            RailAction {
                objectName: "railCashButton"
                filled: true
                glyph: "⊞"
                text: qsTr("Kasa")
                onClicked: Router.push("/cash-register")
            }
            RailAction {
                objectName: "railNewEntryButton"
                glyph: "+"
                text: rail.shell.newEntryLabel
                enabled: rail.shell.hasBusiness
                onClicked: Router.push(rail.shell.newEntryRoute)
            }
            Item { Layout.preferredHeight: 12 }

            Repeater {
                model: rail.shell.tabs
                delegate: ItemDelegate {
                    id: destination
                    required property int index
                    required property string label
                    required property string glyph
                    readonly property bool selected: index
                        === Math.max(0, Math.min(rail.shell.currentTab, rail.shell.tabs.count - 1))

                    objectName: "railDestination"
                    Layout.fillWidth: true
                    implicitHeight: rail.extended ? 52 : 64
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.PageTab
                    Accessible.name: label
                    Accessible.checked: selected
                    onClicked: rail.shell.selectTab(index)
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    ToolTip.visible: !rail.extended && hovered
                    ToolTip.text: label
                    background: Rectangle {
                        radius: 16
                        color: destination.selected ? Theme.accentSurface
                                                    : (destination.hovered ? Theme.pressedSurface : "transparent")
                        FocusRing { shown: destination.visualFocus; radius: 16 }
                    }
                    contentItem: GridLayout {
                        columns: rail.extended ? 2 : 1
                        columnSpacing: 12
                        rowSpacing: 2
                        Label {
                            Layout.alignment: rail.extended ? Qt.AlignVCenter : Qt.AlignHCenter
                            Layout.leftMargin: rail.extended ? 8 : 0
                            text: destination.glyph
                            font.pixelSize: 20
                            color: destination.selected ? Theme.accentText : Theme.mutedText
                        }
                        Label {
                            objectName: "railDestinationLabel"
                            Layout.fillWidth: true
                            Layout.alignment: rail.extended ? Qt.AlignVCenter : Qt.AlignHCenter
                            horizontalAlignment: rail.extended ? Text.AlignLeft : Text.AlignHCenter
                            text: destination.label
                            elide: Text.ElideRight
                            // In the compact rail a longer word ("Dashboard") is drawn a little
                            // smaller rather than cut.
                            fontSizeMode: rail.extended ? Text.FixedSize : Text.HorizontalFit
                            minimumPixelSize: 9
                            font.pixelSize: rail.extended ? 15 : 12
                            font.weight: destination.selected ? Font.Bold : Font.Normal
                            color: destination.selected ? Theme.accentText : Theme.text
                        }
                    }
                }
            }
        }

        ColumnLayout {
            id: bottomColumn
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            x: 12
            width: flick.width - 24
            RoundButton {
                id: settingsButton
                objectName: "railSettingsButton"
                Layout.alignment: rail.extended ? Qt.AlignLeft : Qt.AlignHCenter
                Layout.leftMargin: rail.extended ? 8 : 0
                implicitWidth: 44
                implicitHeight: 44
                text: "⚙"
                font.pixelSize: 20
                focusPolicy: Qt.StrongFocus
                Material.background: Theme.accentSurface
                Material.foreground: Theme.accentText
                ToolTip.visible: hovered || visualFocus
                ToolTip.text: qsTr("Ayarlar")
                Accessible.name: qsTr("Ayarlar")
                onClicked: Router.push("/settings")
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }
        }
    }

    /// A button of the rail's top: glyph and caption when extended, the glyph alone otherwise.
    component RailAction: Button {
        id: action
        property string glyph
        property bool filled: false

        Layout.fillWidth: true
        implicitHeight: rail.extended ? 48 : 56
        focusPolicy: Qt.StrongFocus
        highlighted: action.filled
        flat: !action.filled
        Material.background: action.filled ? Theme.accentStrong : Theme.accentSurface
        Material.foreground: action.filled ? Theme.onPrimary : Theme.accentText
        ToolTip.visible: !rail.extended && hovered
        ToolTip.text: action.text
        Accessible.name: action.text
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        contentItem: Item {
            implicitHeight: 24
            GridLayout {
                x: rail.extended ? 4 : (parent.width - width) / 2
                anchors.verticalCenter: parent.verticalCenter
                columns: rail.extended ? 2 : 1
                columnSpacing: 8
                rowSpacing: 0
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: action.glyph
                    font.pixelSize: rail.extended ? 20 : 18
                    color: action.enabled ? (action.filled ? Theme.onPrimary : Theme.accentText) : Theme.mutedText
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: action.text
                    font.pixelSize: rail.extended ? 15 : 11
                    font.weight: Font.DemiBold
                    color: action.enabled ? (action.filled ? Theme.onPrimary : Theme.accentText) : Theme.mutedText
                }
            }
        }
        // A flat face that darkens while pressed, as the destinations below: the style's ripple
        // went on growing and fading for half a second on the page the button had just slid
        // away (the register, a new record), redrawing a window whose look no longer changed.
        background: Rectangle {
            radius: 4
            color: action.filled
                   ? (action.enabled ? (action.down ? Qt.darker(Theme.accentStrong, 1.15) : Theme.accentStrong)
                                     : Theme.disabledPrimary)
                   : (action.enabled && (action.down || action.hovered) ? Theme.pressedSurface : Theme.accentSurface)
        }
        FocusRing { shown: action.visualFocus; radius: 12 }
    }
}
