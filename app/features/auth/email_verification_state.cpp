/*
 * Drives the code screen through three background tasks: checking a code, sending a new one and
 * leaving. Each public slot first applies its own guards, if it has any, and then starts its task;
 * the task awaits the controller and checks that the state still exists before it navigates or
 * shows anything. The address and the error texts live in the controller, while the resend wait is
 * kept here.
 */
#include "features/auth/email_verification_state.h"

#include "core/background_task.h"
#include "core/translation_service.h"
#include "features/auth/auth_controller.h"

#include <QPointer>

namespace kp {

EmailVerificationState::EmailVerificationState(QObject *parent)
    : SignInScreenState(parent)
{
    connect(
        &m_countdown, &ResendCountdown::changed, this, &EmailVerificationState::countdownChanged);
    // The explanation reads its address from the controller, so each start or end of an operation
    // makes the screen read it again.
    connect(this, &SignInScreenState::busyChanged, this, &EmailVerificationState::addressChanged);
}

QString EmailVerificationState::explanation() const
{
    const QString address = auth().pendingVerificationEmail();
    if (address.isEmpty())
        return translate(QStringLiteral("Hesabınızı kullanmaya başlamak için e-posta adresinize "
                                        "gönderilen 6 haneli kodu girin."));
    return translate(QStringLiteral("{0} adresine 6 haneli bir doğrulama kodu gönderdik. Kodu "
                                    "aşağıya girin."),
        { address });
}

QString EmailVerificationState::resendLabel() const
{
    if (countdown() == 0)
        return translate(QStringLiteral("Kodu tekrar gönder"));
    // With 42 seconds left the label reads "Tekrar gönder (42 sn)".
    return translate(QStringLiteral("Tekrar gönder ({0} sn)"), { countdown() });
}

QString EmailVerificationState::codeInput(const QString &text) const
{
    // Separators are dropped and digits past the sixth ignored: "12 34-567" gives "123456".
    QString digits;
    for (const QChar c : text)
        if (c.isDigit() && digits.size() < 6)
            digits += c;
    return digits;
}

void EmailVerificationState::submitEmailCode(const QString &code)
{
    if (busy())
        return;
    // Surrounding spaces do not count: "12345 " trims to five characters and is refused without
    // asking the controller.
    if (code.trimmed().size() < 6) {
        emit errorShown(translate(QStringLiteral("Lütfen e-postanıza gelen 6 haneli kodu girin.")));
        return;
    }
    startInBackground(runSubmit(code.trimmed()), QStringLiteral("E-posta doğrulama: "));
}

QCoro::Task<void> EmailVerificationState::runSubmit(QString code)
{
    QPointer<EmailVerificationState> self(this);
    auto checking = auth().verifyEmailCode(code);
    const bool ok = co_await checking;
    if (!self)
        co_return;
    if (ok) {
        navigate(QStringLiteral("/business-selection"), {}, QStringLiteral("reset"));
        co_return;
    }
    // A failure that left no message on the controller shows nothing.
    if (!auth().errorMessage().isEmpty())
        showControllerError();
}

void EmailVerificationState::resendEmailCode()
{
    if (countdown() > 0 || busy())
        return;
    startInBackground(runResend(), QStringLiteral("E-posta doğrulama: "));
}

QCoro::Task<void> EmailVerificationState::runResend()
{
    QPointer<EmailVerificationState> self(this);
    auto sending = auth().resendVerificationEmail();
    const bool ok = co_await sending;
    if (!self)
        co_return;
    if (!ok) {
        if (!auth().errorMessage().isEmpty())
            showControllerError();
        co_return;
    }
    // The countdown gets its clock once, just before its first start.
    if (!m_clockSet) {
        m_countdown.setClock(&clock());
        m_clockSet = true;
    }
    // The wait starts only after a successful send, so a failed one can be repeated at once.
    m_countdown.restart();
    emit successShown(translate(QStringLiteral("Doğrulama kodu tekrar gönderildi.")));
}

void EmailVerificationState::leaveEmailVerification()
{
    startInBackground(runLeave(), QStringLiteral("E-posta doğrulama: "));
}

QCoro::Task<void> EmailVerificationState::runLeave()
{
    QPointer<EmailVerificationState> self(this);
    auto signingOut = auth().signOutGuarded(false);
    co_await signingOut; // refused or not, the welcome screen opens
    if (self)
        navigate(QStringLiteral("/"), {}, QStringLiteral("reset"));
}

} // namespace kp
