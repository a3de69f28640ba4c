import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The account-less cap: ten customers reached. Only its button closes it.
AnswerDialog {
    id: dialog
    objectName: "guestCapDialog"
    closePolicy: Popup.NoAutoClose
    ColumnLayout {
        anchors.fill: parent
        spacing: 16
        Label { text: "!"; font.pixelSize: 40; Layout.alignment: Qt.AlignHCenter }
        // These three texts are shown as written (not translated).
        Label {
            text: "10 müşteriye ulaştınız"
            font.pixelSize: 20; font.weight: Font.Bold; color: Theme.text
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: "Devam etmek ve verilerinizi yedeklemek için ücretsiz hesabınızı oluşturun. Mevcut müşterileriniz ve kayıtlarınız aynı deftere taşınacak."
            wrapMode: Text.Wrap; color: Theme.mutedText; Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
        }
        AppButton { Layout.fillWidth: true; label: "Ücretsiz hesap aç"; onClicked: dialog.finish(true) }
    }
}
