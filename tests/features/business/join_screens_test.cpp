// The join-team screen and the access gate's panel offscreen: what they show while a request
// waits and while access is refused, and that the panel's sign-out runs first. With
// KP_SCREENSHOT_DIR set (and a real display), each test saves its screen at 1280×720 and at
// a narrow 480×640.

#include "core/analytics_service.h"
#include "core/translation_service.h"
#include "features/business/business_fixture.h"
#include "features/business/join_team_controller.h"
#include "features/business/membership_gate.h"
#include "support/qml_harness.h"

#include <QDir>
#include <QJsonDocument>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

namespace {

// Gives every procedure call the same pending reply, whatever its name and parameters. Since the
// answer never changes, asking again cannot admit the user, and a test can stay on the waiting
// panel as long as it needs. The code 482913 is the one the panel must show.
class WaitingBackend : public kp::test::FakeRestBackend
{
public:
    QCoro::Task<Result<QJsonValue>> rpc(QString, QJsonObject) override
    {
        co_return Success(QJsonValue(
            QJsonObject { { "hata", "onay_bekliyor" }, { "dogrulama_kodu", "482913" } }));
    }
};

// Does nothing unless the variable is set, so ordinary runs skip the resizing. The first picture
// is taken at the size the window already has; only the narrow one needs a resize.
void saveScreens(QmlHarness &harness, const QString &name)
{
    const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    harness.grab().save(QDir(dir).filePath(name + QStringLiteral("_1280.png")));
    harness.root()->window()->resize(480, 640);
    // Lets the layout follow the new size before the picture is taken.
    harness.settle();
    harness.grab().save(QDir(dir).filePath(name + QStringLiteral("_480.png")));
    // The window goes back to the wide size, so steps a test takes after saving, such as the click
    // on the send button, meet the layout they started with.
    harness.root()->window()->resize(1280, 720);
    harness.settle();
}

class JoinScreens : public ::testing::Test, protected kp::test::BusinessWorld
{
protected:
    // The two context properties must be set before a test calls harness.load(), because the
    // loaded QML refers to the controllers by the names testJoin and testGate.
    JoinScreens()
    {
        // The translation service is one shared instance, and the tests look up Turkish texts, so
        // the language is set anew for each test.
        TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
        waiting.signIn(QStringLiteral("staff"));
        // The first collaborator is left null here, so requests reach the fake through the getter.
        // The getter returns a reference to a member of this fixture, and the other pointers also
        // refer to objects the fixture owns.
        join.setCollaborators({ nullptr, [this]() -> BackendClient & { return waiting; }, &prefs,
            &clock, &analytics });
        join.setBusinessService(service.get());
        harness.setContextProperty(QStringLiteral("testJoin"), &join);
        harness.setContextProperty(QStringLiteral("testGate"), &gate);
    }

    // Members are destroyed in reverse order. The harness comes last so that the QML scene goes
    // before the controllers it is bound to, and the backend, preferences and analytics come
    // before the join controller that points to them.
    WaitingBackend waiting;
    MemoryPreferences prefs;
    AnalyticsService analytics;
    JoinTeamController join;
    MembershipGate gate;
    QmlHarness harness;
};

TEST_F(JoinScreens, JoinScreenShowsTheVerificationCodeWhileWaitingScreenshot)
{
    ASSERT_TRUE(harness.load(QStringLiteral("JoinTeamScreen { anchors.fill: parent; "
                                            "drivesRouter: false; code: \"ab12 cd34\"; "
                                            "controller: testJoin }")))
        << harness.errors().toStdString();
    // The screen was given "ab12 cd34"; the controller holds it with the space dropped and the
    // letters raised.
    EXPECT_EQ(join.code(), u"AB12CD34");
    EXPECT_NE(harness.findText(QStringLiteral("Size verilen kodu girin")), nullptr);
    EXPECT_NE(harness.findText(QStringLiteral("Kendi kayıtlarım ne olacak?")), nullptr);
    // Both panels exist from the start and are only hidden, so the test asks for visibility and
    // not for absence.
    EXPECT_FALSE(harness.findByObjectName(QStringLiteral("joinWaitingPanel"))->isVisible());
    EXPECT_FALSE(harness.findByObjectName(QStringLiteral("joinSignInNotice"))->isVisible());
    saveScreens(harness, QStringLiteral("join_team_empty"));

    harness.click(harness.findByObjectName(QStringLiteral("joinSendButton")));
    // The click only starts the request, so the test waits until the answer has reached the
    // controller before it looks at the panel.
    ASSERT_TRUE(harness.waitFor([&] { return join.verificationCode() == u"482913"; }));
    harness.settle(); // the button's caption fades back in
    EXPECT_TRUE(harness.findByObjectName(QStringLiteral("joinWaitingPanel"))->isVisible());
    EXPECT_NE(harness.findText(QStringLiteral("482913")), nullptr);
    EXPECT_NE(harness.findText(QStringLiteral("Onay durumunu kontrol et")), nullptr);
    saveScreens(harness, QStringLiteral("join_team_waiting"));
}

TEST_F(JoinScreens, SignedOutUserIsSentToThePhoneSignInWithTheCodeKept)
{
    // Undoes the fixture's sign-in before the screen is loaded.
    waiting.signOut();
    ASSERT_TRUE(harness.load(QStringLiteral("JoinTeamScreen { anchors.fill: parent; "
                                            "drivesRouter: false; controller: testJoin }")))
        << harness.errors().toStdString();
    // This screen was loaded without a code, so the code is entered through the controller, as an
    // edit made after loading.
    join.setCode(QStringLiteral("KT7PM2XQ"));
    EXPECT_TRUE(harness.findByObjectName(QStringLiteral("joinSignInNotice"))->isVisible());
    EXPECT_FALSE(harness.findByObjectName(QStringLiteral("joinSendButton"))->isVisible());
    // The navigator is found by object name as a plain QObject, so the spy needs the signal's
    // signature as text. It must be attached before the click, or the request would be missed.
    QSignalSpy navigation(harness.root()->findChild<QObject *>(QStringLiteral("navigator")),
        SIGNAL(navigationRequested(QString, QVariant, bool)));
    harness.click(harness.findByObjectName(QStringLiteral("joinPhoneButton")));
    ASSERT_EQ(navigation.size(), 1);
    EXPECT_EQ(navigation.first().first().toString(), u"/telefonla-devam");
    // The same click also stored the code in the preferences, where it outlasts the trip to the
    // sign-in page.
    EXPECT_EQ(prefs.string(PendingJoinCode::codeKey), u"KT7PM2XQ");
    saveScreens(harness, QStringLiteral("join_team_signed_out"));
}

// A join link reaches a shop without an account: the code it filled in is no edit of the user's
// (leaving asks nothing), a changed code is; leaving declines, so the kept code is dropped and
// the next start does not open the page again.
TEST_F(JoinScreens, ALinksCodeIsNoEditAndLeavingTheScreenDeclinesIt)
{
    waiting.signOut();
    // Stored before the screen loads, as if the link had already left its code; the same code is
    // then handed to the screen.
    ASSERT_TRUE(PendingJoinCode(&prefs, &clock).save(QStringLiteral("KT7PM2XQ")));
    ASSERT_TRUE(harness.load(QStringLiteral("JoinTeamScreen { anchors.fill: parent; "
                                            "drivesRouter: false; code: \"KT7PM2XQ\"; "
                                            "controller: testJoin }")))
        << harness.errors().toStdString();
    QObject *screen = harness.root();
    EXPECT_TRUE(harness.findByObjectName(QStringLiteral("joinSignInNotice"))->isVisible())
        << "without an account the screen says one is needed and leads to the sign-in";
    struct Step
    {
        const char *code;
        bool unsaved;
    };
    // The flag compares with the link's code, not with the previous step: one missing character
    // counts as an edit, a different full code does too, and typing KT7PM2XQ again clears it.
    const Step steps[] = { { "KT7PM2XQ", false }, { "KT7PM2X", true }, { "ZZ99ZZ99", true },
        { "KT7PM2XQ", false } };
    EXPECT_FALSE(screen->property("hasUnsavedChanges").toBool()) << "the link's own code";
    for (const Step &step : steps) {
        join.setCode(QString::fromLatin1(step.code));
        EXPECT_EQ(screen->property("hasUnsavedChanges").toBool(), step.unsaved) << step.code;
    }
    QSignalSpy back(
        harness.root()->findChild<QObject *>(QStringLiteral("navigator")), SIGNAL(backRequested()));
    harness.click(harness.findByObjectName(QStringLiteral("joinBackButton")));
    EXPECT_EQ(back.size(), 1) << "left at once, nothing asked";
    // A new object over the same preferences and clock finds nothing, so the code is gone from the
    // store itself.
    EXPECT_EQ(PendingJoinCode(&prefs, &clock).pending(), std::nullopt);
}

TEST_F(JoinScreens, GatePanelCoversThePageAndSignsOutFirstScreenshot)
{
    std::optional<QString> refusal = QStringLiteral(
        "2 kayıt henüz buluta yüklenemedi. İnternet bağlantınızı kontrol edip tekrar deneyin.");
    MembershipGate::Hooks hooks;
    // A definite false means the membership is refused and sets revoked. An empty optional would
    // mean that no answer came, which leads to the offline panel instead.
    hooks.checkMembership
        = [](QString, QString) -> QCoro::Task<std::optional<bool>> { co_return false; };
    hooks.signOut = [&refusal]() -> QCoro::Task<std::optional<QString>> {
        // A copy: GCC 12 moves from a captured name in co_return.
        const std::optional<QString> reason = refusal;
        co_return reason;
    };
    hooks.prefs = &prefs;
    hooks.clock = &clock;
    gate.setHooks(hooks);
    // The same two ids are given to the cover in the QML below, so the gate and the cover speak of
    // one user and one business.
    gate.setUserId(QStringLiteral("staff"));
    gate.setBusinessId(QStringLiteral("boss-shop"));
    ASSERT_TRUE(harness.load(
        QStringLiteral("Item { anchors.fill: parent; "
                       "Label { anchors.centerIn: parent; text: \"Gizli sayfa\" } "
                       "MembershipGateCover { anchors.fill: parent; userId: \"staff\"; "
                       "businessId: \"boss-shop\"; gate: testGate } }"),
        QStringLiteral("import QtQuick.Controls")))
        << harness.errors().toStdString();
    // The test does not start the check itself. It waits for both conditions, so that the panel is
    // read only after the check has ended.
    ASSERT_TRUE(harness.waitFor([&] { return gate.revoked() && !gate.checking(); }));
    harness.settle();
    EXPECT_TRUE(harness.findByObjectName(QStringLiteral("membershipPanel"))->isVisible());
    EXPECT_NE(harness.findText(QStringLiteral("Bu işletmeye erişiminiz kapatıldı.")), nullptr);
    EXPECT_NE(
        harness.findText(QStringLiteral("Üyeliğiniz için işletme sahibiyle görüşün.")), nullptr);

    // Attached before the click, so that the zero below proves the signal was not sent during the
    // whole attempt.
    QSignalSpy signedOut(&gate, &MembershipGate::signedOut);
    harness.click(harness.findByObjectName(QStringLiteral("membershipSignOut")));
    // The refusal arrives asynchronously and ends up as the gate's extra message. The user is
    // still signed in then, so signedOut must not have been emitted.
    ASSERT_TRUE(harness.waitFor([&] { return !gate.extraMessage().isEmpty(); }));
    EXPECT_EQ(signedOut.size(), 0);
    EXPECT_NE(harness.findText(*refusal), nullptr);
    saveScreens(harness, QStringLiteral("membership_gate_revoked"));
}

} // namespace
