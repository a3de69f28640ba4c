/*
 * Turns the backend's reply into OcrParseResult values and writes the value types back out as
 * JSON. JsonTextReader first parses the bytes into a JsonValue tree; the read functions then walk
 * it from transactions down to items and payments, while small helpers supply defaults and check
 * types. A problem in either stage is thrown as std::runtime_error, and ocrParseResultFromJsonText
 * alone catches it and makes a Failure of it, so the reading helpers have to run beneath it. The
 * rest is sums over a finished result, fixed progress reports and names for the enum values.
 */
#include "features/smart_entry/ocr_parse_result.h"

#include "database/rows/ordered_json.h"

#include <cmath>
#include <stdexcept>

namespace kp {

using db::JsonArray;
using db::JsonValue;
using db::OrderedJsonObject;

namespace {

/// A reader of JSON text that keeps an integer literal (2) apart from a real one (2.0), which
/// QJsonDocument does not: the page description's counts must be integer literals.
class JsonTextReader
{
public:
    explicit JsonTextReader(const QByteArray &text)
        : m_text(text)
    { }

    JsonValue readDocument()
    {
        JsonValue v = readValue(0);
        skipSpace();
        // readValue stops behind the value's last character, so a text such as {} x gets past it
        // and has to be refused here.
        if (m_pos != m_text.size())
            fail("unexpected text after the JSON value");
        return v;
    }

private:
    // The offset counts bytes, not characters, and tells where reading stopped, which can be just
    // past the offending character.
    [[noreturn]] void fail(const char *what) const
    {
        throw std::runtime_error(QStringLiteral("FormatException: %1 at offset %2")
                                     .arg(QLatin1String(what))
                                     .arg(m_pos)
                                     .toStdString());
    }
    void skipSpace()
    {
        while (m_pos < m_text.size()
            && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n'
                || m_text[m_pos] == '\r'))
            ++m_pos;
    }
    // The end of the text reads as '\0', which none of the callers' comparisons accept, so they
    // need no bounds check of their own.
    char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    // Moves on only when the whole word comes next; near the end mid() gives fewer bytes and the
    // comparison fails. What follows is not looked at: truex is read as true, and the caller then
    // refuses the x.
    bool take(const char *word)
    {
        const qsizetype n = qstrlen(word);
        if (m_text.mid(m_pos, n) != QByteArray(word))
            return false;
        m_pos += n;
        return true;
    }

    JsonValue readValue(int depth)
    {
        // Each object or array hands depth + 1 to its children, so this bounds the recursion: a
        // value inside 256 containers is read, one inside 257 is refused before deep nesting can
        // use up the call stack.
        if (depth > 256)
            fail("nesting too deep");
        skipSpace();
        const char c = peek();
        if (c == '{')
            return readObject(depth);
        if (c == '[')
            return readArray(depth);
        if (c == '"')
            return readString();
        if (take("true"))
            return true;
        if (take("false"))
            return false;
        if (take("null"))
            return nullptr;
        if (c == '-' || (c >= '0' && c <= '9'))
            return readNumber();
        fail("unexpected character");
    }

    JsonValue readObject(int depth)
    {
        ++m_pos; // {
        OrderedJsonObject object;
        skipSpace();
        if (peek() == '}') {
            ++m_pos;
            return object;
        }
        for (;;) {
            skipSpace();
            // The loop comes back here after a comma, so a trailing comma as in {"a":1,} is
            // refused.
            if (peek() != '"')
                fail("expected a key");
            const QString key = readString().toString();
            skipSpace();
            if (peek() != ':')
                fail("expected ':'");
            ++m_pos;
            object.insert(key, readValue(depth + 1));
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == '}') {
                ++m_pos;
                return object;
            }
            fail("expected ',' or '}'");
        }
    }

    JsonValue readArray(int depth)
    {
        ++m_pos; // [
        JsonArray array;
        skipSpace();
        if (peek() == ']') {
            ++m_pos;
            return array;
        }
        for (;;) {
            // In [1,] the second pass meets ']' where a value should start and fails, which is
            // also why the empty array is dealt with before the loop.
            array.append(readValue(depth + 1));
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == ']') {
                ++m_pos;
                return array;
            }
            fail("expected ',' or ']'");
        }
    }

    uint readHex4()
    {
        if (m_pos + 4 > m_text.size())
            fail("short \\u escape");
        bool ok = false;
        const uint code = m_text.mid(m_pos, 4).toUInt(&ok, 16);
        if (!ok)
            fail("bad \\u escape");
        m_pos += 4;
        return code;
    }

    JsonValue readString()
    {
        ++m_pos; // "
        QByteArray raw;
        QString out;
        const auto flush = [&] {
            out += QString::fromUtf8(raw);
            raw.clear();
        };
        for (;;) {
            if (m_pos >= m_text.size())
                fail("unterminated string");
            const char c = m_text[m_pos++];
            if (c == '"')
                break;
            // Without the cast, bytes from 0x80 up would be negative where char is signed, and
            // non-ASCII letters would be refused as control characters.
            if (uchar(c) < 0x20)
                fail("control character in string");
            if (c != '\\') {
                raw.append(c);
                continue;
            }
            // If the text ends after the backslash, peek() gives '\0' and the switch ends in the
            // bad escape.
            const char e = peek();
            ++m_pos;
            switch (e) {
            case '"':
                raw.append('"');
                break;
            case '\\':
                raw.append('\\');
                break;
            case '/':
                raw.append('/');
                break;
            case 'b':
                raw.append('\b');
                break;
            case 'f':
                raw.append('\f');
                break;
            case 'n':
                raw.append('\n');
                break;
            case 'r':
                raw.append('\r');
                break;
            case 't':
                raw.append('\t');
                break;
            case 'u': {
                // The text gathered so far must reach out before the escaped unit does, or the
                // characters would change places.
                flush();
                uint code = readHex4();
                if (code >= 0xD800 && code < 0xDC00 && take("\\u")) {
                    const uint low = readHex4();
                    if (low >= 0xDC00 && low < 0xE000) {
                        out += QChar(char16_t(code));
                        out += QChar(char16_t(low));
                        break;
                    }
                    out += QChar(char16_t(code));
                    code = low;
                }
                out += QChar(char16_t(code));
                break;
            }
            default:
                fail("bad escape");
            }
        }
        flush();
        return out;
    }

    // Scans the literal first and converts it afterwards. A fraction or an exponent makes it real,
    // so 2 becomes an integer value but 2.0 and 2e0 become reals, a difference integerOr relies
    // on.
    JsonValue readNumber()
    {
        const qsizetype start = m_pos;
        bool real = false;
        if (peek() == '-')
            ++m_pos;
        if (!(peek() >= '0' && peek() <= '9'))
            fail("bad number");
        while (peek() >= '0' && peek() <= '9')
            ++m_pos;
        if (peek() == '.') {
            real = true;
            ++m_pos;
            if (!(peek() >= '0' && peek() <= '9'))
                fail("bad number");
            while (peek() >= '0' && peek() <= '9')
                ++m_pos;
        }
        if (peek() == 'e' || peek() == 'E') {
            real = true;
            ++m_pos;
            if (peek() == '+' || peek() == '-')
                ++m_pos;
            if (!(peek() >= '0' && peek() <= '9'))
                fail("bad number");
            while (peek() >= '0' && peek() <= '9')
                ++m_pos;
        }
        const QByteArray literal = m_text.mid(start, m_pos - start);
        bool ok = false;
        if (!real) {
            // An integer beyond 64 bits, such as 9223372036854775808, is no error here: it falls
            // through and is kept as a double, which numberOr takes and integerOr refuses.
            const qint64 i = literal.toLongLong(&ok);
            if (ok)
                return i;
        }
        const double d = literal.toDouble(&ok);
        // A literal such as 1e999 has no finite double and fails, so no infinity gets into the
        // amounts.
        if (!ok || !std::isfinite(d))
            fail("number out of range");
        return d;
    }

    // Held by reference, so the bytes must outlive the reader. One reader serves one document, as
    // m_pos is not set back.
    const QByteArray &m_text;
    qsizetype m_pos = 0;
};

[[noreturn]] void typeError(const QString &key, const char *expected)
{
    throw std::runtime_error(QStringLiteral("TypeError: \"%1\" is not %2")
                                 .arg(key, QLatin1String(expected))
                                 .toStdString());
}

// A missing key and an explicit null count alike, which rests on value() giving null for a key the
// object does not hold.
bool absent(const JsonValue &v)
{
    return v.isNull();
}

// Takes 2 and 2.0 alike. The fallback stands in only for an absent value; a text such as "2"
// throws.
double numberOr(const OrderedJsonObject &o, const QString &key, double fallback)
{
    const JsonValue v = o.value(key);
    if (absent(v))
        return fallback;
    if (!v.isInteger() && !v.isReal())
        typeError(key, "a number");
    return v.toReal();
}

// Keeps an absent number apart from a written 0, which numberOr alone cannot do. The 0 passed on
// is never used, since absence is settled first.
std::optional<double> optionalNumber(const OrderedJsonObject &o, const QString &key)
{
    if (absent(o.value(key)))
        return std::nullopt;
    return numberOr(o, key, 0);
}

int integerOr(const OrderedJsonObject &o, const QString &key, int fallback)
{
    const JsonValue v = o.value(key);
    if (absent(v))
        return fallback;
    // The range is tested before the narrowing cast below, which would change a value such as
    // 3000000000.
    if (!v.isInteger() || v.toInteger() < INT_MIN || v.toInteger() > INT_MAX)
        typeError(key, "an integer");
    return int(v.toInteger());
}

std::optional<QString> optionalText(const OrderedJsonObject &o, const QString &key)
{
    const JsonValue v = o.value(key);
    if (absent(v))
        return std::nullopt;
    if (!v.isString())
        typeError(key, "a text");
    return v.toString();
}

JsonArray listOr(const OrderedJsonObject &o, const QString &key)
{
    const JsonValue v = o.value(key);
    if (absent(v))
        return {};
    if (!v.isArray())
        typeError(key, "a list");
    return v.toArray();
}

// The result refers into v, so the list holding the element must outlive its use. The key is the
// list's, as an element has none of its own.
const OrderedJsonObject &objectElement(const JsonValue &v, const QString &key)
{
    if (!v.isObject())
        typeError(key, "a list of objects");
    return v.toObject();
}

// Lets an unrecognized line of whatever JSON type be kept instead of failing the reply: a text
// comes without quotes, the number 12 as "12".
QString textForm(const JsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isNull())
        return QStringLiteral("null");
    return v.toJsonText();
}

// The order matters, as later defaults use earlier fields: {"quantity":2,"price":15} gives
// unitPrice 15 and totalPrice 30. A written unitPrice wins over price, though price is still
// checked for its type, and a written totalPrice is kept even when it differs from the product.
OcrItem readItem(const OrderedJsonObject &o)
{
    OcrItem item;
    item.quantity = numberOr(o, QStringLiteral("quantity"), 1);
    const std::optional<double> price = optionalNumber(o, QStringLiteral("price"));
    item.unitPrice = numberOr(o, QStringLiteral("unitPrice"), price.value_or(0));
    item.totalPrice = numberOr(o, QStringLiteral("totalPrice"), item.quantity * item.unitPrice);
    item.productName = optionalText(o, QStringLiteral("productName")).value_or(QString());
    item.confidence = numberOr(o, QStringLiteral("confidence"), 0.8);
    item.unit = optionalText(o, QStringLiteral("unit"));
    item.originalLine = optionalText(o, QStringLiteral("originalLine"));
    return item;
}

OcrPayment readPayment(const OrderedJsonObject &o)
{
    OcrPayment payment;
    payment.amount = numberOr(o, QStringLiteral("amount"), 0);
    payment.note = optionalText(o, QStringLiteral("note"));
    payment.originalLine = optionalText(o, QStringLiteral("originalLine"));
    return payment;
}

OcrPageLayout readLayout(const OrderedJsonObject &o)
{
    OcrPageLayout layout;
    const JsonValue multiple = o.value(QStringLiteral("hasMultipleColumns"));
    if (!absent(multiple)) {
        if (!multiple.isBool())
            typeError(QStringLiteral("hasMultipleColumns"), "a boolean");
        layout.hasMultipleColumns = multiple.toBool();
    }
    layout.columnCount = integerOr(o, QStringLiteral("columnCount"), 1);
    layout.detectedBlockCount = integerOr(o, QStringLiteral("detectedBlockCount"), 0);
    return layout;
}

OcrTransaction readTransaction(const OrderedJsonObject &o)
{
    OcrTransaction t;
    t.customerName = optionalText(o, QStringLiteral("customerName"));
    t.previousBalance = numberOr(o, QStringLiteral("previousBalance"), 0);
    for (const JsonValue &e : listOr(o, QStringLiteral("items")))
        t.items.append(readItem(objectElement(e, QStringLiteral("items"))));
    for (const JsonValue &e : listOr(o, QStringLiteral("payments")))
        t.payments.append(readPayment(objectElement(e, QStringLiteral("payments"))));
    // Read for their types only: the totals are recomputed from the lines where needed.
    optionalNumber(o, QStringLiteral("itemsTotal"));
    optionalNumber(o, QStringLiteral("paymentsTotal"));
    optionalNumber(o, QStringLiteral("confidence"));
    // Taken as the reply states it, without comparing it with the lines read above.
    t.grandTotal = numberOr(o, QStringLiteral("grandTotal"), 0);
    for (const JsonValue &e : listOr(o, QStringLiteral("unrecognizedLines")))
        t.unrecognizedLines.append(textForm(e));
    return t;
}

// Writes null for an empty optional instead of leaving the key out, so the output has the same
// keys whatever was read. It changes its own copy, which the caller has to assign back.
OrderedJsonObject optionalTextEntry(
    OrderedJsonObject o, const QString &key, const std::optional<QString> &v)
{
    o.insert(key, v ? JsonValue(*v) : JsonValue());
    return o;
}

} // namespace

QString OcrItem::toJsonText() const
{
    OrderedJsonObject o;
    o.insert(QStringLiteral("quantity"), quantity);
    o.insert(QStringLiteral("productName"), productName);
    o.insert(QStringLiteral("unitPrice"), unitPrice);
    o.insert(QStringLiteral("totalPrice"), totalPrice);
    o.insert(QStringLiteral("confidence"), confidence);
    o = optionalTextEntry(o, QStringLiteral("unit"), unit);
    o = optionalTextEntry(o, QStringLiteral("originalLine"), originalLine);
    return o.toJsonText();
}

QString OcrPayment::toJsonText() const
{
    OrderedJsonObject o;
    o.insert(QStringLiteral("amount"), amount);
    o = optionalTextEntry(o, QStringLiteral("note"), note);
    o = optionalTextEntry(o, QStringLiteral("originalLine"), originalLine);
    return o.toJsonText();
}

QString OcrPageLayout::toJsonText() const
{
    OrderedJsonObject o;
    o.insert(QStringLiteral("hasMultipleColumns"), hasMultipleColumns);
    o.insert(QStringLiteral("columnCount"), columnCount);
    o.insert(QStringLiteral("detectedBlockCount"), detectedBlockCount);
    return o.toJsonText();
}

OcrParseResult OcrParseResult::failure(const QString &text)
{
    return OcrParseResult { false, {}, text };
}

// Adds the stored totalPrice, not quantity times unitPrice, so a line total read from the page
// counts as it stands. Payments and previous balances do not enter.
double OcrParseResult::total() const
{
    double sum = 0.0;
    for (const OcrTransaction &t : transactions)
        for (const OcrItem &item : t.items)
            sum += item.totalPrice;
    return sum;
}

OcrTransaction OcrParseResult::firstTransaction() const
{
    return transactions.isEmpty() ? OcrTransaction {} : transactions.first();
}

qsizetype OcrParseResult::itemCount() const
{
    qsizetype n = 0;
    for (const OcrTransaction &t : transactions)
        n += t.items.size();
    return n;
}

// A malformed reply gives a Failure, but a well-formed one without transactions, such as {}, gives
// a Success whose success field is false, so callers have to test both. Nothing is returned before
// everything is read: one bad value late in the reply also discards the transactions before it.
Result<OcrParseResult> ocrParseResultFromJsonText(const QByteArray &text)
{
    try {
        const JsonValue document = JsonTextReader(text).readDocument();
        if (!document.isObject())
            typeError(QStringLiteral("reply"), "an object");
        // This refers into document, which therefore has to stay alive until the reading is done.
        const OrderedJsonObject &reply = document.toObject();
        OcrParseResult result;
        for (const JsonValue &e : listOr(reply, QStringLiteral("transactions")))
            result.transactions.append(
                readTransaction(objectElement(e, QStringLiteral("transactions"))));
        const JsonValue page = reply.value(QStringLiteral("pageInfo"));
        if (!absent(page)) {
            if (!page.isObject())
                typeError(QStringLiteral("pageInfo"), "an object");
            readLayout(page.toObject()); // checked for its types; not kept
        }
        result.success = !result.transactions.isEmpty();
        return Success(result);
    } catch (const std::exception &e) {
        return Failure(
            AppFailure(QString::fromStdString(e.what()), QString::fromLatin1(ocrReplyFormatCode)));
    }
}

OcrProgress OcrProgress::ready()
{
    return { 0, QStringLiteral("Hazır"), 0.0, std::nullopt };
}

OcrProgress OcrProgress::starting()
{
    return { 0, QStringLiteral("Başlatılıyor..."), 0.1, std::nullopt };
}

OcrProgress OcrProgress::enhancing()
{
    return { 0, QStringLiteral("Görüntü iyileştiriliyor..."), 0.1, std::nullopt };
}

OcrProgress OcrProgress::preparing()
{
    return { 1, QStringLiteral("Fotoğraf hazırlanıyor..."), 0.3, std::nullopt };
}

OcrProgress OcrProgress::analysing()
{
    return { 2, QStringLiteral("Yapay zekâ analiz ediyor..."), 0.6, std::nullopt };
}

// Shares step 2 with analysing(), so the fraction 1.0 is what marks the end. For 7 lines and 4900
// ms the detail is "7 ürün, 4s".
OcrProgress OcrProgress::completed(qsizetype lineCount, qint64 elapsedMs)
{
    return { 2, QStringLiteral("Tamamlandı!"), 1.0,
        QStringLiteral("%1 ürün, %2s").arg(lineCount).arg(elapsedMs / 1000) };
}

// The given text goes into detail; message keeps its fixed heading, and step and fraction fall
// back to 0.
OcrProgress OcrProgress::failed(const QString &text)
{
    return { 0, QStringLiteral("Hata"), 0.0, text };
}

QString toString(OcrTransactionMode mode)
{
    return mode == OcrTransactionMode::stockEntry ? QStringLiteral("OcrTransactionMode.stockEntry")
                                                  : QStringLiteral("OcrTransactionMode.sale");
}

QString toString(OcrTransactionState state)
{
    // Without a default case a compiler can warn about a state that has no name here; a value
    // outside the enumerators gives an empty text.
    switch (state) {
    case OcrTransactionState::initial:
        return QStringLiteral("OcrTransactionState.initial");
    case OcrTransactionState::processing:
        return QStringLiteral("OcrTransactionState.processing");
    case OcrTransactionState::reviewing:
        return QStringLiteral("OcrTransactionState.reviewing");
    case OcrTransactionState::completed:
        return QStringLiteral("OcrTransactionState.completed");
    case OcrTransactionState::error:
        return QStringLiteral("OcrTransactionState.error");
    }
    return {};
}

} // namespace kp
