// The sign-out's questions: straight to the welcome route when nothing waits, the second
// question with its count when records are stuck, and the forced sign-out behind it.

#include "backend_client/settings_service.h"
#include "core/analytics_service.h"
#include "features/auth/auth_controller.h"
#include "features/auth/guest_mode_service.h"
#include "features/auth/sign_out_flow.h"
#include "features/auth/sign_out_guard.h"
#include "sign_out_fakes.h"

#include "support/await_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;
using Stage = SignOutFlow::Stage;

namespace {

class Flow : public kp::test::SignedInComputer
{
protected:
    void SetUp() override
    {
        SignedInComputer::SetUp();
        flow.setController([this]() -> AuthController & { return *auth; });
    }

    SignOutFlow flow;
};

} // namespace

TEST_F(Flow, NothingPendingLeadsStraightToTheWelcomeRoute)
{
    QSignalSpy signedOut(&flow, &SignOutFlow::signedOut);
    flow.begin();
    EXPECT_EQ(flow.stage(), Stage::Confirming);
    // The database thread is held, so the sign-out is certainly still running when looked at:
    // a busy machine can otherwise answer every step before the first look.
    ledger.hold();
    flow.answerConfirm(true);
    EXPECT_EQ(flow.stage(), Stage::Working);
    EXPECT_EQ(flow.progressText(), u"Verileriniz yedekleniyor...");
    ledger.release();
    ASSERT_TRUE(ledger.settleUntil([&] { return signedOut.count() == 1; }));
    EXPECT_EQ(flow.stage(), Stage::Idle);
    EXPECT_EQ(auth->status(), AuthStatus::Unauthenticated);
}

TEST_F(Flow, CancelChangesNothing)
{
    flow.begin();
    flow.answerConfirm(false); // "İptal", or the dialog dismissed
    EXPECT_EQ(flow.stage(), Stage::Idle);
    ledger.settle();
    EXPECT_TRUE(sync->calls.isEmpty());
    EXPECT_TRUE(backend.scopes.isEmpty());
    EXPECT_TRUE(auth->hasUser());
}

TEST_F(Flow, StuckRecordsAskAgainWithTheirCountAndTheAnswerDecides)
{
    struct Case
    {
        const char *name;
        int live;
        QString question;
    };
    const std::vector<Case> cases {
        { "three live actions", 3,
            QStringLiteral("3 kayıt henüz buluta yüklenemedi. Şimdi çıkarsanız bu kayıtlar "
                           "KALICI OLARAK SİLİNİR.\n\nÖnerilen: internete bağlanıp birkaç saniye "
                           "bekleyin, sonra tekrar deneyin.") },
        // Only dead actions: nothing live to count, the text without a number.
        { "dead actions only", 0,
            QStringLiteral("Veriler buluta yüklenemedi. Şimdi çıkarsanız yüklenmemiş kayıtlar "
                           "kaybolabilir.") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sync->stuck(c.live);
        sync->queued = Success(2);
        flow.begin();
        flow.answerConfirm(true);
        ASSERT_TRUE(ledger.settleUntil([&] { return flow.stage() == Stage::AskingForce; }));
        EXPECT_EQ(flow.unsentCount(), c.live);
        EXPECT_EQ(flow.forceQuestion(), c.question);
        EXPECT_TRUE(auth->hasUser());
        // "Vazgeç": still signed in, nothing lost.
        flow.answerForce(false);
        EXPECT_EQ(flow.stage(), Stage::Idle);
        EXPECT_EQ(kp::test::rowsInEveryTable(ledger), 26);
    }

    // "Yine de çık": the forced sign-out under its own text, then the welcome route.
    QSignalSpy signedOut(&flow, &SignOutFlow::signedOut);
    flow.begin();
    flow.answerConfirm(true);
    ASSERT_TRUE(ledger.settleUntil([&] { return flow.stage() == Stage::AskingForce; }));
    flow.answerForce(true);
    EXPECT_EQ(flow.progressText(), u"Çıkış yapılıyor...");
    ASSERT_TRUE(ledger.settleUntil([&] { return signedOut.count() == 1; }));
    EXPECT_EQ(kp::test::rowsInEveryTable(ledger), 0);
    EXPECT_EQ(backend.scopes, QList<SignOutScope>({ SignOutScope::local }));
}

TEST_F(Flow, AForcedSignOutThatFailsReportsOnceAndStaysSignedIn)
{
    sync->stuck(3);
    backend.logout = kp::test::LogoutOutcome::offline;
    QSignalSpy failed(&flow, &SignOutFlow::failed);
    flow.begin();
    flow.answerConfirm(true);
    ASSERT_TRUE(ledger.settleUntil([&] { return flow.stage() == Stage::AskingForce; }));
    flow.answerForce(true);
    ASSERT_TRUE(ledger.settleUntil([&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.at(0).at(0).toString(),
        u"Çıkış yapılamadı; bu bilgisayardaki kayıtlar silinmedi. İnternet bağlantısı yok. "
        u"Bağlantıyı kontrol edip tekrar deneyin.");
    EXPECT_EQ(flow.stage(), Stage::Idle);
    EXPECT_TRUE(auth->hasUser());
    EXPECT_EQ(auth->errorMessage(), QString()); // shown once, then cleared
}
