import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "Teslim reddedilsin mi?": answers the reason typed (possibly empty), or null when dismissed.
AppDialog {
    id: dialog
    objectName: "handoverRejectDialog"
    property bool done: false
    signal answered(var value)

    modal: true
    anchors.centerIn: parent
    width: Math.min(440, parent ? parent.width - 32 : 440)
    title: qsTr("Teslim reddedilsin mi?")
    Material.accent: Theme.accentStrong
    function finish(value) {
        if (done)
            return
        done = true
        answered(value)
        close()
    }
    onOpened: reasonField.forceActiveFocus()
    onClosed: if (!done) { done = true; answered(null) }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: Theme.text
            text: qsTr("Kayıt silinmez, \"reddedildi\" olarak kalır. Nedenini yazarsanız iki taraf da ne olduğunu görür.")
        }
        LabeledTextField {
            id: reasonField
            objectName: "rejectReason"
            Layout.fillWidth: true
            hint: qsTr("Örn: 200 TL eksik geldi")
            onSubmitted: dialog.finish(reasonField.text)
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            AppButton { objectName: "rejectCancel"; label: qsTr("Vazgeç"); textOnly: true; onClicked: dialog.finish(null) }
            Button {
                id: rejectButton
                objectName: "rejectConfirm"
                text: qsTr("Reddet")
                contentItem: Label {
                    text: rejectButton.text
                    color: Theme.onPrimary
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitHeight: 44
                    implicitWidth: 96
                    radius: 8
                    color: Theme.danger
                    FocusRing { shown: rejectButton.visualFocus }
                }
                onClicked: dialog.finish(reasonField.text)
                Keys.onReturnPressed: dialog.finish(reasonField.text)
                Keys.onEnterPressed: dialog.finish(reasonField.text)
            }
        }
    }
}
