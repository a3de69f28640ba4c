#include "database/search_text.h"

#include <QSet>

#include <algorithm>

namespace kp::db {

namespace {

/// The longest gram: a typed text of this length or more is looked up by its pieces of this
/// length, a shorter one by itself as one piece.
constexpr int kGramLength = 3;

/// One character of a gram as the plain tokenizer keeps it inside a token: ASCII letters and
/// digits as they are, other ASCII characters (space, punctuation, which the tokenizer would
/// split at) and lone surrogate halves moved to the private use area. Two characters may share
/// a form: that only adds candidates, which the contains test then drops.
QChar tokenCharacter(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
        return c;
    if (u < 0x80)
        return QChar(char16_t(0xE000 + u));
    if (c.isSurrogate())
        return QChar(char16_t(0xE100 + (u & 0xFF)));
    return c;
}

/// The grams of `length` characters of one field, each once, appended to `out` in the order
/// they first appear.
void appendGrams(QStringView field, int length, QSet<QString> &seen, QStringList &out)
{
    for (qsizetype at = 0; at + length <= field.size(); ++at) {
        QString token(length, Qt::Uninitialized);
        for (int i = 0; i < length; ++i)
            token[i] = tokenCharacter(field[at + i]);
        if (!seen.contains(token)) {
            seen.insert(token);
            out << token;
        }
    }
}

} // namespace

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

QString searchGrams(const QString &key)
{
    QSet<QString> seen;
    QStringList tokens;
    for (const QStringView field : QStringView(key).split(QChar(31))) {
        for (int length = 1; length <= kGramLength; ++length)
            appendGrams(field, length, seen, tokens);
    }
    return tokens.join(QLatin1Char(' '));
}

QStringList searchGramTokens(const QString &folded)
{
    QSet<QString> seen;
    QStringList tokens;
    appendGrams(folded, int(std::min<qsizetype>(folded.size(), kGramLength)), seen, tokens);
    return tokens;
}

} // namespace kp::db
