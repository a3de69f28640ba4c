import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The home's card "EKİBİM SAHADA": how many of the team are in the field now and the cash
// handovers that wait for the user; a tap opens "Sahadakiler". Takes no space while hidden.
ItemDelegate {
    id: card
    objectName: "teamInFieldCard"
    visible: field.shown
    implicitHeight: visible ? implicitContentHeight + topPadding + bottomPadding : 0
    padding: 16
    focusPolicy: Qt.StrongFocus

    TeamInFieldCardState { id: field }
    ScreenRouting { holder: field; onReturned: (path, result) => field.routeClosed(path, result) }
    Component.onCompleted: field.start()

    onClicked: field.open()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: Theme.cornerRadius
        color: card.down ? Theme.pressedSurface : Theme.surface
        border.color: Theme.divider
        FocusRing { shown: card.visualFocus; radius: Theme.cornerRadius }
    }
    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            implicitWidth: 44
            implicitHeight: 44
            radius: 10
            color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12)
            Label { anchors.centerIn: parent; text: "◉"; font.pixelSize: 22; color: Theme.accentText }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                text: qsTr("EKİBİM SAHADA")
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 1.2
                color: Theme.mutedText
            }
            Label {
                objectName: "teamInFieldLine"
                Layout.fillWidth: true
                text: field.mainLine
                font.pixelSize: 16
                font.weight: Font.Bold
                color: Theme.text
                elide: Text.ElideRight
            }
            Label {
                objectName: "teamInFieldPending"
                Layout.fillWidth: true
                visible: text.length > 0
                text: field.pendingLine
                color: Theme.warningText
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
        }
        Label { text: "›"; color: Theme.mutedText; font.pixelSize: 22 }
    }
}
