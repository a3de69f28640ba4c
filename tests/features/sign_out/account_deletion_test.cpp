// Deleting the account: the reason call and its limit, the server's answer deciding whether
// anything local is touched, and the wipe after a deletion.

#include "backend_client/settings_service.h"
#include "core/analytics_service.h"
#include "features/auth/account_deletion.h"
#include "features/auth/account_deletion_form.h"
#include "features/auth/auth_controller.h"
#include "features/auth/guest_mode_service.h"
#include "features/auth/sign_out_guard.h"
#include "sign_out_fakes.h"

#include "support/await_task.h"
#include "support/log_capture.h"

#include <QObject>
#include <QSignalSpy>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;

namespace {

using kp::test::kLedgerKey;
// The refusal test and the form test both compare this text in full, so a change of wording in the
// app has to be made here too.
const QString kServerRefused = QStringLiteral(
    "Hesabınız sunucuda silinemedi, bu yüzden bu bilgisayardaki kayıtlara da dokunmadık. İnternet "
    "bağlantınızı kontrol edip tekrar deneyin; sorun sürerse destekle iletişime geçin.");

/// A reason call that answers only when told.
class Latch : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    // No test here emits this, so a coroutine that awaits it stays suspended.
    void opened();
};

// The base SetUp signs in and installs the sign-out guard but no AccountDeletion, so a test that
// deletes must call useDeletion first.
class Deletion : public kp::test::SignedInComputer
{
protected:
    // Takes the collaborators by value and overwrites backend and clock with the fixture's own, so
    // a caller sets only what it wants to differ, such as saveReason. Calling it again replaces
    // the previous AccountDeletion, which lets each case of a loop start with a new one.
    void useDeletion(AccountDeletion::Collaborators d)
    {
        d.backend = [this]() -> BackendClient & { return backend; };
        d.clock = &clock;
        auth->setAccountDeletion(std::make_unique<AccountDeletion>(*auth, d));
    }

    bool nothingLocalTouched()
    {
        // SetUp leaves one row in each of 26 tables and six secure keys. The marker, the session
        // and the recorded scopes are checked as well, because a sign-out that had started could
        // leave the rows intact and still have changed one of those.
        return kp::test::rowsInEveryTable(ledger) == 26 && memory->keys().size() == 6
            && !memory->read(SignOutGuard::markerKey) && backend.session.has_value()
            && backend.scopes.isEmpty();
    }
};

} // namespace

TEST_F(Deletion, TheReasonGoesFirstWithItsCodeTextAndVersion)
{
    struct Case
    {
        const char *name;
        std::optional<QString> reason;
        std::optional<QString> description;
        // A default QJsonValue is JSON null: a missing text is sent as null, not left out of the
        // parameters.
        QJsonValue sentDescription;
    };
    const std::vector<Case> cases {
        { "reason and text", QStringLiteral("fiyat"), QStringLiteral("Pahalı geldi"),
            QStringLiteral("Pahalı geldi") },
        { "reason without text", QStringLiteral("diger"), std::nullopt, QJsonValue() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The backend is shared by the cases, so the calls of the previous one must go before the
        // size check below.
        backend.rpcCalls.clear();
        useDeletion({});
        // A 500 keeps the test's world as it is for the next case.
        backend.functionStatuses = { 500 };
        // The description comes first and the reason second, the reverse of the order in Case.
        EXPECT_FALSE(awaitTask(auth->deleteAccount(c.description, c.reason)));
        ASSERT_EQ(backend.rpcCalls.size(), 1);
        EXPECT_EQ(backend.rpcCalls[0].first, u"hesap_silme_nedeni_kaydet");
        // The whole object is compared, so an extra parameter fails the test just as a missing one
        // does.
        EXPECT_EQ(backend.rpcCalls[0].second,
            QJsonObject({ { "p_neden", *c.reason }, { "p_aciklama", c.sentDescription },
                { "p_surum", "1.39.8+139" } }));
    }
    // Without a reason there is no procedure call; the deletion goes straight on.
    backend.rpcCalls.clear();
    // The cases above share this list, so it is emptied to let the comparison below see this
    // attempt alone.
    backend.functionCalls.clear();
    backend.functionStatuses = { 500 };
    EXPECT_FALSE(awaitTask(auth->deleteAccount(std::nullopt, std::nullopt)));
    EXPECT_TRUE(backend.rpcCalls.isEmpty());
    EXPECT_EQ(backend.functionCalls, QStringList({ QStringLiteral("delete-user") }));
}

TEST_F(Deletion, AServerThatDidNotDeleteLeavesEverythingLocal)
{
    struct Case
    {
        const char *name;
        int status; // 0: no answer
    };
    // The cases run in one world without a new SetUp, so a case that touched local data would make
    // the later ones fail too.
    for (const Case &c :
        { Case { "status 500", 500 }, Case { "second 401", 401 }, Case { "no answer", 0 } }) {
        SCOPED_TRACE(c.name);
        useDeletion({});
        // Exactly one status is queued. A second function call in the same attempt would find the
        // list empty, get 200 and count as a deletion, so a silent retry would show up here as a
        // failure.
        backend.functionStatuses = { c.status };
        kp::test::LogCapture log;
        EXPECT_FALSE(awaitTask(auth->deleteAccount(std::nullopt, std::nullopt)));
        EXPECT_EQ(auth->errorMessage(), kServerRefused);
        EXPECT_TRUE(nothingLocalTouched());
        EXPECT_EQ(auth->status(), AuthStatus::Error);
        EXPECT_TRUE(auth->hasUser());
        EXPECT_FALSE(auth->isLoading());
        EXPECT_FALSE(auth->deletingAccount());
        // The wipe stops the sync engine first, so a recorded stop would mean that the wipe had
        // begun.
        EXPECT_FALSE(sync->calls.contains(QStringLiteral("stop")));
        // Without an answer there is no status that the log could name.
        if (c.status != 0) {
            EXPECT_TRUE(
                log.errors().join(u'\n').contains(QStringLiteral("Sunucu %1 döndü").arg(c.status)));
        }
    }
}

TEST_F(Deletion, ADeletedAccountLeavesOnlyTheLedgerKeyAndEmptyTables)
{
    // No function status is queued, so the fake answers 200 and the server counts as having
    // deleted the account.
    useDeletion({});
    backend.rpcAnswer = Failure(RemoteFailure(QStringLiteral("boom"), QStringLiteral("XX000")));
    kp::test::LogCapture log;
    EXPECT_TRUE(awaitTask(auth->deleteAccount(QStringLiteral("Zor geldi"), QStringLiteral("zor"))));
    // The failed reason call is only logged.
    EXPECT_TRUE(log.contains(QStringLiteral("Silme nedeni kaydedilemedi (silme sürüyor): ")));
    EXPECT_EQ(kp::test::rowsInEveryTable(ledger), 0);
    // Of the six keys only the ledger's remains. The exact list also proves that the sign-out
    // marker was removed once the wipe was complete.
    EXPECT_EQ(memory->keys(), QStringList({ kLedgerKey }));
    // One sign-out, with local scope. The fake answers it by dropping the session and emitting
    // signedOut, the event that the sessionLost check below is about.
    EXPECT_EQ(backend.scopes, QList<SignOutScope>({ SignOutScope::local }));
    EXPECT_EQ(auth->status(), AuthStatus::Unauthenticated);
    EXPECT_FALSE(auth->sessionLost()); // the signed-out event that followed was expected
    EXPECT_FALSE(auth->deletingAccount());
    EXPECT_FALSE(settings.cachedId().has_value());
    EXPECT_EQ(auth->errorMessage(), QString());
}

TEST_F(Deletion, AReasonCallThatHangsDelaysTheDeletionByAtMostFiveSeconds)
{
    Latch never;
    AccountDeletion::Collaborators d;
    d.saveReason = [&never](QString, std::optional<QString>) -> QCoro::Task<Result<>> {
        auto waiting = qCoro(&never, &Latch::opened);
        co_await waiting;
        co_return Success();
    };
    useDeletion(d);
    // A QCoro task starts running when it is called, so the reason call is already under way here
    // although nothing awaits the result yet.
    QCoro::Task<bool> deleting = auth->deleteAccount(std::nullopt, QStringLiteral("deneme"));
    // Lets the deletion reach its wait before the fake clock moves.
    ledger.settle();
    // Both sides of the limit are checked: one millisecond short of it the server function has not
    // been called, and the last millisecond lets the deletion go on.
    clock.advance(AccountDeletion::reasonWaitMs - 1);
    ledger.settle();
    EXPECT_TRUE(backend.functionCalls.isEmpty());
    clock.advance(1);
    EXPECT_TRUE(awaitTask(std::move(deleting)));
    EXPECT_EQ(backend.functionCalls, QStringList({ QStringLiteral("delete-user") }));
}

TEST_F(Deletion, AWipeThatFailsAfterTheServerDeletedKeepsTheMarkerForTheNextStart)
{
    useDeletion({});
    memory->write(QStringLiteral("user_id"), QStringLiteral("u1"));
    // The secure store refuses deletions: the tables go, the keys and the marker stay.
    memory->failWrites = false;
    auto *raw = memory.get();
    // The store starts refusing only when the sync engine is stopped. The marker is written before
    // that point and so gets in, while the removal of the keys comes after it and fails.
    sync->onStop = [raw] { raw->failWrites = true; };
    // The result is false although the server answered 200, so false alone does not mean that the
    // account still exists; the message tells the two apart.
    EXPECT_FALSE(awaitTask(auth->deleteAccount(std::nullopt, std::nullopt)));
    EXPECT_EQ(auth->errorMessage(),
        u"Hesabınız silindi ancak cihazdaki oturum bilgileri henüz temizlenemedi. Uygulamayı "
        u"yeniden açıp tekrar deneyin.");
    EXPECT_EQ(kp::test::rowsInEveryTable(ledger), 0);
    raw->failWrites = false;
    EXPECT_EQ(memory->read(SignOutGuard::markerKey), QStringLiteral("true"));
}

TEST_F(Deletion, TheFormHandsOverTheChosenCodeAndTheTrimmedText)
{
    struct Case
    {
        const char *name;
        // An index into the form's seven reasons, 0 to 6. -1 means that none is chosen, and 7 is
        // the first index past the end.
        int selected;
        QString typed;
        std::optional<QString> code;
        std::optional<QString> description;
    };
    const std::vector<Case> cases {
        { "nothing chosen", -1, QString(), std::nullopt, std::nullopt },
        // The text field is hidden without a reason: what it held is not sent.
        { "text without a reason", -1, QStringLiteral("merhaba"), std::nullopt, std::nullopt },
        { "reason only", 4, QStringLiteral("   "), QStringLiteral("fiyat"), std::nullopt },
        { "reason and text", 6, QStringLiteral("  Kapattım dükkânı \n"), QStringLiteral("diger"),
            QStringLiteral("Kapattım dükkânı") },
        { "out of range", 7, QStringLiteral("x"), std::nullopt, std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each case, so no selection or text carries over from the one before.
        AccountDeletionForm form;
        form.setController([this]() -> AuthController & { return *auth; });
        form.selectReason(c.selected);
        form.setDescription(c.typed);
        // The text field shows exactly when the index yields a code, so 7 hides it just as -1
        // does.
        EXPECT_EQ(form.showsDescription(), c.code.has_value());
        EXPECT_EQ(form.reasonCode(), c.code);
        EXPECT_EQ(form.trimmedDescription(), c.description);
    }
    AccountDeletionForm form;
    EXPECT_EQ(form.reasonLabels().size(), 7);
    EXPECT_EQ(form.reasonLabels().first(), u"Sadece denemek istemiştim");
    // Text beyond the limit is cut to descriptionLimit, not refused.
    form.setDescription(QString(600, u'a'));
    EXPECT_EQ(form.description().size(), AccountDeletion::descriptionLimit);
}

TEST_F(Deletion, TheFormReportsTheOutcomeOnce)
{
    useDeletion({});
    AccountDeletionForm form;
    form.setController([this]() -> AuthController & { return *auth; });
    QSignalSpy failed(&form, &AccountDeletionForm::failed);
    QSignalSpy deleted(&form, &AccountDeletionForm::deleted);
    // Serves the first attempt only; the second finds the list empty and gets 200.
    backend.functionStatuses = { 500 };
    awaitTask(form.deleteAccount());
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), kServerRefused);
    EXPECT_EQ(auth->errorMessage(), QString()); // shown once by the snack bar, then cleared
    EXPECT_FALSE(form.busy());

    // Index 1 stands for the code "zor", which the last check finds in the recorded call. The same
    // form is used again, so a failed attempt must leave it able to start another.
    form.selectReason(1);
    awaitTask(form.deleteAccount());
    EXPECT_EQ(deleted.count(), 1);
    EXPECT_EQ(backend.rpcCalls.last().second.value("p_neden").toString(), u"zor");
}

#include "account_deletion_test.moc"
