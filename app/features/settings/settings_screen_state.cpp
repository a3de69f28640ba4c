/*
 * Gathers what a settings screen shows and carries out its choices, reaching the app's services
 * through the functions in SettingsScreenSources. refresh copies the values that can be read at
 * once into members, and load awaits the slower ones: the profile name, the due days and the AI
 * consent. The text getters work from these copies, and a change ends in m_signals.publish. Each
 * coroutine that touches members after a wait holds a weak reference to m_life and stops when the
 * screen is gone.
 */
#include "features/settings/settings_screen_state.h"

#include "backend_client/backend_client.h"
#include "backend_client/settings_service.h"
#include "core/analytics_service.h"
#include "core/app_version.h"
#include "core/background_task.h"
#include "core/language_change.h"
#include "core/phone_format.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/auth/auth_controller.h"
#include "features/business/business_sectors.h"
#include "features/business/business_service.h"
#include "features/business/team_service.h"
#include "features/smart_entry/ai_consent_store.h"
#include "ui/snack_bars.h"
#include "ui/theme_provider.h"

namespace kp {

namespace {

// Each function looks its service up when called, so no reference is kept between calls. The class
// tests a function before calling it, so a caller with its own sources may leave some empty.
SettingsScreenSources appSources()
{
    SettingsScreenSources s;
    s.business = []() -> std::optional<SettingsBusiness> {
        const auto &current = StateHolders::instance().get<BusinessService>().currentBusiness();
        if (!current)
            return std::nullopt;
        return SettingsBusiness { current->id, current->name,
            current->description.value_or(QString()), current->businessType };
    };
    s.role = []() -> std::optional<TeamRole> {
        const TeamService &team = StateHolders::instance().get<TeamService>();
        // Until the membership is known there is no role, so the screen offers no owner's or
        // admin's actions yet.
        if (!team.isMembershipKnown())
            return std::nullopt;
        return team.role();
    };
    s.account = []() -> std::optional<std::pair<QString, QString>> {
        const auto &user = StateHolders::instance().get<AuthController>().user();
        if (!user)
            return std::nullopt;
        return std::make_pair(user->email, user->phone);
    };
    s.themeMode = [] {
        switch (StateHolders::instance().get<ThemeProvider>().mode()) {
        case ThemeProvider::Mode::dark:
            return QStringLiteral("dark");
        case ThemeProvider::Mode::light:
            return QStringLiteral("light");
        // Leaves the switch for the shared return below, which also covers a value outside the
        // three modes.
        case ThemeProvider::Mode::system:
            break;
        }
        return QStringLiteral("system");
    };
    s.setThemeMode = [](const QString &mode) {
        // Any text other than "dark" and "light" selects the system mode.
        StateHolders::instance().get<ThemeProvider>().setMode(mode == u"dark"
                ? ThemeProvider::Mode::dark
                : (mode == u"light" ? ThemeProvider::Mode::light : ThemeProvider::Mode::system));
    };
    s.readDueDays = [] { return SettingsService::instance().defaultDueDays(); };
    s.writeDueDays = [](int days) { return SettingsService::instance().setDefaultDueDays(days); };
    s.usageStatisticsOn = [] { return !AnalyticsService::instance().isOptedOut(); };
    s.setUsageStatistics = [](bool on) { setAnalyticsOptOut(on); };
    s.readAiConsent = [] { return AiConsentStore::instance().readConsent(); };
    // Turning it on where smart entry is not set up says so in the dialog and stays off.
    s.ensureAiConsent = []() -> QCoro::Task<bool> {
        auto asked = AiConsentStore::instance().requestConsent(true);
        // Every answer other than allowed counts as no consent.
        co_return co_await asked == AiConsentAnswer::allowed;
    };
    s.writeAiConsent = [](bool value) { return AiConsentStore::instance().writeConsent(value); };
    return s;
}

BackendClient &appBackend()
{
    return BackendClient::instance();
}

} // namespace

// The delegated constructor has already done the first refresh; these connections repeat it
// whenever the business, role, account or theme changes. They use this object as receiver, so they
// end with it.
SettingsScreenState::SettingsScreenState(QObject *parent)
    : SettingsScreenState(appSources(), appBackend, &SnackBars::instance(), parent)
{
    auto &holders = StateHolders::instance();
    const auto follow = [this](auto *sender, auto signal) {
        connect(sender, signal, this, &SettingsScreenState::refresh);
    };
    auto &business = holders.get<BusinessService>();
    follow(&business, &BusinessService::currentBusinessDataChanged);
    auto &team = holders.get<TeamService>();
    follow(&team, &TeamService::roleChanged);
    follow(&team, &TeamService::isMembershipKnownChanged);
    auto &auth = holders.get<AuthController>();
    follow(&auth, &AuthController::userIdChanged);
    follow(&auth, &AuthController::statusChanged);
    auto &theme = holders.get<ThemeProvider>();
    follow(&theme, &ThemeProvider::modeChanged);
}

SettingsScreenState::SettingsScreenState(SettingsScreenSources sources,
    std::function<BackendClient &()> backend, SnackBars *snackBars, QObject *parent)
    : QObject(parent)
    , m_sources(std::move(sources))
    , m_profiles(std::move(backend))
    , m_snackBars(snackBars)
{
    followLanguage(this);
    refresh();
    m_signals.track();
}

// Reads every immediate source again, whichever signal came. A source that is not set gives none,
// "system" or true. The profile name, due days and AI consent are left alone, because load and the
// edits keep those.
void SettingsScreenState::refresh()
{
    m_business = m_sources.business ? m_sources.business() : std::nullopt;
    m_role = m_sources.role ? m_sources.role() : std::nullopt;
    m_account = m_sources.account ? m_sources.account() : std::nullopt;
    m_themeMode = m_sources.themeMode ? m_sources.themeMode() : QStringLiteral("system");
    m_usageOn = m_sources.usageStatisticsOn ? m_sources.usageStatisticsOn() : true;
    m_signals.publish();
}

// With no stored name the title becomes an invitation to add one, and the subtitle changes with
// it.
QString SettingsScreenState::profileTitle() const
{
    return m_profileName ? *m_profileName : translate(QStringLiteral("Adınızı ekleyin"));
}

QString SettingsScreenState::profileSubtitle() const
{
    return m_profileName ? translate(QStringLiteral("Ekip listesinde görünen adınız"))
                         : translate(QStringLiteral("Ekip listesinde bu isimle görünürsünüz"));
}

QString SettingsScreenState::businessTitle() const
{
    return m_business ? m_business->name : translate(QStringLiteral("İşletme Seçilmedi"));
}

// Picks the first that applies: the notice for those who may not edit, the description, the
// sector's label, then the text for no sector.
QString SettingsScreenState::businessSubtitle() const
{
    // An unknown role equals neither value, so it is treated as one that may not edit.
    const bool manager = m_role == TeamRole::owner || m_role == TeamRole::admin;
    if (!manager)
        return translate(QStringLiteral("Bilgileri işletme sahibi düzenler"));
    // Trimming serves the test only: a description of spaces falls through to the sector, any
    // other is returned as stored.
    if (m_business && !m_business->description.trimmed().isEmpty())
        return m_business->description;
    // The sector chosen at the first start or in the business form names the shop's trade.
    if (m_business)
        if (const std::optional<SectorDefaults> sector = sectorDefaults(m_business->sector))
            return translate(sector->label);
    return translate(QStringLiteral("Sektör bilgisi yok"));
}

QString SettingsScreenState::accountNeededText() const
{
    return translate(QStringLiteral(
        "Bu dükkân henüz bir hesaba bağlı değil; çıkış yapmak ya da hesabı silmek için önce "
        "ücretsiz hesap açın, kayıtlarınız da hesabınıza yedeklenir."));
}

QString SettingsScreenState::backupNeedsAccountText() const
{
    return translate(QStringLiteral("Bu dükkân henüz bir hesaba bağlı değil; kayıtları buluta "
                                    "yedeklemek ya da buluttan indirmek için önce ücretsiz hesap "
                                    "açın."));
}

bool SettingsScreenState::businessEditable() const
{
    return m_business && (m_role == TeamRole::owner || m_role == TeamRole::admin);
}

// Narrower than businessEditable: an admin may edit the business but is not offered a new one. It
// does not need a current business.
bool SettingsScreenState::showNewBusiness() const
{
    return m_role == TeamRole::owner;
}

QString SettingsScreenState::themeText() const
{
    if (m_themeMode == u"dark")
        return translate(QStringLiteral("Karanlık"));
    if (m_themeMode == u"light")
        return translate(QStringLiteral("Açık"));
    return translate(QStringLiteral("Sistem ayarı"));
}

// Zero means no due date and has its own wording; 7 gives "7 gün".
QString SettingsScreenState::dueDayLabel(int days) const
{
    return days == 0 ? translate(QStringLiteral("Vade koyma"))
                     : translate(QStringLiteral("{0} gün"), { days });
}

QString SettingsScreenState::dueDaysText() const
{
    return m_dueDays == 0
        ? translate(QStringLiteral("Veresiyelere vade konmuyor"))
        : translate(QStringLiteral("Yeni veresiyeler {0} gün vadeli açılır"), { m_dueDays });
}

QString SettingsScreenState::accountName() const
{
    if (!m_account)
        return translate(QStringLiteral("Giriş Yapılmadı"));
    // Empty strings become none, so that an account without an email or phone passes a missing
    // value, not a blank one.
    const auto orNone
        = [](const QString &s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
    // An account that yields no display name reads the same as being signed out.
    return accountDisplayName(orNone(m_account->first), orNone(m_account->second))
        .value_or(translate(QStringLiteral("Giriş Yapılmadı")));
}

QString SettingsScreenState::versionText() const
{
    return QStringLiteral("Kalvoren+ v") + appVersionText();
}

// Returns without waiting for the reads; the getters go on answering from the present members
// until load publishes.
void SettingsScreenState::open()
{
    startInBackground(load(), QStringLiteral("⚠️ [SETTINGS] Ayarlar okunamadı: "));
}

// Reads one value after another and publishes once at the end. The screen may be closed during any
// of the waits, so m_life is checked after each one, before the result is stored.
QCoro::Task<void> SettingsScreenState::load()
{
    std::weak_ptr<int> life = m_life;
    QCoro::Task<std::optional<QString>> readingName = m_profiles.readProfileName();
    const std::optional<QString> name = co_await readingName;
    if (life.expired())
        co_return;
    m_profileName = name;
    if (m_sources.readDueDays) {
        QCoro::Task<int> readingDays = m_sources.readDueDays();
        const int days = co_await readingDays;
        if (life.expired())
            co_return;
        m_dueDays = days;
    }
    if (m_sources.readAiConsent) {
        QCoro::Task<bool> readingConsent = m_sources.readAiConsent();
        const bool consent = co_await readingConsent;
        if (life.expired())
            co_return;
        // A consent change in progress sets m_aiConsent itself when it ends; the value read here
        // may be older than that choice.
        if (!m_aiConsentBusy)
            m_aiConsent = consent;
    }
    m_signals.publish();
}

void SettingsScreenState::saveProfileName(const QString &name)
{
    // The bool result is dropped, since saveName reports the outcome itself. The task is passed as
    // a parameter so that it lives in the wrapper coroutine's frame.
    startInBackground(
        [](QCoro::Task<bool> saving) -> QCoro::Task<void> { co_await saving; }(saveName(name)),
        QStringLiteral("❌ [SETTINGS] Ad kaydedilemedi: "));
}

QCoro::Task<bool> SettingsScreenState::saveName(QString name)
{
    std::weak_ptr<int> life = m_life;
    QCoro::Task<Result<>> saving = m_profiles.saveProfileName(name);
    const Result<> saved = co_await saving;
    if (life.expired())
        co_return false;
    if (saved.isFailure()) {
        // The service's failures already carry a translated message, so it is shown as it is.
        if (m_snackBars)
            m_snackBars->showError(saved.failure().message());
        co_return false;
    }
    // Keeps what a later read would return: "  Ayşe " is shown as "Ayşe", and an empty name
    // becomes none and brings the invitation back.
    m_profileName = ProfileService::normaliseProfileName(name);
    m_signals.publish();
    if (m_snackBars)
        m_snackBars->showSuccess(translate(QStringLiteral("Adınız kaydedildi")));
    co_return true;
}

void SettingsScreenState::setDueDays(int days)
{
    // Only an offered choice is taken; another number changes and writes nothing.
    if (!dueDayChoices().contains(days))
        return;
    // The choice is shown at once, and the write runs behind it without being waited for.
    m_dueDays = days;
    m_signals.publish();
    if (m_sources.writeDueDays)
        startInBackground(m_sources.writeDueDays(days),
            QStringLiteral("⚠️ [SETTINGS] Vade kaydedilemedi: "), BackgroundFailure::line);
}

void SettingsScreenState::chooseTheme(const QString &mode)
{
    if (m_sources.setThemeMode)
        m_sources.setThemeMode(mode);
    // The mode is read back from its source, so the screen shows what the theme really is and not
    // merely what was asked for.
    refresh();
}

void SettingsScreenState::setUsageStatistics(bool on)
{
    if (m_sources.setUsageStatistics)
        m_sources.setUsageStatistics(on);
    m_usageOn = on;
    m_signals.publish();
}

void SettingsScreenState::setAiConsent(bool on)
{
    startInBackground(
        changeAiConsent(on), QStringLiteral("⚠️ [SETTINGS] Yapay zeka izni değişmedi: "));
}

// Turning consent on asks the user and takes the answer; turning it off writes false without
// asking. The busy flag covers the whole wait, so a second call meanwhile returns at once.
QCoro::Task<void> SettingsScreenState::changeAiConsent(bool on)
{
    if (m_aiConsentBusy)
        co_return;
    std::weak_ptr<int> life = m_life;
    // Set before the first wait, because a second call can arrive only once this one is suspended.
    m_aiConsentBusy = true;
    m_signals.publish();
    // Stays false when turning off, when the user does not allow it and when there is no source to
    // ask.
    bool value = false;
    try {
        if (on) {
            if (m_sources.ensureAiConsent) {
                QCoro::Task<bool> asking = m_sources.ensureAiConsent();
                value = co_await asking;
            }
        } else if (m_sources.writeAiConsent) {
            QCoro::Task<void> writing = m_sources.writeAiConsent(false);
            co_await writing;
        }
    } catch (...) {
        if (life.expired())
            co_return;
        // m_aiConsent keeps its earlier value after an error. The flag must be cleared before the
        // rethrow, or every later change would be turned away.
        m_aiConsentBusy = false;
        m_signals.publish();
        if (m_snackBars)
            m_snackBars->showError(
                translate(QStringLiteral("Bir hata oluştu, lütfen tekrar deneyin.")));
        // The user has been told; the exception goes on to the background runner that started this
        // task.
        throw;
    }
    if (life.expired())
        co_return;
    // The value and the flag change together before one publish, so no listener sees the new
    // consent while still busy.
    m_aiConsent = value;
    m_aiConsentBusy = false;
    m_signals.publish();
}

} // namespace kp
