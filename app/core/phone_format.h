#pragma once

// Turkish mobile numbers: one normal form (ten digits starting with 5) and the display form
// "0532 123 45 67" shown in account names and texts.

#include <QString>

#include <optional>

namespace kp {

/// The ten-digit normal form of a Turkish mobile number: digits only; a leading "90" dropped
/// from exactly twelve digits, else a leading "0" from exactly eleven; accepted only as ten
/// digits starting with "5".
std::optional<QString> normalizeMobileNumber(const QString &text);

/// "0532 123 45 67" for an acceptable mobile number; none for an absent or unacceptable one.
std::optional<QString> formatPhoneForDisplay(const std::optional<QString> &phone);

/// The number behind a phone sign-up e-mail ("90" + ten digits + "@" + the sign-up domain),
/// in display form; none for any other address or when no sign-up domain is configured.
std::optional<QString> phoneFromSignupEmail(
    const std::optional<QString> &email, const QString &signupDomain);

/// The e-mail identity an account opened by phone carries: "90", the ten digits, "@" and the
/// sign-up domain ("905321234567@domain"); none when the text is no mobile number or no
/// sign-up domain is configured.
std::optional<QString> phoneSignupEmailFor(const QString &text, const QString &signupDomain);

/// The text a number field is filled with from a kept number: "0" and the ten digits, no
/// blanks ("05321234567"); none when the text is no mobile number.
std::optional<QString> phoneFieldText(const QString &text);

/// The name an account is shown by: its phone in display form, else the phone behind a phone
/// sign-up e-mail, else the e-mail itself (which may be absent).
std::optional<QString> accountDisplayName(const std::optional<QString> &email,
    const std::optional<QString> &phone, const QString &signupDomain = {});

/// The digits a phone field works on: digits only; a leading "00" dropped, then a leading "90"
/// when more than ten digits remain, then a leading "0"; at most the first ten kept.
QString phoneFieldDigits(const QString &text);

/// Phone-field digits written as "(532) 123 45 67"; three digits give "(532)", five "(532) 12".
QString formatPhoneFieldDigits(const QString &digits);

} // namespace kp
