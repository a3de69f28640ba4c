#pragma once

// The state of "/forgot-password": the address a reset link goes to, its message, and which
// of the two views shows (the request, or "E-posta Gönderildi!"). A request that failed for a
// connection reason keeps the request view with the connection message; every other outcome,
// a success or any other failure alike, shows the sent view, so the screen never tells whether
// an account exists for the address.
//
//   ForgotPasswordForm { id: form }
//   EmailField { text: form.email; onEdited: t => form.email = t; errorMessage: form.emailError }
//   AppButton { label: "Sıfırlama Bağlantısı Gönder"; onClicked: form.submit() }

#include "features/auth/auth_screen_form.h"

#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace kp {

class ForgotPasswordForm : public kp::AuthScreenForm
{
    Q_OBJECT
    QML_ELEMENT
    /// The typed address, as typed.
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    /// The address's message after a submit (translated); empty when valid.
    Q_PROPERTY(QString emailError READ emailError NOTIFY emailErrorChanged)
    /// The sent view shows instead of the request view.
    Q_PROPERTY(bool emailSent READ emailSent NOTIFY emailSentChanged)
    /// The trimmed address the sent view names.
    Q_PROPERTY(QString sentAddress READ sentAddress NOTIFY emailSentChanged)
    /// An address is typed and not yet sent: leaving asks first.
    Q_PROPERTY(bool hasUnsavedChanges READ hasUnsavedChanges NOTIFY unsavedChangesChanged)

public:
    explicit ForgotPasswordForm(QObject *parent = nullptr);

    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString emailError() const { return m_emailError; }
    bool emailSent() const { return m_emailSent; }
    QString sentAddress() const { return m_email.trimmed(); }
    bool hasUnsavedChanges() const { return !m_emailSent && !m_email.trimmed().isEmpty(); }

    /// Sends the request (the button and the field's Enter).
    Q_INVOKABLE void submit();
    /// "Tekrar Gönder": back to the request view with the address kept; sends nothing.
    Q_INVOKABLE void showRequestAgain();

    /// The request itself; completes when the view to show is decided.
    QCoro::Task<void> request();

    /// A failure text about the connection: it holds "internet", "bağlantı" or "ağ" in any
    /// word (lower-cased).
    static bool isConnectionMessage(const QString &message);

Q_SIGNALS:
    void emailChanged();
    void emailErrorChanged();
    void emailSentChanged();
    void unsavedChangesChanged();

private:
    void setEmailSent(bool sent);

    QString m_email;
    QString m_emailError;
    bool m_emailSent = false;
};

} // namespace kp
