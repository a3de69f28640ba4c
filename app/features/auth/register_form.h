#pragma once

// The registration form "/register": the identity kind (a Turkish mobile number or an e-mail
// address), the typed texts, the warning when the password resembles the identity, and the
// submit. The submit signs up through the auth controller; a phone sign-up still owing its
// SMS code asks the screen for the code screen and follows its answer; an identity that
// already has an account is tried with the typed password and, when that fails too, the
// screen shows the account-exists dialog. After a sign-up the records kept without an account
// move into it and the user lands on the home or the business set-up.

#include "features/auth/sign_in_screen_state.h"
#include "features/auth/signup_form.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kp {

/// The warning shown under the password when it repeats the identity; none when it does not.
/// The identity is the phone text or the e-mail text, by the kind chosen.
std::optional<QString> passwordResemblesIdentity(const QString &password, const QString &identity);

class RegisterForm : public kp::SignInScreenState
{
    Q_OBJECT
    QML_ELEMENT
    /// "telefon" or "eposta" ("eposta" at start).
    Q_PROPERTY(QString kind READ kindName WRITE setKindName NOTIFY kindChanged)
    Q_PROPERTY(QString emailText READ emailText WRITE setEmailText NOTIFY textsChanged)
    Q_PROPERTY(QString phoneText READ phoneText WRITE setPhoneText NOTIFY textsChanged)
    Q_PROPERTY(QString passwordText READ passwordText WRITE setPasswordText NOTIFY textsChanged)
    /// The resemblance warning under the password; empty when none.
    Q_PROPERTY(QString passwordWarning READ passwordWarning NOTIFY textsChanged)

public:
    /// Questions the screen answers: the SMS code screen of a phone sign-up (true on success,
    /// "epostayaGec", "numarayiDuzelt" or nothing) and the account-exists dialog ("giris",
    /// "sifre" or nothing; details: "isPhone").
    static inline const QString kCodeQuestion = QStringLiteral("phoneCode");
    static inline const QString kAccountExistsQuestion = QStringLiteral("accountExists");

    explicit RegisterForm(QObject *parent = nullptr);

    KimlikTuru kind() const { return m_kind; }
    QString kindName() const { return analyticsName(m_kind); }
    void setKindName(const QString &name);
    QString emailText() const { return m_email; }
    void setEmailText(const QString &text);
    QString phoneText() const { return m_phone; }
    void setPhoneText(const QString &text);
    QString passwordText() const { return m_password; }
    void setPasswordText(const QString &text);
    QString passwordWarning() const;

    /// The first field that does not pass its check: "telefon", "eposta", "sifre" or none.
    std::optional<QString> firstInvalidRegistrationField() const;
    /// The kind becomes "eposta"; the screen then focuses the e-mail field.
    Q_INVOKABLE void switchRegistrationToEmail();

    /// "Ücretsiz Hesap Aç": validates and signs up (nothing while the controller is busy).
    Q_INVOKABLE void submit();
    QCoro::Task<void> submitRegistration();
    QCoro::Task<void> continueAfterExistingAccount();

Q_SIGNALS:
    void kindChanged();
    void textsChanged();
    /// The form did not validate: the screen shows the fields' messages.
    void validationFailed();
    /// Move the keyboard to the phone field (the user corrects the number).
    void phoneFocusRequested();
    /// Move the keyboard to the e-mail field, after the next frame.
    void emailFocusRequested();

private:
    QString identityText() const;

    KimlikTuru m_kind = KimlikTuru::eposta;
    QString m_email;
    QString m_phone;
    QString m_password;
};

} // namespace kp
