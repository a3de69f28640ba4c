pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/settings/privacy-policy": what the app collects, what it uses it for, who else sees it and
// what the user may ask for, as numbered sections. Opened from the settings, the sign-up and
// the AI data notice (which waits below it).
Page {
    id: page
    objectName: "privacyPolicyScreen"
    Keys.onEscapePressed: Router.back()
    // Opened over the AI data notice, nothing else hands the page the keyboard.
    // The smart-entry services are named as the server tells them now.
    Component.onCompleted: {
        AiServiceTexts.reload()
        Qt.callLater(() => flick.forceActiveFocus()) // qmllint disable type
    }

    background: Rectangle { color: Theme.pageBackground }
    header: AppBar {
        showBack: Router.depth > 1
        title: qsTr("Gizlilik Politikası")
        onBackRequested: Router.back()
    }

    readonly property var sections: [
        { title: qsTr("1. Toplanan Veriler"),
          body: qsTr("Uygulamayı kullanırken şu veriler tutulur: hesap bilgileri (e-posta, ad soyad); işletme bilgileri (ad, sektör, logo); müşteri ve tedarikçi kayıtları; ürün ve stok bilgileri; satış, tahsilat ve gider gibi finansal kayıtlar; yüklediğiniz ürün görselleri ve fatura fotoğrafları gibi medya. Bilgisayar sürümü kullanım ölçümü yapmaz, reklam kimliği okumaz ve rehberinize erişmez.") },
        { title: qsTr("2. Verilerin Kullanımı"),
          body: qsTr("Verileriniz yalnızca uygulamanın işlevlerini sunmak, yedekleme ve eşitlemeyi yürütmek, hataları gidermek ve yasal yükümlülükleri yerine getirmek için kullanılır.") },
        { title: qsTr("3. Veri Güvenliği"),
          body: qsTr("Bilgisayarınızdaki defter şifreli bir veritabanında tutulur; anahtarı işletim sisteminin güvenli deposunda saklanır. Eşitleme sunucusuyla bağlantı, sunucunun adresi https ile başlıyorsa TLS ile şifrelenir. Oturum bilgileri de güvenli depoda saklanır.") },
        { title: qsTr("4. Üçüncü Taraflarla Paylaşım"),
          body: qsTr("Defteriniz hiçbir zaman satılmaz ya da kiralanmaz; müşteri adları, telefon numaraları, veresiye ve satış tutarları hiçbir üçüncü tarafa verilmez. Uygulamanın çalışması için gereken tek hizmet, programın bağlandığı eşitleme sunucusudur (hesap, oturum, eşitleme, yedek ve dosyalar); bu sunucu işletmenizin kendi sunucusu ya da sunucuyu sizin için işleten hizmet sağlayıcınızınki olabilir. Bilgisayar sürümünde hiçbir ölçüm hizmeti çalışmaz. Uygulamada reklam gösterilmez.") + "\n\n" + AiServiceTexts.policyText },
        { title: qsTr("5. Ortak Ürün Kataloğu"),
          body: qsTr("Ürün eklerken öneri sunabilmek için kullanıcıların eklediği ürün kartlarının adı, barkodu, birimi, satış fiyatı ve kategorisi, işletmeden ve kullanıcıdan ayrılarak ortak bir ürün kataloğunda saklanır. Katalogda müşteri, stok, maliyet ya da kimlik bilgisi bulunmaz. Bir ürün adı diğer kullanıcılara yalnız o ürünü birden fazla işletme eklediyse önerilir; fiyatlar yalnız en az üç işletmenin ortalaması olarak gösterilir. Katalog ayrıca açık Open Food Facts veritabanının ürün bilgilerini (Open Database License, ODbL) içerir.") },
        { title: qsTr("6. Kullanıcı Hakları"),
          body: qsTr("Hesabınızı dilediğiniz an silebilir ve tüm verilerinizin kaldırılmasını ayarlar menüsünden ya da destek yoluyla isteyebilirsiniz. Silme sonrasında yalnız size bağlanamayan ortak katalog kayıtları ve isterseniz bıraktığınız ayrılma nedeni anonim olarak kalır.") },
        { title: qsTr("7. İletişim"),
          body: qsTr("Gizlilik politikamızla ilgili sorularınız için bizimle iletişime geçebilirsiniz.") }
    ]

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 2 * Theme.pagePadding
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        focus: true
        Keys.onUpPressed: flick.contentY = Math.max(0, flick.contentY - 60)
        Keys.onDownPressed: flick.contentY = Math.min(Math.max(0, flick.contentHeight - flick.height), flick.contentY + 60)

        ColumnLayout {
            id: column
            x: Math.max(Theme.pagePadding, (flick.width - width) / 2)
            y: Theme.pagePadding
            width: Math.min(flick.width - 2 * Theme.pagePadding, Theme.formMaxWidth)
            spacing: 24

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                Label {
                    objectName: "privacyHeading"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: qsTr("Kalvoren+ Gizlilik Politikası")
                    font.pixelSize: 20
                    font.weight: Font.Bold
                    color: Theme.text
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("Son Güncelleme: 27 Aralık 2026")
                    color: Theme.mutedText
                }
            }

            Repeater {
                model: page.sections
                delegate: ColumnLayout {
                    id: section
                    required property var modelData
                    required property int index
                    objectName: "privacySection" + (index + 1)
                    Layout.fillWidth: true
                    spacing: 8
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: section.modelData.title
                        font.weight: Font.Bold
                        font.pixelSize: 16
                        color: Theme.text
                    }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: section.modelData.body
                        lineHeight: 1.5
                        color: Theme.text
                    }
                }
            }
        }
    }
}
