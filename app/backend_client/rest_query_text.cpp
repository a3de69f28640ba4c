/*
 * Turns a RestRequest into the parts of an HTTP call: query text, method and "Prefer" header.
 * restQueryString collects key=value items and gets the right side of each filter from
 * restFilterText, which renders plain conditions, lists and groups. Groups may hold further
 * groups, so groupBody and nestedText call each other until only plain conditions are left.
 * Quoting happens while a filter is rendered and percent-encoding once at the end, when an item is
 * added.
 */
#include "backend_client/rest_query_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <QVariant>

namespace kp {

namespace {

/// A scalar as text: strings as they are, numbers in their shortest form, null as "null".
QString scalarText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return value.toVariant().toString();
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    // An array or an object has no scalar form and gives empty text.
    default:
        return QString();
    }
}

/// A value inside a group or a list: strings always quoted, their quotes and backslashes
/// escaped; other scalars as they are.
QString listItemText(const QJsonValue &value)
{
    if (!value.isString())
        return scalarText(value);
    QString escaped = value.toString();
    // Backslashes must be doubled before quotes are escaped; the other way round, the backslash
    // added for a quote would be doubled as well. The text a"b\c becomes "a\"b\\c".
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

bool isGroup(const QString &op)
{
    return op == QStringLiteral("or") || op == QStringLiteral("and");
}

// Declared ahead because nestedText needs it for inner groups while its body needs nestedText.
QString groupBody(const QJsonArray &items);

/// One condition as it stands inside a group: "col.op.value", or "or(...)" / "and(...)".
QString nestedText(const RestFilter &filter)
{
    if (isGroup(filter.op))
        return filter.op + groupBody(filter.value.toArray());
    // restFilterText already puts the operator in front for these two, so only the column is
    // added. It also leaves the value of "is" unquoted, even when it is a string, as in
    // col.is.null.
    if (filter.op == QStringLiteral("in") || filter.op == QStringLiteral("is"))
        return filter.column + QLatin1Char('.') + restFilterText(filter);
    return filter.column + QLatin1Char('.') + filter.op + QLatin1Char('.')
        + listItemText(filter.value);
}

QString groupBody(const QJsonArray &items)
{
    // Items a = "x" and b = 2, both with "eq", give (a.eq."x",b.eq.2). An empty array gives "()".
    QStringList parts;
    for (const QJsonValue &item : items) {
        const QJsonObject o = item.toObject();
        parts << nestedText(RestFilter { o.value(QStringLiteral("column")).toString(),
            o.value(QStringLiteral("op")).toString(), o.value(QStringLiteral("value")) });
    }
    return QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

QString restFilterText(const RestFilter &filter)
{
    if (isGroup(filter.op))
        return groupBody(filter.value.toArray());
    if (filter.op == QStringLiteral("in")) {
        QStringList items;
        for (const QJsonValue &v : filter.value.toArray())
            items << listItemText(v);
        return QStringLiteral("in.(") + items.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    // A top-level value stands alone after its operator, so it needs no quotes: "eq" with the text
    // A,B gives eq.A,B, and the comma is encoded later.
    return filter.op + QLatin1Char('.') + scalarText(filter.value);
}

QString restQueryString(const RestRequest &request)
{
    QStringList items;
    // Key and value are encoded separately and joined by a bare "=", so an "&" or "=" inside
    // either cannot be taken for a separator.
    const auto add = [&items](const QString &key, const QString &value) {
        items << encoded(key) + QLatin1Char('=') + encoded(value);
    };
    if (!request.columns.isEmpty())
        add(QStringLiteral("select"), request.columns);
    for (const RestFilter &filter : request.filters) {
        // A group has no column of its own; its operator becomes the key, as in or=(...).
        if (isGroup(filter.op))
            add(filter.op, restFilterText(filter));
        else
            add(filter.column, restFilterText(filter));
    }
    if (!request.orderBy.isEmpty()) {
        // Both sort columns share one direction and one null placement: a then b, descending with
        // nulls last, gives a.desc.nullslast,b.desc.nullslast. The second column counts only when
        // the first is set.
        const QString modifiers
            = (request.ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"))
            + (request.nullsLast ? QStringLiteral(".nullslast") : QStringLiteral(".nullsfirst"));
        QString order = request.orderBy + modifiers;
        if (!request.thenOrderBy.isEmpty())
            order += QLatin1Char(',') + request.thenOrderBy + modifiers;
        add(QStringLiteral("order"), order);
    }
    // Tests whether a limit is present, not its value, so a limit of 0 is sent too.
    if (request.limit)
        add(QStringLiteral("limit"), QString::number(*request.limit));
    if (request.method == RestRequest::Method::Upsert && !request.onConflict.isEmpty())
        add(QStringLiteral("on_conflict"), request.onConflict);
    return items.join(QLatin1Char('&'));
}

QByteArray restHttpMethod(const RestRequest &request)
{
    switch (request.method) {
    case RestRequest::Method::Select:
        return "GET";
    case RestRequest::Method::Insert:
    case RestRequest::Method::Upsert:
        return "POST";
    case RestRequest::Method::Update:
        return "PATCH";
    case RestRequest::Method::Delete:
        return "DELETE";
    }
    // Reached only by a value outside the enumerators handled above.
    return "GET";
}

QByteArray restPreferHeader(const RestRequest &request)
{
    switch (request.method) {
    case RestRequest::Method::Select:
        return {};
    case RestRequest::Method::Upsert:
        return "resolution=merge-duplicates,return=representation";
    // Insert, update and delete share this answer.
    default:
        return "return=representation";
    }
}

} // namespace kp
