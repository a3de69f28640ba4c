#pragma once

// The password sign-in "/login": one identifier (a mobile number, or an e-mail address when it
// holds "@") and a password. The submit signs in through the auth controller, lets an older
// phone account confirm its number on the code screen, loads the businesses and replaces the
// whole route stack by the first route for them. A failure shows the controller's message; a
// wrong password for a number adds the way to register. "Şifremi Unuttum" opens the e-mail
// reset or the SMS reset, by the identifier and the language.

#include "features/auth/sign_in_screen_state.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kp {

/// The identifier's check on the trimmed text: required; without "@" a mobile number; with
/// "@" exactly one "@", something before it and a "." after it.
std::optional<QString> validateLoginIdentifier(const std::optional<QString> &text);

class LoginForm : public kp::SignInScreenState
{
    Q_OBJECT
    QML_ELEMENT

public:
    /// Questions the screen answers: the link-mode code screen (any answer) and the SMS
    /// password reset (details: "number"; answer: the renewed number, or nothing).
    static inline const QString kCodeQuestion = QStringLiteral("phoneCode");
    static inline const QString kPhoneResetQuestion = QStringLiteral("phoneReset");
    /// How long the wrong-password notice for a number stays.
    static constexpr int kWrongNumberNoticeMs = 8'000;

    explicit LoginForm(QObject *parent = nullptr);

    Q_INVOKABLE QString identifierError(const QString &text) const;
    /// The identifier's hint: a sample number in Turkish, a sample address otherwise.
    Q_INVOKABLE QString identifierHint(const QString &language) const;

    /// "Giriş Yap" (nothing while busy or a field is invalid).
    Q_INVOKABLE void submit(const QString &identifier, const QString &password);
    /// "Şifremi Unuttum".
    Q_INVOKABLE void forgotPassword(const QString &identifier, const QString &language);

    QCoro::Task<void> runSubmit(QString identifier, QString password);
    QCoro::Task<void> runForgotPassword(QString identifier, QString language);

Q_SIGNALS:
    /// The sign-in succeeded: the screen lets the platform save the typed credentials.
    void credentialsAccepted();
    /// A wrong password for a number: the notice with its "Kayıt Ol" action, for 8 s.
    void wrongNumberNotice(const QString &message);
    /// The SMS reset renewed the password of this number: it goes into the identifier, the
    /// password empties and takes the focus.
    void identifierRenewed(const QString &number);

private:
    void showFailure(const QString &identifier);
};

} // namespace kp
