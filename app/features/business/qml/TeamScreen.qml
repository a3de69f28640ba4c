pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/settings/team": the members of the current business with their roles, the open
// invitations and, for the owner, the join requests. What each role sees and may do comes
// from TeamScreenState; this file only lays it out. Pulling the list down (or "↻") reloads.
Page {
    id: page
    objectName: "teamScreen"

    TeamScreenState { id: team }
    Component.onCompleted: team.load()

    Connections {
        target: team.prompts
        function onCurrentChanged() {
            const p = team.prompts.current
            if (team.prompts.kind !== "confirm")
                return
            const serial = team.prompts.serial
            Dialogs.confirm(page, { title: p.title, message: p.message, confirmLabel: p.confirmLabel,
                                    cancelLabel: p.cancelLabel, icon: "⚠", destructive: true },
                            function (a) {
                                if (team.prompts.serial === serial)
                                    team.prompts.answer(a === true)
                            })
        }
    }

    background: Rectangle { color: Theme.pageBackground }
    header: AppBar {
        showBack: Router.depth > 1
        title: qsTr("Ekip")
        onBackRequested: Router.back()
        ToolButton {
            objectName: "teamReload"
            visible: team.hasBusiness
            text: "↻"
            font.pixelSize: 20
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Yenile")
            Accessible.name: qsTr("Yenile")
            onClicked: team.load()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
        }
    }

    Label {
        objectName: "teamNoBusiness"
        visible: !team.hasBusiness
        anchors.centerIn: parent
        text: qsTr("Önce bir işletme seçin")
        color: Theme.mutedText
    }

    ProgressBar {
        objectName: "teamProgress"
        visible: team.isLoading
        indeterminate: true
        anchors.top: parent.top
        width: parent.width
        z: 2
    }

    Flickable {
        id: flick
        visible: team.hasBusiness
        anchors.fill: parent
        contentWidth: width
        contentHeight: body.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: if (contentY < -60) team.load()
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: body
            x: Math.max(Theme.pagePadding, (flick.width - width) / 2)
            y: 16
            width: Math.min(flick.width - 2 * Theme.pagePadding, Theme.listMaxWidth)
            spacing: 12

            Rectangle {
                objectName: "teamErrorBanner"
                visible: team.lastError !== ""
                Layout.fillWidth: true
                implicitHeight: errorRow.implicitHeight + 20
                radius: Theme.cornerRadius
                color: Theme.dangerSurface
                RowLayout {
                    id: errorRow
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 8
                    Label { text: "⚠"; color: Theme.dangerText; font.pixelSize: 18 }
                    Label {
                        Layout.fillWidth: true
                        text: team.lastError
                        color: Theme.dangerText
                        wrapMode: Text.Wrap
                    }
                }
            }

            // The set-up guide, for managers.
            TeamSectionCard {
                objectName: "teamGuide"
                visible: team.isManager
                Layout.fillWidth: true
                ColumnLayout {
                    width: parent.width
                    spacing: 8
                    ItemDelegate {
                        id: guideToggle
                        objectName: "teamGuideToggle"
                        property bool open: team.guideOpenAtStart
                        Layout.fillWidth: true
                        focusPolicy: Qt.StrongFocus
                        text: (open ? "▾  " : "▸  ") + qsTr("Ekip nasıl kurulur?")
                        font.weight: Font.DemiBold
                        onClicked: open = !open
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                    }
                    Repeater {
                        model: guideToggle.open ? team.setupSteps : []
                        delegate: RowLayout {
                            id: step
                            required property int index
                            required property string modelData
                            Layout.fillWidth: true
                            spacing: 10
                            Rectangle {
                                Layout.alignment: Qt.AlignTop
                                width: 26; height: 26; radius: 13
                                color: Theme.accentSurface
                                Label { anchors.centerIn: parent; text: step.index + 1; color: Theme.accentText; font.weight: Font.Bold }
                            }
                            Label {
                                Layout.fillWidth: true
                                text: step.modelData
                                wrapMode: Text.Wrap
                                color: Theme.text
                            }
                        }
                    }
                }
            }

            // Join requests, for the owner.
            ColumnLayout {
                objectName: "teamJoinRequests"
                visible: team.isOwner
                Layout.fillWidth: true
                spacing: 8
                TeamHeading { text: qsTr("Katılım talepleri") }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("Yeni talepleri görmek için listeyi yenileyin. Yalnız tanıdığınız kişinin hesabını onaylayın.")
                    wrapMode: Text.Wrap
                    color: Theme.mutedText
                }
                Label {
                    visible: team.joinRequests.count === 0
                    text: qsTr("Bekleyen katılım talebi yok")
                    color: Theme.mutedText
                }
                Repeater {
                    model: team.joinRequests
                    delegate: TeamSectionCard {
                        id: requestCard
                        required property string requestId
                        required property string name
                        required property string roleText
                        required property string emailText
                        required property string codeText
                        Layout.fillWidth: true
                        ColumnLayout {
                            width: parent.width
                            spacing: 4
                            Label {
                                Layout.fillWidth: true
                                textFormat: Text.StyledText
                                text: "<b>" + requestCard.name.replace(/&/g, "&amp;").replace(/</g, "&lt;") + "</b>" + requestCard.roleText
                                elide: Text.ElideRight
                                color: Theme.text
                            }
                            Label { Layout.fillWidth: true; text: requestCard.emailText; color: Theme.mutedText; elide: Text.ElideRight }
                            Label { text: requestCard.codeText; color: Theme.text; font.weight: Font.DemiBold }
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 8
                                AppButton {
                                    objectName: "reject_" + requestCard.requestId
                                    Layout.preferredWidth: 140
                                    outlined: true
                                    label: qsTr("Reddet")
                                    enabled: !team.busy
                                    onClicked: team.decideJoinRequest(requestCard.requestId, false)
                                }
                                AppButton {
                                    objectName: "approve_" + requestCard.requestId
                                    Layout.fillWidth: true
                                    label: qsTr("İncele ve onayla")
                                    enabled: !team.busy
                                    onClicked: team.decideJoinRequest(requestCard.requestId, true)
                                }
                            }
                        }
                    }
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
            }

            TeamHeading { text: qsTr("Üyeler") }
            Repeater {
                model: team.members
                delegate: TeamMemberCard {
                    Layout.fillWidth: true
                    screen: team
                }
            }

            // Invitations, for managers.
            ColumnLayout {
                objectName: "teamInvites"
                visible: team.isManager
                Layout.fillWidth: true
                spacing: 8
                TeamHeading { text: qsTr("Bekleyen davetler") }
                Label {
                    visible: team.invites.count === 0
                    text: qsTr("Bekleyen davet yok.")
                    color: Theme.mutedText
                }
                Repeater {
                    model: team.invites
                    delegate: TeamInviteCard {
                        Layout.fillWidth: true
                        screen: team
                    }
                }
                AppButton {
                    objectName: "teamInviteButton"
                    Layout.fillWidth: true
                    iconText: "+"
                    label: qsTr("Kişi davet et")
                    onClicked: roleSheet.open()
                }
            }

            TeamSectionCard {
                objectName: "teamRoleGuide"
                Layout.fillWidth: true
                ColumnLayout {
                    width: parent.width
                    spacing: 6
                    Label { text: qsTr("Kim neyi görür?"); font.weight: Font.DemiBold; color: Theme.text; font.pixelSize: 16 }
                    Repeater {
                        model: team.roleGuide
                        delegate: Label {
                            id: guideLine
                            required property string label
                            required property string description
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            textFormat: Text.StyledText
                            color: Theme.text
                            text: "<b>" + guideLine.label + ":</b> " + guideLine.description
                        }
                    }
                }
            }
        }
    }

    TeamRoleSheet {
        id: roleSheet
        roles: team.inviteRoles
        onChosen: (roleKey) => team.createInvite(roleKey)
    }
}
