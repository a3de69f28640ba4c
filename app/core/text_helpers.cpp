/*
 * Shortens, capitalises and filters text by the unit each job needs: graphemes, UTF-16 units or
 * whole code points. The functions keep no state.
 */
#include "core/text_helpers.h"

#include <QList>
#include <QTextBoundaryFinder>

namespace kp {

QString initialOf(const QString &text, const QString &fallback)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return fallback;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = graphemes.toNextBoundary();
    // Takes one code unit if the finder reports no boundary (-1).
    QString first = trimmed.left(end > 0 ? end : 1);
    // Plain upper-casing turns "i" into "I"; Turkish wants the dotted capital.
    if (first.startsWith(QLatin1Char('i')))
        first.replace(0, 1, QStringLiteral("İ"));
    return first.toUpper();
}

QString upperCaseFor(const QString &text, const QString &language)
{
    if (language == QLatin1String("tr")) {
        QString turkish = text;
        // Must precede toUpper(), after which "i" and "ı" would both be "I": "giriş" becomes
        // "gİrİş", then "GİRİŞ".
        turkish.replace(QLatin1Char('i'), QChar(0x0130));
        return turkish.toUpper();
    }
    return text.toUpper();
}

QString cutUtf16(const QString &text, qsizetype maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    // For "a" plus a two-unit emoji and maxUnits 2, the last kept unit is a high surrogate, so end
    // drops to 1 and "a" remains.
    qsizetype end = maxUnits;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

QString withoutEmoji(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Walks whole code points, because characters above U+FFFF are two units in UTF-16 and the
    // first range would not match either half.
    for (const char32_t cp : text.toUcs4()) {
        const bool emoji
            = (cp >= 0x1F300 && cp <= 0x1FAFF) || (cp >= 0x2600 && cp <= 0x27BF) || cp == 0xFE0F;
        if (!emoji)
            out += QString::fromUcs4(&cp, 1);
    }
    return out;
}

} // namespace kp
