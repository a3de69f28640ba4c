#include "core/error_log_scrubber.h"

#include <QRegularExpression>

#include <functional>

namespace kp {

namespace {

// ECMAScript's \s: ASCII white space plus the Unicode space characters.
#define KP_ES_SPACE                                                                                \
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"  \
    "\\x{3000}\\x{FEFF}"

const QRegularExpression &emailPattern()
{
    static const QRegularExpression re(QStringLiteral("[\\w.+-]+@[\\w-]+\\.[\\w.-]+"));
    return re;
}

const QRegularExpression &uuidPattern()
{
    static const QRegularExpression re(QStringLiteral(
        "\\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\b"));
    return re;
}

const QRegularExpression &urlPattern()
{
    static const QRegularExpression re(
        QStringLiteral("(https?://[^/" KP_ES_SPACE "]+)[^" KP_ES_SPACE "]*"));
    return re;
}

const QRegularExpression &quotedPattern()
{
    static const QRegularExpression re(QStringLiteral("\"[^\"]*\"|'[^']*'|“[^”]*”"));
    return re;
}

const QRegularExpression &bracketValuePattern()
{
    static const QRegularExpression re(QStringLiteral("=\\([^)]*\\)"));
    return re;
}

const QRegularExpression &tokenPattern()
{
    static const QRegularExpression re(QStringLiteral("\\b[A-Za-z0-9_\\-]{24,}\\b"));
    return re;
}

const QRegularExpression &numberPattern()
{
    static const QRegularExpression re(QStringLiteral("\\d[\\d .,:/-]*\\d|\\d"));
    return re;
}

const QRegularExpression &spacePattern()
{
    static const QRegularExpression re(QStringLiteral("[" KP_ES_SPACE "]+"));
    return re;
}

// A run of non-space characters that holds a "/" or "\" and does not start a web address: a
// file path or a QML/file URL ("name@" before it, as QML writes frames, stays). Group 1 is its
// last segment (without a ":line" suffix).
const QRegularExpression &pathPattern()
{
    static const QRegularExpression re(
        QStringLiteral("(?<![^" KP_ES_SPACE "()'\"@])(?!https?://)[^" KP_ES_SPACE
                       "()'\"@]*[\\\\/]([^\\\\/" KP_ES_SPACE "()'\":]+)"));
    return re;
}

QString replaceEach(const QString &text, const QRegularExpression &re,
    const std::function<QString(const QRegularExpressionMatch &)> &with)
{
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += with(m);
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

QString replaceAll(const QString &text, const QRegularExpression &re, const QString &with)
{
    return replaceEach(text, re, [&](const QRegularExpressionMatch &) { return with; });
}

QString scrubEmailsAndIds(const QString &text)
{
    const QString s = replaceAll(text, emailPattern(), QStringLiteral("<eposta>"));
    return replaceAll(s, uuidPattern(), QStringLiteral("<kimlik>"));
}

QString scrubUrls(const QString &text)
{
    return replaceEach(text, urlPattern(),
        [](const QRegularExpressionMatch &m) { return m.captured(1) + QStringLiteral("/…"); });
}

bool isPlainShortNumber(const QString &number)
{
    static const QString separators = QStringLiteral(" .,:/-");
    for (QChar c : number)
        if (separators.contains(c))
            return false;
    return number.size() < 6;
}

} // namespace

QString withPairedSurrogates(const QString &text)
{
    QString out = text;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < n && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

QString errorLogScrubber(const QString &text)
{
    QString s = scrubUrls(scrubEmailsAndIds(withPairedSurrogates(text)));
    s = replaceAll(s, quotedPattern(), QStringLiteral("<metin>"));
    s = replaceAll(s, bracketValuePattern(), QStringLiteral("=(<deger>)"));
    s = replaceAll(s, tokenPattern(), QStringLiteral("<anahtar>"));
    s = replaceEach(s, numberPattern(), [](const QRegularExpressionMatch &m) {
        return isPlainShortNumber(m.captured(0)) ? m.captured(0) : QStringLiteral("<sayi>");
    });
    s = replaceAll(s, spacePattern(), QStringLiteral(" "));
    return s.trimmed();
}

QString scrubStackLine(const QString &line)
{
    // Addresses first: a shortened QML frame "name@File.qml" would look like one.
    QString s = replaceEach(scrubEmailsAndIds(withPairedSurrogates(line)), pathPattern(),
        [](const QRegularExpressionMatch &m) { return m.captured(1); });
    s = scrubUrls(s);
    s = replaceAll(s, quotedPattern(), QStringLiteral("<metin>"));
    s = replaceEach(s, tokenPattern(), [](const QRegularExpressionMatch &m) {
        static const QRegularExpression digit(QStringLiteral("\\d"));
        return m.captured(0).contains(digit) ? QStringLiteral("<anahtar>") : m.captured(0);
    });
    return s.trimmed();
}

} // namespace kp
