#include "sync/downloaded_row_merge.h"

#include "core/log.h"
#include "database/app_database.h"
#include "database/sqlite_connection.h"
#include "features/products/product_stock_rule.h"
#include "sync/action_queue.h"
#include "sync/deleted_parent_conflicts.h"
#include "sync/edit_order.h"
#include "sync/edit_versions.h"
#include "sync/server_row_format.h"
#include "sync/waiting_rows.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kp::sync {

namespace {

// ---- times ----

/// Unix seconds as the local tables store every time (the fraction dropped).
qint64 storedSeconds(ServerMicros micros)
{
    return floorDiv(micros, kMicrosPerSecond);
}

qint64 storedSeconds(const QDateTime &time)
{
    return floorDiv(time.toMSecsSinceEpoch(), 1000);
}

// ---- one table's rules, compiled once from a short description ----

/// What a merge does with one column of the server row.
struct FieldRule
{
    enum class Mode {
        Server, ///< the server's value, null when missing
        Required, ///< the server's value; a missing or null one fails the row
        Kept, ///< the server's value when present, else the local one stays
        Defaulted, ///< the server's value, or the default when missing or null
    };
    QString column;
    /// The column's part of an UPDATE: "\"column\" = ?, ".
    QString setClause;
    const db::ColumnDef *definition = nullptr;
    db::ColumnKind kind = db::ColumnKind::Text;
    Mode mode = Mode::Server;
    QVariant fallback;
    /// A time column read as an instant (every one but a wall-clock time).
    bool instant = false;
};

enum class WhenDeletedUnknown { Skip, Insert };
enum class StepDelete { RemoteDelete, ColumnWrite };

/// One table's merge: the shape of its step and the columns it copies, keeps and defaults.
struct TableRules
{
    const char *table;
    WhenDeletedUnknown deletedUnknown;
    bool conflicts;
    bool lastSyncedOnInsert;
    bool lastSyncedOnOverwrite;
    bool businessFallback;
    StepDelete stepDelete;
    /// Insert columns besides id, user_id, business_id: "name!" required, "x=v" default v,
    /// plain nullable (null when missing).
    const char *insertColumns;
    /// Overwrite columns: plain server value, "name!" required, "name~" kept when missing,
    /// "x=v" server value or v. Null for a table that is never overwritten.
    const char *overwriteColumns;
    /// The overwrite also makes the row live again.
    bool overwriteRevives = false;
};

constexpr auto Skip = WhenDeletedUnknown::Skip;
constexpr auto Insert = WhenDeletedUnknown::Insert;
constexpr auto Remote = StepDelete::RemoteDelete;
constexpr auto Columns = StepDelete::ColumnWrite;

// clang-format off
const TableRules kRules[] = {
    { "businesses", Skip, false, true, false, false, Remote,
      "name! description address phone email tax_number logo_url business_type=retail "
      "business_mode=retail currency=TRY is_active=true",
      "description address phone email tax_number logo_url name~ business_type~ business_mode~ "
      "currency~ is_active~" },
    { "categories", Insert, false, true, false, false, Remote,
      "name! description color sort_order=0 is_active=true",
      "description color name~ sort_order~ is_active~" },
    { "products", Insert, true, true, false, false, Remote,
      "name! sale_price! category_id description barcode sku discount_price image_url "
      "purchase_price=0 stock_quantity=0 min_stock_level=0 tax_rate=18 unit=adet units_per_box=1 "
      "purchase_unit=adet sale_unit=adet is_active=true is_favorite=false",
      "sale_price! category_id description barcode sku discount_price image_url name~ "
      "purchase_price~ min_stock_level~ tax_rate~ unit~ units_per_box~ "
      "purchase_unit~ sale_unit~ is_active~ is_favorite~", true },
    { "customers", Insert, true, false, false, false, Remote,
      "name! phone email address tax_number tax_office company_name notes share_token "
      "share_token_created_at visit_days assigned_user_id latitude longitude "
      "customer_type=individual balance=0 opening_balance=0 route_order=0 is_active=true "
      "is_favorite=false",
      "phone email address tax_number tax_office company_name notes visit_days assigned_user_id "
      "latitude longitude name~ customer_type~ opening_balance~ route_order~ is_active~ "
      "is_favorite~", true },
    { "sales", Insert, true, false, false, false, Remote,
      "sale_number! sale_date! customer_id notes image_url sale_type=cash payment_method=cash "
      "payment_status=completed subtotal=0 tax_amount=0 discount_amount=0 total_amount=0 "
      "paid_amount=0 status=completed",
      "notes payment_status~ paid_amount~ status~" },
    { "sale_items", Skip, false, false, false, true, Remote,
      "sale_id! product_name! product_id product_barcode notes quantity=1 unit=adet unit_price=0 "
      "discount_rate=0 discount_amount=0 tax_rate=0 tax_amount=0 total_amount=0",
      "quantity~ total_amount~" },
    { "orders", Insert, true, false, true, true, Remote,
      "customer_id! created_at! notes sale_id delivery_date delivered_at order_number=SIP "
      "status=draft discount_amount=0 total_amount=0",
      "notes sale_id delivery_date delivered_at status=draft discount_amount=0 total_amount=0" },
    { "order_items", Skip, false, false, true, true, Remote,
      "order_id! product_name! created_at! product_id notes quantity=1 unit=adet unit_price=0 "
      "total_amount=0",
      "product_name! notes quantity=1 unit=adet unit_price=0 total_amount=0" },
    { "reminders", Skip, false, false, true, true, Remote,
      "remind_at! created_at! order_id customer_id body title=Hatirlatici repeat_rule=once "
      "notification_id=0 is_done=false",
      "remind_at! body title~ repeat_rule=once is_done=false" },
    { "van_days", Insert, false, false, true, true, Remote,
      "opened_at! created_at! closed_at notes status=open",
      "closed_at notes status=open" },
    { "van_movements", Skip, false, false, false, true, Remote,
      "van_day_id! created_at! product_id order_id notes product_name= unit=adet quantity=0 "
      "type=load",
      nullptr },
    { "route_visits", Skip, false, false, true, true, Remote,
      "customer_id! visit_date! created_at! note order_id outcome=skipped collected_amount=0",
      "note order_id outcome~ collected_amount=0", true },
    { "credits", Insert, true, false, false, false, Remote,
      "customer_id! sale_id description image_url due_date total_amount=0 paid_amount=0 "
      "status=pending",
      "paid_amount~ status~" },
    { "payments", Skip, true, false, false, true, Remote,
      "credit_id! payment_date! notes amount=0 payment_method=cash",
      "notes amount~" },
    { "stock_movements", Skip, false, true, true, false, Remote,
      "product_id! movement_type! movement_date! invoice_id unit_price reference_type "
      "reference_id notes quantity=0 converted_quantity=0 unit=adet",
      "notes quantity~" },
    { "notes", Skip, false, true, true, false, Remote,
      "title! created_at! content color=#FFFFFF is_pinned=false is_active=true",
      "title! content color~ is_pinned~ is_active~" },
    { "suppliers", Insert, false, true, true, false, Remote,
      "name! created_at! phone email address tax_number notes",
      "name! phone email address tax_number notes" },
    { "invoices", Insert, false, true, true, false, Remote,
      "invoice_date! created_at! supplier_id invoice_number image_url notes invoice_type=purchase "
      "total_amount=0 tax_amount=0 status=completed",
      "notes total_amount~ status~" },
    { "supplier_payments", Skip, true, true, true, false, Columns,
      "supplier_id! amount! payment_date! created_at! receipt_number notes entry_type=payment "
      "payment_method=cash",
      "amount! payment_date! receipt_number notes entry_type=payment payment_method=cash" },
    { "daily_incomes", Skip, true, true, true, false, Columns,
      "amount! income_date! created_at! description notes income_type=pos",
      "amount! income_date! description notes income_type=pos" },
    { "expenses", Skip, true, true, true, false, Columns,
      "amount! expense_date! created_at! description category=diger",
      "amount! expense_date! description category=diger" },
    { "ocr_corrections", Skip, false, true, true, false, Remote,
      "ocr_text! user_corrected! ai_parsed product_category usage_count=1",
      "ocr_text! user_corrected! ai_parsed product_category usage_count=1" },
};
// clang-format on

/// Whether a later live version of a deleted row of the table makes it live again here: the
/// server serves one only for a customer or product brought back.
bool revivesWithALiveVersion(const QString &table)
{
    return table == QLatin1String("customers") || table == QLatin1String("products");
}

/// The five tables whose deletion also clears is_active.
bool hasActiveFlag(const QString &table)
{
    static const QStringList tables { QStringLiteral("businesses"), QStringLiteral("categories"),
        QStringLiteral("products"), QStringLiteral("customers"), QStringLiteral("notes") };
    return tables.contains(table);
}

/// A state a row never leaves once it holds it (like a deletion): a cancelled sale or credit,
/// a delivered or cancelled order, a closed van day, with the columns that belong to it.
struct OneWayState
{
    const char *table;
    QStringList terminal;
    QStringList companions;
};

const OneWayState *oneWayStateOf(const QString &table)
{
    static const OneWayState states[] = {
        { "sales", { QStringLiteral("cancelled") }, {} },
        { "credits", { QStringLiteral("cancelled") }, {} },
        { "orders", { QStringLiteral("delivered"), QStringLiteral("cancelled") },
            { QStringLiteral("delivered_at"), QStringLiteral("sale_id") } },
        { "van_days", { QStringLiteral("closed") }, { QStringLiteral("closed_at") } },
    };
    for (const OneWayState &s : states)
        if (table == QLatin1String(s.table))
            return &s;
    return nullptr;
}

const db::TableInfo &tableNamed(const QString &name)
{
    for (const db::TableInfo *t : db::AppDatabase::allTables())
        if (t->name() == name)
            return *t;
    throw std::logic_error("no table " + name.toStdString());
}

QVariant typedDefault(const db::ColumnDef &column, const QString &text)
{
    switch (column.kind) {
    case db::ColumnKind::Text:
        return text;
    case db::ColumnKind::Integer:
        return text.toLongLong();
    case db::ColumnKind::Real:
        return text.toDouble();
    case db::ColumnKind::Boolean:
        return text == QStringLiteral("true") ? 1 : 0;
    case db::ColumnKind::DateTime:
        break;
    }
    throw std::logic_error("no default for time column " + std::string(column.name));
}

QVector<FieldRule> compileFields(const db::TableInfo &table, const char *description)
{
    QVector<FieldRule> out;
    const QStringList words
        = QString::fromLatin1(description).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString word : words) {
        FieldRule rule;
        QString fallbackText;
        bool defaulted = false;
        if (const qsizetype eq = word.indexOf(QLatin1Char('=')); eq >= 0) {
            fallbackText = word.mid(eq + 1);
            word.truncate(eq);
            defaulted = true;
            rule.mode = FieldRule::Mode::Defaulted;
        } else if (word.endsWith(QLatin1Char('!'))) {
            word.chop(1);
            rule.mode = FieldRule::Mode::Required;
        } else if (word.endsWith(QLatin1Char('~'))) {
            word.chop(1);
            rule.mode = FieldRule::Mode::Kept;
        }
        const db::ColumnDef *column = table.column(word);
        if (!column)
            throw std::logic_error(
                "no column " + word.toStdString() + " in " + table.name().toStdString());
        rule.column = word;
        rule.setClause = db::quoteIdentifier(word) + QStringLiteral(" = ?, ");
        rule.definition = column;
        rule.kind = column->kind;
        rule.instant = column->kind == db::ColumnKind::DateTime && !isWallClockColumn(*column);
        if (defaulted)
            rule.fallback = typedDefault(*column, fallbackText);
        out << rule;
    }
    return out;
}

QString joined(const QStringList &parts)
{
    return parts.join(QStringLiteral(", "));
}

/// One table's rules with its statements, made once per process (the statement texts are
/// fixed, so each connection prepares them once and keeps them in its cache).
struct CompiledTable
{
    const TableRules *rules = nullptr;
    const db::TableInfo *table = nullptr;
    bool hasBusinessId = true;
    QVector<FieldRule> insertFields;
    QVector<FieldRule> overwriteFields;
    QString lookupSql;
    /// The same columns after the id, for a page's rows read at once: "SELECT id, … FROM t
    /// WHERE id IN (" to be closed by the placeholders.
    QString pageLookupPrefix;
    QString insertSql;
    /// "UPDATE t SET " and "updated_at = ?, … WHERE id = ?", with the changed columns between.
    QString overwritePrefix;
    QString overwriteSuffix;
    QString deleteColumnsSql;
    /// The table keeps the server's version of each row (server_updated_at).
    bool hasServerVersion = false;
};

CompiledTable compile(const TableRules &rules)
{
    CompiledTable t;
    t.rules = &rules;
    t.table = &tableNamed(QString::fromLatin1(rules.table));
    const QString name = db::quoteIdentifier(t.table->name());
    t.hasBusinessId = t.table->column("business_id") != nullptr;
    t.insertFields = compileFields(*t.table, rules.insertColumns);
    if (rules.overwriteColumns)
        t.overwriteFields = compileFields(*t.table, rules.overwriteColumns);

    // The lookup also reads the columns an overwrite may change, so the overwrite writes only
    // those whose value really changes (an unchanged indexed column costs no index rewrite).
    // The table's name is a catalogue name, also as the edit versions' key.
    QString lookup = QStringLiteral("SELECT updated_at, needs_sync, ")
        + (t.table->column("van_day_id") ? QStringLiteral("van_day_id") : QStringLiteral("NULL"))
        + (t.table->column("deleted_at") ? QStringLiteral(", deleted_at IS NOT NULL")
                                         : QStringLiteral(", 0"))
        + (t.table->column("server_updated_at") ? QStringLiteral(", server_updated_at")
                                                : QStringLiteral(", NULL"));
    for (const char *kept : { "base_server_version", "edited_server_version", "edited_columns" })
        lookup += QStringLiteral(", (SELECT ") + QLatin1String(kept)
            + QStringLiteral(" FROM sync_edit_versions WHERE table_name = '") + t.table->name()
            + QStringLiteral("' AND record_id = ") + name + QStringLiteral(".id)");
    for (const FieldRule &f : t.overwriteFields)
        lookup += QStringLiteral(", ") + db::quoteIdentifier(f.column);
    t.lookupSql = lookup + QStringLiteral(" FROM ") + name + QStringLiteral(" WHERE id = ?");
    t.pageLookupPrefix = QStringLiteral("SELECT id, ") + lookup.mid(int(qstrlen("SELECT ")))
        + QStringLiteral(" FROM ") + name + QStringLiteral(" WHERE id IN (");

    QStringList columns { QStringLiteral("id"), QStringLiteral("user_id") };
    if (t.hasBusinessId)
        columns << QStringLiteral("business_id");
    for (const FieldRule &f : t.insertFields)
        columns << f.column;
    columns << QStringLiteral("updated_at") << QStringLiteral("needs_sync");
    t.hasServerVersion = t.table->column("server_updated_at") != nullptr;
    if (t.hasServerVersion)
        columns << QStringLiteral("server_updated_at");
    if (rules.lastSyncedOnInsert)
        columns << QStringLiteral("last_synced_at");
    QStringList quoted;
    for (const QString &c : columns)
        quoted << db::quoteIdentifier(c);
    // OR FAIL for the reason given at the UPDATEs below.
    t.insertSql = QStringLiteral("INSERT OR FAIL INTO ") + name + QStringLiteral(" (")
        + joined(quoted) + QStringLiteral(") VALUES (")
        + joined(QStringList(columns.size(), QStringLiteral("?"))) + QStringLiteral(")");

    // The merge's writes name one row by id and say OR FAIL: a failure there ends the write
    // of that one row before anything of it is written, and the caller's transaction rolls the
    // whole page back, so the statement needs no rollback journal of its own. Under the default
    // (ABORT) a write to a column with a CHECK (every boolean, needs_sync among them) keeps one,
    // and the encrypted ledger then encrypts each page the row touches a second time into it,
    // which made an overwrite cost several times an insert.
    if (rules.overwriteColumns) {
        t.overwritePrefix = QStringLiteral("UPDATE OR FAIL ") + name + QStringLiteral(" SET ");
        QString tail = QStringLiteral("updated_at = ?, needs_sync = 0");
        if (t.hasServerVersion)
            tail += QStringLiteral(", server_updated_at = ?");
        if (rules.lastSyncedOnOverwrite)
            tail += QStringLiteral(", last_synced_at = ?");
        if (rules.overwriteRevives)
            tail += QStringLiteral(", deleted_at = NULL");
        t.overwriteSuffix = tail + QStringLiteral(" WHERE id = ?");
    }
    t.deleteColumnsSql = QStringLiteral("UPDATE OR FAIL ") + name
        + QStringLiteral(" SET needs_sync = 0, updated_at = ?, deleted_at = ?")
        + (t.hasServerVersion ? QStringLiteral(", server_updated_at = ?") : QString())
        + QStringLiteral(" WHERE id = ?");
    return t;
}

const QHash<QString, std::shared_ptr<const CompiledTable>> &compiledTables()
{
    static const auto tables = [] {
        QHash<QString, std::shared_ptr<const CompiledTable>> out;
        for (const TableRules &rules : kRules)
            out.insert(QString::fromLatin1(rules.table),
                std::make_shared<const CompiledTable>(compile(rules)));
        return out;
    }();
    return tables;
}

// ---- reading the server row ----

[[noreturn]] void refuse(const QString &table, const QString &what)
{
    throw DownloadedRowError((table + QStringLiteral(": ") + what).toStdString());
}

QString requiredText(const QString &table, const QJsonObject &row, QLatin1StringView key)
{
    const QJsonValue v = row.value(key);
    if (!v.isString())
        refuse(table, QStringLiteral("\"%1\" bir metin değil").arg(key));
    return v.toString();
}

ServerMicros requiredTime(const QString &table, const QJsonObject &row, QLatin1StringView key)
{
    const std::optional<ServerMicros> t = parseServerMicros(requiredText(table, row, key));
    if (!t)
        refuse(table, QStringLiteral("\"%1\" okunamadı").arg(key));
    return *t;
}

std::optional<ServerMicros> optionalTime(
    const QString &table, const QJsonObject &row, QLatin1StringView key)
{
    const QJsonValue v = row.value(key);
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return requiredTime(table, row, key);
}

/// The three counters and positions a server may send with a fraction, which is dropped;
/// every other integer column must come as a whole number.
bool dropsFraction(const QString &column)
{
    return column == QStringLiteral("route_order") || column == QStringLiteral("usage_count")
        || column == QStringLiteral("notification_id");
}

/// Whether a number's whole part is a stored integer (qint64). A counter beyond it (a route
/// order of 1e300) is malformed: it falls to the conversion below, which refuses the row.
bool wholePartFitsInteger(double d)
{
    return std::isfinite(d) && std::fabs(std::trunc(d)) < 9.2e18;
}

/// The stored value of a present, non-null server value of the column: the server form read
/// back as the realtime writers read it, times as Unix seconds and booleans as 0 or 1.
QVariant storedValue(const QString &table, const FieldRule &f, const QJsonValue &v)
{
    if (f.kind == db::ColumnKind::Integer && dropsFraction(f.column) && v.isDouble()
        && wholePartFitsInteger(v.toDouble()))
        return qint64(std::trunc(v.toDouble()));
    if (f.instant && v.isString()) {
        // Straight to the stored seconds, without a QDateTime on the way; a text that does
        // not parse is refused below as by any other column.
        if (const std::optional<ServerMicros> micros = parseServerMicros(v.toString()))
            return storedSeconds(*micros);
    }
    bool ok = false;
    const QVariant value = localValueFromServer(*f.definition, v, &ok);
    if (!ok)
        refuse(table, QStringLiteral("\"%1\" türü yanlış").arg(f.column));
    switch (f.kind) {
    case db::ColumnKind::DateTime:
        return storedSeconds(value.toDateTime());
    case db::ColumnKind::Boolean:
        return value.toBool() ? 1 : 0;
    default:
        return value;
    }
}

/// The value a rule writes: NULL (an invalid QVariant) where the column takes no value.
QVariant fieldValue(const QString &table, const FieldRule &f, const QJsonObject &row)
{
    const QJsonValue v = row.value(QLatin1StringView(f.definition->name));
    if (!v.isNull() && !v.isUndefined())
        return storedValue(table, f, v);
    switch (f.mode) {
    case FieldRule::Mode::Required:
        refuse(table, QStringLiteral("\"%1\" eksik").arg(f.column));
    case FieldRule::Mode::Defaulted:
        return f.fallback;
    case FieldRule::Mode::Server:
    case FieldRule::Mode::Kept:
        break;
    }
    return QVariant();
}

ServerMicros rowStamp(const QString &table, const QJsonObject &row);

struct LocalRow
{
    qint64 updatedAtSeconds = 0;
    bool needsSync = false;
    QVariant vanDayId;
    /// Deleted here (with needsSync: a deletion not yet uploaded).
    bool deleted = false;
    /// The server version the row holds, the one its waiting edit was made from, and the one
    /// this computer's own edit of it was taken as, each when known.
    std::optional<ServerMicros> version;
    std::optional<ServerMicros> base;
    std::optional<ServerMicros> ownEditVersion;
    /// The columns this computer's edits of the row changed ("name,phone,").
    QString editedColumns;
    /// The stored values of the table's overwrite columns, in their order.
    QVariantList current;
};

std::optional<qint64> optionalInt(db::Statement &st, int column)
{
    const QVariant v = st.column(column);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

/// The local row as the lookup's columns read it, from column `first` on.
LocalRow localRowAt(const CompiledTable &t, db::Statement &st, int first)
{
    LocalRow row { st.columnInt64(first), st.columnInt64(first + 1) != 0, st.column(first + 2),
        st.columnInt64(first + 3) != 0, optionalInt(st, first + 4), optionalInt(st, first + 5),
        optionalInt(st, first + 6), st.column(first + 7).toString(), {} };
    row.current.reserve(t.overwriteFields.size());
    for (int i = first + 8; i < st.columnCount(); ++i)
        row.current << st.column(i);
    return row;
}

std::optional<LocalRow> findLocal(
    db::SqliteConnection &c, const CompiledTable &t, const QString &id)
{
    db::Statement st(c, t.lookupSql);
    st.bindText(1, id);
    if (!st.step())
        return std::nullopt;
    return localRowAt(t, st, 0);
}

/// Ids bound per read of a page's local rows (SQLite takes at most 999 parameters).
constexpr qsizetype kIdsPerRead = 500;

/// The local rows of a page's ids, read in one statement per kIdsPerRead ids instead of one
/// lookup per row; an id without a local row is absent from the answer.
QHash<QString, LocalRow> findLocals(
    db::SqliteConnection &c, const CompiledTable &t, const QStringList &ids)
{
    QHash<QString, LocalRow> out;
    out.reserve(ids.size());
    for (qsizetype start = 0; start < ids.size(); start += kIdsPerRead) {
        const qsizetype n = std::min(kIdsPerRead, ids.size() - start);
        // Only the count of placeholders varies; a full page's text is prepared once.
        QString sql = t.pageLookupPrefix;
        sql.reserve(sql.size() + 3 * n);
        for (qsizetype i = 0; i < n; ++i)
            sql += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
        db::Statement st(c, sql + QLatin1Char(')'));
        for (qsizetype i = 0; i < n; ++i)
            st.bindText(int(i + 1), ids[start + i]);
        while (st.step())
            out.insert(st.column(0).toString(), localRowAt(t, st, 1));
    }
    return out;
}

/// Whether a value about to be written equals the stored one (numbers by value, so a REAL 5.0
/// equals an integer 5; NULL only equals NULL).
bool sameStored(db::ColumnKind kind, const QVariant &next, const QVariant &stored)
{
    const bool nextNull = !next.isValid() || next.isNull();
    const bool storedNull = !stored.isValid() || stored.isNull();
    if (nextNull || storedNull)
        return nextNull == storedNull;
    if (kind == db::ColumnKind::Text)
        return next.toString() == stored.toString();
    return next.toDouble() == stored.toDouble();
}

void insertRow(db::SqliteConnection &c, const CompiledTable &t, const QString &table,
    const QString &id, const QJsonObject &row, ServerMicros updatedAt, const MergeContext &ctx)
{
    db::Statement st(c, t.insertSql);
    int i = 0;
    st.bindText(++i, id);
    st.bindText(++i, requiredText(table, row, QLatin1StringView("user_id")));
    if (t.hasBusinessId) {
        const QJsonValue business = row.value(QLatin1StringView("business_id"));
        if ((business.isNull() || business.isUndefined()) && t.rules->businessFallback)
            st.bindText(++i, ctx.businessId);
        else
            st.bindText(++i, requiredText(table, row, QLatin1StringView("business_id")));
    }
    for (const FieldRule &f : t.insertFields)
        st.bind(++i, fieldValue(table, f, row));
    st.bindInt64(++i, storedSeconds(updatedAt));
    st.bindInt64(++i, 0);
    if (t.hasServerVersion)
        st.bindInt64(++i, rowStamp(table, row));
    if (t.rules->lastSyncedOnInsert)
        st.bindInt64(++i, storedSeconds(ctx.now));
    st.step();
}

/// The index of the overwrite column, or -1.
qsizetype overwriteIndex(const CompiledTable &t, const QString &column)
{
    for (qsizetype i = 0; i < t.overwriteFields.size(); ++i)
        if (t.overwriteFields[i].column == column)
            return i;
    return -1;
}

/// The local row holds its table's one-way state.
bool holdsOneWayState(const CompiledTable &t, const LocalRow &local)
{
    const OneWayState *state = oneWayStateOf(t.table->name());
    const qsizetype status = overwriteIndex(t, QStringLiteral("status"));
    return state && status >= 0 && state->terminal.contains(local.current.value(status).toString());
}

/// The server row holds its table's one-way state.
bool holdsOneWayState(const QString &table, const QJsonObject &row)
{
    const OneWayState *state = oneWayStateOf(table);
    return state && state->terminal.contains(row.value(QLatin1String("status")).toString());
}

/// Whether an overwrite leaves the column as it is: the columns of a one-way state the local
/// row holds.
bool keepsColumn(const OneWayState *state, bool localOneWay, const QString &column)
{
    return localOneWay && state
        && (column == QLatin1String("status") || state->companions.contains(column));
}

/// Writes the server row's values of the given overwrite columns into the local row and
/// nothing else: its version, stamp and upload mark stay. The values are the server's, no edit
/// of this computer's: the edit record of a waiting row (its bases and edited columns), which
/// the write's trigger would add them to, stays as it was. No columns: nothing is written.
void writeServerColumns(db::SqliteConnection &c, const QString &table, const QString &id,
    const QJsonObject &row, const QVector<const FieldRule *> &fields)
{
    if (fields.isEmpty())
        return;
    const QVector<db::Row> record
        = c.query(QStringLiteral("SELECT base_version, edited_version, base_server_version, "
                                 "edited_server_version, edited_columns FROM sync_edit_versions "
                                 "WHERE table_name = ? AND record_id = ?"),
            { table, id });
    // A plain UPDATE: the trigger's own INSERT OR REPLACE of the record must keep its conflict
    // rule (an UPDATE OR FAIL would impose its own on it and fail on the existing record).
    QString sql = QStringLiteral("UPDATE ") + db::quoteIdentifier(table) + QStringLiteral(" SET ");
    QVariantList values;
    for (const FieldRule *f : fields) {
        sql += f->setClause;
        values << fieldValue(table, *f, row);
    }
    sql.chop(2);
    values << id;
    c.execute(sql + QStringLiteral(" WHERE id = ?"), values);
    if (record.isEmpty()) {
        c.execute(QStringLiteral("DELETE FROM sync_edit_versions WHERE table_name = ? AND "
                                 "record_id = ?"),
            { table, id });
        return;
    }
    QVariantList kept;
    for (int i = 0; i < 5; ++i)
        kept << record.first().at(i);
    kept << table << id;
    c.execute(QStringLiteral("UPDATE sync_edit_versions SET base_version = ?, edited_version = ?, "
                             "base_server_version = ?, edited_server_version = ?, "
                             "edited_columns = ? WHERE table_name = ? AND record_id = ?"),
        kept);
}

/// Takes the one-way state of a server row that is not newer than the local one: only its
/// state columns, the local row's version and upload mark unchanged.
void takeOneWayState(db::SqliteConnection &c, const CompiledTable &t, const QString &table,
    const QString &id, const QJsonObject &row)
{
    const OneWayState *state = oneWayStateOf(table);
    QVector<const FieldRule *> fields;
    for (const FieldRule &f : t.overwriteFields) {
        if (f.column != QLatin1String("status") && !state->companions.contains(f.column))
            continue;
        if (!fieldValue(table, f, row).isValid() && f.column != QLatin1String("status"))
            continue;
        fields << &f;
    }
    writeServerColumns(c, table, id, row, fields);
}

void overwriteRow(db::SqliteConnection &c, const CompiledTable &t, const QString &table,
    const QString &id, const QJsonObject &row, ServerMicros updatedAt, const LocalRow &local,
    const MergeContext &ctx)
{
    QString sql = t.overwritePrefix;
    QVariantList values;
    const OneWayState *state = oneWayStateOf(table);
    const bool localOneWay = holdsOneWayState(t, local);
    for (qsizetype i = 0; i < t.overwriteFields.size(); ++i) {
        const FieldRule &f = t.overwriteFields[i];
        if (keepsColumn(state, localOneWay, f.column))
            continue; // a one-way state stays whatever a later version says
        const QVariant next = fieldValue(table, f, row);
        if (f.mode == FieldRule::Mode::Kept && !next.isValid())
            continue; // missing on the server: the local value stays
        if (sameStored(f.kind, next, local.current.value(i)))
            continue;
        sql += f.setClause;
        values << next;
    }
    db::Statement st(c, sql + t.overwriteSuffix);
    int i = 0;
    for (const QVariant &value : std::as_const(values))
        st.bind(++i, value);
    st.bindInt64(++i, storedSeconds(updatedAt));
    if (t.hasServerVersion)
        st.bindInt64(++i, rowStamp(table, row));
    if (t.rules->lastSyncedOnOverwrite)
        st.bindInt64(++i, storedSeconds(ctx.now));
    st.bindText(++i, id);
    st.step();
}

void mergeVanMovement(db::SqliteConnection &c, const CompiledTable &t, const QString &id,
    const QJsonObject &row, ServerMicros updatedAt, const std::optional<ServerMicros> &deletedAt,
    const std::optional<LocalRow> &local, const MergeContext &ctx)
{
    const QString table = t.table->name();
    if (deletedAt) {
        if (local)
            applyRemoteDelete(c, table, id, serverMicrosToDateTime(updatedAt),
                serverMicrosToDateTime(*deletedAt), ctx.now);
        return;
    }
    if (!local) {
        insertRow(c, t, table, id, row, updatedAt, ctx);
        return;
    }
    // A van day's movements are this device's to keep; the server may only move one to
    // another day.
    const QJsonValue day = row.value(QLatin1StringView("van_day_id"));
    if (day.isString() && day.toString() != local->vanDayId.toString())
        setVanMovementDay(c, id, day.toString());
}

void mergeProductCost(db::SqliteConnection &c, const QJsonObject &row)
{
    const QString table = QStringLiteral("product_costs");
    const QString id = requiredText(table, row, QLatin1StringView("id"));
    const QJsonValue price = row.value(QLatin1StringView("purchase_price"));
    if (!price.isNull() && !price.isUndefined() && !price.isDouble())
        refuse(table, QStringLiteral("\"purchase_price\" türü yanlış"));
    setProductPurchasePrice(c, id, price.toDouble(0));
}

/// The stamp a row moves the cursor to: its server_updated_at, or its updated_at when the
/// server sent none.
ServerMicros rowStamp(const QString &table, const QJsonObject &row)
{
    QJsonValue stamp = row.value(QLatin1StringView("server_updated_at"));
    if (stamp.isNull() || stamp.isUndefined())
        stamp = row.value(QLatin1StringView("updated_at"));
    const std::optional<ServerMicros> parsed
        = stamp.isString() ? parseServerMicros(stamp.toString()) : std::nullopt;
    if (!parsed)
        refuse(table, QStringLiteral("satırın sunucu zamanı okunamadı"));
    return *parsed;
}

/// A text as a JSON string literal, quotes included.
QString jsonText(const QString &text)
{
    const QString array
        = QString::fromUtf8(QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact));
    return array.mid(1, array.size() - 2);
}

} // namespace

// ---- times ----

// ---- tables ----

const QStringList &pagedDownloadTables()
{
    static const QStringList tables = [] {
        QStringList out;
        for (const TableRules &rules : kRules) {
            const QString name = QString::fromLatin1(rules.table);
            if (name == QStringLiteral("businesses"))
                continue;
            out << name;
            if (name == QStringLiteral("products"))
                out << QStringLiteral("product_costs");
        }
        return out;
    }();
    return tables;
}

const QStringList &remoteDeleteTables()
{
    static const QStringList tables = [] {
        QStringList out;
        for (const TableRules &rules : kRules)
            out << QString::fromLatin1(rules.table);
        return out;
    }();
    return tables;
}

bool isOneWayState(const QString &table, const QString &status)
{
    const OneWayState *state = oneWayStateOf(table);
    return state && state->terminal.contains(status);
}

bool recordsConflicts(const QString &table)
{
    const auto t = compiledTables().value(table);
    return t && t->rules->conflicts;
}

// ---- the merge of one row ----

namespace {
void mergeWithLocal(db::SqliteConnection &c, const CompiledTable &t, const QString &table,
    const QString &id, const QJsonObject &serverRow, const std::optional<LocalRow> &local,
    const MergeContext &context);
bool holdsEditedValues(
    const QJsonObject &local, const QJsonObject &serverRow, const QStringList &columns);

/// Whether a version that replaces this computer's own taken edit without having followed it
/// (it names the edit as written over, as a "keep mine" sent from an older version does) holds
/// this computer's value of every column the edit changed: the edit stands in it and stays
/// this computer's, so a later version that had not seen it still loses it.
bool keepsOwnEdit(
    db::SqliteConnection &c, const QString &table, const QString &id, const QJsonObject &serverRow)
{
    const QStringList columns = editedColumnsOf(c, table, id);
    const std::optional<QJsonObject> local = currentServerRow(c, table, id);
    return local && holdsEditedValues(*local, serverRow, columns);
}
} // namespace

void mergeDownloadedRow(db::SqliteConnection &c, const QString &table, const QJsonObject &serverRow,
    const MergeContext &context)
{
    if (table == QStringLiteral("product_costs")) {
        mergeProductCost(c, serverRow);
        return;
    }
    const auto compiled = compiledTables().value(table);
    if (!compiled)
        refuse(table, QStringLiteral("bu tablo indirilmez"));
    const CompiledTable &t = *compiled;

    const QString id = requiredText(table, serverRow, QLatin1StringView("id"));
    MergeContext rowContext = context;
    if (rowContext.deviceId.isEmpty())
        rowContext.deviceId = thisDeviceId(c);
    mergeWithLocal(c, t, table, id, serverRow, findLocal(c, t, id), rowContext);
}

namespace {

void mergeWithLocal(db::SqliteConnection &c, const CompiledTable &t, const QString &table,
    const QString &id, const QJsonObject &serverRow, const std::optional<LocalRow> &local,
    const MergeContext &context)
{
    const ServerMicros updatedAt = requiredTime(table, serverRow, QLatin1StringView("updated_at"));
    const std::optional<ServerMicros> deletedAt
        = optionalTime(table, serverRow, QLatin1StringView("deleted_at"));

    if (t.rules->overwriteColumns == nullptr) {
        mergeVanMovement(c, t, id, serverRow, updatedAt, deletedAt, local, context);
        return;
    }
    if (deletedAt && local) {
        // A deletion wins over any local state, a change waiting for upload included (kept as
        // a conflict). The deleted row is the server's version on every copy, its content too.
        // A row that can be brought back keeps what it held then, so two more losses are told
        // here or they would stay lost without a word once it is live again: a deletion waiting
        // here with edits of other columns the deleted row does not hold (it kept edits this
        // computer had not seen), and an edit of this computer's the server took that a
        // version it never downloaded wrote over unseen before the deletion.
        const bool revivable = revivesWithALiveVersion(table);
        const bool mayHaveLost = local->needsSync
            ? !local->deleted || (revivable && !local->editedColumns.isEmpty())
            : revivable && !local->deleted && local->ownEditVersion.has_value();
        if (t.rules->conflicts && mayHaveLost)
            recordLostEdit(c, context.businessId, table, id, local->needsSync,
                local->updatedAtSeconds, local->needsSync ? std::nullopt : local->ownEditVersion,
                serverRow, rowStamp(table, serverRow), context.deviceId);
        if (t.rules->stepDelete == StepDelete::RemoteDelete) {
            overwriteRow(c, t, table, id, serverRow, updatedAt, *local, context);
            applyRemoteDelete(c, table, id, serverMicrosToDateTime(updatedAt),
                serverMicrosToDateTime(*deletedAt), context.now);
        } else {
            overwriteRow(c, t, table, id, serverRow, updatedAt, *local, context);
            db::Statement st(c, t.deleteColumnsSql);
            int i = 0;
            st.bindInt64(++i, storedSeconds(updatedAt));
            st.bindInt64(++i, storedSeconds(*deletedAt));
            if (t.hasServerVersion)
                st.bindInt64(++i, rowStamp(table, serverRow));
            st.bindText(++i, id);
            st.step();
            if (context.uploadsMayWait)
                deleteLiveUpserts(c, table, id);
        }
        if (local->ownEditVersion || local->needsSync)
            forgetEditVersion(c, table, id);
        noteDeletedParent(c, context.businessId, table, serverRow, context.now);
        return;
    }
    if (!local) {
        if (deletedAt && t.rules->deletedUnknown == WhenDeletedUnknown::Skip)
            return;
        insertRow(c, t, table, id, serverRow, updatedAt, context);
        noteDeletedParent(c, context.businessId, table, serverRow, context.now);
        return;
    }
    const bool localOneWay = holdsOneWayState(t, *local);
    const ServerMicros stamp = rowStamp(table, serverRow);
    const LocalVersion weighed { local->needsSync, local->updatedAtSeconds, local->version,
        local->base, context.deviceId };
    if (!serverVersionReplaces(weighed, stamp, rankOfServerRow(serverRow))) {
        // A one-way state made elsewhere wins like a deletion, whatever the stamps say.
        if (!localOneWay && holdsOneWayState(table, serverRow))
            takeOneWayState(c, t, table, id, serverRow);
        return;
    }
    // A deletion made here and not yet uploaded wins like one from elsewhere: a later version
    // of the row must not bring it back and drop its upload, or the deletion is lost.
    if (local->deleted && local->needsSync)
        return;
    if (t.rules->conflicts)
        recordLostEdit(c, context.businessId, table, id, local->needsSync, local->updatedAtSeconds,
            local->ownEditVersion, serverRow, stamp, context.deviceId);
    // This computer's own edit, taken by the server, stays known as its own (a later version
    // that had not seen it loses it), also under a version another computer made after seeing
    // it: a version after that one may still be made from an earlier one; only the columns that
    // version left stay this computer's. Any other replacing version ends the local edit.
    const bool ownWrite = !local->needsSync && !context.deviceId.isEmpty()
        && rankOfServerRow(serverRow).deviceId == context.deviceId;
    const bool follows = !ownWrite
        && (followsOwnEdit(local->needsSync, local->ownEditVersion, serverRow, context.deviceId)
            || (!local->needsSync && local->ownEditVersion
                && keepsOwnEdit(c, table, id, serverRow)));
    if (follows)
        keepOwnColumnsTheFollowerLeft(c, table, id, serverRow);
    overwriteRow(c, t, table, id, serverRow, updatedAt, *local, context);
    if (ownWrite)
        rememberTakenEdit(c, table, id, stamp, false);
    else if (!follows
        && (local->ownEditVersion || local->needsSync || !local->editedColumns.isEmpty()))
        forgetEditVersion(c, table, id);
    // The server's version won: an upload queued for the older local version must not follow.
    if (context.uploadsMayWait)
        deleteLiveUpserts(c, table, id);
    // A one-way state made here and not yet uploaded stays, on top of the server's version:
    // the row waits for upload again (an edit of the version it now holds), so the state
    // still reaches the server.
    if (localOneWay && local->needsSync && !holdsOneWayState(table, serverRow))
        c.execute(QStringLiteral("UPDATE ") + db::quoteIdentifier(table)
                + QStringLiteral(" SET needs_sync = 1 WHERE id = ?"),
            { id });
    noteDeletedParent(c, context.businessId, table, serverRow, context.now);
}

} // namespace

MergedPage mergeDownloadedPage(db::SqliteConnection &c, const QString &table,
    const QJsonArray &rows, const MergeContext &context, ServerMicros highest)
{
    const bool deletesAfterMerge = table != QStringLiteral("businesses");
    // The page holds the connection: nothing queues an upload while it runs, so one look at
    // the queue tells whether any row of the page can have one.
    MergeContext pageContext = context;
    pageContext.uploadsMayWait = context.uploadsMayWait && countLiveActions(c) > 0;
    if (pageContext.deviceId.isEmpty())
        pageContext.deviceId = thisDeviceId(c);
    // The page's local rows are read at once, before any row of it is written. A row's merge
    // writes only that row, so each read stays true until its own row is merged; an id that
    // comes twice is looked up again the second time.
    const auto compiled = compiledTables().value(table);
    QHash<QString, LocalRow> locals;
    if (compiled) {
        QStringList ids;
        ids.reserve(rows.size());
        for (const QJsonValue &value : rows) {
            const QJsonValue id = value.toObject().value(QLatin1StringView("id"));
            if (id.isString())
                ids << id.toString();
        }
        locals = findLocals(c, *compiled, ids);
    }
    QSet<QString> merged;
    // The products whose movements the page brings: their stock is rebuilt once after it. (A
    // product row never sets the stock of a product held here; a new one starts from the
    // server's figure, which its movements, later in the download, rebuild.)
    const bool movesStock = !context.bulk && table == QStringLiteral("stock_movements");
    const QLatin1StringView stockKey("product_id");
    QSet<QString> stockProducts;
    MergedPage page { 0, highest, 0, {} };
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        if (compiled) {
            const QString id = requiredText(table, row, QLatin1StringView("id"));
            std::optional<LocalRow> local;
            if (merged.contains(id)) {
                local = findLocal(c, *compiled, id);
            } else if (const auto it = locals.constFind(id); it != locals.constEnd()) {
                local = *it;
            }
            merged.insert(id);
            mergeWithLocal(c, *compiled, table, id, row, local, pageContext);
        } else {
            mergeDownloadedRow(c, table, row, pageContext);
        }
        const QJsonValue deleted = row.value(QLatin1StringView("deleted_at"));
        if (deletesAfterMerge && !deleted.isNull() && !deleted.isUndefined())
            applyRemoteDelete(c, table, row, context.now);
        const ServerMicros stamp = rowStamp(table, row);
        page.highest = std::max(page.highest, stamp);
        page.lastStamp = stamp;
        page.lastId = row.value(QLatin1StringView("id")).toString();
        if (movesStock && row.value(stockKey).isString())
            stockProducts.insert(row.value(stockKey).toString());
        ++page.rows;
    }
    if (!stockProducts.isEmpty())
        rebuildProductStocks(c, QStringList(stockProducts.cbegin(), stockProducts.cend()));
    return page;
}

// ---- the shared writers ----

void applyRemoteDelete(db::SqliteConnection &c, const QString &table, const QString &id,
    const QDateTime &updatedAt, const QDateTime &deletedAt, const QDateTime &now)
{
    if (!remoteDeleteTables().contains(table)) {
        logLine(QStringLiteral("⚠️ applyRemoteDelete: bilinmeyen tablo ") + table);
        return;
    }
    // Only a name of the fixed list above reaches the statement.
    const QString name = db::quoteIdentifier(table);
    // OR FAIL, as the merge's overwrite: one row by id, no statement journal.
    db::Statement st(c,
        QStringLiteral("UPDATE OR FAIL ") + name
            + QStringLiteral(" SET deleted_at = ?, updated_at = ?, needs_sync = 0, "
                             "last_synced_at = ?")
            + (hasActiveFlag(table) ? QStringLiteral(", is_active = 0") : QString())
            + QStringLiteral(" WHERE id = ?"));
    st.bindInt64(1, storedSeconds(deletedAt));
    st.bindInt64(2, storedSeconds(updatedAt));
    st.bindInt64(3, storedSeconds(now));
    st.bindText(4, id);
    st.step();
    if (table == QStringLiteral("sales"))
        c.execute(QStringLiteral("UPDATE sales SET status = 'cancelled' WHERE id = ?"), { id });
    if (table == QStringLiteral("stock_movements")) {
        const QVariant product = c.scalar(
            QStringLiteral("SELECT product_id FROM stock_movements WHERE id = ?"), { id });
        if (product.isValid() && !product.isNull())
            rebuildProductStocks(c, { product.toString() });
    }
    // An upload still queued for the row would otherwise bring it back to life on the server.
    deleteLiveUpserts(c, table, id);
}

void applyRemoteDelete(db::SqliteConnection &c, const QString &table, const QJsonObject &serverRow,
    const QDateTime &now)
{
    const QString id = requiredText(table, serverRow, QLatin1StringView("id"));
    const ServerMicros updatedAt = requiredTime(table, serverRow, QLatin1StringView("updated_at"));
    const ServerMicros deletedAt
        = optionalTime(table, serverRow, QLatin1StringView("deleted_at")).value_or(updatedAt);
    applyRemoteDelete(
        c, table, id, serverMicrosToDateTime(updatedAt), serverMicrosToDateTime(deletedAt), now);
    // The deleted row holds the server's version, as every copy does.
    if (remoteDeleteTables().contains(table) && tableNamed(table).column("server_updated_at"))
        c.execute(QStringLiteral("UPDATE ") + db::quoteIdentifier(table)
                + QStringLiteral(" SET server_updated_at = ? WHERE id = ?"),
            { rowStamp(table, serverRow), id });
}

void recordServerWinsConflict(db::SqliteConnection &c, const QString &businessId,
    bool localNeedsSync, const QDateTime &localUpdatedAt, const QString &recordId,
    const QJsonObject &serverRow, ServerMicros serverUpdatedAt, const QString &table,
    const QJsonObject &localRow, const QStringList &editedColumns, const QString &baseVersion)
{
    if (!localNeedsSync)
        return;
    try {
        // Two keys in this order (a QJsonObject would sort them): the local time stamp and why.
        const QString localText = QStringLiteral("{\"updated_at\":")
            + jsonText(
                localUpdatedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")))
            + QStringLiteral(",\"note\":")
            + jsonText(
                QStringLiteral("Yerel kayıt needs_sync=1 iken sunucu sürümüyle ezildi (LWW)"))
            + (localRow.isEmpty() ? QString()
                                  : QStringLiteral(",\"row\":")
                        + QString::fromUtf8(QJsonDocument(localRow).toJson(QJsonDocument::Compact)))
            + (baseVersion.isEmpty() ? QString()
                                     : QStringLiteral(",\"base_version\":") + jsonText(baseVersion))
            + (editedColumns.isEmpty() ? QString()
                                       : QStringLiteral(",\"columns\":")
                        + QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(editedColumns))
                                                .toJson(QJsonDocument::Compact)))
            + QLatin1Char('}');
        c.execute(QStringLiteral("INSERT INTO sync_conflicts (id, business_id, table_name, "
                                 "record_id, local_data, server_data, local_version, "
                                 "server_version) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            { QUuid::createUuid().toString(QUuid::WithoutBraces), businessId, table, recordId,
                localText,
                QString::fromUtf8(QJsonDocument(serverRow).toJson(QJsonDocument::Compact)),
                localUpdatedAt.toMSecsSinceEpoch(), floorDiv(serverUpdatedAt, 1000) });
        logLine(QStringLiteral("⚠️ [SYNC] Çakışma kaydedildi: ") + table + QLatin1Char('/')
            + recordId + QStringLiteral(" (sunucu kazandı)"));
    } catch (const std::exception &e) {
        logLine(QStringLiteral("⚠️ [SYNC] Çakışma kaydı yazılamadı: ")
            + QString::fromUtf8(e.what()));
    }
}

bool namesSupersededEdit(
    const QJsonObject &serverRow, const QString &deviceId, ServerMicros ownEditVersion)
{
    const QJsonArray superseded = serverRow.value(kSupersededEditsKey).toArray();
    for (const QJsonValue &entry : superseded) {
        const QJsonObject e = entry.toObject();
        if (!deviceId.isEmpty() && e.value(QLatin1StringView("by")).toString() == deviceId)
            continue; // this computer's own edit from an older version: it knew its own edits
        const std::optional<ServerMicros> version
            = parseServerMicros(e.value(QLatin1StringView("version")).toString());
        const QJsonValue baseValue = e.value(QLatin1StringView("base"));
        const std::optional<ServerMicros> base
            = baseValue.isString() ? parseServerMicros(baseValue.toString()) : std::nullopt;
        if (version && ownEditVersion <= *version && (!base || *base < ownEditVersion))
            return true;
    }
    return false;
}

bool isLostEdit(bool localNeedsSync, const std::optional<ServerMicros> &ownEditVersion,
    const QJsonObject &serverRow, const QString &deviceId)
{
    if (localNeedsSync)
        return true; // a change still waiting for upload
    // An edit of this computer that the server took: lost when the replacing version's writer
    // had not seen it (its base is earlier, or it knew none). A version this computer wrote
    // itself follows its own edit.
    if (!ownEditVersion)
        return false;
    const EditRank writer = rankOfServerRow(serverRow);
    if (!deviceId.isEmpty() && writer.deviceId == deviceId)
        return false;
    if (!serverRow.contains(kBaseVersionKey))
        return false; // a server that names no versions says nothing either way
    // A version made after seeing a later one may still have been written over this edit
    // unseen, by the version in between: the server names such edits in the row.
    return !writer.base || *writer.base < *ownEditVersion
        || namesSupersededEdit(serverRow, deviceId, *ownEditVersion);
}

bool followsOwnEdit(bool localNeedsSync, const std::optional<ServerMicros> &ownEditVersion,
    const QJsonObject &serverRow, const QString &deviceId)
{
    if (localNeedsSync || !ownEditVersion || !serverRow.contains(kBaseVersionKey))
        return false;
    const EditRank writer = rankOfServerRow(serverRow);
    return writer.deviceId != deviceId && !isLostEdit(false, ownEditVersion, serverRow, deviceId);
}

void keepOwnColumnsTheFollowerLeft(
    db::SqliteConnection &c, const QString &table, const QString &id, const QJsonObject &serverRow)
{
    const QStringList columns = editedColumnsOf(c, table, id);
    if (columns.isEmpty())
        return;
    const std::optional<QJsonObject> local = currentServerRow(c, table, id);
    if (!local)
        return;
    QString kept;
    for (const QString &column : columns)
        if (!serverRow.contains(column) || local->value(column) == serverRow.value(column))
            kept += column + QLatin1Char(',');
    if (kept.isEmpty()) {
        // Nothing of the edit stands in the new version: the row holds no edit of this computer.
        forgetEditVersion(c, table, id);
        return;
    }
    c.execute(QStringLiteral("UPDATE sync_edit_versions SET edited_columns = ? WHERE "
                             "table_name = ? AND record_id = ?"),
        { kept, table, id });
}

namespace {

/// Whether the row the server kept instead of an upload of a row made here follows that
/// making: the row was never answered here (it holds no server version) nor edited since (no
/// edit version), and the kept row was made from some version of it. Every version of a row
/// descends from its making, so the server took the making (the answer to that delivery went
/// astray) and the kept row changed only what its writer had seen: nothing is lost.
bool keptRowFollowsMaking(
    db::SqliteConnection &c, const QString &table, const QString &id, const QJsonObject &answered)
{
    if (!rankOfServerRow(answered).base || !tableNamed(table).column("server_updated_at"))
        return false;
    if (c.scalar(QStringLiteral("SELECT 1 FROM sync_edit_versions WHERE table_name = ? AND "
                                "record_id = ?"),
             { table, id })
            .isValid())
        return false;
    return c
        .scalar(QStringLiteral("SELECT server_updated_at FROM ") + db::quoteIdentifier(table)
                + QStringLiteral(" WHERE id = ?"),
            { id })
        .isNull();
}

/// Whether the server row already holds this computer's values of every column its edits
/// changed: then nothing of the edit is lost.
bool holdsEditedValues(
    const QJsonObject &local, const QJsonObject &serverRow, const QStringList &columns)
{
    if (columns.isEmpty())
        return false;
    const auto deletedIn = [](const QJsonObject &row) {
        const QJsonValue v = row.value(QLatin1StringView("deleted_at"));
        return !v.isNull() && !v.isUndefined();
    };
    // A deletion made here that the kept row holds too: the deletion stands, and the columns
    // that go with it (is_active) are the deleted row's on every copy.
    const bool bothDeleted = deletedIn(local) && deletedIn(serverRow);
    for (const QString &column : columns) {
        if (!local.contains(column))
            continue;
        if (bothDeleted
            && (column == QLatin1String("deleted_at") || column == QLatin1String("is_active")))
            continue;
        if (local.value(column) != serverRow.value(column))
            return false;
    }
    return true;
}

} // namespace

void recordLostEdit(db::SqliteConnection &c, const QString &businessId, const QString &table,
    const QString &id, bool localNeedsSync, qint64 localUpdatedAtSeconds,
    const std::optional<ServerMicros> &ownEditVersion, const QJsonObject &serverRow,
    ServerMicros serverUpdatedAt, const QString &deviceId)
{
    if (!recordsConflicts(table))
        return;
    try {
        if (!isLostEdit(localNeedsSync, ownEditVersion, serverRow, deviceId))
            return;
        // A row made here whose making the server took (its answer went astray): the server's
        // version descends from it, and nothing made here is lost.
        if (localNeedsSync && !ownEditVersion && keptRowFollowsMaking(c, table, id, serverRow))
            return;
        const std::optional<QJsonObject> local = currentServerRow(c, table, id);
        const QStringList columns = editedColumnsOf(c, table, id);
        if (local && holdsEditedValues(*local, serverRow, columns))
            return;
        const EditBase base = editBases(c, table, { id }).value(id);
        recordServerWinsConflict(c, businessId, true,
            QDateTime::fromSecsSinceEpoch(localUpdatedAtSeconds, Qt::LocalTime), id, serverRow,
            serverUpdatedAt, table, local.value_or(QJsonObject()), columns,
            base.version ? serverMicrosText(*base.version) : QString());
    } catch (const std::exception &e) {
        logLine(QStringLiteral("⚠️ [SYNC] Çakışma kaydı yazılamadı: ")
            + QString::fromUtf8(e.what()));
    }
}

RemoteWriteGuard::RemoteWriteGuard(db::SqliteConnection &c, const QString &businessId,
    const QString &table, const QJsonObject &serverRow)
    : m_c(c)
    , m_businessId(businessId)
    , m_table(table)
    , m_id(serverRow.value(QLatin1String("id")).toString())
    , m_serverRow(serverRow)
{
    const std::optional<ServerMicros> stamp = serverStampOf(serverRow);
    if (!stamp)
        return;
    m_stamp = stamp;
    const OneWayState *state = oneWayStateOf(table);
    const db::TableInfo &info = tableNamed(table);
    m_hasServerVersion = info.column("server_updated_at") != nullptr;
    QStringList columns { QStringLiteral("updated_at"), QStringLiteral("needs_sync"),
        m_hasServerVersion ? QStringLiteral("server_updated_at") : QStringLiteral("NULL") };
    if (state)
        columns << QStringLiteral("status") << state->companions;
    QStringList quoted;
    for (qsizetype i = 0; i < columns.size(); ++i)
        quoted << (i == 2 && !m_hasServerVersion ? columns[i] : db::quoteIdentifier(columns[i]));
    const QVector<db::Row> rows = c.query(QStringLiteral("SELECT ")
            + quoted.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
            + db::quoteIdentifier(table) + QStringLiteral(" WHERE id = ?"),
        { m_id });
    if (rows.isEmpty())
        return;
    const db::Row &local = rows.first();
    const qint64 localSeconds = local.at(0).toLongLong();
    const bool localNeedsSync = local.at(1).toLongLong() == 1;
    const QString device = thisDeviceId(c);
    const std::optional<OwnEdit> own = ownEditOf(c, table, m_id);
    const EditBase base = editBases(c, table, { m_id }).value(m_id);
    LocalVersion weighed { localNeedsSync, localSeconds, {}, base.version, device };
    if (!local.at(2).isNull())
        weighed.version = local.at(2).toLongLong();
    m_replacesVersion = serverVersionReplaces(weighed, *stamp, rankOfServerRow(serverRow));
    m_followsOwnEdit
        = followsOwnEdit(localNeedsSync, own ? own->version : std::nullopt, serverRow, device)
        || (m_replacesVersion && !localNeedsSync && own && own->version
            && keepsOwnEdit(c, table, m_id, serverRow));
    if (m_replacesVersion && recordsConflicts(table))
        recordLostEdit(c, businessId, table, m_id, localNeedsSync, localSeconds,
            own ? own->version : std::nullopt, serverRow, *stamp, device);
    if (m_replacesVersion && m_followsOwnEdit)
        keepOwnColumnsTheFollowerLeft(c, table, m_id, serverRow);
    if (state && state->terminal.contains(local.at(3).toString())
        && !holdsOneWayState(table, serverRow)) {
        for (int i = 3; i < columns.size(); ++i)
            m_kept.append({ columns[i], local.at(i) });
        m_keptWaiting = localNeedsSync;
    }
}

void RemoteWriteGuard::afterWrite()
{
    if (m_replacesVersion && !m_followsOwnEdit)
        forgetEditVersion(m_c, m_table, m_id);
    // A customer or product brought back: the server's version after the deletion is live
    // again, and so is this copy (the server serves no later live version of a deleted row
    // otherwise).
    const QJsonValue deleted = m_serverRow.value(QLatin1StringView("deleted_at"));
    if (m_replacesVersion && revivesWithALiveVersion(m_table)
        && (deleted.isNull() || deleted.isUndefined()))
        m_c.execute(QStringLiteral("UPDATE ") + db::quoteIdentifier(m_table)
                + QStringLiteral(" SET deleted_at = NULL WHERE id = ? AND deleted_at IS NOT NULL "
                                 "AND needs_sync = 0"),
            { m_id });
    noteDeletedParent(m_c, m_businessId, m_table, m_serverRow, QDateTime::currentDateTimeUtc());
    if (m_stamp && m_hasServerVersion)
        m_c.execute(QStringLiteral("UPDATE ") + db::quoteIdentifier(m_table)
                + QStringLiteral(" SET server_updated_at = ? WHERE id = ?"),
            { *m_stamp, m_id });
    if (m_kept.isEmpty())
        return;
    QString sql
        = QStringLiteral("UPDATE ") + db::quoteIdentifier(m_table) + QStringLiteral(" SET ");
    QVariantList values;
    for (const auto &[column, value] : std::as_const(m_kept)) {
        sql += db::quoteIdentifier(column) + QStringLiteral(" = ?, ");
        values << value;
    }
    sql += m_keptWaiting ? QStringLiteral("needs_sync = 1")
                         : QStringLiteral("needs_sync = needs_sync");
    values << m_id;
    m_c.execute(sql + QStringLiteral(" WHERE id = ?"), values);
}

UploadAnswer uploadAnswerOf(
    const QJsonObject &sent, const QJsonObject &answered, const QString &deviceId)
{
    if (!answered.contains(kDeviceIdKey))
        return UploadAnswer::taken; // a server that names no versions took it as it came
    const EditRank kept = rankOfServerRow(answered);
    const EditRank mine = rankOfServerRow(sent);
    // Local stamps are whole seconds, as the upload sends them.
    const bool sameEdit = kept.deviceId == deviceId && kept.base == mine.base
        && floorDiv(kept.editedAt, kMicrosPerSecond) == floorDiv(mine.editedAt, kMicrosPerSecond);
    if (sameEdit)
        return UploadAnswer::taken;
    if (kept.deviceId == deviceId && !isLaterEdit(mine, kept))
        return UploadAnswer::keptOwnLater;
    return UploadAnswer::keptOther;
}

void takeKeptServerRow(db::SqliteConnection &c, const QString &table, const QJsonObject &answered,
    const MergeContext &context)
{
    const QString id = requiredText(table, answered, QLatin1StringView("id"));
    const ServerMicros stamp = rowStamp(table, answered);
    const QVariant waiting = c.scalar(QStringLiteral("SELECT needs_sync FROM ")
            + db::quoteIdentifier(table) + QStringLiteral(" WHERE id = ?"),
        { id });
    if (!waiting.isValid())
        return;
    const QVariant stored = c.scalar(QStringLiteral("SELECT updated_at FROM ")
            + db::quoteIdentifier(table) + QStringLiteral(" WHERE id = ?"),
        { id });
    recordLostEdit(c, context.businessId, table, id, true, stored.toLongLong(), std::nullopt,
        answered, stamp, context.deviceId);
    // The local row no longer waits: what it holds is an older version than the kept row,
    // which the merge below then writes over it (its version below the kept one's).
    c.execute(QStringLiteral("UPDATE ") + db::quoteIdentifier(table)
            + QStringLiteral(" SET needs_sync = 0 WHERE id = ?"),
        { id });
    forgetEditVersion(c, table, id);
    takeAnsweredVersion(c, table, answered, context);
    deleteLiveUpserts(c, table, id);
}

void takeAnsweredVersion(db::SqliteConnection &c, const QString &table, const QJsonObject &answered,
    const MergeContext &context)
{
    const QString id = requiredText(table, answered, QLatin1StringView("id"));
    const ServerMicros stamp = rowStamp(table, answered);
    // The answer is the server's latest version of a synced local row: the local row is
    // placed just below it, so the merge writes it whole, whatever the clocks of the two.
    const bool keepsVersion = tableNamed(table).column("server_updated_at") != nullptr;
    const QString setVersion = QStringLiteral("UPDATE ") + db::quoteIdentifier(table)
        + QStringLiteral(" SET server_updated_at = ? WHERE id = ? AND needs_sync = 0");
    if (keepsVersion)
        c.execute(setVersion, { stamp - 1, id });
    try {
        mergeDownloadedRow(c, table, answered, context);
        const QJsonValue deleted = answered.value(QLatin1StringView("deleted_at"));
        if (!deleted.isNull() && !deleted.isUndefined())
            applyRemoteDelete(c, table, answered, context.now);
    } catch (const DownloadedRowError &e) {
        // An answer this computer cannot read as a row: the row keeps what it sent, just below
        // the version the server named, so the next download brings the server's row.
        logLine(QStringLiteral("⚠️ [SYNC] Sunucunun cevabı okunamadı: ") + table
            + QLatin1Char('/') + id + QStringLiteral(" (") + QString::fromUtf8(e.what())
            + QLatin1Char(')'));
    }
}

void takeAnsweredColumnsUnderLaterEdit(db::SqliteConnection &c, const QString &table,
    const QJsonObject &sent, const QJsonObject &answered)
{
    const auto t = compiledTables().value(table);
    const QString id = answered.value(QLatin1StringView("id")).toString();
    if (!t || id.isEmpty())
        return;
    const std::optional<QJsonObject> local = currentServerRow(c, table, id);
    if (!local)
        return;
    const OneWayState *state = oneWayStateOf(table);
    const bool localOneWay = holdsOneWayState(table, *local);
    QVector<const FieldRule *> fields;
    try {
        for (const FieldRule &f : t->overwriteFields) {
            // A column the upload did not carry, or the local form does not show, tells
            // nothing of what the later edit changed.
            const QLatin1StringView name(f.definition->name);
            if (!answered.contains(name) || !sent.contains(name) || !local->contains(name)
                || keepsColumn(state, localOneWay, f.column))
                continue;
            const QVariant theirs = fieldValue(table, f, answered);
            if (f.mode == FieldRule::Mode::Kept && !theirs.isValid())
                continue;
            const QVariant mine = fieldValue(table, f, sent);
            if (!sameStored(f.kind, theirs, mine)
                && sameStored(f.kind, fieldValue(table, f, *local), mine))
                fields << &f;
        }
    } catch (const DownloadedRowError &e) {
        logLine(QStringLiteral("⚠️ [SYNC] Sunucunun cevabı okunamadı: ") + table
            + QLatin1Char('/') + id + QStringLiteral(" (") + QString::fromUtf8(e.what())
            + QLatin1Char(')'));
        return;
    }
    writeServerColumns(c, table, id, answered, fields);
}

void setVanMovementDay(db::SqliteConnection &c, const QString &id, const QString &vanDayId)
{
    c.execute(
        QStringLiteral("UPDATE van_movements SET van_day_id = ? WHERE id = ?"), { vanDayId, id });
}

void setProductPurchasePrice(db::SqliteConnection &c, const QString &productId, double price)
{
    c.execute(QStringLiteral("UPDATE products SET purchase_price = ? WHERE id = ?"),
        { price, productId });
}

} // namespace kp::sync
