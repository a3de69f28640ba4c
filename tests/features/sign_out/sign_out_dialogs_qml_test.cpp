// The sign-out's dialogs on a screen: the first question, the second one with its count when
// records are stuck, the forced sign-out, and the welcome route at the end.

#include "backend_client/settings_service.h"
#include "core/analytics_service.h"
#include "features/auth/auth_controller.h"
#include "features/auth/guest_mode_service.h"
#include "features/auth/sign_out_flow.h"
#include "features/auth/sign_out_guard.h"
#include "shell/routes/router.h"
#include "sign_out_fakes.h"
#include "ui/snack_bars.h"

#include "support/qml_harness.h"

#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace kp;

namespace {

/// The shown item with this object name (dialogs keep their closed twins in the tree).
QQuickItem *shown(QQuickItem *item, const QString &name)
{
    // An invisible item ends the search of its whole branch, so a closed dialog's button is passed
    // over even when an open dialog has one of the same name. A null item is accepted and gives
    // null.
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    // Depth first in child order: the first visible match wins.
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = shown(child, name))
            return found;
    return nullptr;
}

class SignOutDialogsScreen : public kp::test::SignedInComputer
{
protected:
    void SetUp() override
    {
        // The base creates auth, which the flow's lambda dereferences whenever it is asked for the
        // controller.
        SignedInComputer::SetUp();
        flow.setController([this]() -> AuthController & { return *auth; });
        // The router is a singleton and keeps the route on which an earlier test ended, such as
        // "/" after a forced sign-out.
        Router::instance().resetTo(QStringLiteral("/home"));
    }

    QQuickItem *button(const QString &name)
    {
        // The search starts at the window's content item, so items placed outside the loaded root
        // are found too. The result is null while no such button is shown.
        return shown(harness.root()->window()->contentItem(), name);
    }

    // Declared before the harness and so destroyed after it: the loaded QML refers to this object
    // through testFlow.
    SignOutFlow flow;
    kp::test::QmlHarness harness;
};

} // namespace

TEST_F(SignOutDialogsScreen, StuckRecordsAreNamedAndTheForcedSignOutEndsAtTheWelcomeRoute)
{
    // Sets all four counts to 3. The drain result is not 0, so uploadBusiness leaves the unsynced
    // count as it is and the second question has to appear.
    sync->stuck(3);
    // Must come before load, because the QML resolves the name testFlow while it is being created.
    harness.setContextProperty(QStringLiteral("testFlow"), &flow);
    ASSERT_TRUE(harness.load(QStringLiteral("Item { anchors.fill: parent; SignOutDialogs { "
                                            "objectName: \"signOut\"; flow: testFlow } }")));
    // The method is looked up by name at run time and the result is not checked, so a renamed
    // start shows up only as the wait below running out.
    QMetaObject::invokeMethod(harness.findByObjectName(QStringLiteral("signOut")), "start");

    ASSERT_TRUE(harness.waitFor([&] {
        return harness.findText(
            QStringLiteral("Hesabınızdan çıkış yapmak istediğinize emin misiniz?"));
    }));
    harness.click(button(QStringLiteral("confirmAccept")));

    const QString question = QStringLiteral(
        "3 kayıt henüz buluta yüklenemedi. Şimdi çıkarsanız bu kayıtlar KALICI OLARAK SİLİNİR.\n\n"
        "Önerilen: internete bağlanıp birkaç saniye bekleyin, sonra tekrar deneyin.");
    // Both dialogs name their button confirmAccept, so the second click has to wait for this text;
    // otherwise it could land on the first dialog.
    ASSERT_TRUE(harness.waitFor([&] { return harness.findText(question) != nullptr; }));
    EXPECT_TRUE(harness.findText(QStringLiteral("Yüklenmemiş veri var")));
    // Accepting the first question has wiped nothing yet.
    EXPECT_EQ(kp::test::rowsInEveryTable(ledger), 26);

    harness.click(button(QStringLiteral("confirmAccept"))); // "Yine de çık"
    ASSERT_TRUE(harness.waitFor([&] { return Router::instance().currentName() == u"/"; }));
    // The welcome route is the only entry, so there is no way back to a screen of the signed-out
    // account.
    EXPECT_EQ(Router::instance().depth(), 1);
    EXPECT_EQ(kp::test::rowsInEveryTable(ledger), 0);
    EXPECT_EQ(auth->status(), AuthStatus::Unauthenticated);
}

TEST_F(SignOutDialogsScreen, CancelLeavesEverythingAsItWas)
{
    harness.setContextProperty(QStringLiteral("testFlow"), &flow);
    ASSERT_TRUE(harness.load(QStringLiteral("Item { anchors.fill: parent; SignOutDialogs { "
                                            "objectName: \"signOut\"; flow: testFlow } }")));
    QMetaObject::invokeMethod(harness.findByObjectName(QStringLiteral("signOut")), "start");
    ASSERT_TRUE(
        harness.waitFor([&] { return button(QStringLiteral("confirmCancel")) != nullptr; }));
    harness.click(button(QStringLiteral("confirmCancel")));
    ASSERT_TRUE(harness.waitFor([&] { return flow.stage() == SignOutFlow::Stage::Idle; }));
    // Lets late work finish, so that the empty call list below is not merely read too early.
    harness.settle();
    // Not even the counts were asked for: the guard starts its work after the first question is
    // accepted.
    EXPECT_TRUE(sync->calls.isEmpty());
    EXPECT_TRUE(auth->hasUser());
    EXPECT_EQ(Router::instance().currentName(), u"/home");
    // The question can be asked again.
    flow.begin();
    EXPECT_TRUE(
        harness.waitFor([&] { return button(QStringLiteral("confirmCancel")) != nullptr; }));
}

TEST_F(SignOutDialogsScreen, AForcedSignOutWhileOfflineSaysSoOnScreenAndKeepsTheRecords)
{
    sync->stuck(3);
    // The fake now returns an OfflineFailure and keeps its session, so the forced sign-out fails
    // before the wipe.
    backend.logout = kp::test::LogoutOutcome::offline;
    // The snack bar is a singleton; one left visible by an earlier test would satisfy the wait
    // below at once.
    SnackBars::instance().dismiss();
    harness.setContextProperty(QStringLiteral("testFlow"), &flow);
    ASSERT_TRUE(harness.load(QStringLiteral("Item { anchors.fill: parent; SignOutDialogs { "
                                            "objectName: \"signOut\"; flow: testFlow } }")));
    QMetaObject::invokeMethod(harness.findByObjectName(QStringLiteral("signOut")), "start");
    ASSERT_TRUE(
        harness.waitFor([&] { return button(QStringLiteral("confirmAccept")) != nullptr; }));
    harness.click(button(QStringLiteral("confirmAccept")));
    ASSERT_TRUE(
        harness.waitFor([&] { return harness.findText(QStringLiteral("Yüklenmemiş veri var")); }));
    harness.click(button(QStringLiteral("confirmAccept"))); // "Yine de çık"
    ASSERT_TRUE(harness.waitFor([&] { return SnackBars::instance().isVisible(); }));
    EXPECT_EQ(SnackBars::instance().kind(), SnackBars::Error);
    // The middle sentence is the message of the fake backend's OfflineFailure, so the cause
    // reaches the user along with the outcome.
    EXPECT_EQ(SnackBars::instance().message(),
        u"Çıkış yapılamadı; bu bilgisayardaki kayıtlar silinmedi. İnternet bağlantısı yok. "
        u"Bağlantıyı kontrol edip tekrar deneyin.");
    EXPECT_EQ(kp::test::rowsInEveryTable(ledger), 26) << "nothing was wiped";
    EXPECT_EQ(auth->status(), AuthStatus::Authenticated);
    EXPECT_EQ(Router::instance().currentName(), u"/home");
    // Leaves no message behind for the tests that follow in this process.
    SnackBars::instance().dismiss();
}
