#pragma once

// What the settings screen shows: the account's name and card, the business tiles by the
// user's standing, the look, the default due days, the security switches and the version. It
// follows the business, the team standing, the session and the look while the screen is open;
// the profile name and the due days are read when the screen opens.
//
//   SettingsScreenState { id: settings }   ...   Label { text: settings.businessTitle }

#include "core/change_signals.h"
#include "features/business/team_role.h"
#include "features/settings/profile_service.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class SnackBars;

/// The current business as the settings screen names it.
struct SettingsBusiness
{
    QString id;
    QString name;
    QString description;
    /// The stored sector (`business_type`): a sector key or one of its spellings; empty or an
    /// unknown word when none was chosen.
    QString sector {};
};

/// What the screen reads of the app; the app's own by default, a test's own otherwise.
struct SettingsScreenSources
{
    std::function<std::optional<SettingsBusiness>()> business;
    /// The standing when it is known; none while it is not (the user counts as staff).
    std::function<std::optional<TeamRole>()> role;
    /// The signed-in user's e-mail and phone; none without a user.
    std::function<std::optional<std::pair<QString, QString>>()> account;
    /// "system", "light" or "dark".
    std::function<QString()> themeMode;
    std::function<void(const QString &)> setThemeMode;
    std::function<QCoro::Task<int>()> readDueDays;
    std::function<QCoro::Task<void>(int)> writeDueDays;
    std::function<bool()> usageStatisticsOn;
    std::function<void(bool)> setUsageStatistics;
    /// The consent to send entries to the AI services: the stored answer; asking for it (the
    /// data notice unless it is stored); withdrawing it.
    std::function<QCoro::Task<bool>()> readAiConsent;
    std::function<QCoro::Task<bool>()> ensureAiConsent;
    std::function<QCoro::Task<void>(bool)> writeAiConsent;
};

class SettingsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// "Hesabım": the profile name or "Adınızı ekleyin", and the line under it.
    Q_PROPERTY(QString profileTitle READ profileTitle NOTIFY changed)
    Q_PROPERTY(QString profileSubtitle READ profileSubtitle NOTIFY changed)
    /// The name to prefill the name dialog with (empty when none is set).
    Q_PROPERTY(QString profileName READ profileName NOTIFY changed)
    /// The business tile: its name or "İşletme Seçilmedi", and the line under it.
    Q_PROPERTY(QString businessTitle READ businessTitle NOTIFY changed)
    Q_PROPERTY(QString businessSubtitle READ businessSubtitle NOTIFY changed)
    /// Tapping the business tile opens its edit screen (a manager with a business).
    Q_PROPERTY(bool businessEditable READ businessEditable NOTIFY changed)
    /// "Yeni İşletme Ekle" is offered (the owner only).
    Q_PROPERTY(bool showNewBusiness READ showNewBusiness NOTIFY changed)
    /// The theme tile's line: "Sistem ayarı", "Açık" or "Karanlık".
    Q_PROPERTY(QString themeText READ themeText NOTIFY changed)
    /// The look in force: "system", "light" or "dark" (the theme dialog's check mark).
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY changed)
    /// "Varsayılan vade": the line under it, by the stored due days.
    Q_PROPERTY(QString dueDaysText READ dueDaysText NOTIFY changed)
    Q_PROPERTY(int dueDays READ dueDays NOTIFY changed)
    /// The account card's name, or "Giriş Yapılmadı".
    Q_PROPERTY(QString accountName READ accountName NOTIFY changed)
    /// A user is signed in ("Şifre Değiştir" is offered; "Çıkış Yap" and "Hesabı Sil" act).
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    /// What a shop without an account is told when it asks to sign out or delete the account.
    Q_PROPERTY(QString accountNeededText READ accountNeededText NOTIFY changed)
    /// Why a shop without an account cannot back up to the cloud or download from it.
    Q_PROPERTY(QString backupNeedsAccountText READ backupNeedsAccountText NOTIFY changed)
    /// "Yapay Zeka ile Kayıt" is on (the stored consent), and a change of it is running.
    Q_PROPERTY(bool aiConsentOn READ aiConsentOn NOTIFY changed)
    Q_PROPERTY(bool aiConsentBusy READ aiConsentBusy NOTIFY changed)
    /// "Kullanım İstatistikleri" is on.
    Q_PROPERTY(bool usageStatisticsOn READ usageStatisticsOn NOTIFY changed)
    /// "Kalvoren+ v1.39.8+139".
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    /// The due-day choices of the sheet, in order (0 is "Vade koyma").
    Q_PROPERTY(QList<int> dueDayChoices READ dueDayChoices CONSTANT)

public:
    /// Follows the app's holders.
    explicit SettingsScreenState(QObject *parent = nullptr);
    /// Reads the given sources (tests); refresh() re-reads them.
    SettingsScreenState(SettingsScreenSources sources, std::function<BackendClient &()> backend,
        SnackBars *snackBars, QObject *parent = nullptr);

    QString profileTitle() const;
    QString profileSubtitle() const;
    QString profileName() const { return m_profileName.value_or(QString()); }
    QString businessTitle() const;
    QString businessSubtitle() const;
    bool businessEditable() const;
    bool showNewBusiness() const;
    QString themeText() const;
    QString themeMode() const { return m_themeMode; }
    QString dueDaysText() const;
    int dueDays() const { return m_dueDays; }
    QString accountName() const;
    bool signedIn() const { return m_account.has_value(); }
    QString accountNeededText() const;
    QString backupNeedsAccountText() const;
    bool aiConsentOn() const { return m_aiConsent; }
    bool aiConsentBusy() const { return m_aiConsentBusy; }
    bool usageStatisticsOn() const { return m_usageOn; }
    QString versionText() const;
    QList<int> dueDayChoices() const { return { 0, 7, 15, 30, 45, 60 }; }

    /// "Vade koyma" for 0, else "{0} gün".
    Q_INVOKABLE QString dueDayLabel(int days) const;
    /// Reads the profile name and the due days (the screen opened).
    Q_INVOKABLE void open();
    /// Re-reads the business, the standing, the session and the look.
    Q_INVOKABLE void refresh();
    /// The name dialog's answer: saved, then "Adınız kaydedildi"; a refusal's reason otherwise.
    Q_INVOKABLE void saveProfileName(const QString &name);
    Q_INVOKABLE void setDueDays(int days);
    /// The theme dialog's choice: "system", "light" or "dark".
    Q_INVOKABLE void chooseTheme(const QString &mode);
    Q_INVOKABLE void setUsageStatistics(bool on);
    /// The AI switch moved: on asks for the consent (the data notice when none is stored), off
    /// withdraws it without a question. One change at a time.
    Q_INVOKABLE void setAiConsent(bool on);

    /// The steps behind open() and saveProfileName(), for tests to wait on.
    QCoro::Task<void> load();
    QCoro::Task<bool> saveName(QString name);
    QCoro::Task<void> changeAiConsent(bool on);

Q_SIGNALS:
    void changed();

private:
    SettingsScreenSources m_sources;
    ProfileService m_profiles;
    SnackBars *m_snackBars;
    std::optional<SettingsBusiness> m_business;
    std::optional<TeamRole> m_role;
    std::optional<std::pair<QString, QString>> m_account;
    QString m_themeMode;
    std::optional<QString> m_profileName;
    int m_dueDays = 30;
    bool m_usageOn = true;
    bool m_aiConsent = false;
    bool m_aiConsentBusy = false;
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
    ChangeSignals m_signals { this };
};

} // namespace kp
