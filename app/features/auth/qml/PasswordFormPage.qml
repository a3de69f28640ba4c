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

    header: ToolBar {
        height: 60
        background: Rectangle { color: Theme.surface }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: root.showBack ? 8 : Theme.pagePadding
            ToolButton {
                objectName: "passwordPageBack"
                visible: root.showBack
                // Drawn by our own label: the tool bar's style would ink the arrow in its own
                // foreground, which vanishes on the light surface.
                contentItem: Label {
                    text: "←"
                    font.pixelSize: 22
                    color: Theme.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                ToolTip.visible: hovered
                ToolTip.text: Tr.text("Geri", Tr.language)
                Accessible.name: Tr.text("Geri", Tr.language)
                onClicked: root.backClicked()
            }
            Label {
                Layout.fillWidth: true
                text: root.title
                elide: Text.ElideRight
                font.pixelSize: 20
                font.bold: true
                color: Theme.text
            }
        }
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
