/*
 * Checks the typed address, asks the controller for the reset e-mail and then decides between the
 * request view and the sent view. Whatever hasUnsavedChanges depends on is changed through
 * setEmail and setEmailSent, which announce it together with their own signal. The controller's
 * error is only sorted here into connection trouble or not; its own text never reaches the screen.
 */
#include "features/auth/forgot_password_form.h"

#include "core/background_task.h"
#include "core/translation_service.h"
#include "features/auth/auth_controller.h"
#include "features/auth/signup_form.h"

namespace kp {

ForgotPasswordForm::ForgotPasswordForm(QObject *parent)
    : AuthScreenForm(parent)
{ }

void ForgotPasswordForm::setEmail(const QString &email)
{
    if (m_email == email)
        return;
    m_email = email;
    emit emailChanged();
    emit unsavedChangesChanged();
}

void ForgotPasswordForm::setEmailSent(bool sent)
{
    if (m_emailSent == sent)
        return;
    m_emailSent = sent;
    emit emailSentChanged();
    emit unsavedChangesChanged();
}

bool ForgotPasswordForm::isConnectionMessage(const QString &message)
{
    const QString text = message.toLower();
    return text.contains(QStringLiteral("internet")) || text.contains(QStringLiteral("bağlantı"))
        || text.contains(QStringLiteral("ağ"));
}

void ForgotPasswordForm::submit()
{
    startInBackground(request(), QStringLiteral("⚠️ Şifre sıfırlama isteği: "));
}

void ForgotPasswordForm::showRequestAgain()
{
    // The address is kept, so hasUnsavedChanges turns true again.
    setEmailSent(false);
}

QCoro::Task<void> ForgotPasswordForm::request()
{
    const QString error = validateEmail(m_email).value_or(QString());
    // The signal is sent only when the text differs, so a second submit with the same mistake
    // leaves the message as it stands.
    if (error != m_emailError) {
        m_emailError = error;
        emit emailErrorChanged();
    }
    if (!error.isEmpty() || busy())
        co_return;
    QPointer<ForgotPasswordForm> self(this);
    auto sending = auth().sendPasswordResetEmail(m_email.trimmed());
    const bool sent = co_await sending;
    if (!self)
        co_return;
    if (!sent && !auth().errorMessage().isEmpty()) {
        // Taking the message also clears it on the controller, even when the failure is not about
        // the connection and goes unmentioned.
        const QString message = takeError(QString());
        if (isConnectionMessage(message)) {
            emit errorOccurred(translate(
                QStringLiteral("Bağlantı kurulamadı. İnternetinizi kontrol edip tekrar deneyin.")));
            co_return;
        }
    }
    // Reached after a success, a failure without a message and a failure of another kind.
    setEmailSent(true);
}

} // namespace kp
