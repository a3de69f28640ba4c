#pragma once

// The phone continue screen "/telefonla-devam", the main door into an account: a mobile
// number, a six-digit SMS code, and the user is signed in; a number without an account opens
// one on the spot (at once in the sign-up intent, after the user's consent in the sign-in
// intent). Around the code it decides whether the records kept without an account move into
// the account (asking when an existing account receives them), remembers the number for the
// welcome screen and leads to the first route for the user's businesses.

#include "features/auth/resend_countdown.h"
#include "features/auth/sign_in_screen_state.h"

#include <QtQml/qqmlregistration.h>

namespace kp {

class PhoneContinueState : public kp::SignInScreenState
{
    Q_OBJECT
    QML_ELEMENT
    /// The sign-up intent (route argument "kayit" = true); set before start().
    Q_PROPERTY(bool kayit READ kayit WRITE setKayit NOTIFY stepChanged)
    /// The number given by the route ("numara"), put into the field at start.
    Q_PROPERTY(QString numara READ numara WRITE setNumara NOTIFY stepChanged)
    /// The phone field's text at start: "0" and the ten digits, or numara as given.
    Q_PROPERTY(QString initialPhoneText READ initialPhoneText NOTIFY stepChanged)
    /// The code step is shown (else the number step).
    Q_PROPERTY(bool codeStep READ codeStep NOTIFY stepChanged)
    Q_PROPERTY(QString title READ title NOTIFY stepChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY stepChanged)
    Q_PROPERTY(int countdown READ countdown NOTIFY countdownChanged)
    Q_PROPERTY(QString resendLabel READ resendLabel NOTIFY countdownChanged)
    Q_PROPERTY(bool resendEnabled READ resendEnabled NOTIFY countdownChanged)
    /// The "SMS gelmedi mi?" block, from the 30th second on.
    Q_PROPERTY(bool showEmailFallback READ showEmailFallback NOTIFY countdownChanged)

public:
    /// Questions the screen answers: the not-found dialog ("sifre", "yeni" or nothing), the
    /// merge dialog (true, false or nothing; details: "count") and the shop's name prompt
    /// (any answer once it closed).
    static inline const QString kNotFoundQuestion = QStringLiteral("notFound");
    static inline const QString kMergeQuestion = QStringLiteral("merge");
    static inline const QString kShopNameQuestion = QStringLiteral("shopName");
    /// The preference with the number of the last SMS sign-in ("+90" form).
    static inline const QString kLastPhoneKey = QStringLiteral("son_giris_telefonu");

    explicit PhoneContinueState(QObject *parent = nullptr);

    bool kayit() const { return m_kayit; }
    void setKayit(bool on);
    QString numara() const { return m_numara; }
    void setNumara(const QString &number);
    QString initialPhoneText() const;
    bool codeStep() const { return m_codeStep; }
    QString title() const;
    QString subtitle() const;
    int countdown() const { return m_countdown.secondsLeft(); }
    QString resendLabel() const;
    bool resendEnabled() const;
    bool showEmailFallback() const { return m_showEmailFallback; }

    /// The phone field's check, translated.
    Q_INVOKABLE QString phoneError(const QString &text) const;
    /// The code field's check: six digits once every other character is removed.
    Q_INVOKABLE QString codeError(const QString &text) const;

    /// The screen opened: "telefonla_devam_acildi".
    Q_INVOKABLE void start();
    /// "SMS kodu gönder" (nothing while the number is invalid or the controller is busy).
    Q_INVOKABLE void sendCode(const QString &phoneText);
    /// "Yeni kod gönder" (nothing while the countdown runs).
    Q_INVOKABLE void resendCode(const QString &phoneText);
    /// "Doğrula ve Devam Et" (nothing while the code is invalid or the controller is busy).
    Q_INVOKABLE void verify(const QString &code);
    /// "Numaramı düzelteyim", or back on the code step: the number step again.
    Q_INVOKABLE void backToNumber();
    /// "E-posta veya şifreyle giriş": the login screen with the typed number.
    Q_INVOKABLE void usePassword(const QString &phoneText);
    /// "E-postayla devam et".
    Q_INVOKABLE void useEmail();

    QCoro::Task<void> runSendCode(QString phoneText);
    QCoro::Task<void> runResend(QString phoneText);
    QCoro::Task<void> runVerify(QString code);

Q_SIGNALS:
    void stepChanged();
    void countdownChanged();
    /// The code field empties (a new code went out).
    void codeCleared();

private:
    QCoro::Task<void> completeSignIn(bool guest, int count);
    void setCodeStep(bool on);

    bool m_kayit = false;
    QString m_numara;
    /// The number as typed when the last code went out.
    QString m_sentText;
    bool m_codeStep = false;
    bool m_showEmailFallback = false;
    bool m_started = false;
    ResendCountdown m_countdown { ResendCountdown::kSeconds };
};

} // namespace kp
