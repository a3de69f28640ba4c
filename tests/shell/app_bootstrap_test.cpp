/*
 * Runs the program's start-up sequence over fakes and checks which view the host ends on: loading,
 * ready, a database error or a general error. Fakes builds the services, each of which notes its
 * step and can be told to fail or hang, and a fake clock decides when the backend has taken too
 * long. A test starts the host, lets the queued work settle, then reads the state and the noted
 * steps. The retry tests clear the steps first, so that what they read belongs to the retry alone.
 * The last two tests call the backend start directly, without a host.
 */
#include "core/log.h"
#include "core/shell_error.h"
#include "shell/app_host.h"
#include "shell/env_file.h"

#include <QCoreApplication>

#include "async_test_support.h"
#include "support/notify_spy.h"

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

using namespace kp;
using State = AppHost::State;

namespace {

/// Bootstrap services over fakes; records the steps that ran.
struct Fakes
{
    FakeClock clock;
    // Holds the backend start open while backendHangs is set; the wait goes on until a test fires
    // the signal.
    kp::test::ManualSignal never;
    EnvFile env;
    QStringList steps;
    QStringList errors;
    bool envFails = false;
    bool databaseFails = false;
    // Serves two ways out: the failure returned by openDatabase and the answer of
    // lastDatabaseFailureKind. Empty means that no kind is known.
    QString failureKind;
    bool backendHangs = false;
    bool backendUp = false;
    int backendInits = 0;

    Fakes()
    {
        setErrorSink([this](const QString &m, const QVariant &, const QString &) { errors << m; });
    }
    // The sink captures this object, so it has to be taken out before the fakes are gone.
    ~Fakes() { setErrorSink({}); }

    /// A host over these fakes, started, with what ran at once done.
    AppHost &startHost()
    {
        host = std::make_unique<AppHost>(services(), nullptr);
        host->start();
        kp::test::settleRounds();
        return *host;
    }
    // Declared after the clock, the signal and the flags, so it is destroyed before them; its
    // services point into this object.
    std::unique_ptr<AppHost> host;

    BootstrapServices services()
    {
        BootstrapServices s;
        s.clock = &clock;
        s.loadEnvironment = [this] {
            steps << "env";
            if (envFails)
                throw ShellError(QStringLiteral("Ortam dosyası bulunamadı (.env)"));
            env.loadFromText(QStringLiteral("SUPABASE_URL=\nSUPABASE_ANON_KEY=\n"));
        };
        s.limitImageCache = [this] { steps << "imageCache"; };
        s.openDatabase = [this]() -> QCoro::Task<Result<void>> {
            steps << "database";
            if (databaseFails)
                co_return Failure(
                    AppFailure(QStringLiteral("Veritabanı başlatılamadı"), failureKind));
            co_return Success();
        };
        s.lastDatabaseFailureKind = [this]() -> std::optional<QString> {
            if (failureKind.isEmpty())
                return std::nullopt;
            return failureKind;
        };
        s.loadDateFormatting = [this]() -> QCoro::Task<void> {
            steps << "formatting";
            throw std::runtime_error("no locale data"); // logged; start-up goes on
            // Never reached, but a co_ keyword makes this lambda a coroutine. Without it the
            // exception would leave the call itself instead of travelling in the task to whoever
            // awaits it.
            co_return;
        };
        BackendStartup backend;
        backend.isInitialised = [this] { return backendUp; };
        backend.initialise = [this](QString, QString) -> QCoro::Task<void> {
            // Counted before the possible wait, so a start that hangs is counted too.
            ++backendInits;
            if (backendHangs)
                co_await never.wait();
            backendUp = true;
        };
        // The pair is copied into the lambda because the local one ends with services(). The call
        // goes to the real initBackendClient(), so its time limit and its checks run here against
        // the fake clock.
        s.initBackendClient = [this, backend] {
            steps << "backend";
            return initBackendClient(clock, env, backend);
        };
        s.installErrorHooks = [this] { steps << "errorHooks"; };
        s.startActionQueue = [this] { steps << "queue"; };
        // On a desktop the analytics step is left out, which is why "analytics" is missing from
        // the expected order of steps.
        s.isDesktop = true;
        s.startPhoneAnalytics = [this] { steps << "analytics"; };
        s.removeNativeSplash = [this] { steps << "splash"; };
        return s;
    }
};

} // namespace

TEST(AppBootstrap, RunsItsStepsInOrderAndShowsTheRoot)
{
    Fakes f;
    // Built by hand instead of through startHost(), so that the state before start() can be seen.
    AppHost host(f.services(), nullptr);
    EXPECT_EQ(host.state(), State::Loading);
    host.start();
    kp::test::settleRounds();
    EXPECT_EQ(host.state(), State::Ready);
    EXPECT_EQ(f.steps,
        QStringList({ "env", "imageCache", "database", "formatting", "backend", "errorHooks",
            "queue", "splash" }));
    EXPECT_TRUE(host.splashRemoved());
    EXPECT_EQ(f.errors.size(), 1); // only the formatting data
    EXPECT_TRUE(f.errors.value(0).startsWith(QStringLiteral("Date formatting init error: ")));
}

TEST(AppBootstrap, DatabaseFailureShowsItsViewAndStartsNoQueue)
{
    Fakes f;
    f.databaseFails = true;
    f.failureKind = QStringLiteral("anahtarCozmedi");
    AppHost &host = f.startHost();
    EXPECT_EQ(host.state(), State::DatabaseError);
    EXPECT_EQ(host.databaseErrorKind(), QStringLiteral("anahtarCozmedi"));
    EXPECT_TRUE(host.splashRemoved());
    EXPECT_FALSE(f.steps.contains("queue"));
    EXPECT_FALSE(f.steps.contains("analytics"));

    // The gate holds no kind: "acilamadi".
    Fakes g;
    g.databaseFails = true;
    AppHost &other = g.startHost();
    EXPECT_EQ(other.databaseErrorKind(), QStringLiteral("acilamadi"));
}

TEST(AppBootstrap, RetryAfterDatabaseFailureShowsTheRootWithoutASecondBackendStart)
{
    Fakes f;
    f.databaseFails = true;
    AppHost &host = f.startHost();
    ASSERT_EQ(host.state(), State::DatabaseError);
    f.databaseFails = false;
    f.steps.clear();
    QList<State> seen;
    // Connected after the first failure, so the list holds the states of the retry and nothing
    // earlier.
    QObject::connect(&host, &AppHost::stateChanged, [&] { seen << host.state(); });
    host.retryDatabase();
    kp::test::settleRounds();
    // The loading view shows again first, then the root view; each state is announced once.
    EXPECT_EQ(seen, (QList<State> { State::Loading, State::Ready }));
    // This counter is not cleared with the steps: it covers the failed start and the retry
    // together.
    EXPECT_EQ(f.backendInits, 1);
    EXPECT_FALSE(f.steps.contains("splash")); // removed once per process
    EXPECT_TRUE(f.steps.contains("queue"));
}

// The ledger's integrity check runs beside the window's loading; damage it finds after the
// opening answered shows the same database view as a failed opening, whether the root view is
// up by then or the sequence still waits for the backend. A retry opens again; the queue,
// which works on whichever database is open, is not started a second time.
TEST(AppBootstrap, ALedgerFoundDamagedAfterItOpenedShowsTheDatabaseView)
{
    for (const bool whileStarting : { false, true }) {
        SCOPED_TRACE(whileStarting ? "while the backend still starts" : "with the root shown");
        Fakes f;
        f.backendHangs = whileStarting;
        std::function<void()> damageFound;
        BootstrapServices services = f.services();
        // Keeps the callback the host hands over, so the test decides at which moment the damage
        // is found.
        services.followLateDatabaseFailure
            = [&](std::function<void()> failed) { damageFound = std::move(failed); };
        AppHost host(std::move(services), nullptr);
        host.start();
        kp::test::settleRounds();
        ASSERT_TRUE(damageFound);
        ASSERT_EQ(host.state(), whileStarting ? State::Loading : State::Ready);

        QList<State> seen;
        QObject::connect(&host, &AppHost::stateChanged, [&] { seen << host.state(); });
        // Has to be set before the callback runs. The callback carries no argument and the opening
        // itself succeeded, so lastDatabaseFailureKind is where the host can learn the kind.
        f.failureKind = QStringLiteral("dosyaBozuk");
        damageFound();
        if (whileStarting) {
            // Lets the backend start finish after the damage was reported. The sequence must not
            // go on to Ready or start the queue, so the checks below still expect DatabaseError
            // and a queue count of 0.
            f.never.fire();
            kp::test::settleRounds();
        }
        EXPECT_EQ(host.state(), State::DatabaseError);
        EXPECT_EQ(host.databaseErrorKind(), QStringLiteral("dosyaBozuk"));
        EXPECT_EQ(seen, QList<State> { State::DatabaseError });
        EXPECT_EQ(f.steps.count(QStringLiteral("queue")), whileStarting ? 0 : 1);

        f.failureKind.clear();
        f.steps.clear();
        // In the first round backendHangs is still set, yet this retry does not hang: the released
        // start has set backendUp, and a client that is already up is not started again.
        host.retryDatabase();
        kp::test::settleRounds();
        EXPECT_EQ(host.state(), State::Ready);
        EXPECT_TRUE(f.steps.contains(QStringLiteral("database")));
        // The steps were cleared above, so this counts the retry alone. Damage during the start
        // gives 0 before and 1 now; damage with the root shown gives 1 before and 0 now. Both add
        // up to one queue start.
        EXPECT_EQ(f.steps.count(QStringLiteral("queue")), whileStarting ? 1 : 0)
            << "the queue starts once per run";
    }
}

TEST(AppBootstrap, BackendOverEightSecondsShowsTheErrorViewAndRetryLoadsAgain)
{
    Fakes f;
    f.backendHangs = true;
    AppHost &host = f.startHost();
    // One millisecond short of the limit the host must still be loading; the further 1 makes 8000
    // and ends the wait.
    f.clock.advance(7'999);
    kp::test::settleRounds();
    EXPECT_EQ(host.state(), State::Loading);
    f.clock.advance(1);
    kp::test::settleRounds();
    EXPECT_EQ(host.state(), State::Error);
    EXPECT_EQ(host.bootstrapErrorMessage(), QStringLiteral("Exception: Supabase init timeout"));
    EXPECT_TRUE(f.errors.contains(
        QStringLiteral("Bootstrap Init Error: Exception: Supabase init timeout")));
    EXPECT_FALSE(f.steps.contains("queue"));

    f.backendHangs = false;
    f.steps.clear();
    QList<State> seen;
    QObject::connect(&host, &AppHost::stateChanged, [&] { seen << host.state(); });
    host.retryBootstrap();
    kp::test::settleRounds();
    EXPECT_EQ(seen, (QList<State> { State::Loading, State::Ready }));
    EXPECT_TRUE(host.bootstrapErrorMessage().isEmpty());
    EXPECT_EQ(f.steps.first(), QStringLiteral("env")); // the whole sequence again
}

TEST(AppBootstrap, MissingEnvironmentIsLoggedThenTheBackendCannotStart)
{
    Fakes f;
    // The fake throws before loadFromText(), so env is still unloaded when the backend step comes
    // to use it.
    f.envFails = true;
    AppHost &host = f.startHost();
    EXPECT_EQ(host.state(), State::Error);
    // Not the text thrown by loadEnvironment: that one is only logged, and the sequence goes on
    // until the backend step fails with a message of its own.
    EXPECT_EQ(host.bootstrapErrorMessage(), QStringLiteral("Exception: Ortam dosyası yüklenmedi"));
    EXPECT_TRUE(f.errors.contains(
        QStringLiteral("Env load error: Exception: Ortam dosyası bulunamadı (.env)")));
}

TEST(AppBootstrap, OutcomesAfterTheHostWentAwayChangeNothing)
{
    Fakes f;
    f.backendHangs = true;
    AppHost &host = f.startHost();
    host.setShown(false);
    // The same 8000 that leads to the error view above. With the host no longer shown the timeout
    // must leave the state alone, while the splash is still removed.
    f.clock.advance(8'000);
    kp::test::settleRounds();
    EXPECT_EQ(host.state(), State::Loading);
    EXPECT_TRUE(host.splashRemoved());
}

TEST(InitBackendClient, UpAlreadyOrUpLateCountsAsUp)
{
    FakeClock clock;
    EnvFile env;
    env.loadFromText(QStringLiteral("SUPABASE_URL=https://x.example\nSUPABASE_ANON_KEY=k"));
    bool up = true;
    int inits = 0;
    BackendStartup startup { [&] { return up; },
        [&](QString, QString) -> QCoro::Task<void> {
            ++inits;
            co_return;
        } };
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        co_await initBackendClient(clock, env, startup);
        done = true;
    };
    run();
    kp::test::settleRounds();
    EXPECT_TRUE(done);
    // A client that is up already must not be initialised a second time.
    EXPECT_EQ(inits, 0);

    // An error while the client nevertheless reports itself up is ignored.
    up = false;
    QString got;
    BackendStartup failing { [&] { return up; },
        [&](QString url, QString key) -> QCoro::Task<void> {
            got = url + QLatin1Char('|') + key;
            // Set before the throw, so the client reports itself up by the time the error is
            // handled. That is what separates this case from a real failure, which would be
            // raised.
            up = true;
            throw std::runtime_error("late");
            co_return;
        } };
    bool raised = false;
    auto runFailing = [&]() -> QCoro::Task<void> {
        try {
            co_await initBackendClient(clock, env, failing);
        } catch (...) {
            raised = true;
        }
    };
    runFailing();
    kp::test::settleRounds();
    EXPECT_FALSE(raised);
    EXPECT_EQ(got, QStringLiteral("https://x.example|k"));
}

TEST(InitBackendClient, EmptyValuesMeanNoBackend)
{
    FakeClock clock;
    EnvFile env;
    env.loadFromText(QStringLiteral("SUPABASE_URL=\nSUPABASE_ANON_KEY=\n"));
    // Comes from appBackendStartup() instead of being put together from lambdas here, so the test
    // covers the pair the function supplies, including what it reports once the start is done.
    const BackendStartup startup = appBackendStartup();
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        co_await initBackendClient(clock, env, startup);
        done = true;
    };
    run();
    kp::test::settleRounds();
    EXPECT_TRUE(done);
    EXPECT_TRUE(startup.isInitialised());
}
