// Signing out: the upload guard, the forced sign-out's wipe, the marker that finishes a wipe
// cut short, and a logout that gets no answer.

#include "backend_client/settings_service.h"
#include "core/analytics_service.h"
#include "features/auth/auth_controller.h"
#include "features/auth/guest_mode_service.h"
#include "features/auth/sign_out_guard.h"
#include "sign_out_fakes.h"

#include "support/await_task.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;

namespace {

using kp::test::kLedgerKey;

// Extends the shared signed-in fixture with a way back to its starting point, so one test body can
// run a whole table of sign-outs. Without that, what one case leaves behind (emptied tables, a
// marker, a recorded logout) would decide the outcome of the next.
class SignOut : public kp::test::SignedInComputer
{
protected:
    /// A fresh signed-in computer for the next case of a table.
    void startOver()
    {
        // The old controller goes before its surroundings are emptied and replaced. auth is null
        // from here until SetUp() fills it again, so nothing in between may use it.
        auth.reset();
        // The list comes from the guard itself, so a table added to the wipe is emptied here too.
        // SetUp() then seeds the rows again, which the cases expecting data to survive depend on.
        for (const QString &table : SignOutGuard::clearedTables())
            ledger.exec(QStringLiteral("DELETE FROM ") + table);
        for (const QString &key : memory->keys())
            memory->remove(key);
        // A case may have left these switches on. They go back before SetUp() runs and before the
        // next case writes its own marker or business key.
        memory->failReads = false;
        memory->failWrites = false;
        backend.scopes.clear();
        // A case may have swapped in a closed ledger, so the handle has to point at the open one
        // again before SetUp() builds on it.
        ledgerHandle = ledger.handle();
        sync = std::make_shared<kp::test::FakeSignOutSync>();
        SetUp();
    }
};

} // namespace

// Two attempts on one controller: the first is refused and must leave no trace, the second is
// forced and must leave nothing but the ledger key. The order matters, because the second half
// also shows that a refusal does not block a later sign-out.
TEST_F(SignOut, ThreeStuckRowsRefuseUntilForcedThenEverythingButTheLedgerKeyGoes)
{
    sync->stuck(3);
    const int rowsBefore = kp::test::rowsInEveryTable(ledger);
    ASSERT_EQ(rowsBefore, 26);

    // Opened before the first attempt, so it collects both the refusal's warning and the later one
    // about records given up.
    kp::test::LogCapture log;
    EXPECT_FALSE(awaitTask(auth->signOutGuarded()));
    EXPECT_EQ(auth->errorMessage(),
        u"3 kayıt henüz buluta yüklenemedi. İnternet bağlantınızı kontrol edip tekrar deneyin.");
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Çıkış durduruldu: 3 kayıt yüklenemedi")));
    // The selected business's rows were queued first, then the queue drained.
    EXPECT_EQ(sync->calls,
        QStringList(
            { QStringLiteral("unsynced"), QStringLiteral("upload:r1"), QStringLiteral("drain") }));
    // Refused: still signed in, nothing wiped, no marker, the logout never sent.
    EXPECT_TRUE(backend.scopes.isEmpty());
    EXPECT_TRUE(backend.session.has_value());
    EXPECT_EQ(kp::test::rowsInEveryTable(ledger), rowsBefore);
    EXPECT_FALSE(marker().has_value());
    EXPECT_FALSE(auth->isLoading());
    EXPECT_FALSE(auth->signingOut());
    // The second question counts the live actions.
    EXPECT_EQ(awaitTask(auth->signOutGuard().liveActionCount()), 3);

    // A phone sign-up's code step left open: its password is held in memory.
    ASSERT_TRUE(awaitTask(auth->signUpWithPhone(
        QStringLiteral("Gizli-Parola-93!"), QStringLiteral("0532 123 45 67"))));
    // An assertion and not an expectation: if no password were held here, finding none after the
    // wipe would prove nothing.
    ASSERT_TRUE(auth->holdsSignupPassword());
    sync->calls.clear();
    sync->onStop = [&] {
        // The engine stops before the tables are emptied.
        EXPECT_EQ(kp::test::rowsInEveryTable(ledger), rowsBefore);
    };
    EXPECT_TRUE(awaitTask(auth->signOutGuarded(true)));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Kullanıcı onayıyla 3 kayıt kaybedilecek")));
    EXPECT_EQ(backend.scopes, QList<SignOutScope>({ SignOutScope::local }));
    EXPECT_EQ(kp::test::rowsInEveryTable(ledger), 0);
    // The whole list is compared, so a leftover marker, session or selected business would fail
    // here as well.
    EXPECT_EQ(secureKeys(), QStringList({ kLedgerKey }));
    EXPECT_EQ(auth->status(), AuthStatus::Unauthenticated);
    EXPECT_FALSE(auth->hasUser());
    EXPECT_FALSE(auth->sessionLost()); // the signed-out event was expected
    EXPECT_FALSE(auth->holdsSignupPassword());
    EXPECT_FALSE(auth->isLoading());
    EXPECT_FALSE(auth->signingOut());
    // Without this line an engine that was not stopped would pass unnoticed, because the row check
    // inside onStop would simply not run.
    EXPECT_TRUE(sync->calls.contains(QStringLiteral("stop")));
    // One call after two attempts: the refused one did not make the holders forget anything.
    EXPECT_EQ(holdersForgotten, 1);
}

// Runs the step before the logout with different amounts of waiting work and compares the exact
// order of calls to the sync engine, since uploading after the drain would leave fresh actions in
// the queue.
TEST_F(SignOut, TheUploadStepDecidesByWhatWaits)
{
    struct Case
    {
        const char *name;
        // No value means the key is removed from the secure store, as when no business was chosen.
        std::optional<QString> selected;
        int unsynced;
        bool uploadFails;
        bool force;
        bool signedOut;
        QStringList calls;
        QString message;
    };
    const QString syncFailed = QStringLiteral(
        "Veriler buluta yüklenemedi, çıkış iptal edildi. İnternet bağlantınızı kontrol edin.");
    // An unforced run counts again after the drain, which is the second "unsynced" and the
    // "queued"; a forced run skips that check and goes on to "stop". In the last row the failed
    // upload also skips the drain, yet the wipe still follows.
    const std::vector<Case> cases {
        { "rows wait: upload then drain", QStringLiteral("r1"), 2, false, false, true,
            { "unsynced", "upload:r1", "drain", "unsynced", "queued", "stop" }, {} },
        { "nothing waits: no upload", QStringLiteral("r1"), 0, false, false, true,
            { "unsynced", "drain", "unsynced", "queued", "stop" }, {} },
        { "no business selected: drain only", std::nullopt, 2, false, true, true,
            { "drain", "stop" }, {} },
        { "upload fails: refused", QStringLiteral("r1"), 2, true, false, false,
            { "unsynced", "upload:r1" }, syncFailed },
        { "upload fails, forced: goes on", QStringLiteral("r1"), 2, true, true, true,
            { "unsynced", "upload:r1", "stop" }, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        if (c.selected)
            memory->write(SettingsService::selectedBusinessKey, *c.selected);
        else
            memory->remove(SettingsService::selectedBusinessKey);
        sync->calls.clear();
        sync->unsynced = Success(c.unsynced);
        sync->upload = c.uploadFails ? Result<>(Failure(AppFailure(
                           QStringLiteral("Yükleme hatası"), QStringLiteral("upload_error"))))
                                     : Result<>(Success());
        const bool outcome = awaitTask(auth->signOutGuarded(c.force));
        EXPECT_EQ(outcome, c.signedOut);
        EXPECT_EQ(auth->errorMessage(), c.message);
        EXPECT_EQ(sync->calls, c.calls);
        // Comparing two booleans checks both directions: a finished sign-out must have emptied the
        // tables, and a refused one must have kept rows.
        EXPECT_EQ(kp::test::rowsInEveryTable(ledger) == 0, c.signedOut);
    }
}

// The drain reports nothing live, so the refusal comes from the count after it: 0 unsynced rows
// but 2 queued actions. The live count stays 0, and a caller that asks for force must be ready for
// a refusal without a number of live records.
TEST_F(SignOut, DeadActionsAloneStillRefuseTheUnforcedSignOut)
{
    // Nothing live is left, but the queue still holds two dead actions.
    sync->queued = Success(2);
    EXPECT_FALSE(awaitTask(auth->signOutGuarded()));
    EXPECT_EQ(auth->errorMessage(),
        u"Senkronize edilmemiş 0 kayıt ve 2 bekleyen işlem var. Çıkış yapmadan önce verilerinizi "
        u"senkronize edin.");
    EXPECT_FALSE(marker().has_value()); // the "prepared" marker was taken back
    EXPECT_TRUE(backend.scopes.isEmpty());
    EXPECT_EQ(awaitTask(auth->signOutGuard().liveActionCount()), 0);
}

// The upload step passes and the logout request is what fails. Rows, stored session and user must
// then stay together, and the marker must go, or the next start would take this for an unfinished
// sign-out.
TEST_F(SignOut, ALogoutWithoutAnswerKeepsTheSessionAndTheData)
{
    backend.logout = kp::test::LogoutOutcome::offline;
    EXPECT_FALSE(awaitTask(auth->signOutGuarded()));
    EXPECT_EQ(
        auth->errorMessage(), u"İnternet bağlantısı yok. Bağlantıyı kontrol edip tekrar deneyin.");
    EXPECT_TRUE(backend.session.has_value());
    EXPECT_TRUE(auth->hasUser());
    EXPECT_FALSE(marker().has_value());
    EXPECT_EQ(kp::test::rowsInEveryTable(ledger), 26);
    EXPECT_TRUE(secureKeys().contains(QStringLiteral("SUPABASE_PERSIST_SESSION_KEY")));

    // Back online, the same button signs out.
    backend.logout = kp::test::LogoutOutcome::ended;
    // The same controller is used again, so this also shows that the failed attempt did not leave
    // it marked as signing out.
    EXPECT_TRUE(awaitTask(auth->signOutGuarded()));
    EXPECT_EQ(kp::test::rowsInEveryTable(ledger), 0);
}

// The marker has to be stored before the logout is sent. If the program stopped between the logout
// and the wipe without it, the next start could not know that rows were left to remove.
TEST_F(SignOut, AMarkerThatCannotBeWrittenStopsBeforeTheLogout)
{
    memory->failWrites = true;
    EXPECT_FALSE(awaitTask(auth->signOutGuarded()));
    EXPECT_EQ(auth->errorMessage(), u"Çıkış hazırlığı kaydedilemedi. Yeniden deneyin.");
    EXPECT_TRUE(backend.scopes.isEmpty());
    EXPECT_TRUE(backend.session.has_value());
}

TEST_F(SignOut, ASecondSignOutWhileOneRunsAnswersFalseWithoutAMessage)
{
    ledger.hold(); // the first one waits on the database at its wipe
    QCoro::Task<bool> first = auth->signOutGuarded();
    // A recorded scope means the logout has gone out, so the first sign-out is now past its checks
    // and held at the database.
    ASSERT_TRUE(ledger.settleUntil([&] { return !backend.scopes.isEmpty(); }));
    EXPECT_TRUE(auth->signingOut());
    // This returns while the database is still held, so the second call does not queue behind the
    // first. The empty message tells it apart from a refusal, which explains itself.
    EXPECT_FALSE(awaitTask(auth->signOutGuarded()));
    EXPECT_EQ(auth->errorMessage(), QString());
    EXPECT_EQ(backend.scopes.size(), 1);
    ledger.release();
    // The task is moved into the wait and finished here, so it does not outlive the fixture it
    // works on.
    EXPECT_TRUE(awaitTask(std::move(first)));
    EXPECT_FALSE(auth->signingOut());
}

// The marker and the session together decide. Either marker value without a session finishes the
// wipe; either one with a live session keeps the rows and asks for a new sign-out, since wiping
// would take the data of someone still signed in.
TEST_F(SignOut, AWipeLeftPendingIsFinishedAtTheNextStartOrRefused)
{
    struct Case
    {
        const char *name;
        std::optional<QString> marker;
        bool session;
        bool closedLedger;
        bool failReads;
        bool mayStart;
        bool wiped;
        QString message;
    };
    const QString signOutAgain
        = QStringLiteral("Önceki çıkış tamamlanamadı. Mevcut oturumdan yeniden çıkış yapın.");
    const std::vector<Case> cases {
        { "nothing pending", std::nullopt, false, false, false, true, false, {} },
        { "logout done, wipe cut short", QStringLiteral("true"), false, false, false, true, true,
            {} },
        // The session ended, then the stop came before "true" was written.
        { "prepared without a session", QStringLiteral("prepared"), false, false, false, true, true,
            {} },
        { "prepared with the session alive", QStringLiteral("prepared"), true, false, false, false,
            false, signOutAgain },
        { "true with a session again", QStringLiteral("true"), true, false, false, false, false,
            signOutAgain },
        { "tables cannot be emptied", QStringLiteral("true"), false, true, false, false, false,
            QStringLiteral("Önceki oturumun yerel verileri temizlenemedi. Yeniden deneyin.") },
        { "marker unreadable", QStringLiteral("true"), false, false, true, false, false,
            QStringLiteral("Cihazdaki oturum bilgisi okunamadı. Yeniden deneyin.") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        // The program stopped mid-way; this is the next start.
        if (c.marker)
            memory->write(SignOutGuard::markerKey, *c.marker);
        // SetUp() leaves a session in the backend, so the cases that start after a completed
        // logout have to remove it.
        if (!c.session)
            backend.session.reset();
        // Just the handle is swapped. The seeded ledger stays open, so its rows can still be
        // counted after the failed wipe.
        if (c.closedLedger)
            ledgerHandle = kp::test::closedLedger();
        auth = makeController();
        // Reads fail for the cleanup alone: the switch goes on after the controller is built and
        // off again before the marker and keys are read for the checks.
        memory->failReads = c.failReads;
        EXPECT_EQ(awaitTask(auth->finishSessionCleanup()), c.mayStart);
        memory->failReads = false;
        EXPECT_EQ(auth->errorMessage(), c.message);
        EXPECT_EQ(kp::test::rowsInEveryTable(ledger) == 0, c.wiped);
        if (c.wiped) {
            EXPECT_EQ(secureKeys(), QStringList({ kLedgerKey }));
        } else if (c.marker) {
            EXPECT_EQ(marker(), c.marker); // kept for the next attempt
        }
    }
}
