#pragma once

// The state of "/change-password": the current password, the new one and its repetition with
// their messages, and the save. The backend checks the current password by a sign-in before
// the new one is written; a wrong one counts toward the same lock as a wrong sign-in password.
// The form checks its fields only when submitted, and stays filled after any failure.
//
//   ChangePasswordForm { id: form; onCloseRequested: navigator.back() }

#include "features/auth/auth_screen_form.h"

#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace kp {

class ChangePasswordForm : public kp::AuthScreenForm
{
    Q_OBJECT
    QML_ELEMENT
    /// The three fields, as typed.
    Q_PROPERTY(QString current READ current WRITE setCurrent NOTIFY currentChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString repeat READ repeat WRITE setRepeat NOTIFY repeatChanged)
    /// The messages under the three fields after a save (translated); empty when valid.
    Q_PROPERTY(QString currentError READ currentError NOTIFY errorsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)
    Q_PROPERTY(QString repeatError READ repeatError NOTIFY errorsChanged)
    /// Something is typed and not saved: leaving asks first.
    Q_PROPERTY(bool hasUnsavedChanges READ hasUnsavedChanges NOTIFY unsavedChangesChanged)

public:
    explicit ChangePasswordForm(QObject *parent = nullptr);

    QString current() const { return m_current; }
    void setCurrent(const QString &text);
    QString password() const { return m_password; }
    void setPassword(const QString &text);
    QString repeat() const { return m_repeat; }
    void setRepeat(const QString &text);
    QString currentError() const { return m_currentError; }
    QString passwordError() const { return m_passwordError; }
    QString repeatError() const { return m_repeatError; }
    bool hasUnsavedChanges() const
    {
        return !m_saved && !(m_current.isEmpty() && m_password.isEmpty() && m_repeat.isEmpty());
    }

    /// "Şifreyi Kaydet" and the repetition's Enter.
    Q_INVOKABLE void submit();
    /// The save itself; completes when the outcome was announced.
    QCoro::Task<void> save();

Q_SIGNALS:
    void currentChanged();
    void passwordChanged();
    void repeatChanged();
    void errorsChanged();
    void unsavedChangesChanged();
    /// Saved: the screen closes.
    void closeRequested();

private:
    bool validate();
    void setText(QString &field, const QString &text, void (ChangePasswordForm::*changed)());

    QString m_current;
    QString m_password;
    QString m_repeat;
    QString m_currentError;
    QString m_passwordError;
    QString m_repeatError;
    bool m_saved = false;
};

} // namespace kp
