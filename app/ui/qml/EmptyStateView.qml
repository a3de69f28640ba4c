import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// A centred picture of an empty list or a failed load: an icon in a tinted circle, a title, a
// message and, only when both a label and an action are given, a button. Texts are Turkish
// keys, translated here. Presets come from EmptyStates:
//   EmptyStateView { preset: EmptyStates.error(loadError); hasAction: true; onActionTriggered: reload() }
Item {
    id: root

    property string icon
    property string title
    property string message
    property string actionLabel
    /// Someone acts on the button (onActionTriggered); it shows only with a label and an action.
    property bool hasAction: false
    /// Sets icon, title, message and action label from a preset map of EmptyStates.
    property var preset: null

    /// The button was pressed.
    signal actionTriggered()
    readonly property bool showsButton: actionLabel !== "" && hasAction

    onPresetChanged: if (preset) {
        icon = preset.icon
        title = preset.title
        message = preset.message
        actionLabel = preset.actionLabel
    }

    implicitWidth: column.implicitWidth + 64
    implicitHeight: column.implicitHeight + 64

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 420)
        spacing: 0

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 120
            height: 120
            radius: 60
            color: Theme.accentSurface
            Label {
                anchors.centerIn: parent
                text: root.icon
                font.pixelSize: 80
                color: Qt.rgba(Theme.accentText.r, Theme.accentText.g, Theme.accentText.b, 0.7)
            }
        }
        Label {
            objectName: "emptyTitle"
            Layout.topMargin: 24
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: Tr.text(root.title, Tr.language)
            font.pixelSize: 22
            font.weight: Font.DemiBold
        }
        Label {
            objectName: "emptyMessage"
            Layout.topMargin: 8
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: Tr.text(root.message, Tr.language)
            font.pixelSize: 14
            color: Theme.mutedText
        }
        AppButton {
            objectName: "emptyAction"
            Layout.topMargin: 24
            Layout.alignment: Qt.AlignHCenter
            visible: root.showsButton
            label: root.actionLabel
            onClicked: root.actionTriggered()
        }
    }
}
