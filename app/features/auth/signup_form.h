#pragma once

// The pieces the sign-in, registration and code forms share: the checks of a mobile number
// and an e-mail address, the identity kind chosen on registration, and the phone field's
// input filter. AuthForms hands them to QML; the rules themselves stay in these functions.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kp {

/// The identity a registration uses: a Turkish mobile number or an e-mail address.
enum class KimlikTuru { telefon, eposta };

/// "KimlikTuru." and the member's name ("KimlikTuru.telefon").
QString toString(KimlikTuru kind);
/// The kind as analytics write it: "telefon" or "eposta".
QString analyticsName(KimlikTuru kind);
/// The kind of an analytics name; none for any other text.
std::optional<KimlikTuru> kimlikTuruFromName(const QString &name);

/// None when the text is an acceptable mobile number; else the translated message: required
/// for an empty or blank text, else the message with the sample number.
std::optional<QString> validateMobileNumber(const std::optional<QString> &text);

/// None when the trimmed text is an acceptable e-mail address (ASCII letters only, a dotted
/// domain ending in two or more letters); else the translated message. Only an empty text is
/// "required": a blank one is an invalid address.
std::optional<QString> validateEmail(const std::optional<QString> &text);

/// The longest text the phone field takes.
inline constexpr int kPhoneFieldMaxLength = 20;

/// What the phone field keeps of a typed text: digits, blanks, "+", "(", ")" and "-" only,
/// at most kPhoneFieldMaxLength of them.
QString filterPhoneInput(const QString &text);

/// The text in capitals by the casing rules of the language ("tr": "i" becomes "İ").
QString capitalsFor(const QString &text, const QString &language);

/// The form rules for QML: each check answers its message, or "" when the text passes.
class AuthForms : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit AuthForms(QObject *parent = nullptr);

    Q_INVOKABLE QString mobileNumberError(const QString &text) const;
    Q_INVOKABLE QString emailError(const QString &text) const;
    Q_INVOKABLE QString passwordError(const QString &text) const;
    Q_INVOKABLE QString passwordChangeError(
        const QString &newText, const QString &currentText) const;
    Q_INVOKABLE QString passwordRepeatError(const QString &repeat, const QString &newText) const;
    Q_INVOKABLE QString currentPasswordError(const QString &text) const;
    Q_INVOKABLE QString phoneInput(const QString &text) const { return filterPhoneInput(text); }
    /// The text in capitals by the casing rules of the language (a binding passes Tr.language;
    /// empty: the current one): the small label above a page title.
    Q_INVOKABLE QString capitals(const QString &text, const QString &language = {}) const;
    /// "0532 123 45 67" for a mobile number; "" for anything else.
    Q_INVOKABLE QString displayPhone(const QString &text) const;
};

} // namespace kp
