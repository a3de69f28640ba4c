import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The dashboard card inviting owners and admins to the guide video of their kind of business.
// A tap opens the video in the browser; the close button hides the card for good.
Rectangle {
    id: card
    visible: cardState.shown
    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 24
    radius: Theme.cornerRadius
    color: Theme.surface
    border.color: Theme.divider

    TutorialVideoCardState {
        id: cardState
        business: BusinessService.currentBusinessData
        ownerOrAdmin: TeamService.isOwnerOrAdmin
    }

    MouseArea {
        objectName: "videoCardTapArea"
        anchors.fill: parent
        enabled: cardState.link !== ""
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: cardState.open()
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        Rectangle {
            id: thumbnail
            Layout.preferredWidth: 96
            Layout.preferredHeight: 72
            radius: 10
            clip: true
            color: Theme.accentSurface
            Image {
                objectName: "videoThumbnail"
                anchors.fill: parent
                source: cardState.thumbnailUrl
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                visible: status === Image.Ready
            }
            Rectangle {
                anchors.centerIn: parent
                width: 28
                height: 28
                radius: 14
                color: Theme.danger
                Label {
                    anchors.centerIn: parent
                    text: "▶"
                    color: Theme.onPrimary
                    font.pixelSize: 12
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                Layout.fillWidth: true
                text: qsTr("Uygulamayı 5 dakikada öğrenin")
                font.weight: Font.DemiBold
                color: Theme.text
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "videoCardDescription"
                Layout.fillWidth: true
                text: cardState.description
                color: Theme.mutedText
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
            Label {
                text: "▶ " + qsTr("YouTube'da izle")
                color: Theme.dangerText
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
        }

        ToolButton {
            objectName: "videoCardClose"
            Layout.alignment: Qt.AlignTop
            text: "✕"
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Kapat")
            onClicked: cardState.dismiss()
        }
    }
}
