/*
 * Holds JSON values in a variant and writes them as compact text, keeping object keys in insertion
 * order. Objects and arrays sit behind shared pointers to const copies, so copying a JsonValue
 * shares its nested data and later edits to the source container don't reach it. Writing text
 * recurses between JsonValue and OrderedJsonObject until it meets scalars, with keys and strings
 * passing through jsonQuote.
 */
#include "database/rows/ordered_json.h"

#include "database/rows/field_values.h"

#include <QStringList>

#include <cmath>

namespace kp::db {

// Defined here because OrderedJsonObject is still incomplete where the header declares this
// constructor.
JsonValue::JsonValue(const OrderedJsonObject &o)
    : m_value(std::make_shared<const OrderedJsonObject>(o))
{ }

JsonValue::JsonValue(const JsonArray &a)
    : m_value(std::make_shared<const JsonArray>(a))
{ }

bool JsonValue::isObject() const
{
    return std::holds_alternative<Object>(m_value);
}

bool JsonValue::isArray() const
{
    return std::holds_alternative<Array>(m_value);
}

double JsonValue::toReal() const
{
    if (isReal())
        return std::get<double>(m_value);
    // Integers widen to double, which is exact only up to 2^53 in magnitude; other types give 0.0.
    return isInteger() ? double(std::get<qint64>(m_value)) : 0.0;
}

const OrderedJsonObject &JsonValue::toObject() const
{
    // The result is a reference, so the fallback must outlive the call; a temporary would dangle.
    static const OrderedJsonObject empty;
    return isObject() ? *std::get<Object>(m_value) : empty;
}

const JsonArray &JsonValue::toArray() const
{
    static const JsonArray empty;
    return isArray() ? *std::get<Array>(m_value) : empty;
}

bool JsonValue::operator==(const JsonValue &o) const
{
    // Kinds must match first, so integer 12 and real 12.0 are unequal.
    if (m_value.index() != o.m_value.index())
        return false;
    // Comparing the variants directly would compare pointer addresses, making equal objects built
    // separately differ.
    if (isObject())
        return toObject() == o.toObject();
    if (isArray())
        return toArray() == o.toArray();
    return m_value == o.m_value;
}

QString JsonValue::toJsonText() const
{
    if (isBool())
        return toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (isInteger())
        return QString::number(toInteger());
    if (isReal()) {
        const double d = toReal();
        // JSON has no spelling for NaN or infinity.
        return std::isfinite(d) ? formatReal(d) : QStringLiteral("null");
    }
    if (isString())
        return jsonQuote(toString());
    if (isObject())
        return toObject().toJsonText();
    if (isArray()) {
        QStringList items;
        for (const JsonValue &v : toArray())
            items << v.toJsonText();
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    return QStringLiteral("null");
}

void OrderedJsonObject::insert(const QString &key, const JsonValue &value)
{
    // A linear scan keeps keys unique: inserting a, b, then a again leaves the order a, b with a's
    // new value.
    for (auto &entry : m_entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    m_entries.append({ key, value });
}

bool OrderedJsonObject::contains(const QString &key) const
{
    return std::any_of(
        m_entries.begin(), m_entries.end(), [&](const auto &e) { return e.first == key; });
}

JsonValue OrderedJsonObject::value(const QString &key) const
{
    for (const auto &entry : m_entries) {
        if (entry.first == key)
            return entry.second;
    }
    // A stored null looks the same as a missing key here; contains() tells them apart.
    return {};
}

QStringList OrderedJsonObject::keys() const
{
    QStringList out;
    for (const auto &entry : m_entries)
        out << entry.first;
    return out;
}

QString OrderedJsonObject::toJsonText() const
{
    QStringList items;
    for (const auto &entry : m_entries)
        items << jsonQuote(entry.first) + QLatin1Char(':') + entry.second.toJsonText();
    return QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString jsonQuote(const QString &text)
{
    QString out;
    // Room for the two quotes; escapes may still grow the string.
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\b':
            out += QStringLiteral("\\b");
            break;
        case '\f':
            out += QStringLiteral("\\f");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (ch.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    out += QLatin1Char('"');
    return out;
}

} // namespace kp::db
