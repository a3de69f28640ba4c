import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// The question whether an entry may go to the AI services the server names (AiServiceTexts),
// with their names and places as the server's owner gave them. It answers once, when it
// closes: true ("İzin ver"), false ("Şimdi değil") or null (closed with Escape). Where no
// service is set up (or none could be learned) it says so and asks nothing: "Tamam" answers
// false. A tap outside does not
// close it. "Gizlilik Politikası" opens the policy over it; the question waits, hidden, until
// the policy page is closed. Usually opened by AiConsentStore through showAiConsentDialog().
AppDialog {
    id: dialog
    objectName: "aiConsentDialog"

    /// The dialog's answer: true, false or null.
    signal answered(var answer)

    property var pendingAnswer: null
    /// The privacy policy is shown over the app; the question steps aside until it closes.
    property bool policyShown: false
    property int depthBeforePolicy: 0
    /// The server names at least one service: only then is there a question.
    readonly property bool asking: AiServiceTexts.setUp

    title: "Yapay zeka ile kayıt"
    modal: !policyShown
    dim: !policyShown
    enabled: !policyShown
    opacity: policyShown ? 0 : 1
    // While the policy is over it, Escape belongs to the policy page (back to the question).
    closePolicy: policyShown ? Popup.NoAutoClose : Popup.CloseOnEscape
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 460, 460)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : implicitHeight)
    padding: 24

    background: Rectangle {
        radius: 16
        color: dialog.Material.dialogColor
    }

    header: Label {
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        text: Tr.text(dialog.title, Tr.language)
        font.pixelSize: 18
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
    }

    // "• " + the service's name in bold + ": " + its purpose, wrapped beside the name.
    component ServiceRow: RowLayout {
        property string service
        property string purpose
        spacing: 0
        visible: service !== ""
        Label {
            Layout.alignment: Qt.AlignTop
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.DemiBold
            text: "• " + parent.service + ": "
        }
        Label {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            text: parent.purpose
        }
    }

    contentItem: ScrollView {
        objectName: "aiConsentBody"
        clip: true
        contentWidth: availableWidth
        ColumnLayout {
            width: parent ? parent.width : 0
            spacing: 12
            Label {
                objectName: "aiConsentUnavailable"
                Layout.fillWidth: true
                visible: !dialog.asking
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                text: AiServiceTexts.unavailableText
            }
            Label {
                Layout.fillWidth: true
                visible: dialog.asking
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                text: Tr.text("Sesli kayıt ve defter fotoğrafı, girdinizi satırlara ayırmak için şu hizmetlere gönderilir:", Tr.language)
            }
            ServiceRow {
                objectName: "aiConsentTranscription"
                Layout.fillWidth: true
                service: dialog.asking ? AiServiceTexts.transcriptionName : ""
                purpose: AiServiceTexts.transcriptionPurpose
            }
            ServiceRow {
                objectName: "aiConsentReading"
                Layout.fillWidth: true
                service: dialog.asking ? AiServiceTexts.readingName : ""
                purpose: AiServiceTexts.readingPurpose
            }
            Label {
                Layout.fillWidth: true
                visible: dialog.asking
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                text: Tr.text("Yalnız o anki girdi gönderilir; müşteri listeniz ya da defterinizin tamamı gitmez. Hizmetleri bu sunucunun sahibi seçmiştir; adları ve yerleri onun bildirdiği gibidir.", Tr.language)
            }
            Label {
                Layout.fillWidth: true
                visible: dialog.asking
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Theme.mutedText
                text: Tr.text("İzin vermezseniz kaydı elle girebilirsiniz. İzni Ayarlar → Güvenlik bölümünden istediğiniz an kaldırabilirsiniz.", Tr.language)
            }
            AppButton {
                objectName: "aiConsentPolicy"
                textOnly: true
                label: "Gizlilik Politikası"
                onClicked: dialog.showPolicy()
            }
        }
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        AppButton {
            id: laterButton
            objectName: "aiConsentLater"
            visible: dialog.asking
            Layout.bottomMargin: 16
            textOnly: true
            label: "Şimdi değil"
            onClicked: dialog.finish(false)
        }
        AppButton {
            id: allowButton
            objectName: "aiConsentAllow"
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            label: dialog.asking ? "İzin ver" : "Tamam"
            onClicked: dialog.finish(dialog.asking)
        }
    }

    Connections {
        target: Router
        function onStackChanged() {
            if (dialog.policyShown && Router.depth <= dialog.depthBeforePolicy) {
                dialog.policyShown = false
                allowButton.forceActiveFocus(Qt.TabFocusReason)
            }
        }
    }

    function showPolicy() {
        depthBeforePolicy = Router.depth
        policyShown = true
        Router.push("/settings/privacy-policy")
    }

    function finish(answer) {
        pendingAnswer = answer
        close()
    }

    onAboutToShow: pendingAnswer = null
    onOpened: allowButton.forceActiveFocus(Qt.TabFocusReason)
    onClosed: answered(pendingAnswer)
}
