pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// One member: an icon by role, the name, the role and, where the viewer may change the
// member, the menu and (for staff) the product switch.
TeamSectionCard {
    id: card
    objectName: "member_" + userId
    required property TeamScreenState screen
    required property string userId
    required property string title
    required property string roleLabel
    required property string roleKey
    required property bool hasMenu
    required property bool canMakeAdmin
    required property bool canMakeStaff
    required property bool showsProductSwitch
    required property bool productRight

    ColumnLayout {
        width: parent.width
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Rectangle {
                width: 40; height: 40; radius: 20
                color: Theme.accentSurface
                Label {
                    anchors.centerIn: parent
                    text: card.roleKey === "owner" ? "★" : (card.roleKey === "admin" ? "◆" : "●")
                    color: Theme.accentText
                    font.pixelSize: 18
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: card.title
                    font.weight: Font.DemiBold
                    font.pixelSize: 15
                    color: Theme.text
                    elide: Text.ElideRight
                }
                Label { text: card.roleLabel; color: Theme.mutedText }
            }
            ToolButton {
                objectName: "memberMenu_" + card.userId
                visible: card.hasMenu
                text: "⋮"
                font.pixelSize: 20
                Accessible.name: qsTr("Üye işlemleri")
                onClicked: menu.popup(this, 0, height)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                AppMenu {
                    id: menu
                    MenuItem {
                        visible: card.canMakeAdmin
                        height: visible ? implicitHeight : 0
                        text: qsTr("Ortak yap")
                        onTriggered: card.screen.changeRole(card.userId, "admin")
                    }
                    MenuItem {
                        visible: card.canMakeStaff
                        height: visible ? implicitHeight : 0
                        text: qsTr("Personel yap")
                        onTriggered: card.screen.changeRole(card.userId, "staff")
                    }
                    MenuItem {
                        text: qsTr("Ekipten çıkar")
                        Material.foreground: Theme.dangerText
                        onTriggered: card.screen.removeMember(card.userId)
                    }
                }
            }
        }
        RowLayout {
            visible: card.showsProductSwitch
            Layout.fillWidth: true
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label { Layout.fillWidth: true; text: qsTr("Ürün ve fiyat düzenleyebilir"); color: Theme.text; wrapMode: Text.Wrap }
                Label { Layout.fillWidth: true; text: qsTr("Siz yokken fiyat güncelleyebilsin"); color: Theme.mutedText; font.pixelSize: 12; wrapMode: Text.Wrap }
            }
            Switch {
                objectName: "productRight_" + card.userId
                checked: card.productRight
                Material.accent: Theme.accentStrong
                onToggled: card.screen.setProductRight(card.userId, checked)
                Keys.onReturnPressed: { toggle(); toggled() }
                Keys.onEnterPressed: { toggle(); toggled() }
            }
        }
    }
}
