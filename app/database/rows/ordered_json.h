#pragma once

// A JSON object that keeps its keys in the order they were added and keeps reals as reals.
// QJsonObject sorts its keys and writes 12.0 as 12; the record maps and the payloads built from
// them must keep column order and write a real as a real (12.0), so they use this instead.

#include <QString>
#include <QVector>

#include <memory>
#include <utility>
#include <variant>

namespace kp::db {

class OrderedJsonObject;
class JsonValue;
using JsonArray = QVector<JsonValue>;

/// One JSON value: null, boolean, integer, real, text, ordered object or array.
class JsonValue
{
public:
    JsonValue() = default; // null
    JsonValue(std::nullptr_t) { }
    JsonValue(bool b)
        : m_value(b)
    { }
    JsonValue(int i)
        : m_value(qint64(i))
    { }
    JsonValue(qint64 i)
        : m_value(i)
    { }
    JsonValue(double d)
        : m_value(d)
    { }
    JsonValue(const QString &s)
        : m_value(s)
    { }
    JsonValue(const char *s)
        : m_value(QString::fromUtf8(s))
    { }
    JsonValue(const OrderedJsonObject &o);
    JsonValue(const JsonArray &a);

    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    bool isBool() const { return std::holds_alternative<bool>(m_value); }
    bool isInteger() const { return std::holds_alternative<qint64>(m_value); }
    bool isReal() const { return std::holds_alternative<double>(m_value); }
    bool isString() const { return std::holds_alternative<QString>(m_value); }
    bool isObject() const;
    bool isArray() const;

    bool toBool() const { return isBool() && std::get<bool>(m_value); }
    qint64 toInteger() const { return isInteger() ? std::get<qint64>(m_value) : 0; }
    double toReal() const;
    QString toString() const { return isString() ? std::get<QString>(m_value) : QString(); }
    const OrderedJsonObject &toObject() const;
    const JsonArray &toArray() const;

    /// Compact JSON text: reals keep a fractional part ("12.0"); NaN and infinities become null.
    QString toJsonText() const;

    bool operator==(const JsonValue &o) const;

private:
    using Object = std::shared_ptr<const OrderedJsonObject>;
    using Array = std::shared_ptr<const JsonArray>;
    std::variant<std::monostate, bool, qint64, double, QString, Object, Array> m_value;
};

/// A JSON object whose keys stay in insertion order.
class OrderedJsonObject
{
public:
    /// Adds the key at the end, or replaces its value where it already stands.
    void insert(const QString &key, const JsonValue &value);
    bool contains(const QString &key) const;
    /// The value under the key; null when the key is missing.
    JsonValue value(const QString &key) const;
    QStringList keys() const;
    qsizetype size() const { return m_entries.size(); }
    const QVector<std::pair<QString, JsonValue>> &entries() const { return m_entries; }

    /// Compact JSON text, keys in insertion order.
    QString toJsonText() const;

    bool operator==(const OrderedJsonObject &o) const { return m_entries == o.m_entries; }

private:
    QVector<std::pair<QString, JsonValue>> m_entries;
};

/// A JSON string literal with the escapes RFC 8259 requires.
QString jsonQuote(const QString &text);

} // namespace kp::db
