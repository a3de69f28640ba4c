// The password screens' states against a real gateway: the recovery by e-mail from the reset
// mail in the gateway's outbox through the link the program receives to the new password, with
// records that could not be uploaded (the user stays signed in and nothing is wiped); and the
// password change of an e-mail account and of a phone account.

#include "client_fixture.h"

#include "features/account/account_fixture.h"
#include "features/auth/change_password_form.h"
#include "features/auth/forgot_password_form.h"
#include "features/auth/password_recovery_link.h"
#include "features/auth/reset_password_form.h"

#include "support/await_task.h"
#include "support/qstring_printing.h"

#include <QSignalSpy>

using namespace kp;
using namespace kp::test;

namespace {

const QString kNewPassword = QStringLiteral("Yeni-Parola-2026!");

class AccountsOnGateway : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        client = makeClient();
        awaitTask(client->start());
        auth = world.guardedController([this]() -> BackendClient & { return *client; });
    }
    std::function<AuthController &()> controller()
    {
        return [this]() -> AuthController & { return *auth; };
    }
    /// A sign-in of a client that knows nothing of this one's session.
    bool signsIn(const AuthIdentity &who, const QString &password)
    {
        auto fresh = std::make_unique<HttpBackendClient>(m_gateway->url(),
            QString::fromLatin1(m_gateway->anonKey()), std::make_shared<MemorySessionStore>());
        return awaitTask(fresh->signInWithPassword(who, password)).isSuccess();
    }

    std::unique_ptr<HttpBackendClient> client;
    /// Its ledger, secure store and sync engine; its in-memory auth service stays unused.
    AccountWorld world;
    std::unique_ptr<AuthController> auth;
};

} // namespace

TEST_F(AccountsOnGateway, RecoveryByEmailSetsTheNewPasswordWithoutLosingUnsentRows)
{
    account("kurtar@example.com");
    ForgotPasswordForm forgot;
    forgot.setController(controller());
    forgot.setEmail(QStringLiteral("kurtar@example.com "));
    awaitTask(forgot.request());
    ASSERT_TRUE(forgot.emailSent());

    // The mail's link passes the backend's verify route, which sends the browser on to the
    // program's own address with the code; the program is started with that address.
    const QJsonArray mails = outbox("kurtar@example.com");
    ASSERT_FALSE(mails.isEmpty());
    const auto redirect
        = kpb::test::rawCall("GET", mails.last().toObject().value("link").toString());
    ASSERT_EQ(redirect.status / 100, 3) << redirect.body.constData();
    const QString started = QString::fromUtf8(redirect.location);
    const std::optional<QUrl> link
        = PasswordRecoveryLink::findIn({ QStringLiteral("--baska"), started });
    ASSERT_TRUE(link.has_value()) << started.toStdString();
    HttpBackendClient *target = client.get();
    const auto opened = awaitTask(PasswordRecoveryLink::open(
        *link, [target](QString code) { return target->exchangeRecoveryCode(code); }));
    ASSERT_TRUE(opened.isSuccess()) << opened.failure().toString().toStdString();
    ASSERT_TRUE(auth->passwordRecovery());
    ASSERT_EQ(auth->status(), AuthStatus::Authenticated);

    // Three records could not be uploaded (offline): the recovery session stays.
    world.sync->stuck(3);
    const int rowsBefore = rowsInEveryTable(world.ledger);
    ResetPasswordForm reset;
    reset.setController(controller());
    QSignalSpy leaving(&reset, &ResetPasswordForm::leaveRequested);
    QSignalSpy errors(&reset, &ResetPasswordForm::errorOccurred);
    reset.setPassword(kNewPassword);
    reset.setRepeat(kNewPassword);
    awaitTask(reset.save());
    ASSERT_EQ(leaving.size(), 1);
    EXPECT_EQ(leaving.first().first().toString(), ResetPasswordForm::kStartRoute);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().first().toString().startsWith(QStringLiteral("3 kayıt")));
    EXPECT_EQ(auth->status(), AuthStatus::Authenticated);
    EXPECT_FALSE(auth->passwordRecovery());
    EXPECT_TRUE(client->currentSession().has_value());
    EXPECT_EQ(rowsInEveryTable(world.ledger), rowsBefore);
    EXPECT_TRUE(signsIn({ QStringLiteral("kurtar@example.com"), {} }, kNewPassword));
    EXPECT_FALSE(signsIn({ QStringLiteral("kurtar@example.com"), {} }, kPassword));

    // A used link opens nothing a second time.
    const auto again = awaitTask(PasswordRecoveryLink::open(
        *link, [target](QString code) { return target->exchangeRecoveryCode(code); }));
    EXPECT_TRUE(again.isFailure());
}

TEST_F(AccountsOnGateway, ChangesThePasswordOfAnEmailAndOfAPhoneAccount)
{
    account("degis@example.com");
    signedUpByPhone(QStringLiteral("+905321112233"), kPassword);
    const AuthIdentity accounts[]
        = { { QStringLiteral("degis@example.com"), {} }, { {}, QStringLiteral("+905321112233") } };
    for (const AuthIdentity &who : accounts) {
        SCOPED_TRACE((who.email + who.phone).toStdString());
        ASSERT_TRUE(awaitTask(client->signInWithPassword(who, kPassword)).isSuccess());
        ChangePasswordForm form;
        form.setController(controller());
        QSignalSpy closing(&form, &ChangePasswordForm::closeRequested);
        QSignalSpy errors(&form, &ChangePasswordForm::errorOccurred);
        form.setCurrent(QStringLiteral("Yanlis-Parola-55"));
        form.setPassword(kNewPassword);
        form.setRepeat(kNewPassword);
        awaitTask(form.save());
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors.first().first().toString(), u"Mevcut şifreniz hatalı");

        form.setCurrent(kPassword);
        awaitTask(form.save());
        EXPECT_EQ(errors.size(), 1) << errors.last().first().toString().toStdString();
        EXPECT_EQ(closing.size(), 1);
        EXPECT_TRUE(signsIn(who, kNewPassword));
        EXPECT_FALSE(signsIn(who, kPassword));
        awaitTask(client->signOut(SignOutScope::local));
    }
}
