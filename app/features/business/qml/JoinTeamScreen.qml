pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "/join-team": the staff member types the owner's invitation code and sends the join request;
// while the owner's approval is awaited the verification code shows and the request is asked
// again by itself; once admitted the business opens.
Page {
    id: root
    objectName: "joinTeamScreen"

    /// The route argument: a code from a team-join link; empty for none.
    property string code: ""
    /// The business context that reloads and selects; the app's own unless given.
    property var businessService: null
    readonly property var business: businessService ? businessService : BusinessService
    /// The screen's state; made here unless the caller hands one in.
    property JoinTeamController controller: JoinTeamController {
        businessService: root.business
        initialCode: root.code
    }

    property alias drivesRouter: navigator.drivesRouter
    ScreenNavigator {
        id: navigator
        objectName: "navigator"
    }

    /// A code the user typed and did not send yet is asked about before leaving; the code a
    /// link filled in is not the user's edit.
    readonly property bool hasUnsavedChanges: root.controller.edited
        && root.controller.code.length > 0 && root.controller.verificationCode === ""
        && !root.controller.busy
    /// Leaving is declining: a link's code is not offered again at the next start.
    function leaveDeclining() {
        root.controller.decline()
        navigator.leave()
    }
    function requestBack() {
        if (!root.hasUnsavedChanges)
            return root.leaveDeclining()
        Dialogs.confirm(root, Dialogs.unsavedChanges(), function (answer) {
            if (answer === true)
                root.leaveDeclining()
        })
    }
    // Every back action passes here, so a plain leave declines too.
    ScreenLeaveGuard {
        active: root.drivesRouter
        guarding: true
        onLeaveRequested: root.requestBack()
    }

    background: Rectangle { color: Theme.pageBackground }

    Connections {
        target: root.controller
        function onErrorOccurred(message) { SnackBars.showError(message) }
        function onSucceeded(message) { SnackBars.showSuccess(message) }
        function onFinished(route) { navigator.go(route, undefined, true) }
    }
    Component.onCompleted: {
        if (root.code !== "")
            root.controller.initialCode = root.code
        root.controller.start()
        if (root.code === "")
            codeField.forceActiveFocus()
    }

    header: AppBar {
        backObjectName: "joinBackButton"
        divided: true
        title: qsTr("Ekibe Katıl")
        onBackRequested: root.requestBack()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 64
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            y: 28
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 48, Theme.narrowPageWidth)
            spacing: 16

            Label {
                Layout.fillWidth: true
                text: qsTr("Size verilen kodu girin")
                font.pixelSize: 24
                font.bold: true
                color: Theme.text
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("İşletme sahibi Ayarlar → Ekip bölümünden 8 haneli bir kod üretip size gönderir. Katılım talebinizi işletme sahibi onayladıktan sonra işletmeye erişebilirsiniz.")
                color: Theme.mutedText
                wrapMode: Text.Wrap
            }

            AppTextField {
                id: codeField
                objectName: "joinCodeField"
                Layout.fillWidth: true
                Layout.topMargin: 8
                horizontalAlignment: TextInput.AlignHCenter
                font.pixelSize: 26
                font.bold: true
                font.letterSpacing: 6
                maximumLength: 8
                inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
                validator: RegularExpressionValidator { regularExpression: /[A-Za-z0-9]{0,8}/ }
                placeholderText: "ABC23XYZ"
                text: root.controller.code
                onTextEdited: {
                    root.controller.code = codeField.text
                    if (codeField.text !== root.controller.code)
                        codeField.text = root.controller.code
                }
                onAccepted: root.controller.send()
            }

            AppButton {
                objectName: "joinSendButton"
                Layout.fillWidth: true
                visible: root.controller.signedIn
                label: root.controller.sendLabel
                isLoading: root.controller.busy
                enabled: !root.controller.busy
                onClicked: root.controller.send()
            }

            ColumnLayout {
                Layout.fillWidth: true
                visible: !root.controller.signedIn
                spacing: 12
                Label {
                    objectName: "joinSignInNotice"
                    Layout.fillWidth: true
                    text: qsTr("Ekibe katılmak için önce telefon numaranızla giriş yapın. Giriş bitince bu ekran kodunuzla yeniden açılır.")
                    color: Theme.text
                    wrapMode: Text.Wrap
                }
                AppButton {
                    objectName: "joinPhoneButton"
                    Layout.fillWidth: true
                    label: qsTr("Telefonla giriş yap")
                    onClicked: {
                        root.controller.keepCodeForSignIn()
                        navigator.go("/telefonla-devam", undefined, false)
                    }
                }
            }

            Rectangle {
                objectName: "joinWaitingPanel"
                Layout.fillWidth: true
                visible: root.controller.verificationCode !== ""
                implicitHeight: waiting.implicitHeight + 32
                radius: Theme.cornerRadius
                color: Theme.surface
                border.color: Theme.primary
                border.width: 1
                ColumnLayout {
                    id: waiting
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 10
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("İşletme sahibinin onayı bekleniyor. Aşağıdaki doğrulama kodunu kendisine telefonla veya özel mesajla iletin.")
                        color: Theme.text
                        wrapMode: Text.Wrap
                    }
                    TextEdit {
                        objectName: "joinVerificationCode"
                        Layout.alignment: Qt.AlignHCenter
                        text: root.controller.verificationCode
                        readOnly: true
                        selectByMouse: true
                        font.pixelSize: 40
                        font.bold: true
                        font.letterSpacing: 8
                        color: Theme.accentText
                    }
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Onay verilince bu ekran kendiliğinden devam eder; beklemek istemezseniz yukarıdaki düğmeye dokunun. Henüz işletme verilerine erişiminiz yok.")
                        color: Theme.mutedText
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                visible: root.controller.statusText !== ""
                spacing: 10
                BusyIndicator {
                    implicitWidth: 24
                    implicitHeight: 24
                    running: parent.visible
                }
                Label {
                    Layout.fillWidth: true
                    text: root.controller.statusText
                    color: Theme.text
                    wrapMode: Text.Wrap
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 8
                implicitHeight: own.implicitHeight + 32
                radius: Theme.cornerRadius
                color: Theme.chipBackground
                ColumnLayout {
                    id: own
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 6
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Kendi kayıtlarım ne olacak?")
                        font.bold: true
                        color: Theme.text
                        wrapMode: Text.Wrap
                    }
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Kendi işletmeniz varsa silinmez. Katıldıktan sonra üstteki işletme seçiminden ikisi arasında geçiş yaparsınız.")
                        color: Theme.mutedText
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
