import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// A warning where the user is looking, with the one way to act on it: a line of text and a
// button. Hidden while the text is empty.
//
//   NoticeBanner { text: holder.replacedNotice; action: holder.replacedAction
//                  onActionClicked: holder.openConflicts() }
Rectangle {
    id: root

    /// What the banner says; empty hides it.
    property string text
    /// The button's label; empty shows no button.
    property string action
    /// The button was pressed.
    signal actionClicked()

    visible: text.length > 0
    implicitHeight: visible ? row.implicitHeight + 20 : 0
    radius: 12
    color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.12)
    border.color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.45)
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10
        Label {
            text: "⚠"
            font.pixelSize: 20
            color: Theme.warningText
        }
        Label {
            objectName: "noticeBannerText"
            Layout.fillWidth: true
            text: root.text
            wrapMode: Text.Wrap
            font.weight: Font.Medium
            color: Theme.warningText
        }
        AppButton {
            objectName: "noticeBannerAction"
            visible: root.action.length > 0
            textOnly: true
            label: root.action
            onClicked: root.actionClicked()
        }
    }
}
