pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "İşletmeyi sil": what the deletion means, then the business's name typed to confirm; "Sil"
// is enabled only while the typed text names the business. The holder runs the deletion and
// reports it; the dialog closes at once.
//   BusinessDeletionDialog { id: deletionDialog; deletion: someDeletion }  ...  open()
AppDialog {
    id: dialog
    objectName: "businessDeletionDialog"

    required property BusinessDeletion deletion

    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 440, 440)
    padding: 24
    title: qsTr("İşletmeyi sil")

    onOpened: nameField.forceActiveFocus()
    onClosed: nameField.text = ""

    background: Rectangle {
        radius: 16
        color: dialog.Material.dialogColor
    }

    header: Label {
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        text: dialog.title
        font.pixelSize: 18
        font.weight: Font.DemiBold
        color: Theme.dangerText
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        Label {
            objectName: "deletionMessage"
            Layout.fillWidth: true
            text: dialog.deletion.message
            wrapMode: Text.Wrap
            color: Theme.text
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("Onaylamak için işletmenin adını yazın:")
            font.bold: true
            wrapMode: Text.Wrap
            color: Theme.text
        }
        AppTextField {
            id: nameField
            objectName: "deletionNameField"
            Layout.fillWidth: true
            placeholderText: dialog.deletion.businessName
            onTextChanged: dialog.deletion.typedName = nameField.text
            onAccepted: if (dialog.deletion.canConfirm) confirmButton.clicked()
        }
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        AppButton {
            objectName: "deletionCancelButton"
            Layout.bottomMargin: 16
            label: "Vazgeç"
            textOnly: true
            onClicked: dialog.close()
        }
        Button {
            id: confirmButton
            objectName: "deletionConfirmButton"
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            text: qsTr("Sil")
            enabled: dialog.deletion.canConfirm
            contentItem: Label {
                text: confirmButton.text
                color: Theme.onPrimary
                opacity: confirmButton.enabled ? 1 : 0.6
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitHeight: 40
                implicitWidth: 96
                radius: 8
                color: confirmButton.enabled ? Theme.danger : Theme.divider
                FocusRing { shown: confirmButton.visualFocus }
            }
            onClicked: {
                dialog.close()
                dialog.deletion.confirm()
            }
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
        }
    }
}
