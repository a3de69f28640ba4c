#include "shell/app_bootstrap.h"

#include "backend_client/http_backend_client.h"
#include "core/await_within.h"
#include "core/log.h"
#include "core/preferences.h"
#include "core/secure_store.h"
#include "core/shell_error.h"
#include "core/translation_service.h"
#include "database/db_open_gate.h"
#include "features/auth/secure_session_storage.h"
#include "features/smart_entry/photo_reading_service.h"
#include "shell/env_file.h"
#include "shell/membership_gate_hooks.h"
#include "shell/sync_engine_startup.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QPixmapCache>
#include <QTimer>

namespace kp {

namespace {

/// Decoded images are capped at 100 MiB for the whole process. Qt's pixmap cache is limited
/// by size only; it has no count limit to set.
constexpr int kImageCacheKiB = 100 * 1024;
/// The thorough reading of a large ledger: a minute after the home, once a day.
constexpr int kThoroughCheckDelayMs = 60 * 1000;
constexpr char kThoroughCheckDayKey[] = "ledger_thorough_check_day_v1";

struct Registered
{
    bool backendUp = false;
    BackendClientFactory backendFactory;
    std::function<QCoro::Task<Result<void>>()> openDatabase;
    std::function<std::optional<QString>()> lastFailureKind;
    std::function<void()> startActionQueue;
    std::function<void()> installErrorHooks;
};

Registered &registered()
{
    static Registered r;
    return r;
}

/// The app's own client: the session sealed in the secure store, installed as the process-wide
/// client before it restores the stored session, so every holder made from now on follows its
/// events.
QCoro::Task<void> startHttpBackend(QString url, QString anonKey)
{
    auto storage = std::make_shared<SecureSessionStorage>(SecureStore::shared());
    auto *client = new HttpBackendClient(url, anonKey, storage, QCoreApplication::instance());
    BackendClient::setInstance(client);
    PhotoReadingService::instance().setEndpoint(QUrl(url), anonKey);
    QCoro::Task<void> starting = client->start();
    co_await starting;
}

QCoro::Task<void> initialiseAppBackend(QString url, QString anonKey)
{
    Registered &r = registered();
    if (url.isEmpty() || anonKey.isEmpty()) {
        logLine(QStringLiteral(
            "ℹ️ Sunucu adresi tanımlı değil: hesapsız, bu bilgisayarda çalışılıyor"));
    } else {
        const BackendClientFactory factory
            = r.backendFactory ? r.backendFactory : BackendClientFactory(startHttpBackend);
        QCoro::Task<void> starting = factory(url, anonKey);
        co_await starting;
    }
    r.backendUp = true;
}

} // namespace

BackendStartup appBackendStartup()
{
    return { [] { return registered().backendUp; }, initialiseAppBackend };
}

void setBackendClientFactory(BackendClientFactory factory)
{
    registered().backendFactory = std::move(factory);
}

QCoro::Task<void> initBackendClient(Clock &clock, const EnvFile &env, BackendStartup startup)
{
    if (startup.isInitialised())
        co_return;
    try {
        const QString url = env.value(QStringLiteral("SUPABASE_URL"));
        const QString key = env.value(QStringLiteral("SUPABASE_ANON_KEY"));
        if (!co_await awaitWithin(clock, kBackendInitLimitMs, startup.initialise(url, key)))
            throw ShellError(translate(QStringLiteral("Supabase init timeout")));
    } catch (...) {
        // A client that came up after all (a late timeout) serves the app: the error is logged.
        if (!startup.isInitialised())
            throw;
        logLine(QStringLiteral("⚠️ Supabase init error after start: ")
            + errorText(std::current_exception()));
    }
}

void setDatabaseOpener(std::function<QCoro::Task<Result<void>>()> open,
    std::function<std::optional<QString>()> lastFailureKind)
{
    registered().openDatabase = std::move(open);
    registered().lastFailureKind = std::move(lastFailureKind);
}

void setActionQueueStarter(std::function<void()> start)
{
    registered().startActionQueue = std::move(start);
}

void setErrorHooksInstaller(std::function<void()> install)
{
    registered().installErrorHooks = std::move(install);
}

BootstrapServices defaultBootstrapServices()
{
    BootstrapServices s;
    s.clock = &Clock::system();
    s.loadEnvironment = [] { EnvFile::instance().load(); };
    s.limitImageCache = [] { QPixmapCache::setCacheLimit(kImageCacheKiB); };
    s.openDatabase = []() -> QCoro::Task<Result<void>> {
        if (registered().openDatabase)
            co_return co_await registered().openDatabase();
        co_return co_await db::DbOpenGate::instance().open();
    };
    s.lastDatabaseFailureKind = []() -> std::optional<QString> {
        if (registered().lastFailureKind)
            return registered().lastFailureKind();
        const auto kind = db::DbOpenGate::instance().lastFailureKind();
        return kind ? std::optional<QString>(db::kindName(*kind)) : std::nullopt;
    };
    s.lastDatabaseUnwritable = []() -> std::pair<QString, QString> {
        if (registered().lastFailureKind)
            return {};
        const db::DbOpenGate::Unwritable &unwritable = db::DbOpenGate::instance().lastUnwritable();
        return { unwritable.folder, unwritable.file };
    };
    s.followLateDatabaseFailure = [](std::function<void()> failed) {
        if (!registered().openDatabase)
            db::DbOpenGate::instance().setLateFailureListener(std::move(failed));
    };
    s.followDatabaseNotices = [](std::function<void(const QString &)> tell) {
        if (registered().openDatabase)
            return;
        db::DbOpenGate::instance().setNoticeListener([tell = std::move(tell)] {
            for (const QString &notice : db::DbOpenGate::instance().takeNotices())
                tell(notice);
        });
    };
    s.checkLedgerThoroughly = [] {
        if (registered().openDatabase)
            return;
        // Once a day is enough to find damage that no reading has met yet; the first minute
        // after the home is the user's.
        QTimer::singleShot(kThoroughCheckDelayMs, QCoreApplication::instance(), [] {
            const QString today = QDate::currentDate().toString(Qt::ISODate);
            if (Preferences::instance().string(QString::fromLatin1(kThoroughCheckDayKey)) == today)
                return;
            QElapsedTimer took;
            took.start();
            db::DbOpenGate::instance().checkThoroughly([today, took] {
                Preferences::instance().setValue(QString::fromLatin1(kThoroughCheckDayKey), today);
                logLine(QStringLiteral("Defterin ayrıntılı denetimi bitti, hasar yok (%1 ms).")
                            .arg(took.elapsed()));
            });
        });
    };
    // Qt carries the formatting data of every locale; nothing has to be loaded.
    s.loadDateFormatting = []() -> QCoro::Task<void> { co_return; };
    s.initBackendClient = [] {
        return initBackendClient(Clock::system(), EnvFile::instance(), appBackendStartup());
    };
    s.installErrorHooks = [] {
        if (registered().installErrorHooks)
            registered().installErrorHooks();
    };
    s.startActionQueue = [] {
        if (registered().startActionQueue)
            registered().startActionQueue();
        else
            startSyncEngine();
        // The member's access gate asks the backend and follows the team table's changes.
        installMembershipGateHooks();
    };
    s.isDesktop = true;
    s.startPhoneAnalytics = [] {};
    // The desktop host shows the loading view from its first frame; there is no native splash.
    s.removeNativeSplash = [] {};
    return s;
}

} // namespace kp
