pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// The sign-out's dialogs over a screen: "Çıkış Yap?", the progress while the records are backed
// up or the sign-out runs, and the question whether to sign out anyway when records could not be
// uploaded. The flow holds every rule; this only shows the dialog of its stage. Signed out, the
// whole navigation stack becomes the welcome route "/".
//   SignOutDialogs { id: signOut; parent: Overlay.overlay }   ...   signOut.start()
Item {
    id: root
    anchors.fill: parent

    /// The steps behind the dialogs.
    property SignOutFlow flow: SignOutFlow {}

    /// Opens the first question.
    function start() { root.flow.begin() }

    Connections {
        target: root.flow
        function onStageChanged() { root.showStage() }
        function onSignedOut() { Router.resetTo("/") }
        function onFailed(message) { SnackBars.showError(message) }
    }

    // Opened and closed here rather than bound: a dialog that closes itself would break a binding.
    function showStage() {
        const stage = root.flow.stage
        if (stage === SignOutFlow.Confirming)
            confirmQuestion.open()
        else if (stage === SignOutFlow.AskingForce)
            forceQuestion.open()
        if (stage === SignOutFlow.Working)
            progress.open()
        else
            progress.close()
    }

    ConfirmDialog {
        id: confirmQuestion
        objectName: "signOutConfirmDialog"
        title: "Çıkış Yap"
        message: "Hesabınızdan çıkış yapmak istediğinize emin misiniz?"
        confirmLabel: "Çıkış Yap"
        cancelLabel: "İptal"
        icon: "⎋"
        destructive: true
        onAnswered: answer => root.flow.answerConfirm(answer === true)
    }

    ConfirmDialog {
        id: forceQuestion
        objectName: "signOutForceDialog"
        title: "Yüklenmemiş veri var"
        message: root.flow.forceQuestion
        confirmLabel: "Yine de çık"
        cancelLabel: "Vazgeç"
        icon: "⚠"
        destructive: true
        onAnswered: answer => root.flow.answerForce(answer === true)
    }

    // Neither a press outside nor the back action closes it: the step cannot be cancelled.
    AppDialog {
        id: progress
        objectName: "signOutProgressDialog"
        modal: true
        dim: true
        closePolicy: Popup.NoAutoClose
        anchors.centerIn: parent
        padding: 24
        background: Rectangle {
            radius: 16
            color: progress.Material.dialogColor
        }
        contentItem: RowLayout {
            spacing: 16
            BusyIndicator {
                running: progress.visible
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
            }
            Label {
                objectName: "signOutProgressText"
                text: root.flow.progressText
                font.pixelSize: 15
                color: Theme.text
            }
        }
    }
}
