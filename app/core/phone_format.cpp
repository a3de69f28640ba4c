/*
 * Reduces typed phone numbers to one normal form, ten digits starting with 5, and builds the other
 * forms from it: display text, field text and the sign-up email. phoneFromSignupEmail goes the
 * other way, from such an email back to display text. The two phoneField functions serve a field
 * still being typed in, so they accept partial numbers where normalizeMobileNumber refuses them.
 */
#include "core/phone_format.h"

namespace kp {

namespace {

QString digitsOf(const QString &text)
{
    QString digits;
    // Compares with '0' to '9' because QChar::isDigit would also accept the digits of other
    // scripts.
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    return digits;
}

// "0" then groups of three, three, two and two digits.
QString displayForm(const QString &tenDigits)
{
    return QStringLiteral("0%1 %2 %3 %4")
        .arg(tenDigits.mid(0, 3), tenDigits.mid(3, 3), tenDigits.mid(6, 2), tenDigits.mid(8, 2));
}

} // namespace

std::optional<QString> normalizeMobileNumber(const QString &text)
{
    QString digits = digitsOf(text);
    // A prefix is dropped only at the exact length that leaves ten digits; any other length falls
    // through and is refused below.
    if (digits.size() == 12 && digits.startsWith(QLatin1String("90")))
        digits.remove(0, 2);
    else if (digits.size() == 11 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.size() == 10 && digits.startsWith(QLatin1Char('5')))
        return digits;
    return std::nullopt;
}

std::optional<QString> formatPhoneForDisplay(const std::optional<QString> &phone)
{
    if (!phone)
        return std::nullopt;
    const auto normal = normalizeMobileNumber(*phone);
    if (!normal)
        return std::nullopt;
    return displayForm(*normal);
}

std::optional<QString> phoneFromSignupEmail(
    const std::optional<QString> &email, const QString &signupDomain)
{
    if (!email || signupDomain.isEmpty()
        || !email->endsWith(QLatin1Char('@') + signupDomain, Qt::CaseInsensitive))
        return std::nullopt;
    const QString local = email->section(QLatin1Char('@'), 0, 0);
    // phoneSignupEmailFor writes "90" plus ten digits, so another length cannot be one of its
    // addresses; mid(2) then drops the "90".
    if (local.size() != 12)
        return std::nullopt;
    return displayForm(local.mid(2));
}

std::optional<QString> phoneSignupEmailFor(const QString &text, const QString &signupDomain)
{
    const auto normal = normalizeMobileNumber(text);
    if (!normal || signupDomain.isEmpty())
        return std::nullopt;
    return QStringLiteral("90") + *normal + QLatin1Char('@') + signupDomain;
}

std::optional<QString> phoneFieldText(const QString &text)
{
    const auto normal = normalizeMobileNumber(text);
    if (!normal)
        return std::nullopt;
    return QLatin1Char('0') + *normal;
}

std::optional<QString> accountDisplayName(const std::optional<QString> &email,
    const std::optional<QString> &phone, const QString &signupDomain)
{
    // The phone wins over the number held in a sign-up email; the email itself, possibly none, is
    // the last resort.
    if (auto shown = formatPhoneForDisplay(phone))
        return shown;
    if (auto fromEmail = phoneFromSignupEmail(email, signupDomain))
        return fromEmail;
    return email;
}

QString phoneFieldDigits(const QString &text)
{
    QString digits = digitsOf(text);
    // The order matters: "00905…" becomes "905…" here and "5…" in the next step.
    if (digits.startsWith(QLatin1String("00")))
        digits.remove(0, 2);
    // Up to ten digits, a leading "90" may be the start of the number itself, so it goes only from
    // the eleventh digit on.
    if (digits.startsWith(QLatin1String("90")) && digits.size() > 10)
        digits.remove(0, 2);
    if (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    return digits.left(10);
}

QString formatPhoneFieldDigits(const QString &digits)
{
    if (digits.isEmpty())
        return QString();
    QString out = QStringLiteral("(");
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // Separators go in before the digit they precede: "5551112233" becomes "(555) 111 22 33",
        // and a partial "5551" becomes "(555) 1".
        if (i == 3)
            out += QStringLiteral(") ");
        else if (i == 6 || i == 8)
            out += QLatin1Char(' ');
        out += digits.at(i);
    }
    // With exactly three digits the loop never reaches index 3, so the bracket is closed here.
    if (digits.size() == 3)
        out += QLatin1Char(')');
    return out;
}

} // namespace kp
