import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "Ortağınız da aynı defteri görsün": for an owner or partner of a retail business who still
// works alone; "Davet et" opens the team screen, "Şimdi değil" hides the card for good.
Rectangle {
    id: card
    objectName: "partnerInviteCard"
    visible: cardState.shown
    Layout.fillWidth: true
    implicitHeight: visible ? column.implicitHeight + 24 : 0
    radius: Theme.cornerRadius
    color: Theme.surface
    border.color: Theme.divider

    TeamInviteCardState { id: cardState; wholesaleCard: false }

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: card.width - 24
        spacing: 8
        Label {
            Layout.fillWidth: true
            text: qsTr("Ortağınız da aynı defteri görsün")
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: Theme.text
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            AppButton {
                objectName: "partnerInviteOpen"
                label: qsTr("Davet et")
                onClicked: Router.push("/settings/team")
            }
            AppButton {
                objectName: "partnerInviteLater"
                textOnly: true
                label: qsTr("Şimdi değil")
                onClicked: cardState.dismiss()
            }
        }
    }
}
