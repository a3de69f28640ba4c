import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The warning shown while the records exist only on this computer, with the two ways into an
// account: "Hesabım var" (the sign-in intent) and "Hesap aç" (the sign-up intent), both on the
// phone continue screen pushed over the current one.
Rectangle {
    id: root
    objectName: "guestBanner"

    /// An account entry was chosen: the phone continue screen with the arguments (none for
    /// the sign-in intent, {"kayit": true} for the sign-up intent).
    signal accountRequested(var routeArgument)

    implicitHeight: content.implicitHeight + 24
    radius: 12
    color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.12)
    border.color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.45)

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Label {
                Layout.alignment: Qt.AlignTop
                text: "⚠"
                font.pixelSize: 20
                color: Theme.warningText
            }
            Label {
                objectName: "guestBannerText"
                Layout.fillWidth: true
                // Without a backend no account can be opened here: the banner says how to
                // connect one instead of offering it.
                text: BackendStatus.configured
                      ? qsTr("Hesap açmazsanız kayıtlarınız bilgisayar değişince ya da uygulama silinince kaybolur.")
                      : BackendStatus.connectHintIn(Tr.language)
                wrapMode: Text.Wrap
                font.weight: Font.Medium
                color: Theme.warningText
            }
        }
        RowLayout {
            visible: BackendStatus.configured
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            AppButton {
                objectName: "guestBannerSignIn"
                textOnly: true
                label: "Hesabım var"
                onClicked: root.accountRequested(undefined)
            }
            AppButton {
                objectName: "guestBannerSignUp"
                implicitHeight: 40
                label: "Hesap aç"
                onClicked: root.accountRequested({ "kayit": true })
            }
        }
    }
}
