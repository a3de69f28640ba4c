/*
 * Parses a whole import text by recursive descent, moving one cursor forward through the string
 * and never backing up. document() reads a single value; readValue() picks the reader by the first
 * character, and readObject() and readArray() call it again for what they hold. A failure is a
 * plain false passed up to document(), which then answers none, so a half-filled value never
 * leaves the reader. White space is skipped between tokens by the callers, not by the token
 * readers.
 */
#include "features/customers/import_json_reader.h"

#include <cmath>

namespace kp {

namespace {

// Good for one call of document(): m_at is the index of the next unread character and is not
// reset.
class Reader
{
public:
    explicit Reader(const QString &text)
        : m_text(text)
    { }

    std::optional<ImportJsonValue> document()
    {
        ImportJsonValue value;
        skipSpace();
        if (!readValue(value, 0))
            return std::nullopt;
        skipSpace();
        // Text left over after the value makes the whole input invalid: "[] x" stops with the
        // cursor on the x and is refused.
        if (m_at != m_text.size())
            return std::nullopt;
        return value;
    }

private:
    // Gives a null QChar at the end, so callers can compare without a bounds check; take() tests
    // atEnd() as well because a null character can also stand in the text itself.
    QChar peek() const { return m_at < m_text.size() ? m_text.at(m_at) : QChar(); }
    bool atEnd() const { return m_at >= m_text.size(); }

    void skipSpace()
    {
        while (!atEnd()) {
            const QChar c = peek();
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                return;
            ++m_at;
        }
    }

    bool take(QChar c)
    {
        if (peek() != c || atEnd())
            return false;
        ++m_at;
        return true;
    }

    bool takeWord(QStringView word)
    {
        // mid() clamps at the end of the text, so a cut-off "tru" compares unequal and the cursor
        // stays where it was.
        if (QStringView(m_text).mid(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    bool readValue(ImportJsonValue &out, int depth)
    {
        if (atEnd())
            return false;
        const QChar c = peek();
        if (c == u'{' || c == u'[') {
            // The outermost value comes in at depth 0 and each list or object passes on one more,
            // so 64 nested levels are read and the 65th is refused before recursing into it.
            if (depth >= kImportJsonMaxDepth)
                return false;
            return c == u'{' ? readObject(out, depth + 1) : readArray(out, depth + 1);
        }
        if (c == u'"') {
            out.type = ImportJsonValue::String;
            return readString(out.text);
        }
        if (takeWord(u"true")) {
            out.type = ImportJsonValue::Bool;
            out.boolean = true;
            return true;
        }
        if (takeWord(u"false")) {
            out.type = ImportJsonValue::Bool;
            return true;
        }
        if (takeWord(u"null")) {
            out.type = ImportJsonValue::Null;
            return true;
        }
        // Whatever matched nothing above must be a number, so the "]" after a trailing comma in
        // "[1,]" fails here for want of a digit.
        return readNumber(out);
    }

    bool readObject(ImportJsonValue &out, int depth)
    {
        out.type = ImportJsonValue::Object;
        ++m_at; // {
        skipSpace();
        if (take(u'}'))
            return true;
        for (;;) {
            skipSpace();
            QString key;
            // Demanding a quote also refuses a trailing comma: in {"a":1,} the loop comes round to
            // "}" and fails.
            if (peek() != u'"' || !readString(key))
                return false;
            skipSpace();
            if (!take(u':'))
                return false;
            skipSpace();
            ImportJsonValue value;
            if (!readValue(value, depth))
                return false;
            out.members.append({ key, std::move(value) });
            skipSpace();
            if (take(u'}'))
                return true;
            if (!take(u','))
                return false;
        }
    }

    bool readArray(ImportJsonValue &out, int depth)
    {
        out.type = ImportJsonValue::Array;
        ++m_at; // [
        skipSpace();
        if (take(u']'))
            return true;
        for (;;) {
            skipSpace();
            ImportJsonValue value;
            if (!readValue(value, depth))
                return false;
            out.elements.append(std::move(value));
            skipSpace();
            if (take(u']'))
                return true;
            if (!take(u','))
                return false;
        }
    }

    bool readHex4(char16_t &unit)
    {
        if (m_at + 4 > m_text.size())
            return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(m_text.at(m_at));
            if (digit < 0)
                return false;
            // Shifts in one hex digit at a time: "0131" gives 0, 1, 1*16+3 = 19, then 19*16+1 =
            // 305, the letter "ı".
            unit = char16_t(unit * 16 + digit);
            ++m_at;
        }
        return true;
    }

    static int hexDigit(QChar c)
    {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return u - u'0';
        if (u >= u'a' && u <= u'f')
            return u - u'a' + 10;
        if (u >= u'A' && u <= u'F')
            return u - u'A' + 10;
        return -1;
    }

    /// The character a one-letter escape stands for ("\\n" for "n"); none for no escape.
    static std::optional<QChar> escaped(QChar letter)
    {
        static constexpr std::pair<char16_t, char16_t> escapes[]
            = { { u'"', u'"' }, { u'\\', u'\\' }, { u'/', u'/' }, { u'b', u'\b' }, { u'f', u'\f' },
                  { u'n', u'\n' }, { u'r', u'\r' }, { u't', u'\t' } };
        for (const auto &[from, to] : escapes)
            if (letter == QChar(from))
                return QChar(to);
        return std::nullopt;
    }

    // Needs the cursor on the opening quote and appends to out, so callers pass an empty string.
    bool readString(QString &out)
    {
        ++m_at; // opening quote
        while (!atEnd()) {
            const QChar c = m_text.at(m_at++);
            if (c == u'"')
                return true;
            if (c.unicode() < 0x20)
                return false;
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (atEnd())
                return false;
            const QChar e = m_text.at(m_at++);
            if (e == u'u') {
                char16_t unit = 0;
                if (!readHex4(unit))
                    return false;
                // Adds one UTF-16 unit; a character beyond U+FFFF is written as two escapes, whose
                // units join up in the QString.
                out += QChar(unit);
                continue;
            }
            const std::optional<QChar> plain = escaped(e);
            if (!plain)
                return false;
            out += *plain;
        }
        return false;
    }

    bool readNumber(ImportJsonValue &out)
    {
        const qsizetype start = m_at;
        take(u'-');
        // A leading 0 stands alone: of "05" only the 0 is taken, and the leftover 5 makes the
        // caller fail.
        if (!take(u'0') && !readDigits())
            return false;
        if (take(u'.') && !readDigits())
            return false;
        if (peek() == u'e' || peek() == u'E') {
            ++m_at;
            if (!take(u'+'))
                take(u'-');
            if (!readDigits())
                return false;
        }
        out.type = ImportJsonValue::Number;
        out.numberText = m_text.mid(start, m_at - start);
        bool ok = false;
        out.number = out.numberText.toDouble(&ok);
        // A literal too large for a double reads as infinite; it stays a number whose digits
        // the caller keeps as written.
        return ok || std::isinf(out.number);
    }

    bool readDigits()
    {
        const qsizetype start = m_at;
        while (!atEnd() && peek() >= u'0' && peek() <= u'9')
            ++m_at;
        return m_at > start;
    }

    // Held by reference, so the text must outlive the reader.
    const QString &m_text;
    qsizetype m_at = 0;
};

} // namespace

std::optional<ImportJsonValue> readImportJson(const QString &text)
{
    return Reader(text).document();
}

} // namespace kp
