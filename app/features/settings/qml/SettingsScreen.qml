pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/settings": the account, the business, language and look, the home features, the team,
// security and privacy, the default due days, the manual backup and restore, the account's
// sign-out and deletion, and help, feedback and the privacy texts. What each tile reads and
// whether it is offered comes from SettingsScreenState and SettingsProvider; this file lays
// them out and opens their dialogs.
Page {
    id: page
    objectName: "settingsScreen"

    SettingsScreenState { id: settings }
    TutorialVideoCardState {
        id: video
        businessMode: BusinessService.currentBusinessData && BusinessService.currentBusinessData.businessMode
                      ? BusinessService.currentBusinessData.businessMode : "retail"
    }
    Component.onCompleted: {
        settings.open()
        SettingsProvider.reload()
    }
    Connections {
        target: SettingsProvider
        function onActionFinished(succeeded, message) { SnackBars.showFor(message, 5000, !succeeded) }
    }

    background: Rectangle { color: Theme.pageBackground }
    header: AppBar {
        showBack: Router.depth > 1
        title: qsTr("Ayarlar")
        onBackRequested: Router.back()
    }

    Flickable {
        id: flick
        objectName: "settingsList"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 2 * Theme.pagePadding
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: Math.max(Theme.pagePadding, (flick.width - width) / 2)
            y: Theme.pagePadding
            width: Math.min(flick.width - 2 * Theme.pagePadding, Theme.listMaxWidth)
            spacing: 24

            SettingsSection {
                title: qsTr("Hesabım")
                SettingsTile {
                    objectName: "settingsProfile"
                    glyph: "☺"
                    title: settings.profileTitle
                    subtitle: settings.profileSubtitle
                    onClicked: page.openNameDialog()
                }
            }
            SettingsSection {
                title: qsTr("İşletme Bilgileri")
                SettingsTile {
                    objectName: "settingsBusiness"
                    glyph: "⌂"
                    title: settings.businessTitle
                    subtitle: settings.businessSubtitle
                    enabled: settings.businessEditable
                    onClicked: Router.push("/business/edit")
                }
                SettingsTile {
                    objectName: "settingsSwitchBusiness"
                    glyph: "⇄"
                    title: qsTr("İşletme Değiştir")
                    subtitle: qsTr("Başka bir işletmeye geçiş yap")
                    onClicked: Router.push("/business-selection", true)
                }
                SettingsTile {
                    objectName: "settingsNewBusiness"
                    visible: settings.showNewBusiness
                    glyph: "+"
                    title: qsTr("Yeni İşletme Ekle")
                    subtitle: qsTr("Dükkân ve seyyar için ayrı defter tutun")
                    onClicked: Router.push("/create-business")
                }
            }
            SettingsSection {
                title: qsTr("Dil")
                SettingsTile {
                    objectName: "settingsLanguage"
                    glyph: "A"
                    title: qsTr("Dil Seçimi")
                    subtitle: LocaleProvider.languageName
                    onClicked: languageDialog.open()
                }
            }
            SettingsSection {
                title: qsTr("Görünüm")
                SettingsTile {
                    objectName: "settingsTheme"
                    glyph: ThemeProvider.isDark ? "☾" : "☀"
                    title: qsTr("Tema")
                    subtitle: settings.themeText
                    onClicked: themeDialog.open()
                }
            }
            SettingsSection {
                title: qsTr("Ana ekran")
                SettingsTile {
                    objectName: "settingsHomeFeatures"
                    glyph: "▦"
                    title: qsTr("Ana ekranı özelleştir")
                    subtitle: qsTr("Kullandığınız özellikleri gösterin, diğerlerini sadeleştirin")
                    onClicked: Router.push("/settings/home-features")
                }
            }
            SettingsSection {
                title: qsTr("Ekip")
                SettingsTile {
                    objectName: "settingsTeam"
                    glyph: "☷"
                    title: qsTr("Ekip Yönetimi")
                    subtitle: qsTr("Ortağınızı ya da personelinizi aynı deftere davet edin")
                    onClicked: Router.push("/settings/team")
                }
                SettingsTile {
                    objectName: "settingsJoinTeam"
                    glyph: "⚑"
                    title: qsTr("Ekibe Katıl")
                    subtitle: qsTr("Size verilen davet kodunu girin")
                    onClicked: Router.push("/join-team")
                }
            }
            SettingsSection {
                title: qsTr("Güvenlik")
                SettingsTile {
                    objectName: "settingsAppLock"
                    glyph: "◉"
                    title: qsTr("Uygulama Kilidi")
                    subtitle: AppLock.switchSubtitle
                    isSwitch: true
                    switchOn: AppLock.enabled
                    enabled: AppLock.supported && !AppLock.switchBusy
                    onToggled: on => AppLock.toggle(on)
                    Component.onCompleted: AppLock.refreshSupport()
                }
                SettingsTile {
                    objectName: "settingsUsage"
                    glyph: "◔"
                    title: qsTr("Kullanım İstatistikleri")
                    subtitle: qsTr("Müşteri bilgileri, tutarlar ve işletme adı gönderilmez.")
                    isSwitch: true
                    switchOn: settings.usageStatisticsOn
                    onToggled: on => settings.setUsageStatistics(on)
                }
                SettingsTile {
                    objectName: "settingsAiConsent"
                    glyph: "✦"
                    title: qsTr("Yapay Zeka ile Kayıt")
                    subtitle: qsTr("Sesli kayıt ve defter fotoğrafı, bu sunucunun sahibinin seçtiği hizmetlerle çözümlenir.")
                    isSwitch: true
                    switchOn: settings.aiConsentOn
                    enabled: !settings.aiConsentBusy
                    onToggled: on => settings.setAiConsent(on)
                }
            }
            SettingsSection {
                title: ""
                SettingsTile {
                    objectName: "settingsDueDays"
                    glyph: "◷"
                    title: qsTr("Varsayılan vade")
                    subtitle: settings.dueDaysText
                    onClicked: dueDaysDialog.open()
                }
            }
            SettingsSection {
                title: qsTr("Veri Yedekleme")
                SettingsTile {
                    objectName: "settingsBackup"
                    glyph: "☁"
                    title: qsTr("Verileri Yedekle")
                    subtitle: SettingsProvider.lastSyncText !== "" ? SettingsProvider.lastSyncText
                                                                   : qsTr("Tüm verileri buluta yedekle")
                    enabled: !SettingsProvider.actionRunning
                    onClicked: settings.signedIn ? SettingsProvider.backUp()
                                                 : page.askForAccount(settings.backupNeedsAccountText)
                }
                SettingsTile {
                    objectName: "settingsRestore"
                    glyph: "⇩"
                    title: qsTr("Verileri İndir")
                    subtitle: qsTr("Buluttan verileri geri yükle")
                    enabled: !SettingsProvider.actionRunning
                    onClicked: settings.signedIn ? SettingsProvider.restore()
                                                 : page.askForAccount(settings.backupNeedsAccountText)
                }
            }
            SettingsSection {
                title: qsTr("Hesap Bilgileri")
                SettingsTile {
                    objectName: "settingsAccount"
                    glyph: "@"
                    title: qsTr("Aktif Kullanıcı")
                    subtitle: settings.accountName
                    hoverEnabled: false
                    focusPolicy: Qt.NoFocus
                    showChevron: false
                }
                SettingsTile {
                    objectName: "settingsChangePassword"
                    visible: settings.signedIn
                    glyph: "✱"
                    title: qsTr("Şifre Değiştir")
                    subtitle: qsTr("Hesap şifrenizi güncelleyin")
                    onClicked: Router.push("/change-password")
                }
                SettingsTile {
                    objectName: "settingsTourReplay"
                    glyph: "➜"
                    title: qsTr("Tanıtımı tekrar izle")
                    subtitle: qsTr("Uygulamayı adım adım gezdirir")
                    onClicked: {
                        tourRequest.askForReplay()
                        // The next home shows the tour; Back does not lead here again.
                        Router.resetTo("/home")
                    }
                    GuidedTourState { id: tourRequest }
                }
                // Shown with or without an account; a shop without one is told what it needs.
                SettingsTile {
                    objectName: "settingsSignOut"
                    glyph: "⎋"
                    tint: Theme.dangerText
                    danger: true
                    title: qsTr("Çıkış Yap")
                    subtitle: qsTr("Hesabınızdan çıkış yapın")
                    onClicked: settings.signedIn ? signOutDialogs.start() : page.askForAccount(settings.accountNeededText)
                }
                SettingsTile {
                    objectName: "settingsDeleteAccount"
                    glyph: "✕"
                    tint: Theme.dangerText
                    danger: true
                    title: qsTr("Hesabı Sil")
                    subtitle: qsTr("Hesabınızı ve tüm verilerinizi silin")
                    onClicked: settings.signedIn ? deletionDialog.open() : page.askForAccount(settings.accountNeededText)
                }
            }
            SettingsSection {
                title: qsTr("Hakkında")
                SettingsTile {
                    objectName: "settingsVideo"
                    glyph: "▶"
                    title: qsTr("Nasıl kullanılır? (Video)")
                    subtitle: qsTr("Kullanım rehberini YouTube'da izleyin")
                    onClicked: video.open()
                }
                SettingsTile {
                    objectName: "settingsFeedback"
                    glyph: "✉"
                    title: qsTr("Öneri / Şikayet Gönder")
                    subtitle: qsTr("Mesajınızı doğrudan biz okuruz")
                    onClicked: Router.push("/settings/geri-bildirim")
                }
                SettingsTile {
                    objectName: "settingsPrivacy"
                    glyph: "§"
                    title: qsTr("Gizlilik Politikası")
                    subtitle: qsTr("KVKK ve gizlilik metinleri")
                    onClicked: Router.push("/settings/privacy-policy")
                }
            }
            Label {
                objectName: "settingsVersion"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: settings.versionText
                font.pixelSize: 12
                color: Theme.mutedText
            }
        }
    }

    // ---- dialogs ----

    function openNameDialog() {
        nameDialog.open()
    }
    /// "Hesap gerekli" with the sentence of what the pressed tile needs an account for.
    function askForAccount(text) {
        accountNeeded.message = text
        accountNeeded.open()
    }
    // The name dialog's body: its own component so the ids inside stay out of the deferred
    // contentItem.
    component NameForm: ColumnLayout {
        id: form
        property alias text: nameField.text
        signal submitted()
        signal cancelled()
        // Each opening starts from the saved name; the body is made at the first one.
        function reset() {
            nameField.text = settings.profileName
            nameField.forceActiveFocus()
        }
        Component.onCompleted: form.reset()
        Connections {
            target: nameDialog
            function onOpened() { form.reset() }
        }
        spacing: 8
        AppTextField {
            id: nameField
            objectName: "profileNameField"
            Layout.fillWidth: true
            maximumLength: 60
            placeholderText: qsTr("Örn: Mert Korunalp")
            onAccepted: form.submitted()
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: qsTr("Ekip listesinde ve kayıtlarda bu isim görünür")
            color: Theme.mutedText
            font.pixelSize: 12
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            AppButton {
                objectName: "profileNameCancel"
                label: qsTr("Vazgeç")
                textOnly: true
                onClicked: form.cancelled()
            }
            AppButton {
                objectName: "profileNameSave"
                label: qsTr("Kaydet")
                onClicked: form.submitted()
            }
        }
    }
    AppDialog {
        id: nameDialog
        objectName: "profileNameDialog"
        modal: true
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 420)
        title: qsTr("Adınız Soyadınız")
        standardButtons: Dialog.NoButton
        contentItem: NameForm {
            onSubmitted: {
                nameDialog.close()
                settings.saveProfileName(text)
            }
            onCancelled: nameDialog.close()
        }
    }

    component ChoiceRow: ItemDelegate {
        id: row
        property bool current: false
        Layout.fillWidth: true
        focusPolicy: Qt.StrongFocus
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        contentItem: RowLayout {
            Label { Layout.fillWidth: true; text: row.text; color: Theme.text }
            Label { visible: row.current; text: "✓"; color: Theme.accentText; font.bold: true }
        }
    }

    AppDialog {
        id: languageDialog
        objectName: "languageDialog"
        modal: true
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 360)
        title: qsTr("Dil Seçimi")
        contentItem: ColumnLayout {
            Repeater {
                model: LocaleProvider.supportedLanguages
                delegate: ChoiceRow {
                    required property string code
                    required property string nativeName
                    text: nativeName
                    current: code === LocaleProvider.languageCode
                    onClicked: {
                        languageDialog.close()
                        LocaleProvider.setLanguage(code)
                    }
                }
            }
        }
    }
    AppDialog {
        id: themeDialog
        objectName: "themeDialog"
        modal: true
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 360)
        title: qsTr("Tema")
        contentItem: ColumnLayout {
            ChoiceRow {
                text: qsTr("Sistem ayarı")
                current: settings.themeMode === "system"
                onClicked: { themeDialog.close(); settings.chooseTheme("system") }
            }
            ChoiceRow {
                text: qsTr("Açık")
                current: settings.themeMode === "light"
                onClicked: { themeDialog.close(); settings.chooseTheme("light") }
            }
            ChoiceRow {
                text: qsTr("Karanlık")
                current: settings.themeMode === "dark"
                onClicked: { themeDialog.close(); settings.chooseTheme("dark") }
            }
        }
    }
    AppDialog {
        id: dueDaysDialog
        objectName: "dueDaysDialog"
        modal: true
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 360)
        title: qsTr("Varsayılan vade")
        contentItem: ColumnLayout {
            Repeater {
                model: settings.dueDayChoices
                delegate: ChoiceRow {
                    required property int modelData
                    text: settings.dueDayLabel(modelData)
                    current: modelData === settings.dueDays
                    onClicked: {
                        dueDaysDialog.close()
                        settings.setDueDays(modelData)
                    }
                }
            }
        }
    }
    // The manual backup's progress: neither a press outside nor Escape closes it.
    AppDialog {
        id: progressDialog
        objectName: "backupProgressDialog"
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: SettingsProvider.actionRunning
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 400)
        contentItem: ColumnLayout {
            spacing: 12
            RowLayout {
                spacing: 12
                BusyIndicator { running: progressDialog.visible; Layout.preferredWidth: 32; Layout.preferredHeight: 32 }
                Label {
                    objectName: "backupProgressText"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: SettingsProvider.progressText
                    color: Theme.text
                }
            }
            ProgressBar {
                Layout.fillWidth: true
                indeterminate: SettingsProvider.progress < 0
                value: Math.max(0, SettingsProvider.progress)
            }
        }
    }

    SignOutDialogs {
        id: signOutDialogs
        objectName: "settingsSignOutDialogs"
        parent: Overlay.overlay
    }
    AccountDeletionDialog {
        id: deletionDialog
        parent: Overlay.overlay
    }
    // Without an account there is nothing to sign out of or delete: the way to one instead.
    ConfirmDialog {
        id: accountNeeded
        objectName: "settingsAccountNeeded"
        parent: Overlay.overlay
        title: "Hesap gerekli"
        confirmLabel: "Ücretsiz hesap aç"
        cancelLabel: "Vazgeç"
        icon: "@"
        onAnswered: answer => {
            if (answer === true)
                Router.push("/telefonla-devam", { "kayit": true })
        }
    }
}
