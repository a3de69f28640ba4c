import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// One open invitation: the code large, copy and revoke, the role and how long it is valid,
// and "WhatsApp ile gönder".
TeamSectionCard {
    id: card
    objectName: "invite_" + code
    required property TeamScreenState screen
    required property string inviteId
    required property string code
    required property string detail

    ColumnLayout {
        width: parent.width
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: card.code
                font.pixelSize: 24
                font.weight: Font.Bold
                font.letterSpacing: 4
                color: Theme.text
            }
            ToolButton {
                objectName: "copy_" + card.code
                text: qsTr("Kopyala")
                onClicked: card.screen.copyCode(card.inviteId)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }
            ToolButton {
                objectName: "revoke_" + card.code
                text: qsTr("İptal et")
                Material.foreground: Theme.dangerText
                onClicked: card.screen.revokeInvite(card.inviteId)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }
        }
        Label { Layout.fillWidth: true; text: card.detail; color: Theme.mutedText; elide: Text.ElideRight }
        AppButton {
            objectName: "share_" + card.code
            Layout.fillWidth: true
            outlined: true
            label: qsTr("WhatsApp ile gönder")
            onClicked: card.screen.shareInvite(card.inviteId)
        }
    }
}
