/*
 * Takes three typed fields through a joint check, one awaited controller call and an announced
 * outcome. The setters share setText, and submit runs save in the background. Success marks the
 * form saved before the screen is asked to close.
 */
#include "features/auth/change_password_form.h"

#include "core/background_task.h"
#include "core/translation_service.h"
#include "features/auth/auth_controller.h"
#include "features/auth/password_rules.h"

namespace kp {

ChangePasswordForm::ChangePasswordForm(QObject *parent)
    : AuthScreenForm(parent)
{ }

void ChangePasswordForm::setText(
    QString &field, const QString &text, void (ChangePasswordForm::*changed)())
{
    if (field == text)
        return;
    field = text;
    emit(this->*changed)();
    emit unsavedChangesChanged();
}

void ChangePasswordForm::setCurrent(const QString &text)
{
    setText(m_current, text, &ChangePasswordForm::currentChanged);
}

void ChangePasswordForm::setPassword(const QString &text)
{
    setText(m_password, text, &ChangePasswordForm::passwordChanged);
}

void ChangePasswordForm::setRepeat(const QString &text)
{
    setText(m_repeat, text, &ChangePasswordForm::repeatChanged);
}

bool ChangePasswordForm::validate()
{
    // All three checks run before the answer is formed, so one submit shows every message at once.
    m_currentError = validateCurrentPassword(m_current).value_or(QString());
    m_passwordError = validatePasswordChange(m_password, m_current).value_or(QString());
    m_repeatError = validatePasswordRepeat(m_repeat, m_password).value_or(QString());
    emit errorsChanged();
    return m_currentError.isEmpty() && m_passwordError.isEmpty() && m_repeatError.isEmpty();
}

void ChangePasswordForm::submit()
{
    startInBackground(save(), QStringLiteral("⚠️ Şifre değiştirilemedi: "));
}

QCoro::Task<void> ChangePasswordForm::save()
{
    // validate() stands first so that the messages are refreshed even while another operation
    // runs; a busy controller then stops the save.
    if (!validate() || busy())
        co_return;
    // The form may be destroyed during the await; the guarded pointer is then null and no member
    // is touched.
    QPointer<ChangePasswordForm> self(this);
    auto changing = auth().changePassword(m_current, m_password);
    const bool changed = co_await changing;
    if (!self)
        co_return;
    if (!changed) {
        emit errorOccurred(takeError(translate(QStringLiteral("Şifre değiştirilemedi"))));
        co_return;
    }
    // hasUnsavedChanges turns false although the fields stay filled; it is announced before
    // closeRequested so that leaving does not ask.
    m_saved = true;
    emit unsavedChangesChanged();
    emit succeeded(translate(QStringLiteral("Şifreniz güncellendi")));
    emit closeRequested();
}

} // namespace kp
