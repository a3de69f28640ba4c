pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "Bu kişi ne yapacak?": the roles the viewer may invite; choosing one closes the sheet with
// it, closing it otherwise chooses nothing.
AppDrawer {
    id: sheet
    objectName: "teamRoleSheet"
    property TeamRoleListModel roles
    signal chosen(string roleKey)

    edge: Qt.BottomEdge
    modal: true
    width: parent ? parent.width : 400
    height: column.implicitHeight + 32
    background: Rectangle { color: Theme.surface; radius: 20 }
    Material.accent: Theme.accentStrong
    onOpened: column.forceActiveFocus()

    ColumnLayout {
        id: column
        x: Math.max(16, (sheet.width - width) / 2)
        y: 16
        width: Math.min(sheet.width - 32, Theme.listMaxWidth)
        spacing: 8
        Label { text: qsTr("Bu kişi ne yapacak?"); font.pixelSize: 18; font.weight: Font.DemiBold; color: Theme.text }
        Repeater {
            model: sheet.roles
            delegate: ItemDelegate {
                id: option
                required property string roleKey
                required property string label
                required property string description
                objectName: "inviteRole_" + option.roleKey
                Layout.fillWidth: true
                focusPolicy: Qt.StrongFocus
                contentItem: ColumnLayout {
                    spacing: 2
                    Label { Layout.fillWidth: true; text: option.label; font.weight: Font.DemiBold; color: Theme.text }
                    Label { Layout.fillWidth: true; text: option.description; color: Theme.mutedText; wrapMode: Text.Wrap }
                }
                onClicked: {
                    sheet.close()
                    sheet.chosen(option.roleKey)
                }
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }
        }
    }
}
