#pragma once

// The SMS password reset of a phone account ("Şifremi Unuttum" of the login screen): step one
// sends a code to the typed number, step two sends the code with the new password. Both steps
// are one call of the backend function "telefon-sifre-sifirla", which does the whole work on
// the server; this holder sends the texts exactly as typed and turns every answer into what
// the screen shows. An error status is read like a success: its "durum" decides. A call that
// gets no answer within 20 s, or one whose answer carries no known "durum", shows the
// connection message, so a silent server never leaves the button spinning.

#include "features/auth/sign_in_screen_state.h"

#include <QJsonObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kp {

class PhonePasswordResetForm : public kp::SignInScreenState
{
    Q_OBJECT
    QML_ELEMENT
    /// false: step one (the number) is shown; true: step two (code and new password).
    Q_PROPERTY(bool codeSent READ codeSent NOTIFY codeSentChanged)
    /// A call of the backend function runs; the buttons show their busy state.
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)
    /// Step two's explanation with the number as typed.
    Q_PROPERTY(QString sentText READ sentText NOTIFY codeSentChanged)

public:
    static inline const QString kFunction = QStringLiteral("telefon-sifre-sifirla");
    /// How long one call may stay unanswered.
    static constexpr qint64 kTimeoutMs = 20'000;

    explicit PhonePasswordResetForm(QObject *parent = nullptr);

    bool codeSent() const { return m_codeSent; }
    bool working() const { return m_working; }
    QString sentText() const;

    /// The message of an answer's "durum" (with "kalan" for a wrong code); the connection
    /// message for an unknown or missing one; empty for "gonderildi" and "tamam".
    static QString messageFor(const std::optional<QString> &durum, std::optional<int> kalan = {});
    /// The code field's check: exactly six characters, else "6 haneli kodu girin".
    Q_INVOKABLE QString codeError(const QString &code) const;
    /// The repetition's check: it must equal the new password exactly.
    Q_INVOKABLE QString repeatError(const QString &repeat, const QString &newPassword) const;

    /// Step one: sends a code to the number (nothing while it is no mobile number or a call
    /// runs). "gonderildi" opens step two; every other answer shows its message.
    Q_INVOKABLE void sendCode(const QString &number);
    /// Step two: sets the new password with the code (nothing while a field is invalid or a
    /// call runs). "tamam" shows the success and answers renewed(number).
    Q_INVOKABLE void saveNewPassword(const QString &number, const QString &code,
        const QString &newPassword, const QString &repeat);
    /// "Kod gelmedi, tekrar gönder": back to step one; the typed texts stay.
    Q_INVOKABLE void backToNumber();

    /// The one call of the backend function, shared by both steps: the reply object, or none
    /// when the call failed, timed out or answered something that is no object.
    QCoro::Task<std::optional<QJsonObject>> callPhoneResetFunction(QJsonObject body);
    QCoro::Task<void> runSendCode(QString number);
    QCoro::Task<void> runSaveNewPassword(QString number, QString code, QString newPassword);

Q_SIGNALS:
    void codeSentChanged();
    void workingChanged();
    /// The password was set: the screen closes and hands the number (as typed) back.
    void renewed(const QString &number);

private:
    void setWorking(bool on);
    void showReplyError(const std::optional<QJsonObject> &reply, bool withTries);

    bool m_codeSent = false;
    bool m_working = false;
    QString m_sentNumber;
};

} // namespace kp
