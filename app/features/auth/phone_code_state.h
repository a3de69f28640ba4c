#pragma once

// The SMS code screen that confirms a number: after a phone sign-up (sign-up mode: the
// sign-up has just sent the code), or for an existing account that still owes its number's
// code (link mode: asked for once when the screen opens, unless the sign-in already sent it).
// A 60 s countdown holds the resend back; in sign-up mode, 30 s after the start, the user may
// give up and continue with an e-mail address or correct the number.

#include "features/auth/resend_countdown.h"
#include "features/auth/sign_in_screen_state.h"

#include <QtQml/qqmlregistration.h>

namespace kp {

/// What the sign-up code screen answers when the user gives up waiting for the SMS.
enum class SmsGeriDonus { epostayaGec, numarayiDuzelt };

/// "SmsGeriDonus." and the member's name.
QString toString(SmsGeriDonus choice);

/// The SMS code field's check: six digits once every other character is removed, else the
/// translated "6 haneli kodu girin"; empty when it passes.
QString smsCodeError(const QString &code);

class PhoneCodeState : public kp::SignInScreenState
{
    Q_OBJECT
    QML_ELEMENT
    /// An existing account confirms its number (set before start()).
    Q_PROPERTY(bool linkMode READ linkMode WRITE setLinkMode NOTIFY textsChanged)
    /// Shown above every page by the root view while the confirmation is owed.
    Q_PROPERTY(bool overlay READ overlay WRITE setOverlay NOTIFY textsChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY textsChanged)
    /// Seconds until a new code may be asked for.
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY countdownChanged)
    /// "Yeni kod gönder", with the seconds while they run.
    Q_PROPERTY(QString resendLabel READ resendLabel NOTIFY countdownChanged)
    Q_PROPERTY(bool resendEnabled READ resendEnabled NOTIFY countdownChanged)
    /// The "SMS gelmedi mi?" block (sign-up mode only).
    Q_PROPERTY(bool helpShown READ helpShown NOTIFY countdownChanged)

public:
    explicit PhoneCodeState(QObject *parent = nullptr);

    bool linkMode() const { return m_linkMode; }
    void setLinkMode(bool on);
    bool overlay() const { return m_overlay; }
    void setOverlay(bool on);
    QString title() const;
    QString subtitle() const;
    int secondsLeft() const { return m_countdown.secondsLeft(); }
    QString resendLabel() const;
    bool resendEnabled() const;
    bool helpShown() const { return m_helpShown && !m_linkMode; }

    /// The code field's check: six digits once every other character is removed.
    Q_INVOKABLE QString codeError(const QString &code) const;

    /// The screen opened: the countdown starts; in sign-up mode "sms_kodu_gonderildi" is
    /// logged; in link mode the code is asked for once unless it was sent already.
    Q_INVOKABLE void start();
    /// Checks the code (nothing while it is invalid); on success verified().
    Q_INVOKABLE void verify(const QString &code);
    /// Sends a new code (nothing while the countdown runs); on success the field empties.
    Q_INVOKABLE void resend();
    /// Gives up waiting for the SMS: "epostayaGec" or "numarayiDuzelt".
    Q_INVOKABLE void giveUp(const QString &choice);

    QCoro::Task<void> runStart();
    QCoro::Task<void> runVerify(QString code);
    QCoro::Task<void> runResend();

Q_SIGNALS:
    void textsChanged();
    void countdownChanged();
    /// The number is confirmed: the screen closes answering true.
    void verified();
    /// The user gave up waiting: the screen closes answering the choice.
    void gaveUp(const QString &choice);
    /// A new code went out: the code field empties.
    void codeCleared();

private:
    bool m_linkMode = false;
    bool m_overlay = false;
    bool m_helpShown = false;
    bool m_started = false;
    bool m_codeRequested = false;
    ResendCountdown m_countdown { ResendCountdown::kSeconds };
};

} // namespace kp
