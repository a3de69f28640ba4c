import QtQuick
import Kalvoren

// The app's own question whether it is useful; opens whenever the service raises it. Any
// answer other than "Değerlendir" counts as later.
ConfirmDialog {
    id: dialog
    objectName: "ratingDialog"

    required property ReviewPromptService service

    title: qsTr("Kalvoren Plus işinize yarıyor mu?")
    message: qsTr("Google Play'de birkaç saniyenizi ayırıp değerlendirirseniz diğer esnafın bizi bulmasına yardım etmiş olursunuz.")
    confirmLabel: qsTr("Değerlendir")
    cancelLabel: qsTr("Daha sonra")
    icon: "★"
    accentColor: Theme.warning

    Connections {
        target: dialog.service
        function onDialogVisibleChanged() {
            if (dialog.service.dialogVisible)
                dialog.open()
        }
    }
    onAnswered: answer => dialog.service.answerRating(answer === true)
}
