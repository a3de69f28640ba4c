#pragma once

// The pure rules of the sign-in service: how phone numbers and addresses are read, how codes
// and tokens are drawn and digested, the code-exchange check, and the small text helpers of
// the public pages. No database, no network: everything here is tested on its own.

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace kpb::auth {

/// A rate limit: at most count events in a sliding window of seconds.
struct RateLimit
{
    int count = 0;
    qint64 seconds = 0;
};

/// A limit as the settings write it, {"count": n, "seconds": s} with both at least 1; the
/// fallback for anything else, so that a broken setting never turns a limit off.
RateLimit rateLimitFrom(const QJsonValue &setting, RateLimit fallback);

/// A phone number as the service stores it: digits only, country code first, 8 to 15 digits
/// ("+90 532 123 45 67" gives "905321234567"); none when the text is not such a number.
std::optional<QString> storedPhone(const QString &text);

/// A Turkish mobile number in its ten-digit form starting with 5, read the way the app reads
/// what a user typed: every non-digit dropped, then one leading "90" (12 digits) or "0"
/// (11 digits) removed.
std::optional<QString> turkishMobile(const QString &text);

/// Whether an address looks like an e-mail address (one "@", a dotted domain, no blanks).
bool isEmailAddress(const QString &text);

/// Lower-case hexadecimal SHA-256 of the bytes.
QByteArray sha256Hex(const QByteArray &bytes);

/// A digest that binds a code to what it was sent for.
QByteArray codeDigest(const QString &kind, const QString &recipient, const QString &code);

/// count random decimal digits from the system's random source.
QString randomDigits(int count);

/// URL-safe Base64 (no padding) of byteCount random bytes from the system's random source.
QString randomToken(int byteCount);

/// Whether a code verifier answers the challenge sent at the start of the flow: "s256" (the
/// URL-safe Base64 of the verifier's SHA-256) or "plain". Verifiers are 43 to 128 characters.
bool verifierMatches(const QString &challenge, const QString &method, const QString &verifier);

/// The challenge method in the form stored ("s256" or "plain"); none when not supported.
std::optional<QString> challengeMethod(const QString &text);

/// Text made safe to place in HTML content and attribute values.
QString htmlEscape(const QString &text);

/// A decimal amount ("-1234.5") written the Turkish way with two decimals ("-1.234,50");
/// none when the text is not a decimal number.
std::optional<QString> turkishAmount(const QString &decimal);

} // namespace kpb::auth
