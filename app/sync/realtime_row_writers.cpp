/*
 * Writes one server row into its ledger table as an insert or an update, driven by a per-table
 * list of columns instead of code for each table. The lists are built once, and both public
 * functions look tables up in them, so a table is supported exactly when it has a list. A write
 * first checks the required keys, then looks for the row by id, collects the column values, checks
 * them against the table's own rules and only then touches the ledger. Bad input ends in an
 * exception before that point. A stock movement is followed by a rebuild of its product's stock on
 * the same connection.
 */
#include "sync/realtime_row_writers.h"

#include "core/result.h"
#include "database/app_database.h"
#include "database/record_statements.h"
#include "database/table_info.h"
#include "features/products/product_stock_rule.h"
#include "sync/server_row_format.h"

#include <QHash>

#include <initializer_list>
#include <vector>

namespace kp::sync {

namespace {

/// How a content column is written.
enum class When {
    // On insert and on update alike. An update whose record lacks the key therefore puts the
    // column back to its fallback instead of leaving it.
    always,
    /// On insert only (a sale's number and date, a sale item's sale, a product's cost).
    insertOnly,
    /// On insert; on update only when the record has the key (columns that older devices do
    /// not send, so their absence must not wipe what the ledger holds).
    updateWhenPresent,
};

/// What a content column takes when the record has no value for it.
enum class Fallback {
    /// Null.
    none,
    /// The column's given default.
    value,
    /// The time of the write.
    now,
    /// "S-" followed by the milliseconds since 1970 of the write.
    saleNumber,
    /// The record's "quantity", or 0.
    quantity,
};

// One column taken from the record. The name serves both as the JSON key and as the ledger column,
// so the two must be spelled alike.
struct ContentColumn
{
    const char *name;
    // Also used when the record's value is null or of the wrong type, not just when the key is
    // absent.
    Fallback fallback = Fallback::none;
    // Read only with Fallback::value.
    QVariant defaultValue {};
    When when = When::always;
};

struct Writer
{
    QString table;
    /// Keys whose value must be present with its column's type.
    std::vector<const char *> required;
    // Leaves out id, user_id and business_id, which are set on insert only, so an update never
    // moves a row to another user or business.
    std::vector<ContentColumn> content;
    /// A missing business_id takes the business the change arrived for.
    bool businessFallback = false;
};

// For columns that may be empty: without a usable value in the record the column becomes null, on
// update too.
ContentColumn col(const char *name)
{
    return { name };
}
// The default's C++ type matters, since it goes into the column as it is: qint64(0) for whole
// numbers, 0.0 for amounts.
ContentColumn col(const char *name, QVariant defaultValue, When when = When::always)
{
    return { name, Fallback::value, std::move(defaultValue), when };
}
// For fallbacks worked out at each write. A time stored as a default would stay fixed at the
// moment the lists were built.
ContentColumn derived(const char *name, Fallback fallback, When when = When::always)
{
    return { name, fallback, {}, when };
}

const QString kAdet = QStringLiteral("adet");

// Required keys are checked on updates as well, so a record carrying just the changed keys is
// refused. Stock and balance figures are insert-only: an update from elsewhere leaves this copy's
// figures alone.
std::vector<Writer> makeWriters()
{
    const QVariant zero(0.0);
    const QVariant cash(QStringLiteral("cash"));
    // It is the key that counts, not its value: a products update without units_per_box keeps the
    // stored number, while one with units_per_box null writes the default 1.
    const auto optional = When::updateWhenPresent;
    return {
        { QStringLiteral("notes"), { "id", "user_id", "business_id" },
            { col("title", QStringLiteral("Not")), col("content"),
                col("color", QStringLiteral("#FFFFFF")), col("is_pinned", false),
                col("is_active", true) } },
        { QStringLiteral("stock_movements"),
            { "id", "user_id", "business_id", "product_id", "movement_type" },
            { col("product_id"), col("invoice_id"), col("movement_type"), col("quantity", zero),
                col("unit", kAdet), derived("converted_quantity", Fallback::quantity),
                col("unit_price"), col("reference_type"), col("reference_id"), col("notes"),
                derived("movement_date", Fallback::now) } },
        { QStringLiteral("payments"), { "id", "user_id", "credit_id" },
            { col("credit_id"), col("amount", zero), col("payment_method", cash),
                derived("payment_date", Fallback::now), col("notes") },
            true },
        { QStringLiteral("credits"), { "id", "user_id", "business_id", "customer_id" },
            { col("customer_id"), col("sale_id"), col("total_amount", zero),
                col("paid_amount", zero), col("description"), col("image_url"), col("due_date"),
                col("status", QStringLiteral("pending")) } },
        { QStringLiteral("sale_items"), { "id", "user_id", "sale_id", "product_name" },
            { { "sale_id", Fallback::none, {}, When::insertOnly }, col("product_id"),
                col("product_name"), col("product_barcode"), col("quantity", 1.0),
                col("unit", kAdet), col("unit_price", zero), col("discount_rate", zero),
                col("discount_amount", zero), col("tax_rate", zero), col("tax_amount", zero),
                col("total_amount", zero), col("notes") },
            true },
        { QStringLiteral("sales"), { "id", "user_id", "business_id" },
            { col("customer_id"), col("sale_type", cash), col("payment_method", cash),
                col("payment_status", QStringLiteral("completed")), col("subtotal", zero),
                col("tax_amount", zero), col("discount_amount", zero), col("total_amount", zero),
                col("paid_amount", zero), col("notes"), col("image_url"),
                col("status", QStringLiteral("completed")),
                derived("sale_number", Fallback::saleNumber, When::insertOnly),
                derived("sale_date", Fallback::now, When::insertOnly) } },
        { QStringLiteral("customers"), { "id", "user_id", "business_id", "name" },
            { col("name"), col("phone"), col("email"), col("address"), col("tax_number"),
                col("tax_office"), col("company_name"),
                col("customer_type", QStringLiteral("individual")), col("notes"),
                col("balance", zero, When::insertOnly), col("is_active", true),
                col("is_favorite", false), { "visit_days", Fallback::none, {}, optional },
                col("route_order", qint64(0), optional),
                { "assigned_user_id", Fallback::none, {}, optional },
                { "latitude", Fallback::none, {}, optional },
                { "longitude", Fallback::none, {}, optional } } },
        { QStringLiteral("products"), { "id", "user_id", "business_id", "name", "sale_price" },
            { col("category_id"), col("name"), col("description"), col("barcode"), col("sku"),
                col("sale_price"), col("discount_price"), col("tax_rate", 18.0),
                col("stock_quantity", zero, When::insertOnly), col("min_stock_level", zero),
                col("unit", kAdet), col("image_url"), col("is_active", true),
                col("is_favorite", false), col("units_per_box", qint64(1), optional),
                col("purchase_unit", kAdet, optional), col("sale_unit", kAdet, optional),
                col("purchase_price", zero, When::insertOnly) } },
        { QStringLiteral("categories"), { "id", "user_id", "business_id", "name" },
            { col("name"), col("description"), col("color"), col("sort_order", qint64(0)),
                col("is_active", true) } },
        { QStringLiteral("businesses"), { "id", "user_id", "name" },
            { col("name"), col("description"), col("address"), col("phone"), col("email"),
                col("tax_number"), col("logo_url"), col("business_type", QStringLiteral("retail")),
                col("business_mode", QStringLiteral("retail")),
                col("currency", QStringLiteral("TRY")), col("is_active", true) } },
    };
}

// The list is static and never changed after it is built, so the returned pointer stays valid for
// the rest of the run. Null means the table has no writer.
const Writer *writerOf(const QString &table)
{
    static const std::vector<Writer> writers = makeWriters();
    for (const Writer &w : writers) {
        if (w.table == table)
            return &w;
    }
    return nullptr;
}

const db::TableInfo &tableInfo(const QString &table)
{
    for (const db::TableInfo *t : db::AppDatabase::allTables()) {
        if (t->name() == table)
            return *t;
    }
    throw AppFailure(QStringLiteral("unknown table ") + table, QStringLiteral("unknown_table"));
}

/// The record's value in the column's form; none when it is missing, null or of another kind.
std::optional<QVariant> readValue(const QJsonValue &v, const db::ColumnDef &column)
{
    bool ok = false;
    QVariant value = localValueFromServer(column, v, &ok);
    // A null that converts without error but yields no value counts as none too, so it takes the
    // fallback; 0 and false are real values and are kept.
    if (!ok || !value.isValid())
        return std::nullopt;
    return value;
}

[[noreturn]] void failKey(const QString &table, const char *key)
{
    throw AppFailure(QStringLiteral("%1: required key \"%2\" missing or mistyped")
                         .arg(table, QLatin1String(key)),
        QStringLiteral("realtime_row_invalid"));
}

QVariant fallbackValue(const ContentColumn &column, const QJsonObject &record, const QDateTime &now)
{
    switch (column.fallback) {
    case Fallback::none:
        return {};
    case Fallback::value:
        return column.defaultValue;
    case Fallback::now:
        return now;
    case Fallback::saleNumber:
        // A write at 1700000000000 ms gives "S-1700000000000".
        return QStringLiteral("S-") + QString::number(now.toMSecsSinceEpoch());
    case Fallback::quantity: {
        const QJsonValue q = record.value(QLatin1String("quantity"));
        // Only a JSON number counts: quantity 3 gives 3, but the text "3" gives 0.
        return q.isDouble() ? q.toDouble() : 0.0;
    }
    }
    return {};
}

} // namespace

bool hasRealtimeWriter(const QString &table)
{
    return writerOf(table) != nullptr;
}

// Opens no transaction itself. The row and the stock rebuild are separate steps, so the caller's
// transaction must hold them together.
void writeRemoteRow(db::SqliteConnection &c, const QString &table, const QJsonObject &record,
    const QString &fallbackBusinessId, const QDateTime &now)
{
    const Writer *writer = writerOf(table);
    if (!writer)
        throw AppFailure(
            QStringLiteral("no writer for ") + table, QStringLiteral("realtime_no_writer"));
    const db::TableInfo &info = tableInfo(table);

    for (const char *key : writer->required) {
        const db::ColumnDef *def = info.column(QLatin1String(key));
        const QJsonValue v = record.value(QLatin1String(key));
        // A required key with no matching ledger column fails the record, whereas a content column
        // unknown to the table is just skipped.
        if (!def || !readValue(v, *def))
            failKey(table, key);
    }
    // Dereferenced without a test because every writer requires id, so the loop above has already
    // refused a record without one.
    const QString id = *matchRowById(record);
    // Soft-deleted rows count as existing, since deleted_at is not looked at; inserting over one
    // would clash on the id.
    const bool exists = !c.query(QStringLiteral("SELECT 1 FROM ") + db::quoteIdentifier(table)
                                  + QStringLiteral(" WHERE \"id\" = ?"),
                              { id })
                             .isEmpty();

    db::ColumnValues values;
    auto put = [&](const char *name, QVariant value) {
        const db::ColumnDef *def = info.column(QLatin1String(name));
        if (def)
            values.append({ QLatin1String(name), def->kind, std::move(value), {} });
    };
    if (!exists) {
        put("id", id);
        put("user_id", record.value(QLatin1String("user_id")).toString());
        // A businesses row is itself the business. Elsewhere an empty business_id is treated like
        // a missing one: a payment that arrived for business b1 is stored under b1, while a credit
        // is refused.
        if (table != QLatin1String("businesses")) {
            const QJsonValue business = record.value(QLatin1String("business_id"));
            if (business.isString() && !business.toString().isEmpty())
                put("business_id", business.toString());
            else if (writer->businessFallback)
                put("business_id", fallbackBusinessId);
            else
                failKey(table, "business_id");
        }
    }
    for (const ContentColumn &column : writer->content) {
        const QString key = QLatin1String(column.name);
        if (exists && column.when == When::insertOnly)
            continue;
        if (exists && column.when == When::updateWhenPresent && !record.contains(key))
            continue;
        const db::ColumnDef *def = info.column(key);
        if (!def)
            continue;
        const auto given = readValue(record.value(key), *def);
        // On update too: a notes record without a color sets the stored color back to #FFFFFF.
        put(column.name, given ? *given : fallbackValue(column, record, now));
    }
    // The row now holds the server's content, so it is marked as synced and not sent up again.
    put("last_synced_at", now);
    put("needs_sync", false);

    // The ledger's own column rules (required values, lengths) hold for rows from elsewhere too.
    const QVector<db::WriteFailure> failures = db::checkColumns(info, values, !exists);
    // Thrown while nothing has been written, with all the failed columns together.
    if (!failures.isEmpty())
        throw db::InvalidDataError(table + QLatin1Char('/') + id, failures);
    // Only the collected columns are updated, so those skipped above keep their stored values.
    if (exists)
        db::updateColumns(c, info, values, QStringLiteral("\"id\" = ?"), { id });
    else
        db::insertColumns(c, info, values);
    // A product's stock is its movements' sum on this copy, never the figure another sent (a
    // product row sets it only when the product is new here).
    if (table == QLatin1String("stock_movements"))
        rebuildProductStocks(c, { record.value(QLatin1String("product_id")).toString() });
}

} // namespace kp::sync
