/*
 * Takes the app from launch to its first usable view and turns the outcome into the one state QML
 * shows. start() registers the database followers and runs the sequence; runSteps() does the work,
 * and runBootstrap() catches whatever it throws and hands it to fail(). A database that does not
 * open is not an exception: it leaves its own error kind behind, so its view and its retry stay
 * separate. Links and database notices that come too early are held in members and released when
 * the sequence reaches ready. The sequence suspends, so code after a wait must check that the host
 * still exists.
 */
#include "shell/app_host.h"

#include "backend_client/http_backend_client.h"
#include "core/background_task.h"
#include "core/log.h"
#include "core/shell_error.h"
#include "core/translation_service.h"
#include "features/auth/auth_repository.h"
#include "features/auth/password_recovery_link.h"
#include "shell/app_link_router.h"
#include "shell/routes/router.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>

#include <utility>

namespace kp {

namespace {
/// Dates and times need locale data; a failure only costs formatting, so start-up goes on.
QCoro::Task<void> loadDateFormattingLogged(std::function<QCoro::Task<void>()> load)
{
    try {
        co_await load();
    } catch (...) {
        logError(
            QStringLiteral("Date formatting init error: ") + errorText(std::current_exception()));
    }
}
} // namespace

AppHost::AppHost(BootstrapServices services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_signals.track();
}

AppHost::~AppHost() = default;

AppHost &AppHost::instance()
{
    // Allocated once and not deleted here, so the pointer stays valid for callbacks that run late
    // in the process.
    static AppHost *host = new AppHost(defaultBootstrapServices());
    return *host;
}

AppHost *AppHost::create(QQmlEngine *, QJSEngine *engine)
{
    AppHost &h = instance();
    // Without this the QML engine would treat the singleton as its own and delete it with itself,
    // while instance() goes on returning the same pointer.
    engine->setObjectOwnership(&h, QJSEngine::CppOwnership);
    // The host program hands its command-line arguments to the engine under this name.
    if (auto *qml = qobject_cast<QQmlEngine *>(engine))
        h.openLinks(
            qml->rootContext()->contextProperty(QStringLiteral("entryArguments")).toStringList());
    return &h;
}

AppHost::State AppHost::state() const
{
    // The order decides when several members are set: ready hides both errors, and a database
    // error hides a general one. Loading is simply the absence of the other three.
    if (m_ready)
        return State::Ready;
    if (m_databaseErrorKind)
        return State::DatabaseError;
    if (m_errorMessage)
        return State::Error;
    return State::Loading;
}

void AppHost::start()
{
    if (m_started)
        return;
    m_started = true;
    // The followers are registered here and not in runBootstrap(), so a retry, which calls
    // runBootstrap() directly, does not register them again. The callbacks may outlive the host,
    // hence the QPointer.
    if (m_services.followLateDatabaseFailure) {
        QPointer<AppHost> self(this);
        m_services.followLateDatabaseFailure([self] {
            if (self)
                self->databaseFailedAfterOpening();
        });
    }
    if (m_services.followDatabaseNotices) {
        QPointer<AppHost> self(this);
        m_services.followDatabaseNotices([self](const QString &notice) {
            if (self)
                self->tellDatabaseNotice(notice);
        });
    }
    runBootstrap();
}

void AppHost::tellDatabaseNotice(const QString &notice)
{
    // A notice of the opening waits for the home; a later one is shown as it comes.
    if (!m_ready) {
        m_pendingNotices << notice;
        return;
    }
    Router::instance().showMessage(notice, kDatabaseNoticeMs);
}

void AppHost::retryBootstrap()
{
    // Cleared and published before the sequence starts, so that the view goes back to loading
    // first. m_started stays true, as only the sequence is repeated.
    m_errorMessage.reset();
    m_signals.publish();
    runBootstrap();
}

// Only resets; the caller must call start() afterwards. The splash flag, the action queue flag and
// a held recovery link are kept, so the splash is not removed twice and the queue is not started
// twice.
void AppHost::startAgain()
{
    m_started = false;
    m_ready = false;
    m_databaseFailedLate = false;
    m_pendingNotices.clear();
    m_errorMessage.reset();
    m_databaseErrorKind.reset();
    m_databaseUnwritable = {};
    m_signals.publish();
}

void AppHost::retryDatabase()
{
    m_databaseErrorKind.reset();
    m_databaseUnwritable = {};
    m_signals.publish();
    runBootstrap();
}

QCoro::Task<void> AppHost::runBootstrap()
{
    // The coroutine may resume after the host is destroyed; the catch block must then leave the
    // members alone.
    QPointer<AppHost> self(this);
    try {
        co_await runSteps();
    } catch (...) {
        if (self)
            fail(std::current_exception());
    }
}

QCoro::Task<void> AppHost::runSteps()
{
    QPointer<AppHost> self(this);
    m_databaseErrorKind.reset();
    m_databaseFailedLate = false;
    // A failed environment load is logged and the sequence goes on with the next step.
    try {
        m_services.loadEnvironment();
    } catch (...) {
        logError(QStringLiteral("Env load error: ") + errorText(std::current_exception()));
    }
    m_services.limitImageCache();

    // The database, the formatting data and the backend client start side by side; an error
    // of any of them is raised once all three are done.
    auto database = m_services.openDatabase();
    auto formatting = loadDateFormattingLogged(m_services.loadDateFormatting);
    auto backend = m_services.initBackendClient();
    std::exception_ptr firstError;
    std::optional<Result<void>> opened;
    // Each wait has its own try, so a throwing database still lets the other two finish. If both
    // the database and the backend throw, the database's exception is kept and the backend's is
    // dropped.
    try {
        opened.emplace(co_await std::move(database));
    } catch (...) {
        firstError = std::current_exception();
    }
    // Needs no try: loadDateFormattingLogged() has already caught and logged what the load throws.
    co_await std::move(formatting);
    try {
        co_await std::move(backend);
    } catch (...) {
        if (!firstError)
            firstError = std::current_exception();
    }
    if (!self)
        co_return;
    // Past this point opened holds a value, since only a throw leaves it empty. A backend
    // exception also comes before a failed opening: the state becomes Error, not DatabaseError.
    if (firstError)
        std::rethrow_exception(firstError);

    m_services.installErrorHooks();

    // The second condition covers a database that opened but reported a failure while the other
    // tasks were still running.
    if (opened->isFailure() || m_databaseFailedLate) {
        removeNativeSplashOnce();
        if (m_shown) {
            takeDatabaseFailure();
            m_signals.publish();
        }
        co_return;
    }

    // Once per run: the queue works on whichever database is open.
    if (!std::exchange(m_actionQueueStarted, true))
        m_services.startActionQueue();
    if (!m_services.isDesktop)
        m_services.startPhoneAnalytics();

    removeNativeSplashOnce();
    // With the view gone, ready is not set, and held notices and links stay where they are.
    if (m_shown) {
        m_ready = true;
        m_signals.publish();
        for (const QString &notice : std::exchange(m_pendingNotices, {}))
            Router::instance().showMessage(notice, kDatabaseNoticeMs);
        openPendingLink();
        if (m_services.checkLedgerThoroughly)
            m_services.checkLedgerThoroughly();
    }
}

// Sorts each argument: a recovery link with a code is held until ready, one without a code shows
// the error page, and other app links go to the router. Of two recovery links the later one wins.
void AppHost::openLinks(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        const std::optional<QUrl> link = parseAppLink(argument);
        if (!link)
            continue;
        if (PasswordRecoveryLink::codeOf(*link)) {
            m_pendingLink = link;
        } else if (link->host().compare(
                       QUrl(AuthRepository::kPasswordResetLink).host(), Qt::CaseInsensitive)
            == 0) {
            // A recovery link without its code cannot open the reset; say so instead of
            // showing nothing.
            AppLinkRouter::instance().showInvalidLink();
        } else {
            AppLinkRouter::instance().linkArrived(*link);
        }
    }
    if (m_ready)
        openPendingLink();
}

namespace {
QCoro::Task<void> openRecoveryLink(QUrl link)
{
    // Kept in a named local because the opening may call it while this coroutine is suspended.
    auto exchange = [](QString code) -> QCoro::Task<Result<BackendSession>> {
        auto *client = qobject_cast<HttpBackendClient *>(&BackendClient::instance());
        if (!client)
            co_return Failure(AppFailure(
                translate(QStringLiteral("Oturum bulunamadı")), QStringLiteral("no_backend")));
        auto exchanging = client->exchangeRecoveryCode(code);
        co_return co_await exchanging;
    };
    auto opening = PasswordRecoveryLink::open(link, exchange);
    const Result<BackendSession> opened = co_await opening;
    // On success the backend client reports the recovery and the root opens its screen.
    if (opened.isFailure())
        Router::instance().showMessage(opened.failure().message(), 6000);
}
} // namespace

void AppHost::openPendingLink()
{
    if (!m_pendingLink)
        return;
    // Emptied before the opening starts, so a second call finds nothing and the link is used once.
    const QUrl link = *std::exchange(m_pendingLink, std::nullopt);
    startInBackground(
        openRecoveryLink(link), QStringLiteral("⚠️ Şifre sıfırlama bağlantısı: "));
}

void AppHost::databaseFailedAfterOpening()
{
    if (!m_ready) {
        m_databaseFailedLate = true; // the sequence under way shows it
        return;
    }
    m_ready = false;
    if (m_shown)
        takeDatabaseFailure();
    m_signals.publish();
}

void AppHost::takeDatabaseFailure()
{
    // The fallback matters because state() tests whether a kind is present: a failure without a
    // kind must still give DatabaseError.
    m_databaseErrorKind
        = m_services.lastDatabaseFailureKind().value_or(QStringLiteral("acilamadi"));
    if (m_services.lastDatabaseUnwritable)
        m_databaseUnwritable = m_services.lastDatabaseUnwritable();
}

void AppHost::fail(std::exception_ptr error)
{
    const QString text = errorText(error);
    logError(QStringLiteral("Bootstrap Init Error: ") + text);
    removeNativeSplashOnce();
    if (m_shown) {
        m_errorMessage = text;
        m_signals.publish();
    }
}

void AppHost::removeNativeSplashOnce()
{
    if (m_splashRemoved)
        return;
    // Set before the call, so a removal that throws is not tried again by a later retry.
    m_splashRemoved = true;
    try {
        m_services.removeNativeSplash();
    } catch (...) {
        // A platform splash that cannot be removed leaves nothing else to do.
        logLine(
            QStringLiteral("Native splash removal error: ") + errorText(std::current_exception()));
    }
    m_signals.publish();
}

} // namespace kp
