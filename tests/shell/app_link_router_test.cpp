/*
 * Follows outside links and notification taps from their raw text to the page that opens. The
 * first tests check the pure parsing: which texts count as links, which action each one names and
 * which join code it carries. The others run an AppLinkRouter whose ports are lambdas over plain
 * fields, so a test sets the world, sends a link and looks at the top page of a real navigator.
 * Links can arrive before the navigator is ready or before there is a business; the router then
 * holds the action, and a later call from the test lets it run.
 */
#include "shell/app_link_router.h"
#include "shell/routes/router.h"

#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "support/settle.h"

#include <QStringList>

#include <deque>

#include <gtest/gtest.h>

namespace kp {
namespace {

/// A router over a navigator of its own and a world the test sets: sign-in, business, the
/// kept invitation code. Work queued "after the frame" runs when the test flushes it.
class AppLinkRouterTest : public ::testing::Test
{
protected:
    AppLinkRouterTest()
    {
        // The lambdas read the fields when they are called, so a test may change the world after
        // the router has been built.
        AppLinkRouter::Ports p;
        p.navigator = [this]() -> Router * { return navigatorExists ? &navigator : nullptr; };
        p.navigatorReady = [this] { return ready; };
        p.authenticated = [this] { return authenticated; };
        p.hasCurrentBusiness = [this] { return hasBusiness; };
        // No current business is not the same as no business: hasBusiness false with
        // hasAnyBusiness true gives a list to choose from, the state in which the "ilk_islem" case
        // expects the selection page.
        p.businessListEmpty = [this] { return !hasBusiness && !hasAnyBusiness; };
        p.wholesale = [this] { return wholesale; };
        // Session and sign-in share one flag, so these tests cannot set them apart.
        p.hasSession = [this] { return authenticated; };
        p.storeJoinCode = [this](QString code) { storedCode = code; };
        p.clearJoinCode = [this] { storedCode.reset(); };
        p.storedJoinCode = [this] { return storedCode; };
        // The answer true stands for a recording that was running and has been stopped.
        p.stopShortcutRecording = [this]() -> QCoro::Task<bool> { co_return recording; };
        p.logEvent = [this](QString name, QVariantMap parameters) {
            // Flattens an event to one text: the name, all parameter names in sorted order, then
            // the value of the first. A single parameter reads "durtu_acildi aksiyon=receivables";
            // an event without parameters ends in a bare "=".
            events << name + QLatin1Char(' ') + QStringList(parameters.keys()).join(u',') + u'='
                    + parameters.value(parameters.keys().value(0)).toString();
        };
        p.afterFrame = [this](std::function<void()> work) { frames.push_back(std::move(work)); };
        // Ends at once, so a delay in the router costs the tests no time.
        p.delay = [](int) -> QCoro::Task<void> { co_return; };
        router = std::make_unique<AppLinkRouter>(std::move(p));
        // Every test starts with one page on the stack, which top() reports as "-".
        navigator.resetTo(QStringLiteral("/home"));
    }

    // Runs the held work in two passes. The first may start coroutines; settleRounds() lets them
    // go on, and what they queue in turn is run by the second loop. Each piece is taken off the
    // queue before it is called, because it may queue more itself.
    void flush()
    {
        test::settleUntil([this] {
            while (!frames.empty()) {
                auto work = std::move(frames.front());
                frames.pop_front();
                work();
            }
            return true;
        });
        test::settleRounds();
        while (!frames.empty()) {
            auto work = std::move(frames.front());
            frames.pop_front();
            work();
        }
    }

    /// What the top page is: its route name and inputs; "-" when nothing new was opened.
    QString top() const
    {
        if (navigator.depth() <= 1)
            return QStringLiteral("-");
        const QVariantMap page = navigator.pages().last().toMap();
        QString text = page.value(QStringLiteral("name")).toString();
        const QVariantMap inputs = page.value(QStringLiteral("inputs")).toMap();
        // QVariantMap keeps its keys sorted, so the text does not depend on the order in which the
        // router set the inputs: asOrder comes before autoStart.
        for (auto it = inputs.begin(); it != inputs.end(); ++it)
            text += QLatin1Char(' ') + it.key() + QLatin1Char('=') + it.value().toString();
        return text;
    }

    // A text that parseAppLink() refuses never reaches the router. The flush follows in either
    // case, so on return the page is open or the action is held.
    void arrive(const QString &text)
    {
        if (const auto link = parseAppLink(text))
            router->linkArrived(*link);
        flush();
    }

    Router navigator { nullptr };
    std::unique_ptr<AppLinkRouter> router;
    std::deque<std::function<void()>> frames;
    bool navigatorExists = true;
    bool ready = true;
    bool authenticated = true;
    bool hasBusiness = true;
    bool hasAnyBusiness = true;
    bool wholesale = false;
    bool recording = false;
    std::optional<QString> storedCode;
    QStringList events;
};

TEST(AppLinks, EveryLinkFormGivesItsActionOrNothing)
{
    struct Case
    {
        const char *link;
        const char *action; // nullptr: not a link of the program
    };
    const QString longPath = QStringLiteral("https://kalvorenplus.com/a/") + QString(3000, u'x');
    // In a link of the program's own scheme the host is the action, taken as it stands. In an
    // https link the action is the second path segment, passed through the Turkish aliases; with
    // one segment or none the answer is "dashboard". The refused web links fail on one part each:
    // a host that merely begins like the right one, a port, a user name, or plain http.
    const Case cases[] = {
        { "kalvorenplus://add-credit", "add-credit" },
        { "KALVORENPLUS://customers", "customers" },
        { "kalvorenplus://ekibe-katil", "ekibe-katil" }, // the aliases are for https only
        { "https://kalvorenplus.com/kalvoren-plus/veresiye-ekle", "add-credit" },
        { "https://www.kalvorenplus.com/kalvoren-plus/musteriler/", "customers" },
        { "https://kalvorenplus.com/kalvoren-plus/barkod", "barcode-scan" },
        { "https://kalvorenplus.com/kalvoren-plus/sesli-veresiye", "voice-credit" },
        { "https://kalvorenplus.com/kalvoren-plus/sesli-satis", "voice-cash-sales" },
        { "https://kalvorenplus.com/kalvoren-plus/ekibe-katil?kod=ab12cd34", "ekip-katil" },
        { "https://kalvorenplus.com/kalvoren-plus/find", "find" },
        { "https://kalvorenplus.com/veresiye-ekle", "dashboard" },
        { "https://kalvorenplus.com", "dashboard" },
        { "https://kalvorenplus.com.evil.example/a/veresiye-ekle", nullptr },
        { "https://kalvorenplus.com:8443/a/veresiye-ekle", nullptr },
        { "https://user@kalvorenplus.com/a/veresiye-ekle", nullptr },
        { "http://kalvorenplus.com/a/veresiye-ekle", nullptr },
        { "file:///etc/passwd", nullptr },
        { "ftp://kalvorenplus.com/a/b", nullptr },
        { "javascript:alert(1)", nullptr },
        { "kalvorenplus:", nullptr },
        { "", nullptr },
        { "   ", nullptr },
        { "--bir", nullptr },
        { "iki kelime", nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        const auto link = parseAppLink(QString::fromUtf8(c.link));
        if (!c.action) {
            EXPECT_FALSE(link.has_value());
            continue;
        }
        ASSERT_TRUE(link.has_value());
        EXPECT_EQ(linkToAction(*link), QString::fromUtf8(c.action));
    }
    EXPECT_FALSE(parseAppLink(longPath).has_value()) << "an over-long text is no link";
}

TEST(AppLinks, TheCodeIsKodOrCodeInCapitals)
{
    const auto code = [](const char *text) { return codeFromLink(QUrl(QString::fromUtf8(text))); };
    EXPECT_EQ(
        code("https://kalvorenplus.com/a/ekibe-katil?kod=ab12cd34"), QStringLiteral("AB12CD34"));
    EXPECT_EQ(
        code("https://kalvorenplus.com/a/ekibe-katil?code=ab12cd34"), QStringLiteral("AB12CD34"));
    // When both are given, kod wins over code.
    EXPECT_EQ(code("https://kalvorenplus.com/a/ekibe-katil?kod=x1&code=y2"), QStringLiteral("X1"));
    // A parameter that is present but empty counts as no code, the same as a missing one.
    EXPECT_EQ(code("https://kalvorenplus.com/a/ekibe-katil?kod="), std::nullopt);
    EXPECT_EQ(code("https://kalvorenplus.com/a/ekibe-katil"), std::nullopt);
}

TEST_F(AppLinkRouterTest, ShortcutActionsOpenTheirRoutes)
{
    struct Case
    {
        const char *link;
        bool wholesale;
        const char *opened;
    };
    // The wholesale flag changes the target: add-credit opens the credit options with it and the
    // quick entry without it. The last four cases open nothing: the dashboard is already the base
    // page, "ekibe-katil" is an alias for https links alone, and unknown words are ignored.
    const Case cases[] = {
        { "kalvorenplus://add-credit", true, "/transactions/credit-options" },
        { "kalvorenplus://add-credit", false, "/transactions/quick collectionMode=false" },
        { "kalvorenplus://voice-credit", true,
            "/voice-credit/advanced asOrder=true autoStart=true" },
        { "kalvorenplus://voice-widget", false,
            "/voice-credit/advanced asOrder=false autoStart=false" },
        { "kalvorenplus://receivables", false, "/transactions/receivables" },
        { "kalvorenplus://team", false, "/settings/team" },
        { "kalvorenplus://route-day", true, "/orders/route-day" },
        { "kalvorenplus://find", false, "/find" },
        { "kalvorenplus://dashboard", false, "-" },
        { "kalvorenplus://ekibe-katil", false, "-" },
        { "kalvorenplus://drop-table", false, "-" },
        { "https://kalvorenplus.com/veresiye-ekle", false, "-" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        // Back to a single page, or a case that opens nothing would see the page of the case
        // before it.
        navigator.resetTo(QStringLiteral("/home"));
        wholesale = c.wholesale;
        arrive(QString::fromUtf8(c.link));
        EXPECT_EQ(top(), QString::fromUtf8(c.opened));
    }
}

TEST_F(AppLinkRouterTest, AJoinLinkTakesOnlyAWellFormedCode)
{
    struct Case
    {
        const char *link;
        const char *opened;
    };
    // The accepted code has eight letters and digits. Seven characters, a quote with dashes or
    // control characters all lose the code, yet the join page still opens, so the user can go on
    // from there without it.
    const Case cases[] = {
        { "https://kalvorenplus.com/kalvoren-plus/ekibe-katil?code=ab12cd34",
            "/join-team code=AB12CD34" },
        { "https://kalvorenplus.com/kalvoren-plus/ekibe-katil?kod=AB12CD3", "/join-team" },
        { "https://kalvorenplus.com/kalvoren-plus/ekibe-katil?kod=AB12CD34'--", "/join-team" },
        { "https://kalvorenplus.com/kalvoren-plus/ekibe-katil?kod=%00%01", "/join-team" },
        { "https://kalvorenplus.com/kalvoren-plus/ekibe-katil", "/join-team" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        navigator.resetTo(QStringLiteral("/home"));
        storedCode.reset();
        arrive(QString::fromUtf8(c.link));
        EXPECT_EQ(top(), QString::fromUtf8(c.opened));
        // A code is stored exactly when it was also passed to the page: top() contains "=" only if
        // the page has inputs.
        EXPECT_EQ(storedCode.has_value(), top().contains(u'='));
    }
}

TEST_F(AppLinkRouterTest, LinksBeforeStartUpWaitAndOnlyTheLastRuns)
{
    ready = false;
    arrive(QStringLiteral("kalvorenplus://customers"));
    arrive(QStringLiteral("kalvorenplus://receivables"));
    EXPECT_EQ(top(), QStringLiteral("-"));
    // There is one place for a held action, so the second link has replaced the first.
    EXPECT_EQ(router->pendingAction(), QStringLiteral("receivables"));

    ready = true;
    router->onNavigatorReady();
    flush();
    EXPECT_EQ(top(), QStringLiteral("/transactions/receivables"));
    EXPECT_FALSE(router->pendingAction().has_value());
    EXPECT_EQ(navigator.depth(), 2) << "only the second link ran";
}

TEST_F(AppLinkRouterTest, ASignedOutJoinLinkOpensAtOnceAndAgainAfterTheSignIn)
{
    authenticated = false;
    hasBusiness = false;
    arrive(QStringLiteral("https://kalvorenplus.com/kalvoren-plus/ekibe-katil?code=ab12cd34"));
    EXPECT_EQ(top(), QStringLiteral("/join-team code=AB12CD34"));
    // The page is open already, but the action stays held so that it can run again after the
    // sign-in.
    EXPECT_EQ(router->pendingAction(), QStringLiteral("ekip-katil"));

    // The sign-in: the root's reactions run the held work, and the code is then forgotten.
    navigator.resetTo(QStringLiteral("/home"));
    authenticated = true;
    hasBusiness = true;
    router->processPendingLink();
    flush();
    EXPECT_EQ(top(), QStringLiteral("/join-team code=AB12CD34"));
    EXPECT_FALSE(router->pendingAction().has_value());
    EXPECT_FALSE(storedCode.has_value());
}

TEST_F(AppLinkRouterTest, ASecondJoinLinkTakesThePlaceOfTheFirstPage)
{
    navigator.resetTo(QStringLiteral("/home"));
    arrive(QStringLiteral("https://kalvorenplus.com/kalvoren-plus/ekibe-katil?code=ab12cd34"));
    arrive(QStringLiteral("https://kalvorenplus.com/kalvoren-plus/ekibe-katil?code=zx98yw76"));
    EXPECT_EQ(top(), QStringLiteral("/join-team code=ZX98YW76"));
    EXPECT_EQ(navigator.depth(), 2) << "one join page over the home, never one per link";
}

TEST_F(AppLinkRouterTest, AnActionWaitsForABusinessAndNeedsNoAccount)
{
    // Before the first start has made the shop's business there is nothing to open.
    authenticated = false;
    hasBusiness = false;
    arrive(QStringLiteral("kalvorenplus://cash-register"));
    EXPECT_EQ(top(), QStringLiteral("-"));
    // Just the business appears; authenticated stays false. That alone must be enough to let the
    // held action run, and the links further down also run signed out.
    hasBusiness = true;
    router->processPendingLink();
    flush();
    EXPECT_EQ(top(), QStringLiteral("/cash-register"));

    // The shop without an account: its links open at once, as a signed-in shop's do.
    const std::pair<const char *, const char *> opened[] = { { "kalvorenplus://find", "/find" },
        { "kalvorenplus://receivables", "/transactions/receivables" } };
    for (const auto &[link, route] : opened) {
        navigator.resetTo(QStringLiteral("/home"));
        arrive(QString::fromLatin1(link));
        EXPECT_EQ(top(), QString::fromLatin1(route)) << link;
        EXPECT_FALSE(router->pendingAction().has_value()) << link;
    }
}

TEST_F(AppLinkRouterTest, AKeptCodeFromTheJoinScreenOpensOnceReady)
{
    // Put in place before start(), with no link arriving: the stored code by itself has to open
    // the join page.
    storedCode = QStringLiteral("ZX98YW76");
    router->start();
    flush();
    EXPECT_EQ(top(), QStringLiteral("/join-team code=ZX98YW76"));
    EXPECT_FALSE(storedCode.has_value()) << "signed in: the code is used once";
}

TEST_F(AppLinkRouterTest, NotificationPayloadsAndTargets)
{
    struct Case
    {
        const char *payload;
        bool authenticated;
        bool hasBusiness;
        const char *opened;
    };
    // Each payload is tried in a given state of sign-in and business. "durtu:receivables" and
    // plain "receivables" reach the same page, so the prefix does not change the target. "kurulum"
    // leads to the setup when signed in and to the login otherwise, while "kayit_ol" opens nothing
    // for someone who already has an account. An unknown payload opens nothing.
    const Case cases[] = {
        { "durtu:receivables", true, true, "/transactions/receivables" },
        { "receivables", true, true, "/transactions/receivables" },
        { "ekip_katilim", true, true, "/settings/team" },
        { "kurulum", true, true, "/business-setup" },
        { "kurulum", false, false, "/login" },
        { "ozellik_kasa", true, true, "/cash-register" },
        { "ozellik_gun_sonu", true, true, "/reports/bugunu-kapat" },
        { "ilk_musteri", true, true, "/customers/add secimIcin=false" },
        { "ilk_islem", true, false, "/business-selection isSwitch=false" },
        { "kayit_ol", true, true, "-" },
        { "kayit_ol", false, false, "/telefonla-devam kayit=true" },
        { "bilinmeyen", true, true, "-" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.payload);
        navigator.resetTo(QStringLiteral("/home"));
        authenticated = c.authenticated;
        hasBusiness = c.hasBusiness;
        router->handleNotificationPayload(QString::fromUtf8(c.payload));
        flush();
        EXPECT_EQ(top(), QString::fromUtf8(c.opened));
    }
    EXPECT_TRUE(events.contains(QStringLiteral("durtu_acildi aksiyon=receivables")));
    EXPECT_TRUE(
        events.contains(QStringLiteral("geri_kazanim_bildirimi_acildi hedef=ozellik_kasa")));
}

TEST_F(AppLinkRouterTest, ATargetBeforeStartUpIsHeldAndOpenedOnceReady)
{
    ready = false;
    router->openTargetRoute(QStringLiteral("ozellik_stok"));
    router->openTargetRoute(QStringLiteral("ozellik_kasa"));
    // Like a held action, a held target is replaced by the next one; it is kept apart, in
    // pendingTarget().
    EXPECT_EQ(router->pendingTarget(), QStringLiteral("ozellik_kasa"));
    ready = true;
    router->onNavigatorReady();
    flush();
    EXPECT_EQ(top(), QStringLiteral("/cash-register"));
    EXPECT_FALSE(router->pendingTarget().has_value());
}

TEST_F(AppLinkRouterTest, VoiceCreditOnlyStopsARunningShortcutRecording)
{
    // With a recording under way the shortcut acts as a stop switch: the link is used up by
    // stopping it, and no voice page opens.
    recording = true;
    arrive(QStringLiteral("kalvorenplus://voice-credit"));
    EXPECT_EQ(top(), QStringLiteral("-"));
}

TEST_F(AppLinkRouterTest, ARecoveryLinkWithoutItsCodeShowsTheLinkErrorPage)
{
    router->showInvalidLink();
    flush();
    // Read directly and not through top(), because the kind of the page is checked too and top()
    // leaves it out.
    const QVariantMap page = navigator.pages().last().toMap();
    EXPECT_EQ(page.value(QStringLiteral("name")).toString(), QStringLiteral("/link-error"));
    EXPECT_EQ(page.value(QStringLiteral("kind")).toString(), QStringLiteral("error"));
}

} // namespace
} // namespace kp
