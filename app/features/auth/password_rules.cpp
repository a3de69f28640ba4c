/*
 * Checks password fields and answers the message of the first broken rule, or an empty optional
 * when the text passes. The checks for a changed and a repeated password run the full rules first
 * and compare afterwards, while the current password only has to be present. The order of the
 * rules therefore decides which message the user sees.
 */
#include "features/auth/password_rules.h"

#include "core/translation_service.h"

#include <QSet>

namespace kp {

namespace {

// Entries must be lower-case and without outer spaces, because the lookup uses text in that form.
// Only whole passwords match: "password1" is refused here, "password12" is not.
const QSet<QString> &commonPasswords()
{
    static const QSet<QString> list = { QStringLiteral("123456"), QStringLiteral("1234567"),
        QStringLiteral("12345678"), QStringLiteral("123456789"), QStringLiteral("1234567890"),
        QStringLiteral("password"), QStringLiteral("parola"), QStringLiteral("sifre"),
        QStringLiteral("şifre"), QStringLiteral("qwerty"), QStringLiteral("qwertyu"),
        QStringLiteral("asdasd"), QStringLiteral("asdfgh"), QStringLiteral("111111"),
        QStringLiteral("000000"), QStringLiteral("123123"), QStringLiteral("112233"),
        QStringLiteral("abc123"), QStringLiteral("admin"), QStringLiteral("iloveyou"),
        QStringLiteral("galatasaray"), QStringLiteral("fenerbahce"), QStringLiteral("besiktas"),
        QStringLiteral("trabzonspor"), QStringLiteral("ankara"), QStringLiteral("istanbul"),
        QStringLiteral("turkiye"), QStringLiteral("deneme"), QStringLiteral("test123"),
        QStringLiteral("654321"), QStringLiteral("password1"), QStringLiteral("sifre123") };
    return list;
}

// Answers true for an empty text; the caller has refused that earlier.
bool oneCharacterRepeated(const QString &text)
{
    for (QChar c : text)
        if (c != text.front())
            return false;
    return true;
}

// Every code unit exactly one above (or every one exactly one below) the one before it.
bool isRun(const QString &text)
{
    if (text.size() < 4)
        return false;
    // Both directions start as possible and each step can rule them out: "abcd" keeps up, "4321"
    // keeps down, and "abce" loses both at its last step of 2.
    bool up = true;
    bool down = true;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const int step = int(text.at(i).unicode()) - int(text.at(i - 1).unicode());
        up = up && step == 1;
        down = down && step == -1;
    }
    return up || down;
}

} // namespace

std::optional<QString> validatePassword(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return translate(QStringLiteral("Şifre zorunludur"));
    // Length is measured on the text as typed, so outer spaces count here although the
    // common-password lookup trims them.
    if (text->size() < kPasswordMinLength)
        return translate(
            QStringLiteral("Şifre en az {0} karakter olmalıdır"), { kPasswordMinLength });
    if (text->size() > kPasswordMaxLength)
        return translate(
            QStringLiteral("Şifre en fazla {0} karakter olabilir"), { kPasswordMaxLength });
    // Lower-cased without the user's locale, so "I" never becomes a dotless "ı".
    const QString normalised = text->toLower().trimmed();
    if (commonPasswords().contains(normalised))
        return translate(QStringLiteral("Bu şifre çok yaygın, lütfen başka bir şifre seçin"));
    if (oneCharacterRepeated(*text))
        return translate(QStringLiteral("Şifre aynı karakterin tekrarı olamaz"));
    if (isRun(normalised))
        return translate(QStringLiteral("Şifre ardışık karakterlerden oluşamaz"));
    return std::nullopt;
}

std::optional<QString> validatePasswordChange(
    const std::optional<QString> &newText, const std::optional<QString> &currentText)
{
    // Must come first: it refuses a missing new password, which makes the dereference below valid.
    // Without a current password the comparison is skipped.
    if (auto broken = validatePassword(newText))
        return broken;
    if (currentText && *newText == *currentText)
        return translate(QStringLiteral("Yeni şifre eskisiyle aynı olamaz"));
    return std::nullopt;
}

std::optional<QString> validatePasswordRepeat(
    const std::optional<QString> &repeat, const std::optional<QString> &newText)
{
    if (auto broken = validatePassword(repeat))
        return broken;
    // A missing new password counts as a mismatch, even when the repeat is valid by itself.
    if (!newText || *repeat != *newText)
        return translate(QStringLiteral("Şifreler eşleşmiyor"));
    return std::nullopt;
}

// No length or common-password rule applies, so an existing password that breaks the rules for new
// ones can still be entered.
std::optional<QString> validateCurrentPassword(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return translate(QStringLiteral("Şifre zorunludur"));
    return std::nullopt;
}

} // namespace kp
