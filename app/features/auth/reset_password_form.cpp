/*
 * Checks and saves a new password within a recovery session, then ends that session. submit runs
 * save in the background; save validates, completes the recovery through the auth controller and
 * tries a guarded sign-out, whose result picks the route to leave by.
 */
#include "features/auth/reset_password_form.h"

#include "core/background_task.h"
#include "core/translation_service.h"
#include "features/auth/auth_controller.h"
#include "features/auth/password_rules.h"

namespace kp {

ResetPasswordForm::ResetPasswordForm(QObject *parent)
    : AuthScreenForm(parent)
{ }

void ResetPasswordForm::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    emit passwordChanged();
    emit unsavedChangesChanged();
}

void ResetPasswordForm::setRepeat(const QString &repeat)
{
    if (m_repeat == repeat)
        return;
    m_repeat = repeat;
    emit repeatChanged();
    emit unsavedChangesChanged();
}

bool ResetPasswordForm::validate()
{
    // Both checks run before the result is formed, so both fields show their messages at once.
    m_passwordError = validatePassword(m_password).value_or(QString());
    m_repeatError = validatePasswordRepeat(m_repeat, m_password).value_or(QString());
    emit errorsChanged();
    return m_passwordError.isEmpty() && m_repeatError.isEmpty();
}

void ResetPasswordForm::submit()
{
    startInBackground(save(), QStringLiteral("⚠️ Yeni şifre kaydedilemedi: "));
}

QCoro::Task<void> ResetPasswordForm::save()
{
    // Validation comes first, so the messages refresh even while the controller is busy.
    if (!validate() || busy())
        co_return;
    QPointer<ResetPasswordForm> self(this);
    auto saving = auth().completePasswordRecovery(m_password);
    const bool saved = co_await saving;
    if (!self)
        co_return;
    if (!saved) {
        emit errorOccurred(takeError(translate(QStringLiteral("Şifre değiştirilemedi"))));
        co_return;
    }
    // Set before the sign-out, so hasUnsavedChanges is already false when the screen is told to
    // leave.
    m_saved = true;
    emit unsavedChangesChanged();
    emit succeeded(translate(QStringLiteral("Şifreniz güncellendi")));
    // Not forced: a forced sign-out would wipe records that could not be uploaded in time.
    auto signingOut = auth().signOutGuarded(false);
    const bool signedOut = co_await signingOut;
    if (!self)
        co_return;
    if (signedOut) {
        emit leaveRequested(kLoginRoute);
        co_return;
    }
    // A refused sign-out may carry a reason; it is shown before leaving, and the new password
    // stays in force.
    if (!auth().errorMessage().isEmpty())
        emit errorOccurred(takeError(QString()));
    emit leaveRequested(kStartRoute);
}

} // namespace kp
