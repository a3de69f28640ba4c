/*
 * Checks what users type into the sign-in and registration forms and hands the answers to QML. The
 * free functions return an optional message in which none means the text passed, and the AuthForms
 * methods turn that none into an empty string. Messages are translated while the check runs, and
 * no form state is kept between calls.
 */
#include "features/auth/signup_form.h"

#include "core/phone_format.h"
#include "core/text_helpers.h"
#include "core/translation_service.h"
#include "features/auth/password_rules.h"

#include <QRegularExpression>

namespace kp {

QString toString(KimlikTuru kind)
{
    return QStringLiteral("KimlikTuru.") + analyticsName(kind);
}

QString analyticsName(KimlikTuru kind)
{
    // Any value but telefon comes out as "eposta", so a new member needs its own case here and in
    // kimlikTuruFromName, which reads these names back.
    return kind == KimlikTuru::telefon ? QStringLiteral("telefon") : QStringLiteral("eposta");
}

std::optional<KimlikTuru> kimlikTuruFromName(const QString &name)
{
    // The comparison is exact: "Telefon" or " telefon" yields none.
    if (name == QLatin1String("telefon"))
        return KimlikTuru::telefon;
    if (name == QLatin1String("eposta"))
        return KimlikTuru::eposta;
    return std::nullopt;
}

std::optional<QString> validateMobileNumber(const std::optional<QString> &text)
{
    // The null test must come first, because reading through an empty optional is undefined.
    if (!text || text->trimmed().isEmpty())
        return translate(QStringLiteral("Telefon numarası gerekli"));
    if (!normalizeMobileNumber(*text))
        return translate(QStringLiteral("Geçerli bir cep numarası girin (örn. 0532 123 45 67)"));
    return std::nullopt;
}

std::optional<QString> validateEmail(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return translate(QStringLiteral("E-posta adresi zorunludur"));
    static const QRegularExpression pattern(
        QStringLiteral("^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$"));
    // The trimming serves this check alone; the caller's text keeps its outer blanks.
    if (!pattern.match(text->trimmed()).hasMatch())
        return translate(QStringLiteral("Geçerli bir e-posta adresi girin"));
    return std::nullopt;
}

QString filterPhoneInput(const QString &text)
{
    QString kept;
    for (QChar c : text) {
        // The limit counts kept characters, not typed ones: 25 letters followed by 5 digits still
        // give the 5 digits.
        if (kept.size() == kPhoneFieldMaxLength)
            break;
        // "0532.abc 12" becomes "0532 12". The explicit range also drops digits of other scripts,
        // which QChar::isDigit would accept.
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(' ')
            || c == QLatin1Char('+') || c == QLatin1Char('(') || c == QLatin1Char(')')
            || c == QLatin1Char('-'))
            kept += c;
    }
    return kept;
}

QString capitalsFor(const QString &text, const QString &language)
{
    return upperCaseFor(text, language);
}

AuthForms::AuthForms(QObject *parent)
    : QObject(parent)
{ }

QString AuthForms::mobileNumberError(const QString &text) const
{
    return validateMobileNumber(text).value_or(QString());
}

QString AuthForms::emailError(const QString &text) const
{
    return validateEmail(text).value_or(QString());
}

QString AuthForms::passwordError(const QString &text) const
{
    return validatePassword(text).value_or(QString());
}

QString AuthForms::passwordChangeError(const QString &newText, const QString &currentText) const
{
    return validatePasswordChange(newText, currentText).value_or(QString());
}

QString AuthForms::passwordRepeatError(const QString &repeat, const QString &newText) const
{
    return validatePasswordRepeat(repeat, newText).value_or(QString());
}

QString AuthForms::currentPasswordError(const QString &text) const
{
    return validateCurrentPassword(text).value_or(QString());
}

QString AuthForms::displayPhone(const QString &text) const
{
    return formatPhoneForDisplay(text).value_or(QString());
}

} // namespace kp

namespace kp {

QString AuthForms::capitals(const QString &text, const QString &language) const
{
    // QML does not see this read of the current language, so a binding that omits the argument is
    // not evaluated again when the language changes.
    return capitalsFor(
        text, language.isEmpty() ? TranslationService::instance().currentLanguage() : language);
}

} // namespace kp
