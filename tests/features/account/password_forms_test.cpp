// The states of the password screens over the in-memory auth service: what the reset-mail
// request shows for each outcome, the new password after a recovery link (the sign-out that
// follows never wipes records that could not be uploaded), and the password change for an
// e-mail and a phone account.

#include "account_fixture.h"

#include "features/auth/change_password_form.h"
#include "features/auth/forgot_password_form.h"
#include "features/auth/reset_password_form.h"

#include "support/qstring_printing.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::test;

namespace {

/// The first argument of every emission of a signal, as text.
QStringList texts(const QSignalSpy &spy)
{
    QStringList out;
    // value(0) gives an invalid QVariant when a signal has no argument. That becomes an empty
    // text, so the list still has one entry for each emission.
    for (const QList<QVariant> &args : spy)
        out << args.value(0).toString();
    return out;
}

} // namespace

TEST(ForgotPasswordForm, ShowsTheSentViewUnlessTheConnectionFailed)
{
    struct Case
    {
        const char *name;
        QString typed;
        std::optional<AppException> failure; // none: the backend answers
        bool offline;
        QString fieldError;
        QString snack;
        bool sentView;
    };
    const QString connection
        = QStringLiteral("Bağlantı kurulamadı. İnternetinizi kontrol edip tekrar deneyin.");
    // The last three rows set the rule for failures. Being offline and a failure whose message
    // holds "ağ" both end in the connection message and keep the request view, although the second
    // comes from a backend that is not offline. A different failure looks just like a sent mail:
    // no field error, no message, and the sent view.
    const Case cases[] = {
        { "empty", QString(), std::nullopt, false, QStringLiteral("E-posta adresi zorunludur"),
            QString(), false },
        { "not an address", QStringLiteral("ayse@"), std::nullopt, false,
            QStringLiteral("Geçerli bir e-posta adresi girin"), QString(), false },
        { "sent", QStringLiteral("  ayse@example.com "), std::nullopt, false, QString(), QString(),
            true },
        { "offline", QStringLiteral("ayse@example.com"), std::nullopt, true, QString(), connection,
            false },
        { "a message that holds 'ağ'", QStringLiteral("ayse@example.com"),
            AuthFailure(QStringLiteral("Sunucu ağ geçidi hatası"), QStringLiteral("x")), false,
            QString(), connection, false },
        { "any other failure", QStringLiteral("kimse@example.com"),
            AuthFailure(QStringLiteral("Şifre sıfırlama e-postası gönderilemedi"),
                QStringLiteral("password_reset_error")),
            false, QString(), QString(), true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so the request count and the controller's error start from
        // nothing.
        AccountWorld world;
        world.backend.offline = c.offline;
        // With a failure set, AccountBackend notes "recover" itself and returns before the fake
        // service runs, so a failed request is counted like a successful one.
        world.backend.recoverFailure = c.failure;
        ForgotPasswordForm form;
        form.setController(world.controller());
        // The spy has to exist before request() runs, since it records only what is emitted after
        // its creation.
        QSignalSpy errors(&form, &ForgotPasswordForm::errorOccurred);
        form.setEmail(c.typed);
        awaitTask(form.request());
        EXPECT_EQ(form.emailError(), c.fieldError);
        // An empty snack means that no signal came at all, not that one came with an empty text.
        EXPECT_EQ(texts(errors), c.snack.isEmpty() ? QStringList() : QStringList { c.snack });
        EXPECT_EQ(form.emailSent(), c.sentView);
        // A field error stops the request inside the form, so the count is 0. Every other case
        // makes exactly one request, the offline one included.
        EXPECT_EQ(world.backend.count("recover"), c.fieldError.isEmpty() ? 1 : 0);
        // The controller's message was shown once and cleared.
        EXPECT_EQ(world.auth->errorMessage(), QString());
        EXPECT_FALSE(form.busy());
        if (c.sentView) {
            EXPECT_EQ(form.sentAddress(), c.typed.trimmed());
        }
    }
}

TEST(ForgotPasswordForm, SendAgainShowsTheRequestWithTheSameAddressAndSendsNothing)
{
    AccountWorld world;
    ForgotPasswordForm form;
    form.setController(world.controller());
    form.setEmail(QStringLiteral("ayse@example.com"));
    awaitTask(form.request());
    ASSERT_TRUE(form.emailSent());
    // This is the link that PasswordRecoveryLink accepts. If the scheme or the name changes on one
    // side only, the mail's link no longer opens the new-password screen.
    EXPECT_EQ(world.backend.lastRedirect, u"kalvorenplus://sifre-yenile");
    // The address is still in the form, but once the mail is requested it no longer counts as
    // unsaved work.
    EXPECT_FALSE(form.hasUnsavedChanges());

    form.showRequestAgain();
    EXPECT_FALSE(form.emailSent());
    EXPECT_EQ(form.email(), u"ayse@example.com");
    // Going back only switches the view. A second mail needs another request().
    EXPECT_EQ(world.backend.count("recover"), 1);
}

TEST(ResetPasswordForm, RefusesLocallyBeforeAnyBackendCall)
{
    AccountWorld world;
    world.backend.addAccount(AccountWorld::kEmail, AccountWorld::kPassword);
    world.signInAs(AccountWorld::kEmail);
    ResetPasswordForm form;
    form.setController(world.controller());
    // The two entries differ only in the last digit, and both are otherwise acceptable, so the
    // error belongs to the repetition alone.
    form.setPassword(QStringLiteral("Yeni-Sifre-42"));
    form.setRepeat(QStringLiteral("Yeni-Sifre-43"));
    awaitTask(form.save());
    EXPECT_EQ(form.passwordError(), QString());
    EXPECT_EQ(form.repeatError(), u"Şifreler eşleşmiyor");
    // signInAs() empties the request log after its own sign-in, so an empty list here means that
    // save() called nothing.
    EXPECT_TRUE(world.backend.requests.isEmpty());
    EXPECT_TRUE(form.hasUnsavedChanges());
}

TEST(ResetPasswordForm, SavedWithNothingWaitingSignsOutToTheLogin)
{
    AccountWorld world;
    world.backend.addAccount(AccountWorld::kEmail, AccountWorld::kPassword);
    world.signInAs(AccountWorld::kEmail);
    // emitAuth() sends the session the backend holds at that moment, so the account must be signed
    // in first. The event sets the recovery mark that save() has to clear.
    world.backend.emitAuth(AuthEvent::passwordRecovery);
    ASSERT_TRUE(world.auth->passwordRecovery());

    ResetPasswordForm form;
    form.setController(world.controller());
    // A successful save both reports and leaves, through two separate signals, so each gets its
    // own spy before save() runs.
    QSignalSpy successes(&form, &ResetPasswordForm::succeeded);
    QSignalSpy leaving(&form, &ResetPasswordForm::leaveRequested);
    // The same password as before counts as saved.
    form.setPassword(AccountWorld::kPassword);
    form.setRepeat(AccountWorld::kPassword);
    // awaitTask() returns when the whole save has ended: the password update, the upload guard and
    // the sign-out. The checks below therefore need no waiting.
    awaitTask(form.save());

    EXPECT_EQ(texts(successes), QStringList { QStringLiteral("Şifreniz güncellendi") });
    EXPECT_EQ(texts(leaving), QStringList { ResetPasswordForm::kLoginRoute });
    EXPECT_FALSE(world.auth->passwordRecovery());
    EXPECT_EQ(world.auth->status(), AuthStatus::Unauthenticated);
    // The world's constructor puts a row in every table, so zero can only come from the wipe.
    EXPECT_EQ(world.ledgerRows(), 0) << "a sign-out with everything uploaded wipes the computer";
}

TEST(ResetPasswordForm, RecordsThatCouldNotBeUploadedKeepTheSessionAndGoToTheStart)
{
    AccountWorld world;
    world.backend.addAccount(AccountWorld::kEmail, AccountWorld::kPassword);
    world.signInAs(AccountWorld::kEmail);
    world.backend.emitAuth(AuthEvent::passwordRecovery);
    // Must be scripted before save(), because the guard asks the sync engine during the sign-out
    // that follows the password change. The 3 comes back in the message checked below.
    world.sync->stuck(3);
    const int rowsBefore = world.ledgerRows();
    // Without rows at the start, the later "nothing wiped" comparison would pass for an empty
    // ledger.
    ASSERT_GT(rowsBefore, 0);

    ResetPasswordForm form;
    form.setController(world.controller());
    QSignalSpy successes(&form, &ResetPasswordForm::succeeded);
    QSignalSpy errors(&form, &ResetPasswordForm::errorOccurred);
    QSignalSpy leaving(&form, &ResetPasswordForm::leaveRequested);
    form.setPassword(QStringLiteral("Yeni-Sifre-42"));
    form.setRepeat(QStringLiteral("Yeni-Sifre-42"));
    awaitTask(form.save());

    EXPECT_EQ(texts(successes), QStringList { QStringLiteral("Şifreniz güncellendi") });
    // The success and the error both appear: the password is already changed when the guard
    // refuses the sign-out, and that refusal does not undo it.
    EXPECT_EQ(texts(errors),
        QStringList { QStringLiteral("3 kayıt henüz buluta yüklenemedi. İnternet bağlantınızı "
                                     "kontrol edip tekrar deneyin.") });
    // The session is kept, so the way out is the start route and not the login.
    EXPECT_EQ(texts(leaving), QStringList { ResetPasswordForm::kStartRoute });
    // Still signed in with the new password, nothing wiped, nothing left marked for the root.
    EXPECT_EQ(world.auth->status(), AuthStatus::Authenticated);
    EXPECT_FALSE(world.auth->passwordRecovery());
    EXPECT_FALSE(world.auth->isLoading());
    EXPECT_EQ(world.auth->errorMessage(), QString());
    EXPECT_EQ(world.ledgerRows(), rowsBefore);
    // The guard refuses before the backend hears of a sign-out. A logout request here would end
    // the session while three rows still wait.
    EXPECT_EQ(world.backend.count("logout"), 0);
    EXPECT_EQ(world.backend.accounts.value(AccountWorld::kEmail).password, u"Yeni-Sifre-42");
}

TEST(ChangePasswordForm, RefusesLocallyBeforeAnyBackendCall)
{
    struct Case
    {
        const char *name;
        QString current, password, repeat;
        QString currentError, passwordError, repeatError;
    };
    const QString fresh = QStringLiteral("Yeni-Sifre-42");
    // Each row breaks one rule and leaves the others satisfied, so exactly one field may show an
    // error. In the last row the repetition is "Yeni-Sifre-42" plus one space: passwords are
    // compared exactly, without the trimming that an e-mail address gets.
    const Case cases[] = {
        { "empty current", QString(), fresh, fresh, QStringLiteral("Şifre zorunludur"), QString(),
            QString() },
        { "same as current", AccountWorld::kPassword, AccountWorld::kPassword,
            AccountWorld::kPassword, QString(), QStringLiteral("Yeni şifre eskisiyle aynı olamaz"),
            QString() },
        { "repetition differs", AccountWorld::kPassword, fresh, fresh + QLatin1Char(' '), QString(),
            QString(), QStringLiteral("Şifreler eşleşmiyor") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AccountWorld world;
        world.backend.addAccount(AccountWorld::kEmail, AccountWorld::kPassword);
        // The form needs a signed-in account. Since signInAs() clears the log afterwards, its own
        // request does not disturb the check for an empty list.
        world.signInAs(AccountWorld::kEmail);
        ChangePasswordForm form;
        form.setController(world.controller());
        form.setCurrent(c.current);
        form.setPassword(c.password);
        form.setRepeat(c.repeat);
        awaitTask(form.save());
        EXPECT_EQ(form.currentError(), c.currentError);
        EXPECT_EQ(form.passwordError(), c.passwordError);
        EXPECT_EQ(form.repeatError(), c.repeatError);
        // These refusals need no backend. Whether the current password is right can only be learnt
        // by a sign-in, which the next test covers.
        EXPECT_TRUE(world.backend.requests.isEmpty());
    }
}

TEST(ChangePasswordForm, ChangesThePasswordOfAnEmailAndOfAPhoneAccount)
{
    // A phone account has no e-mail address: its current password is checked by a sign-in
    // with its number in the "+90" form.
    for (const QString &key : { AccountWorld::kEmail, AccountWorld::kPhone }) {
        SCOPED_TRACE(key.toStdString());
        AccountWorld world;
        world.backend.addAccount(key, AccountWorld::kPassword);
        // A key that starts with "+" is signed in as a phone number, any other as an e-mail
        // address. The recorded identities are cleared too, so the list checked at the end holds
        // only the form's own password checks.
        world.signInAs(key);
        ChangePasswordForm form;
        form.setController(world.controller());
        QSignalSpy errors(&form, &ChangePasswordForm::errorOccurred);
        QSignalSpy successes(&form, &ChangePasswordForm::succeeded);
        QSignalSpy closing(&form, &ChangePasswordForm::closeRequested);

        // A wrong current password passes the local checks, because it is neither empty nor equal
        // to the new one. The backend then refuses the sign-in, which counts as a failed attempt.
        form.setCurrent(QStringLiteral("Yanlis-Parola-7"));
        form.setPassword(QStringLiteral("Yeni-Sifre-42"));
        form.setRepeat(QStringLiteral("Yeni-Sifre-42"));
        awaitTask(form.save());
        EXPECT_EQ(texts(errors), QStringList { QStringLiteral("Mevcut şifreniz hatalı") });
        EXPECT_EQ(world.auth->failedAttempts(), 1);
        EXPECT_EQ(closing.size(), 0);
        EXPECT_EQ(form.current(), u"Yanlis-Parola-7") << "the form stays as typed";

        // Only the current password is replaced. The new one and its repetition are still in the
        // form from the first try, and the second save relies on them.
        form.setCurrent(AccountWorld::kPassword);
        awaitTask(form.save());
        EXPECT_EQ(texts(successes), QStringList { QStringLiteral("Şifreniz güncellendi") });
        EXPECT_EQ(closing.size(), 1);
        // The successful check sets the count of wrong attempts back, so an earlier mistake does
        // not bring the lock nearer.
        EXPECT_EQ(world.auth->failedAttempts(), 0);
        // Two entries, one for the refused and one for the accepted check: AccountBackend records
        // the identity before it tries the password. Both must be the same key, so a phone account
        // is checked by its number.
        EXPECT_EQ(world.backend.signInIdentities, QStringList({ key, key }));
        EXPECT_EQ(world.backend.accounts.value(key).password, u"Yeni-Sifre-42");
    }
}

TEST(ChangePasswordForm, WithoutAnAddressOrANumberTheSessionHasEnded)
{
    AccountWorld world;
    world.backend.addAccount(AccountWorld::kEmail, AccountWorld::kPassword);
    world.signInAs(AccountWorld::kEmail);
    // Changes the session in place, without an auth event. The account was made with an e-mail
    // only, so nothing is left to check the current password with.
    world.backend.session->email.clear();
    ChangePasswordForm form;
    form.setController(world.controller());
    QSignalSpy errors(&form, &ChangePasswordForm::errorOccurred);
    form.setCurrent(AccountWorld::kPassword);
    form.setPassword(QStringLiteral("Yeni-Sifre-42"));
    form.setRepeat(QStringLiteral("Yeni-Sifre-42"));
    awaitTask(form.save());
    EXPECT_EQ(texts(errors),
        QStringList { QStringLiteral("Oturumunuz sona erdi. Lütfen tekrar giriş yapın.") });
    // Not even the sign-in that checks the current password is tried, since there is no identity
    // to send.
    EXPECT_TRUE(world.backend.requests.isEmpty());
}
