/*
 * Turns untrusted text and settings into values with one fixed spelling, draws random codes and
 * tokens, and compares or digests them. The functions share no mutable state, and readers of input
 * report refusal through an empty optional, false or a caller-supplied fallback. Two pairs depend
 * on each other: the method from challengeMethod is the spelling verifierMatches expects, and
 * codeDigest builds on sha256Hex.
 */
#include "auth_rules.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace kpb::auth {

RateLimit rateLimitFrom(const QJsonValue &setting, RateLimit fallback)
{
    // Indexing a value that is not an object yields undefined, so these lookups may precede the
    // isObject check.
    const QJsonValue count = setting[QLatin1String("count")];
    const QJsonValue seconds = setting[QLatin1String("seconds")];
    if (!setting.isObject() || !count.isDouble() || !seconds.isDouble())
        return fallback;
    // toInteger returns its default for a number that is not whole, so a count of 2.5 becomes 0
    // and falls below the minimum.
    const qint64 n = count.toInteger(0);
    const qint64 s = seconds.toInteger(0);
    // A window longer than a day outlives the counted events, which are kept for two days.
    if (n < 1 || n > 1000000 || s < 1 || s > 86400)
        return fallback;
    return RateLimit { int(n), s };
}

std::optional<QString> storedPhone(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        // isDigit also accepts digits of other scripts; the ASCII bound sends those to the refusal
        // below.
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
        else if (c != QLatin1Char(' ') && c != QLatin1Char('+') && c != QLatin1Char('-')
            && c != QLatin1Char('(') && c != QLatin1Char(')'))
            return std::nullopt;
    }
    // A leading zero means a national or "00" prefix, so "0532 123 45 67" is refused rather than
    // converted.
    if (digits.size() < 8 || digits.size() > 15 || digits.startsWith(QLatin1Char('0')))
        return std::nullopt;
    return digits;
}

std::optional<QString> turkishMobile(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    // The length decides which prefix goes: "+90 532 123 45 67" has 12 digits and "0532 123 45 67"
    // has 11, and both end as "5321234567". Other lengths stay untouched and must already be ten
    // digits.
    if (digits.size() == 12 && digits.startsWith(QStringLiteral("90")))
        digits = digits.mid(2);
    else if (digits.size() == 11 && digits.startsWith(QLatin1Char('0')))
        digits = digits.mid(1);
    if (digits.size() != 10 || !digits.startsWith(QLatin1Char('5')))
        return std::nullopt;
    return digits;
}

bool isEmailAddress(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@.]+(\\.[^\\s@.]+)+$"));
    return text.size() <= 255 && pattern.match(text).hasMatch();
}

QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray codeDigest(const QString &kind, const QString &recipient, const QString &code)
{
    // The newlines keep the field boundaries in the hash; without them "ab" + "c" and "a" + "bc"
    // would give the same digest. The recipient must be spelled identically whenever a digest is
    // recomputed.
    return sha256Hex(kind.toUtf8() + '\n' + recipient.toUtf8() + '\n' + code.toUtf8());
}

// The result stays text because leading zeros count: "004217" is a valid six-digit code.
QString randomDigits(int count)
{
    QString out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out += QChar(u'0' + QRandomGenerator::system()->bounded(10));
    return out;
}

QString randomToken(int byteCount)
{
    // The buffer may start uninitialized because the loop overwrites every byte; 32 bytes encode
    // to 43 characters.
    QByteArray raw(byteCount, Qt::Uninitialized);
    for (char &c : raw)
        c = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(
        raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool verifierMatches(const QString &challenge, const QString &method, const QString &verifier)
{
    if (verifier.size() < 43 || verifier.size() > 128 || challenge.isEmpty())
        return false;
    QByteArray expected;
    // The comparison is case-sensitive, so "S256" must pass through challengeMethod first. The
    // 32-byte hash encodes to 43 characters without padding, and a challenge sent with a trailing
    // "=" fails the length check.
    if (method == QStringLiteral("s256"))
        expected = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                       .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    else if (method == QStringLiteral("plain"))
        expected = verifier.toLatin1();
    else
        return false;
    const QByteArray given = challenge.toLatin1();
    if (given.size() != expected.size())
        return false;
    // Differences are gathered over the full length instead of stopping at the first, so the
    // loop's length does not reveal where a mismatch lies.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < given.size(); ++i)
        diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return diff == 0;
}

std::optional<QString> challengeMethod(const QString &text)
{
    const QString m = text.trimmed().toLower();
    if (m == QStringLiteral("s256") || m == QStringLiteral("plain"))
        return m;
    return std::nullopt;
}

// Works in one pass over the source, so the ampersands it writes are not escaped again. Calling it
// twice does escape twice: "&amp;" becomes "&amp;amp;".
QString htmlEscape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case '\'':
            out += QStringLiteral("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::optional<QString> turkishAmount(const QString &decimal)
{
    static const QRegularExpression pattern(QStringLiteral("^(-?)(\\d+)(?:\\.(\\d*))?$"));
    const auto m = pattern.match(decimal.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // Round half away from zero to two decimals on the digits themselves (no binary fractions).
    QString whole = m.captured(2);
    // The padding guarantees a third decimal to round on, even for "12" or "12.".
    QString fraction = m.captured(3) + QStringLiteral("000");
    const bool up = fraction[2] >= QLatin1Char('5');
    QString cents = whole + fraction.left(2);
    if (up) {
        // Carries through trailing nines: "1234.995" gives 123499, then 123500, printed as
        // "1.235,00". When all digits are nines, as in "9.995", 999 becomes 000 and gains a
        // leading 1, giving "10,00".
        int i = int(cents.size()) - 1;
        while (i >= 0 && cents[i] == QLatin1Char('9'))
            cents[i--] = QLatin1Char('0');
        if (i < 0)
            cents.prepend(QLatin1Char('1'));
        else
            cents[i] = QChar(cents[i].unicode() + 1);
    }
    whole = cents.left(cents.size() - 2);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    QString grouped;
    for (int i = 0; i < whole.size(); ++i) {
        // A dot goes wherever the digits still to come are a multiple of three, so "1234567"
        // becomes "1.234.567".
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += QLatin1Char('.');
        grouped += whole[i];
    }
    // Tested after rounding, so "-0.004" prints as "0,00" without a minus sign.
    const bool zero = whole == QStringLiteral("0") && cents.right(2) == QStringLiteral("00");
    const QString sign = m.captured(1).isEmpty() || zero ? QString() : QStringLiteral("-");
    return sign + grouped + QLatin1Char(',') + cents.right(2);
}

} // namespace kpb::auth
