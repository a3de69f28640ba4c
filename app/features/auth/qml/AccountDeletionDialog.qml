pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "Hesabı Sil": what the deletion means, the optional reason and a note once a reason is
// chosen, then the deletion. Deleted, the whole navigation stack becomes the welcome route "/"
// and a farewell follows over the window; not deleted, the reason shows in a red snack bar.
// The form holds every rule.
//   AccountDeletionDialog { id: deletion; parent: Overlay.overlay }   ...   deletion.open()
AppDialog {
    id: dialog
    objectName: "accountDeletionDialog"

    property AccountDeletionForm form: AccountDeletionForm {}

    modal: true
    dim: true
    closePolicy: dialog.form.busy ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 480, 480)
    padding: 24
    title: qsTr("Hesabı Sil")

    background: Rectangle {
        radius: 16
        color: dialog.Material.dialogColor
    }

    Connections {
        target: dialog.form
        function onDeleted() {
            const window = dialog.Window.window
            Router.resetTo("/")
            // After the next frame, over the window, so the change of route does not take it.
            Qt.callLater(function () {
                if (window && window.contentItem)
                    Dialogs.confirm(window.contentItem, {
                        title: "Görüşmek üzere!",
                        message: "Hesabınız ve verileriniz silindi. Kalvoren Plus kapısı size her zaman açık — dükkânınızın defterini tutmak istediğinizde yine bekleriz.",
                        confirmLabel: "Tamam",
                        cancelLabel: ""
                    }, function (answer) {})
            })
        }
        function onFailed(message) { SnackBars.showFor(message, 4000, true) }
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

    contentItem: ScrollView {
        implicitHeight: Math.min(contentHeight, 420)
        clip: true
        ColumnLayout {
            width: dialog.availableWidth
            spacing: 12

            Label {
                Layout.fillWidth: true
                text: qsTr("Hesabınızı silmek istediğinize emin misiniz? Bu işlem geri alınamaz.")
                wrapMode: Text.Wrap
                color: Theme.text
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("⚠️ Tüm verileriniz bu cihazdan kalıcı olarak silinecektir.")
                wrapMode: Text.Wrap
                font.weight: Font.DemiBold
                color: Theme.dangerText
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Katıldığınız ekiplerdeki işletmelerin defterine dokunulmaz; yalnızca sizin erişiminiz kalkar. Girdiğiniz satış ve tahsilat kayıtları o defterlerde kalır.")
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: Theme.mutedText
            }
            Label {
                Layout.topMargin: 8
                text: qsTr("Neden ayrılıyorsunuz? (isteğe bağlı)")
                font.weight: Font.DemiBold
                color: Theme.text
            }
            Repeater {
                model: dialog.form.reasonLabels
                delegate: RadioButton {
                    required property int index
                    required property string modelData
                    objectName: "deletionReason_" + index
                    Layout.fillWidth: true
                    text: modelData
                    checked: dialog.form.selectedReason === index
                    onToggled: dialog.form.selectedReason = index
                }
            }
            MultilineField {
                objectName: "deletionDescription"
                Layout.fillWidth: true
                visible: dialog.form.showsDescription
                lines: 2
                label: "Eklemek istediğiniz bir şey var mı?"
                text: dialog.form.description
                onEdited: text => dialog.form.description = text
            }
        }
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        AppButton {
            objectName: "deletionCancel"
            Layout.bottomMargin: 16
            label: "İptal"
            textOnly: true
            enabled: !dialog.form.busy
            onClicked: dialog.close()
        }
        Button {
            id: confirmButton
            objectName: "deletionConfirm"
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            text: qsTr("Hesabı Sil")
            enabled: !dialog.form.busy
            contentItem: Label {
                text: confirmButton.text
                color: Theme.onPrimary
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitHeight: 40
                implicitWidth: 112
                radius: 8
                color: Theme.danger
                FocusRing { shown: confirmButton.visualFocus }
            }
            onClicked: {
                dialog.close()
                dialog.form.submit()
            }
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
        }
    }
}
