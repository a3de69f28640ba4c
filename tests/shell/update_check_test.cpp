/*
 * Tests the update check from the raw setting texts to the press that opens a download. The
 * decision is tested first on plain values, then UpdateCheck runs against a scripted backend and a
 * fake clock that share one notion of time, and last UpdateGateState gets its checker and link
 * opener as simple functions. A default-made UpdateCheckResult means up to date, and a failed
 * request, a timeout or a version without a build number all end there, so trouble with the check
 * does not block the user.
 */
#include "backend_client/backend_client.h"
#include "core/clock.h"
#include "shell/update_check.h"

#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "support/settle.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace kp {
namespace {

using K = GuncellemeDurumu;

const QString kPage = QStringLiteral("https://kalvorenplus.com/kalvoren-plus/windows");

// The bare host and the www host are separate entries, since hosts are matched whole. The page is
// what a refused or absent link is replaced with.
UpdateDownloadSettings settings()
{
    return { { QStringLiteral("kalvorenplus.com"), QStringLiteral("www.kalvorenplus.com") },
        kPage };
}

/// A backend whose "uygulama_ayarlari" rows are scripted, answered after a delay on the test's
/// clock, or refused.
class SettingsRowsBackend : public BackendClient
{
public:
    explicit SettingsRowsBackend(FakeClock &clock)
        : m_clock(clock)
    { }
    bool isConfigured() const override { return true; }
    // There is no session, so the check has to work before anyone has signed in.
    std::optional<BackendSession> currentSession() const override { return std::nullopt; }
    QCoro::Task<Result<QJsonValue>> rpc(QString, QJsonObject) override
    {
        co_return Failure(RemoteFailure(QStringLiteral("no procedures")));
    }
    QCoro::Task<Result<QJsonValue>> rest(RestRequest request) override
    {
        // Recorded before any waiting or failing, so the count covers requests that time out or
        // are refused as well as answered ones.
        requests.append(request);
        if (delayMs > 0) {
            // Sleeps on the fake clock: the answer comes only after a test has advanced the clock
            // by delayMs.
            QCoro::Task<void> wait = m_clock.sleep(delayMs);
            co_await std::move(wait);
        }
        // The flag and the rows are read after the delay, so an answer reflects what the test has
        // set by then, not what was set when the request came in.
        if (fail)
            co_return Failure(RemoteFailure(QStringLiteral("SocketException: no network")));
        QJsonArray array;
        // The list keeps its order and its duplicate keys, which lets a test send the same setting
        // twice. The request's own filter is not applied.
        for (const auto &[key, value] : rows)
            array.append(QJsonObject {
                { QStringLiteral("anahtar"), key }, { QStringLiteral("deger"), value } });
        co_return Success(QJsonValue(array));
    }

    QList<std::pair<QString, QJsonValue>> rows;
    bool fail = false;
    qint64 delayMs = 0;
    QList<RestRequest> requests;

private:
    FakeClock &m_clock;
};

TEST(UpdateDecision, VersionsAndLinksDecideTheGate)
{
    struct Case
    {
        const char *name;
        QString minimum;
        int build;
        // A link is kept if it is https, on a listed host, on the standard port and without user
        // information. Otherwise the built-in page takes its place and the offer itself still
        // stands. A kept link has its host in lower case, while an explicit :443 stays in the
        // text.
        QString link;
        QString newest;
        UpdateCheckResult expected;
    };
    const QString good = QStringLiteral("https://kalvorenplus.com/indir/setup.exe");
    // The minimum is weighed first: build 139 under a minimum of 140 is blocked even though the
    // newest is given as 100, while 139 against 139 passes. Only then is the newest compared, and
    // it must be strictly greater. Texts are trimmed, so " 140 " counts as 140, and an empty or
    // non-numeric text counts as no limit or no news.
    const Case cases[] = {
        { "below the minimum blocks whatever the newest is", QStringLiteral("140"), 139, good,
            QStringLiteral("100"), { K::zorunlu, good } },
        { "at the minimum is allowed", QStringLiteral("139"), 139, good, QStringLiteral("139"),
            {} },
        { "a newer build with an empty minimum offers it", QString(), 139, good,
            QStringLiteral(" 140 "), { K::yeniSurumVar, good } },
        { "the newest equal to this build is up to date", QString(), 139, good,
            QStringLiteral("139"), {} },
        { "an older newest is up to date", QString(), 139, good, QStringLiteral("120"), {} },
        { "a non-numeric newest is up to date", QString(), 139, good, QStringLiteral("yeni"), {} },
        { "a non-numeric minimum does not block", QStringLiteral("x1"), 139, good,
            QStringLiteral("140"), { K::yeniSurumVar, good } },
        { "an http link gives the built-in page", QString(), 139,
            QStringLiteral("http://kalvorenplus.com/setup.exe"), QStringLiteral("140"),
            { K::yeniSurumVar, kPage } },
        { "a file link gives the built-in page", QString(), 139,
            QStringLiteral("file:///C:/Windows/evil.exe"), QStringLiteral("140"),
            { K::yeniSurumVar, kPage } },
        { "an unlisted host gives the built-in page", QString(), 139,
            QStringLiteral("https://kalvorenplus.com.evil.example/setup.exe"),
            QStringLiteral("140"), { K::yeniSurumVar, kPage } },
        { "another port gives the built-in page", QString(), 139,
            QStringLiteral("https://kalvorenplus.com:8443/setup.exe"), QStringLiteral("140"),
            { K::yeniSurumVar, kPage } },
        { "user information gives the built-in page", QString(), 139,
            QStringLiteral("https://me:pw@kalvorenplus.com/setup.exe"), QStringLiteral("140"),
            { K::yeniSurumVar, kPage } },
        { "a host in capitals is the same host", QString(), 139,
            QStringLiteral("https://WWW.KALVORENPLUS.COM/setup.exe"), QStringLiteral("140"),
            { K::yeniSurumVar, QStringLiteral("https://www.kalvorenplus.com/setup.exe") } },
        { "port 443 is https's own", QString(), 139,
            QStringLiteral("https://kalvorenplus.com:443/setup.exe"), QStringLiteral("140"),
            { K::yeniSurumVar, QStringLiteral("https://kalvorenplus.com:443/setup.exe") } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decideUpdate(c.minimum, c.build, c.link, c.newest, settings()), c.expected);
    }
}

TEST(UpdateDecision, BuildNumberIsTheWholeNumberAfterThePlus)
{
    // Everything after the plus has to be digits: "b139" is refused instead of being read in part.
    // A missing number is nullopt and not 0, because 0 would lie below any positive minimum and
    // block the program.
    EXPECT_EQ(currentBuildNumber(QStringLiteral("1.39.8+139")), 139);
    EXPECT_EQ(currentBuildNumber(QStringLiteral("1.39.8")), std::nullopt);
    EXPECT_EQ(currentBuildNumber(QStringLiteral("1.39.8+b139")), std::nullopt);
    EXPECT_EQ(currentBuildNumber(QStringLiteral("1.39.8+")), std::nullopt);
}

class UpdateCheckTest : public ::testing::Test
{
protected:
    UpdateCheckResult check() { return test::awaitTask(updates.checkForUpdate()); }

    // The order matters: the backend and the check both use this clock, and the check uses the
    // backend, so each is built after, and destroyed before, what it relies on. The build number
    // in these tests is 139.
    FakeClock clock;
    SettingsRowsBackend backend { clock };
    UpdateCheck updates { &backend, &clock, QStringLiteral("1.39.8+139"), settings() };
};

TEST_F(UpdateCheckTest, ReadsTheThreeSettingsOnceAndKeepsTheAnswer)
{
    // The newest version appears twice. If the first row won, 139 would equal this build and
    // nothing would be offered, so the expected offer proves that 141 was used. The null minimum
    // must read as no minimum.
    backend.rows = { { QStringLiteral("windows_son_surum"), QStringLiteral("139") },
        { QStringLiteral("windows_asgari_surum"), QJsonValue() },
        { QStringLiteral("windows_son_surum"), QStringLiteral(" 141 ") },
        { QStringLiteral("windows_indirme_url"),
            QStringLiteral(" https://kalvorenplus.com/indir ") } };
    const UpdateCheckResult first = check();
    EXPECT_EQ(first.kind, K::yeniSurumVar) << "the later row of a key wins, trimmed";
    EXPECT_EQ(first.downloadLink, QStringLiteral("https://kalvorenplus.com/indir"));
    // One request brings the three settings together. The size is asserted because the next line
    // indexes the list.
    ASSERT_EQ(backend.requests.size(), 1);
    EXPECT_EQ(backend.requests[0].table, QStringLiteral("uygulama_ayarlari"));

    // With no rows left, a second request would come out as up to date, so an equal result can
    // only be the remembered one.
    backend.rows.clear();
    EXPECT_EQ(check(), first);
    EXPECT_EQ(backend.requests.size(), 1) << "a success is asked once per process";
}

TEST_F(UpdateCheckTest, AFailureOrSilenceIsUpToDateAndAskedAgain)
{
    backend.fail = true;
    EXPECT_EQ(check(), UpdateCheckResult {});

    backend.fail = false;
    // The row would block build 139, so the empty result expected below can come only from the
    // timeout and not from a late answer.
    backend.delayMs = 60000;
    backend.rows = { { QStringLiteral("windows_asgari_surum"), QStringLiteral("140") } };
    // The task is held instead of going through check(), because the clock has to be moved by hand
    // while it is still waiting.
    QCoro::Task<UpdateCheckResult> pending = updates.checkForUpdate();
    // Pins the limit to the millisecond: one short of it the check is still waiting, and the next
    // one ends it.
    clock.advance(UpdateCheck::kTimeoutMs - 1);
    EXPECT_FALSE(pending.isReady());
    clock.advance(1);
    EXPECT_EQ(test::awaitTask(std::move(pending)), UpdateCheckResult {});
    // Takes the clock past the slow answer, which now arrives after its check has ended.
    clock.advance(60000);

    backend.delayMs = 0;
    EXPECT_EQ(check().kind, K::zorunlu);
    // The rows hold no link, so the built-in page is given even for a blocking result.
    EXPECT_EQ(check().downloadLink, kPage);
    // The failure, the timeout and the first success make three. The second check() after the
    // success adds none, and had the late answer been kept, the count would be two.
    EXPECT_EQ(backend.requests.size(), 3);
}

TEST_F(UpdateCheckTest, NoBuildNumberAsksNothing)
{
    // A check of its own, because the fixture's version has a build number. Without one there is
    // nothing to compare, so no request is made.
    UpdateCheck noBuild { &backend, &clock, QStringLiteral("1.39.8"), settings() };
    EXPECT_EQ(test::awaitTask(noBuild.checkForUpdate()), UpdateCheckResult {});
    EXPECT_TRUE(backend.requests.isEmpty());
}

TEST(UpdateGateStateTest, ChangesOnceDismissesForItselfAndOpensOnlyALink)
{
    QStringList opened;
    // The lambda captures nothing on purpose of lifetime: captures of a coroutine lambda live in
    // the lambda object and not in the coroutine, so they would have to outlive each running
    // check.
    auto checker = []() -> QCoro::Task<UpdateCheckResult> {
        co_return UpdateCheckResult { K::yeniSurumVar,
            QStringLiteral("https://kalvorenplus.com/x") };
    };
    // The opener returns whether the link was taken, and download() builds its message from that.
    UpdateGateState gate(checker, [&opened](const QString &link) {
        opened << link;
        return true;
    });
    EXPECT_EQ(gate.kind(), QStringLiteral("guncel"));
    gate.start();
    // start() does not hand back the result, so the test runs the event loop until the kind
    // changes.
    ASSERT_TRUE(test::settleUntil([&] { return gate.kind() == QStringLiteral("yeniSurumVar"); }));
    gate.dismiss();
    EXPECT_TRUE(gate.dismissed());
    // Dismissing hides the notice but keeps the link, so a download still opens it.
    gate.download();
    EXPECT_EQ(opened, QStringList { QStringLiteral("https://kalvorenplus.com/x") });

    // A gate made later starts undismissed.
    UpdateGateState later(checker, [&opened](const QString &link) {
        opened << link;
        return true;
    });
    later.start();
    ASSERT_TRUE(test::settleUntil([&] { return later.kind() == QStringLiteral("yeniSurumVar"); }));
    EXPECT_FALSE(later.dismissed());

    UpdateGateState upToDate(
        []() -> QCoro::Task<UpdateCheckResult> { co_return UpdateCheckResult {}; },
        [&opened](const QString &link) {
            opened << link;
            return true;
        });
    upToDate.start();
    // The kind is expected to stay as it was, so there is no change to wait for and a few rounds
    // are run instead.
    test::settleRounds();
    EXPECT_EQ(upToDate.download(), QString());
    EXPECT_EQ(opened.size(), 1) << "without a link nothing opens";
}

// A desktop without a browser opens nothing: the press says so and names the address.
TEST(UpdateGateStateTest, ADownloadNoBrowserTookSaysSoWithTheAddress)
{
    auto checker = []() -> QCoro::Task<UpdateCheckResult> {
        co_return UpdateCheckResult { K::yeniSurumVar,
            QStringLiteral("https://kalvorenplus.com/x") };
    };
    struct Case
    {
        bool browserTakesIt;
        const char *told;
    };
    const Case cases[] = {
        { true, "" },
        { false,
            "Tarayıcı açılamadı. Yeni sürümü bu adresten indirin: https://kalvorenplus.com/x" },
    };
    for (const Case &c : cases) {
        UpdateGateState gate(checker, [&c](const QString &) { return c.browserTakesIt; });
        gate.start();
        ASSERT_TRUE(
            test::settleUntil([&] { return gate.kind() == QStringLiteral("yeniSurumVar"); }));
        // The message has Turkish letters, so it is decoded as UTF-8. For a taken link the
        // expected text is empty, and Qt treats a null and an empty QString as equal.
        EXPECT_EQ(gate.download(), QString::fromUtf8(c.told)) << c.browserTakesIt;
    }
}

} // namespace
} // namespace kp
