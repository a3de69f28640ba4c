#pragma once

// The state of "/reset-password", the screen a password-recovery link opens: the new password
// and its repetition with their messages, and the save. After the new password is saved the
// recovery session ends through the guarded sign-out, which first uploads what waits. When
// records still could not be uploaded the sign-out refuses: the user then stays signed in with
// the new password (the session is valid), sees why, and goes on to the start route; nothing
// kept only on this computer is wiped.
//
//   ResetPasswordForm { id: form; onLeaveRequested: route => navigator.go(route, undefined, true) }

#include "features/auth/auth_screen_form.h"

#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace kp {

class ResetPasswordForm : public kp::AuthScreenForm
{
    Q_OBJECT
    QML_ELEMENT
    /// The new password, as typed.
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    /// Its repetition, as typed.
    Q_PROPERTY(QString repeat READ repeat WRITE setRepeat NOTIFY repeatChanged)
    /// The messages under the two fields after a save (translated); empty when valid.
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)
    Q_PROPERTY(QString repeatError READ repeatError NOTIFY errorsChanged)
    /// Something is typed and not saved: leaving asks first.
    Q_PROPERTY(bool hasUnsavedChanges READ hasUnsavedChanges NOTIFY unsavedChangesChanged)

public:
    /// Where the screen goes after the new password was saved and the session ended.
    static inline const QString kLoginRoute = QStringLiteral("/login");
    /// Where it goes when the sign-out was refused and the user stays signed in.
    static inline const QString kStartRoute = QStringLiteral("/splash");

    explicit ResetPasswordForm(QObject *parent = nullptr);

    QString password() const { return m_password; }
    void setPassword(const QString &password);
    QString repeat() const { return m_repeat; }
    void setRepeat(const QString &repeat);
    QString passwordError() const { return m_passwordError; }
    QString repeatError() const { return m_repeatError; }
    bool hasUnsavedChanges() const
    {
        return !m_saved && (!m_password.isEmpty() || !m_repeat.isEmpty());
    }

    /// "Şifreyi Kaydet" and the repetition's Enter.
    Q_INVOKABLE void submit();
    /// The save itself; completes when the screen was told where to go, or the form stays.
    QCoro::Task<void> save();

Q_SIGNALS:
    void passwordChanged();
    void repeatChanged();
    void errorsChanged();
    void unsavedChangesChanged();
    /// Replace the whole navigation stack by the route.
    void leaveRequested(const QString &route);

private:
    bool validate();

    QString m_password;
    QString m_repeat;
    QString m_passwordError;
    QString m_repeatError;
    bool m_saved = false;
};

} // namespace kp
