import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// A pending request to join the business, with the requester's verification code. Only the
// buttons close it: "Onayla" approves, "Reddet" rejects, "Sonra" leaves it undecided.
AppDialog {
    id: dialog
    objectName: "joinRequestDialog"

    required property HomePromptController prompts

    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 440, 440)
    padding: 24
    visible: prompts.joinPromptShowing

    background: Rectangle {
        radius: 16
        color: dialog.Material.dialogColor
    }

    header: Label {
        topPadding: 24
        leftPadding: 24
        rightPadding: 24
        text: "⚑  " + qsTr("Onay bekleyen istek")
        font.pixelSize: 18
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
    }

    contentItem: ColumnLayout {
        spacing: 16
        Label {
            Layout.fillWidth: true
            textFormat: Text.StyledText
            text: "<b>" + dialog.escaped(dialog.prompts.joinRequesterName) + "</b>"
                  + dialog.escaped(dialog.prompts.joinSentence)
            wrapMode: Text.Wrap
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: children[0].implicitHeight + 24
            radius: 12
            color: Theme.accentSurface
            ColumnLayout {
                anchors.centerIn: parent
                spacing: 4
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Doğrulama kodu")
                    font.pixelSize: 12
                    color: Theme.mutedText
                }
                Label {
                    objectName: "joinVerificationCode"
                    Layout.alignment: Qt.AlignHCenter
                    text: dialog.prompts.joinVerificationCode
                    font.pixelSize: 28
                    font.weight: Font.Bold
                    font.letterSpacing: 6
                }
            }
        }
        Label {
            Layout.fillWidth: true
            text: dialog.prompts.joinNote
            font.pixelSize: 13
            color: Theme.mutedText
            wrapMode: Text.Wrap
        }
    }

    footer: RowLayout {
        spacing: 8
        AppButton {
            objectName: "joinReject"
            Layout.leftMargin: 16
            Layout.bottomMargin: 16
            label: qsTr("Reddet")
            textOnly: true
            onClicked: dialog.prompts.rejectJoinRequest()
        }
        Item { Layout.fillWidth: true }
        AppButton {
            objectName: "joinLater"
            Layout.bottomMargin: 16
            label: qsTr("Sonra")
            textOnly: true
            onClicked: dialog.prompts.postponeJoinRequest()
        }
        AppButton {
            objectName: "joinApprove"
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            label: qsTr("Onayla")
            onClicked: dialog.prompts.approveJoinRequest()
        }
    }

    function escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }
}
