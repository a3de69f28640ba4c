/*
 * Tests RemoteSettings, which reads a link from a backend table and keeps the last good one in the
 * preferences as a fallback. The backend is scripted through fields and logs its requests, so each
 * test can tell an answer that came from the network from one that was stored or remembered. A
 * proper answer, even an empty one, holds for the run; being signed out, a failure or a timeout
 * does not, and the next call asks again.
 */
#include "backend_client/backend_client.h"
#include "backend_client/remote_settings.h"
#include "core/clock.h"
#include "core/preferences.h"

#include "support/await_task.h"
#include "support/qstring_printing.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace kp {
namespace {

const QString kKey = QStringLiteral("video_rehber_perakende");

/// A backend whose REST answers are scripted: one "deger" cell (or no row, or a failure) after
/// a delay on the test's clock.
class ScriptedBackend : public BackendClient
{
public:
    explicit ScriptedBackend(FakeClock &clock)
        : m_clock(clock)
    { }
    bool isConfigured() const override { return true; }
    std::optional<BackendSession> currentSession() const override
    {
        if (!signedIn)
            return std::nullopt;
        return BackendSession { QStringLiteral("u1"), {}, {}, {}, true };
    }
    QCoro::Task<Result<QJsonValue>> rpc(QString, QJsonObject) override
    {
        co_return Failure(RemoteFailure(QStringLiteral("no procedures")));
    }
    QCoro::Task<Result<QJsonValue>> rest(RestRequest request) override
    {
        // Logged before the delay and the failure check, so a request that fails or times out is
        // counted as well.
        requests.append(request);
        if (delayMs > 0) {
            QCoro::Task<void> wait = m_clock.sleep(delayMs);
            co_await std::move(wait);
        }
        // The fields are read after the wait, so a delayed request answers with whatever the test
        // has set by the time it wakes.
        if (fail)
            co_return Failure(RemoteFailure(QStringLiteral("SocketException: no network")));
        QJsonArray rows;
        // An unset cell gives an empty list, meaning no row, which differs from a row whose value
        // is null.
        if (cell)
            rows.append(QJsonObject { { QStringLiteral("deger"), *cell } });
        co_return Success(QJsonValue(rows));
    }

    bool signedIn = true;
    bool fail = false;
    qint64 delayMs = 0;
    std::optional<QJsonValue> cell;
    QList<RestRequest> requests;

private:
    FakeClock &m_clock;
};

class RemoteSettingsTest : public ::testing::Test
{
protected:
    std::optional<QString> read() { return test::awaitTask(settings.read(kKey)); }

    // The backend needs the clock and the settings hold pointers to all three others, so this
    // order builds each before its users and destroys it after them.
    FakeClock clock;
    ScriptedBackend backend { clock };
    MemoryPreferences prefs;
    RemoteSettings settings { &backend, &prefs, &clock };
};

// Every case gets a new RemoteSettings, since an answer would otherwise be remembered into the
// next case. The preferences are shared on purpose: the first case stores a link and the second
// expects none, so an answer without a usable link must also clear the stored one.
TEST_F(RemoteSettingsTest, KeepsOnlyTrimmedHttpsLinksAndAsksOncePerRun)
{
    struct Case
    {
        const char *name;
        std::optional<QJsonValue> cell;
        std::optional<QString> expected;
    };
    const QList<Case> cases {
        { "padded https link", QJsonValue(QStringLiteral("  https://youtu.be/abc \n")),
            QStringLiteral("https://youtu.be/abc") },
        { "http link refused", QJsonValue(QStringLiteral("http://youtu.be/abc")), std::nullopt },
        { "not a link", QJsonValue(QStringLiteral("yakında")), std::nullopt },
        { "null value", QJsonValue(QJsonValue::Null), std::nullopt },
        { "no row", std::nullopt, std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RemoteSettings fresh(&backend, &prefs, &clock);
        backend.requests.clear();
        backend.cell = c.cell;
        EXPECT_EQ(test::awaitTask(fresh.read(kKey)), c.expected);
        // The answer, a missing one too, holds for the rest of the run.
        backend.cell = QJsonValue(QStringLiteral("https://example.com/other"));
        EXPECT_EQ(test::awaitTask(fresh.read(kKey)), c.expected);
        ASSERT_EQ(backend.requests.size(), 1);
        const RestRequest &r = backend.requests.first();
        EXPECT_EQ(r.table, QStringLiteral("uygulama_ayarlari"));
        ASSERT_EQ(r.filters.size(), 1);
        EXPECT_EQ(r.filters.first().column, QStringLiteral("anahtar"));
        EXPECT_EQ(r.filters.first().value.toString(), kKey);
        EXPECT_EQ(r.limit, std::optional<int>(1));
        EXPECT_EQ(prefs.contains(RemoteSettings::storedKey(kKey)), c.expected.has_value());
    }
}

TEST_F(RemoteSettingsTest, SignedOutServesTheStoredValueWithoutAskingAndAsksAfterSignIn)
{
    prefs.setValue(RemoteSettings::storedKey(kKey), QStringLiteral("https://youtu.be/old"));
    backend.signedIn = false;
    backend.cell = QJsonValue(QStringLiteral("https://youtu.be/new"));

    EXPECT_EQ(read(), QStringLiteral("https://youtu.be/old"));
    EXPECT_TRUE(backend.requests.isEmpty());

    backend.signedIn = true;
    // Uses the same settings object as the signed-out read, so that earlier fallback must not have
    // been remembered as the answer for the run.
    EXPECT_EQ(read(), QStringLiteral("https://youtu.be/new"));
    EXPECT_EQ(
        prefs.string(RemoteSettings::storedKey(kKey)), QStringLiteral("https://youtu.be/new"));
}

TEST_F(RemoteSettingsTest, SignedOutWithNothingStoredAnswersNone)
{
    backend.signedIn = false;
    EXPECT_EQ(read(), std::nullopt);
}

TEST_F(RemoteSettingsTest, NetworkFailureServesTheStoredValueAndTheNextCallAsksAgain)
{
    prefs.setValue(RemoteSettings::storedKey(kKey), QStringLiteral("https://youtu.be/old"));
    backend.fail = true;
    EXPECT_EQ(read(), QStringLiteral("https://youtu.be/old"));

    backend.fail = false;
    backend.cell = QJsonValue(QStringLiteral("https://youtu.be/new"));
    EXPECT_EQ(read(), QStringLiteral("https://youtu.be/new"));
    // One request failed and one succeeded, which proves that the failure was not kept as an
    // answer.
    EXPECT_EQ(backend.requests.size(), 2);
}

TEST_F(RemoteSettingsTest, UnexpectedValueTypeIsAFailureNotAnAnswer)
{
    prefs.setValue(RemoteSettings::storedKey(kKey), QStringLiteral("https://youtu.be/old"));
    // A number is neither text nor null. Unlike the null case, which clears the stored link, it
    // must leave that link in place.
    backend.cell = QJsonValue(42);
    EXPECT_EQ(read(), QStringLiteral("https://youtu.be/old"));
    // Not cached: the stored link stays and the next call asks again.
    EXPECT_EQ(read(), QStringLiteral("https://youtu.be/old"));
    EXPECT_EQ(backend.requests.size(), 2);
}

TEST_F(RemoteSettingsTest, FiveSecondsOfSilenceServeTheStoredValueAndTheNextCallAsksAgain)
{
    prefs.setValue(RemoteSettings::storedKey(kKey), QStringLiteral("https://youtu.be/old"));
    // Longer than the timeout, so the fallback is served while the request is still sleeping.
    backend.delayMs = 60000;
    backend.cell = QJsonValue(QStringLiteral("https://youtu.be/late"));

    QCoro::Task<std::optional<QString>> pending = settings.read(kKey);
    // The read is already running when the clock moves, as QCoro tasks start at once. One
    // millisecond before the limit it must still be pending, and the next one ends it.
    clock.advance(RemoteSettings::kTimeoutMs - 1);
    EXPECT_FALSE(pending.isReady());
    clock.advance(1);
    EXPECT_EQ(test::awaitTask(std::move(pending)), QStringLiteral("https://youtu.be/old"));

    // The late answer is dropped; the next call asks again and this time the backend answers.
    clock.advance(60000);
    backend.delayMs = 0;
    backend.cell = QJsonValue(QStringLiteral("https://youtu.be/new"));
    EXPECT_EQ(read(), QStringLiteral("https://youtu.be/new"));
    EXPECT_EQ(backend.requests.size(), 2);
}

} // namespace
} // namespace kp
