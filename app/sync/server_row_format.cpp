#include "sync/server_row_format.h"

#include "database/app_database.h"
#include "sync/synced_tables.h"

#include <QHash>
#include <QJsonArray>

#include <cmath>
#include <initializer_list>
#include <stdexcept>

namespace kp::sync {

namespace {

// ---- how the server form departs from the catalogue ----
//
// The server form of a table is its catalogue columns in catalogue order, with these changes:
//   - the sync bookkeeping columns never travel;
//   - the moves below put a column directly after another (applied in the order given); a
//     table without moves only puts updated_at before created_at;
//   - per table, further columns left out, and customers' assigned_user_id, sent only when set
//     (then last), so that a row without an assignee leaves the server's value alone.
// Every name here is checked against the catalogue when the forms are built.

const char *const bookkeepingColumns[]
    = { "version", "server_updated_at", "last_synced_at", "needs_sync" };

struct KeyMove
{
    const char *column;
    const char *after;
};

struct FormRule
{
    const char *table;
    std::initializer_list<KeyMove> moves;
    std::initializer_list<const char *> leftOut = {};
};

const std::initializer_list<KeyMove> stampsFirst = { { "created_at", "updated_at" } };

const FormRule formRules[] = {
    { "businesses",
        { { "updated_at", "name" }, { "created_at", "updated_at" },
            { "is_active", "created_at" } } },
    { "categories",
        { { "updated_at", "name" }, { "created_at", "updated_at" },
            { "is_active", "created_at" } } },
    { "products",
        { { "sale_price", "name" }, { "updated_at", "sale_price" }, { "created_at", "updated_at" },
            { "is_active", "created_at" } } },
    { "customers",
        { { "updated_at", "email" }, { "created_at", "updated_at" }, { "is_active", "created_at" },
            { "is_favorite", "opening_balance" } } },
    { "sales", { { "updated_at", "sale_number" }, { "created_at", "updated_at" } } },
    { "sale_items", { { "updated_at", "product_name" }, { "created_at", "updated_at" } } },
    { "credits", { { "updated_at", "customer_id" }, { "created_at", "updated_at" } } },
    { "payments", { { "updated_at", "credit_id" }, { "created_at", "updated_at" } } },
    // OCR corrections are never soft-deleted on the server.
    { "ocr_corrections", stampsFirst, { "deleted_at" } },
};

/// Sent only when set, and then last.
const QString assigneeColumn = QStringLiteral("assigned_user_id");
const QString assigneeTable = QStringLiteral("customers");
/// Tables whose business_id is the upload run's (the business of the parent sale or credit).
const QStringList runBusinessTables = { QStringLiteral("sale_items"), QStringLiteral("payments") };
/// Sent as local wall-clock time without zone: the day and hour of a route visit.
const QString wallClockColumn = QStringLiteral("visit_date");
const QString purchasePriceColumn = QStringLiteral("purchase_price");
const QString businessIdColumn = QStringLiteral("business_id");

struct ServerForm
{
    const db::TableInfo *table = nullptr;
    /// The keys in order, without the assignee.
    QVector<const db::ColumnDef *> columns;
    QStringList keys;
    const db::ColumnDef *assignee = nullptr;
    bool runBusinessId = false;
    /// keys, then the assignee when the table has one.
    QStringList allKeys;
};

[[noreturn]] void catalogueMismatch(const QString &table, const char *column)
{
    // The rules above name a column the catalogue lacks: a programming error caught by the
    // tests the first time the forms are built.
    throw std::logic_error(
        ("server form of " + table.toStdString() + ": no column " + std::string(column)));
}

ServerForm buildForm(const db::TableInfo &table)
{
    const FormRule *rule = nullptr;
    for (const FormRule &r : formRules) {
        if (table.name() == QLatin1String(r.table))
            rule = &r;
    }
    const std::initializer_list<KeyMove> &moves = rule ? rule->moves : stampsFirst;

    ServerForm form;
    form.table = &table;
    form.runBusinessId = runBusinessTables.contains(table.name());
    QVector<const db::ColumnDef *> order;
    for (const db::ColumnDef &c : table.columns()) {
        const QLatin1String name(c.name);
        bool skip = false;
        for (const char *b : bookkeepingColumns)
            skip = skip || name == QLatin1String(b);
        if (rule) {
            for (const char *l : rule->leftOut)
                skip = skip || name == QLatin1String(l);
        }
        if (table.name() == assigneeTable && name == assigneeColumn) {
            form.assignee = &c;
            skip = true;
        }
        if (!skip)
            order << &c;
    }
    auto indexOf = [&](const char *column) {
        for (int i = 0; i < order.size(); ++i) {
            if (QLatin1String(order[i]->name) == QLatin1String(column))
                return i;
        }
        catalogueMismatch(table.name(), column);
    };
    for (const KeyMove &m : moves) {
        const db::ColumnDef *moved = order.takeAt(indexOf(m.column));
        order.insert(indexOf(m.after) + 1, moved);
    }
    form.columns = order;
    for (const db::ColumnDef *c : order)
        form.keys << QString::fromLatin1(c->name);
    form.allKeys = form.keys;
    if (form.assignee)
        form.allKeys << assigneeColumn;
    return form;
}

const QHash<QString, ServerForm> &serverForms()
{
    static const QHash<QString, ServerForm> forms = [] {
        QHash<QString, ServerForm> out;
        for (const db::TableInfo *t : db::AppDatabase::allTables()) {
            if (isUploadedTable(t->name()))
                out.insert(t->name(), buildForm(*t));
        }
        return out;
    }();
    return forms;
}

const ServerForm *formOf(const QString &table)
{
    const auto &forms = serverForms();
    const auto it = forms.constFind(table);
    return it == forms.constEnd() ? nullptr : &*it;
}

db::JsonValue serverValue(const db::ColumnDef &column, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (column.kind) {
    case db::ColumnKind::Text:
        return value.toString();
    case db::ColumnKind::Integer:
        return value.toLongLong();
    case db::ColumnKind::Real:
        return value.toDouble();
    case db::ColumnKind::Boolean:
        return value.toBool();
    case db::ColumnKind::DateTime: {
        const QDateTime time = value.toDateTime();
        if (!time.isValid())
            return {};
        return QLatin1String(column.name) == wallClockColumn ? toServerLocalTime(time)
                                                             : toServerTime(time);
    }
    }
    return {};
}

QVariant plainValue(const db::ColumnValues &row, const QString &column)
{
    const db::ColumnValue *v = row.find(column);
    // Rows read from the database hold plain values; an SQL expression has no server form.
    return v && !v->isExpression() ? v->value : QVariant();
}

bool isWholeNumber(double d)
{
    return std::isfinite(d) && std::trunc(d) == d;
}

} // namespace

QString toServerTime(const QDateTime &instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz'Z'"));
}

QString toServerLocalTime(const QDateTime &instant)
{
    return instant.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> readServerTime(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return value.toDateTime().isValid() ? std::optional(value.toDateTime()) : std::nullopt;
    case QMetaType::QString: {
        const QDateTime parsed = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        return parsed.isValid() ? std::optional(parsed) : std::nullopt;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return QDateTime::fromMSecsSinceEpoch(value.toLongLong(), Qt::LocalTime);
    case QMetaType::Double:
        // JSON has one number type: a whole number is an integer.
        if (isWholeNumber(value.toDouble()))
            return QDateTime::fromMSecsSinceEpoch(qint64(value.toDouble()), Qt::LocalTime);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<QDateTime> readServerTime(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return readServerTime(QVariant(value.toString()));
    case QJsonValue::Double:
        if (isWholeNumber(value.toDouble()))
            return QDateTime::fromMSecsSinceEpoch(value.toInteger(), Qt::LocalTime);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

const db::TableInfo *uploadedTableInfo(const QString &table)
{
    const ServerForm *form = formOf(table);
    return form ? form->table : nullptr;
}

const QStringList &serverKeys(const QString &table)
{
    static const QStringList none;
    const ServerForm *form = formOf(table);
    return form ? form->allKeys : none;
}

db::OrderedJsonObject pushRowOrdered(
    const QString &table, const db::ColumnValues &row, const PushOptions &options)
{
    db::OrderedJsonObject out;
    const ServerForm *form = formOf(table);
    if (!form)
        return out;
    for (const db::ColumnDef *c : form->columns) {
        const QString key = QString::fromLatin1(c->name);
        if (key == purchasePriceColumn && !options.includePurchasePrice)
            continue;
        if (key == businessIdColumn && form->runBusinessId && !options.runBusinessId.isEmpty()) {
            out.insert(key, options.runBusinessId);
            continue;
        }
        out.insert(key, serverValue(*c, plainValue(row, key)));
    }
    if (form->assignee) {
        const db::JsonValue assignee
            = serverValue(*form->assignee, plainValue(row, assigneeColumn));
        if (!assignee.isNull())
            out.insert(assigneeColumn, assignee);
    }
    return out;
}

QJsonObject toQJsonObject(const db::OrderedJsonObject &object)
{
    QJsonObject out;
    for (const auto &[key, value] : object.entries()) {
        if (value.isBool())
            out.insert(key, value.toBool());
        else if (value.isInteger())
            out.insert(key, value.toInteger());
        else if (value.isReal())
            out.insert(key, value.toReal());
        else if (value.isString())
            out.insert(key, value.toString());
        else if (value.isObject())
            out.insert(key, toQJsonObject(value.toObject()));
        else
            out.insert(key, QJsonValue::Null);
    }
    return out;
}

QJsonObject pushRow(const QString &table, const db::ColumnValues &row, const PushOptions &options)
{
    return toQJsonObject(pushRowOrdered(table, row, options));
}

QVariant localValueFromServer(const db::ColumnDef &column, const QJsonValue &value, bool *ok)
{
    bool read = true;
    QVariant out;
    if (value.isNull() || value.isUndefined()) {
        // null stays null; whether the column admits it is the write check's business
    } else {
        switch (column.kind) {
        case db::ColumnKind::Text:
            read = value.isString();
            if (read)
                out = value.toString();
            break;
        case db::ColumnKind::Integer:
            read = value.isDouble() && isWholeNumber(value.toDouble());
            if (read)
                out = qint64(value.toInteger());
            break;
        case db::ColumnKind::Real:
            read = value.isDouble();
            if (read)
                out = value.toDouble();
            break;
        case db::ColumnKind::Boolean:
            read = value.isBool();
            if (read)
                out = value.toBool();
            break;
        case db::ColumnKind::DateTime: {
            std::optional<QDateTime> time = readServerTime(value);
            read = time.has_value();
            if (read && QLatin1String(column.name) == wallClockColumn && value.isString()
                && time->timeSpec() != Qt::LocalTime) {
                // The day and hour the shop wrote, whatever zone the server put on them.
                time = QDateTime(time->date(), time->time(), Qt::LocalTime);
            }
            if (read)
                out = *time;
            break;
        }
        }
    }
    if (ok)
        *ok = read;
    return read ? out : QVariant();
}

std::optional<QString> matchRowById(const QJsonObject &serverRow)
{
    const QJsonValue id = serverRow.value(QStringLiteral("id"));
    if (!id.isString() || id.toString().isEmpty())
        return std::nullopt;
    return id.toString();
}

} // namespace kp::sync
