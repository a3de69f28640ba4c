import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// How the team's location sharing works, at the end of "Sahadakiler": who shares, when nothing
// is sent, how long records are kept and who sees them.
Rectangle {
    id: card
    objectName: "locationHelpCard"
    implicitHeight: row.implicitHeight + 24
    radius: Theme.cornerRadius
    color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.07)
    border.color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.25)
    RowLayout {
        id: row
        x: 12; y: 12; width: card.width - 24
        spacing: 12
        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 24; implicitHeight: 24; radius: 12
            color: Theme.primary
            Label { anchors.centerIn: parent; text: "?"; font.weight: Font.Bold; color: Theme.onPrimary }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            Label { Layout.fillWidth: true; text: qsTr("Konum nasıl çalışıyor?"); font.weight: Font.Bold; color: Theme.text; wrapMode: Text.Wrap }
            Label {
                objectName: "locationHelpText"
                Layout.fillWidth: true
                text: qsTr("• Konum yalnızca kişi kendi telefonundan AÇTIĞINDA paylaşılır.\n• Uygulama kapalıyken ya da arka plandayken gönderilmez.\n• Kayıtlar 7 gün sonra otomatik silinir.\n• Konumu yalnız işletme sahibi ve ortaklar görür; personel birbirini göremez.")
                color: Theme.text
                wrapMode: Text.Wrap
                lineHeight: 1.2
            }
        }
    }
}
