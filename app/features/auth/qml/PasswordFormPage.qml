import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The page of the two screens that set a new password ("/reset-password", "/change-password"):
// a title bar, the heading and its note, the screen's password fields and "Şifreyi Kaydet".
//
//   PasswordFormPage { title: qsTr("Yeni Şifre"); onSubmit: form.submit()
//                      PasswordField { ... } }
Page {
    id: root

    /// The fields, laid out between the note and the button.
    default property alias fields: fieldColumn.data
    /// Shows the back arrow in the title bar.
    property bool showBack: true

    /// "Şifreyi Kaydet" was pressed.
    signal submit()
    /// The back arrow was pressed.
    signal backClicked()

    background: Rectangle { color: Theme.pageBackground }

    header: AppBar {
        showBack: root.showBack
        backObjectName: "passwordPageBack"
        title: root.title
        onBackRequested: root.backClicked()
    }

    FormPage {
        anchors.fill: parent
        maxContentWidth: 520
        // Each field's Enter moves on or saves by itself (PasswordField.onSubmitted).
        submitAction: null

        Label {
            Layout.fillWidth: true
            text: qsTr("Yeni şifrenizi belirleyin")
            wrapMode: Text.Wrap
            font.pixelSize: 24
            font.weight: Font.Black
            color: Theme.text
        }
        Label {
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            text: qsTr("Bu şifreyle bir daha giriş yapacaksınız. Unutmayacağınız ama tahmin edilemeyecek bir şey seçin.")
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: Theme.mutedText
        }
        ColumnLayout {
            id: fieldColumn
            Layout.fillWidth: true
            spacing: 16
        }
        AppButton {
            objectName: "passwordSaveButton"
            Layout.fillWidth: true
            Layout.topMargin: 8
            label: "Şifreyi Kaydet"
            onClicked: root.submit()
        }
    }
}
