import QtQuick
import Kalvoren

// Why the app wants to send notifications; closing it without a choice counts as no.
ConfirmDialog {
    id: dialog
    objectName: "notificationExplanationDialog"

    required property HomePromptController prompts

    title: qsTr("Hatırlatmaları açalım mı?")
    message: qsTr("Tahsilat günlerini, siparişleri ve ekip hareketlerini kaçırmamanız için bildirim gönderebiliriz.")
    confirmLabel: qsTr("Bildirimleri aç")
    cancelLabel: qsTr("Şimdi değil")
    icon: "♪"

    Connections {
        target: dialog.prompts
        function onExplanationVisibleChanged() {
            if (dialog.prompts.explanationVisible)
                dialog.open()
        }
    }
    onAnswered: answer => dialog.prompts.answerExplanation(answer === true)
}
