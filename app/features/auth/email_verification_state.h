#pragma once

// The e-mail verification screen "/email-verification": the six-digit code the backend sent to
// the address waiting for confirmation (after an e-mail sign-up, or a sign-in refused because
// the address is not confirmed yet). A correct code signs the user in and opens the business
// selection; a new code may be asked for after a 60 s wait; the user may leave for another
// account, which signs out without forcing and opens the welcome screen.

#include "features/auth/resend_countdown.h"
#include "features/auth/sign_in_screen_state.h"

#include <QtQml/qqmlregistration.h>

namespace kp {

class EmailVerificationState : public kp::SignInScreenState
{
    Q_OBJECT
    QML_ELEMENT
    /// The explanation, with the address when one waits.
    Q_PROPERTY(QString explanation READ explanation NOTIFY addressChanged)
    /// Seconds until a new code may be asked for; 0 at start.
    Q_PROPERTY(int countdown READ countdown NOTIFY countdownChanged)
    /// "Kodu tekrar gönder", or "Tekrar gönder ({0} sn)" while the wait runs.
    Q_PROPERTY(QString resendLabel READ resendLabel NOTIFY countdownChanged)
    Q_PROPERTY(bool resendEnabled READ resendEnabled NOTIFY countdownChanged)

public:
    explicit EmailVerificationState(QObject *parent = nullptr);

    QString explanation() const;
    int countdown() const { return m_countdown.secondsLeft(); }
    QString resendLabel() const;
    bool resendEnabled() const { return countdown() == 0; }

    /// What the code field keeps of a typed or pasted text: its digits, at most six.
    Q_INVOKABLE QString codeInput(const QString &text) const;
    /// "Doğrula", or the sixth digit typed.
    Q_INVOKABLE void submitEmailCode(const QString &code);
    Q_INVOKABLE void resendEmailCode();
    /// "Farklı bir hesapla devam et".
    Q_INVOKABLE void leaveEmailVerification();

    QCoro::Task<void> runSubmit(QString code);
    QCoro::Task<void> runResend();
    QCoro::Task<void> runLeave();

Q_SIGNALS:
    void addressChanged();
    void countdownChanged();

private:
    ResendCountdown m_countdown { 0 };
    bool m_clockSet = false;
};

} // namespace kp
