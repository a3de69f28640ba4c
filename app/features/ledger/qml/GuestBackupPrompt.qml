import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The account-less backup prompt: true for "Hesap aç", false otherwise.
AnswerDialog {
    id: dialog
    objectName: "guestBackupPrompt"
    property string heading
    ColumnLayout {
        anchors.fill: parent
        spacing: 16
        Label { text: "⇪"; font.pixelSize: 40; color: Theme.accentText; Layout.alignment: Qt.AlignHCenter }
        Label { text: dialog.heading; font.pixelSize: 20; font.weight: Font.Bold; color: Theme.text; Layout.alignment: Qt.AlignHCenter }
        Label {
            text: Tr.text("Bu kayıt şu an yalnızca bu bilgisayarda. Bilgisayar silinir veya değişirse kaybolabilir. Hesap açınca bütün kayıtlarınız güvenle taşınır.", Tr.language)
            wrapMode: Text.Wrap; color: Theme.mutedText; Layout.fillWidth: true
        }
        RowLayout {
            Layout.fillWidth: true
            LedgerButton { text: Tr.text("Şimdilik devam et", Tr.language); flat: true; onClicked: dialog.finish(false) }
            Item { Layout.fillWidth: true }
            AppButton { label: "Hesap aç"; onClicked: dialog.finish(true) }
        }
    }
}
