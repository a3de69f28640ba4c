pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "Ekibinizi kurun": for an owner or partner of a wholesale business who still works alone,
// the four steps of building a field team and the way to the team screen. Closing it hides it
// for good on this computer.
Rectangle {
    id: card
    objectName: "teamSetupCard"
    visible: cardState.shown
    Layout.fillWidth: true
    implicitHeight: visible ? column.implicitHeight + 24 : 0
    radius: Theme.cornerRadius
    color: Theme.surface
    border.color: Theme.divider

    TeamInviteCardState { id: cardState; wholesaleCard: true }

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: card.width - 24
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: qsTr("Ekibinizi kurun")
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.text
                wrapMode: Text.Wrap
            }
            ToolButton {
                objectName: "teamSetupClose"
                text: "✕"
                ToolTip.visible: hovered || activeFocus
                ToolTip.text: qsTr("Kapat")
                Accessible.name: qsTr("Kapat")
                onClicked: cardState.dismiss()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("Personeliniz sahada satış ve tahsilat girsin, siz burada anında görün.")
            color: Theme.mutedText
            wrapMode: Text.Wrap
        }
        Repeater {
            model: cardState.setupSteps
            delegate: RowLayout {
                id: step
                required property int index
                required property string modelData
                Layout.fillWidth: true
                spacing: 10
                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    width: 24; height: 24; radius: 12
                    color: Theme.accentSurface
                    Label { anchors.centerIn: parent; text: step.index + 1; color: Theme.accentText; font.weight: Font.Bold }
                }
                Label { Layout.fillWidth: true; text: step.modelData; wrapMode: Text.Wrap; color: Theme.text }
            }
        }
        AppButton {
            objectName: "teamSetupOpen"
            Layout.fillWidth: true
            label: qsTr("Ekibi Kur")
            onClicked: Router.push("/settings/team")
        }
    }
}
