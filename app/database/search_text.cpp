#include "database/search_text.h"

namespace kp::db {

QString searchFold(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        // İ decomposes to I and a combining dot, ş to s and a cedilla: dropping the marks
        // leaves the plain letter the shop owner types.
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        folded.append(c == QChar(0x0131) ? QChar(u'i') : c);
    }
    return folded.toLower().simplified();
}

PhoneDigits phoneDigits(const QString &phone)
{
    QString digits;
    for (const QChar c : phone) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    const bool international = phone.trimmed().startsWith(QLatin1Char('+'));
    auto drop = [&](int count) { return PhoneDigits { digits.mid(count), true }; };
    if (international)
        return digits.startsWith(QLatin1String("90")) ? drop(2) : PhoneDigits { digits, false };
    if (digits.startsWith(QLatin1String("0090")))
        return drop(4);
    if (digits.startsWith(QLatin1Char('0')))
        return drop(1);
    if (digits.size() == 12 && digits.startsWith(QLatin1String("90")))
        return drop(2);
    return { digits, false };
}

QString phoneKey(const QString &phone)
{
    return phoneDigits(phone).digits;
}

} // namespace kp::db
