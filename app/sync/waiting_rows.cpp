/*
 * Selects the rows marked needs_sync and turns them into upload content, either a whole table at
 * once or page by page behind a rowid cursor. Both ways share one selection per table, so they
 * agree on which rows belong to a business. A table name known only at run time is matched to its
 * record type, through which rows are read; the paged read maps stored values directly and falls
 * back to the record where it must. The remaining functions look up stored rows by id, whether
 * they wait or not.
 */
#include "sync/waiting_rows.h"

#include "database/record_statements.h"
#include "database/rows/records.h"
#include "sync/edit_order.h"
#include "sync/edit_versions.h"
#include "sync/synced_tables.h"

#include <tuple>
#include <type_traits>

namespace kp::sync {

namespace {

using UploadedRecords = std::tuple<db::Business, db::Category, db::Product, db::Customer, db::Sale,
    db::SaleItem, db::Order, db::OrderItem, db::Reminder, db::VanDay, db::VanMovement,
    db::RouteVisit, db::Credit, db::Payment, db::StockMovement, db::Note, db::Supplier, db::Invoice,
    db::OcrCorrection, db::SupplierPayment, db::DailyIncome, db::Expense>;

/// Calls f(std::type_identity<R>{}) with the row record of the uploaded table named `table`;
/// false (and no call) for any other name.
template <typename F> bool withRecordType(const QString &table, F &&f)
{
    // The tuple's default-built records serve only to carry their types. The fold visits each one,
    // comparing its tableName with the wanted name, and f is instantiated for every type but
    // called for the matching one alone.
    return std::apply(
        [&](const auto &...records) {
            bool found = false;
            auto visit = [&](const auto &record) {
                using R = std::decay_t<decltype(record)>;
                if (!found && table == QLatin1String(R::tableName)) {
                    found = true;
                    f(std::type_identity<R> {});
                }
            };
            (visit(records), ...);
            return found;
        },
        UploadedRecords {});
}

/// The selection of one business's waiting rows of `table` (see waitingServerRows) and
/// whether it binds the business id.
struct Selection
{
    QString where;
    bool bindsBusiness = true;
};

// sale_items and payments are tied to a business through their parent row, hence the subqueries.
// The businesses selection has no question mark, so it must report that nothing is bound; a
// surplus argument would not fit the statement.
Selection waitingSelection(const QString &table)
{
    if (table == QLatin1String("businesses"))
        return { QStringLiteral("\"needs_sync\" = 1"), false };
    if (table == QLatin1String("sale_items")) {
        return { QStringLiteral("\"needs_sync\" = 1 AND \"sale_id\" IN "
                                "(SELECT \"id\" FROM \"sales\" WHERE \"business_id\" = ?)") };
    }
    if (table == QLatin1String("payments")) {
        return { QStringLiteral("\"needs_sync\" = 1 AND \"credit_id\" IN "
                                "(SELECT \"id\" FROM \"credits\" WHERE \"business_id\" = ?)") };
    }
    return { QStringLiteral("\"needs_sync\" = 1 AND \"business_id\" = ?") };
}

} // namespace

QVector<db::OrderedJsonObject> waitingServerRowsOrdered(db::SqliteConnection &c,
    const QString &table, const QString &businessId, const PushOptions &options)
{
    // The caller's options stay untouched. A run business id that is already set wins over
    // businessId, which then only selects the rows.
    PushOptions mapping = options;
    if (mapping.runBusinessId.isEmpty())
        mapping.runBusinessId = businessId;
    const Selection selection = waitingSelection(table);
    const QVariantList args
        = selection.bindsBusiness ? QVariantList { businessId } : QVariantList {};
    QVector<db::OrderedJsonObject> out;
    withRecordType(table, [&]<typename R>(std::type_identity<R>) {
        // Ordering by rowid keeps this list in the same sequence as the pages of
        // waitingServerRowsPage.
        const QVector<R> rows
            = db::selectRecords<R>(c, selection.where, args, QStringLiteral("\"rowid\""));
        out.reserve(rows.size());
        for (const R &row : rows)
            out << uploadRowContent(c, table, db::rowColumns(row, false), mapping);
    });
    return out;
}

WaitingPage waitingServerRowsPage(db::SqliteConnection &c, const QString &table,
    const QString &businessId, const PushOptions &options, qint64 afterRowid, int limit)
{
    PushOptions mapping = options;
    if (mapping.runBusinessId.isEmpty())
        mapping.runBusinessId = businessId;
    // Starting from the given cursor means that every early return below leaves lastRowid where
    // the caller had it.
    WaitingPage page { {}, afterRowid };
    const QString columns = storedFormSelectList(table);
    if (columns.isEmpty())
        return page;
    const Selection selection = waitingSelection(table);
    // The rows are mapped straight from their stored values (a long table is queued page by
    // page, and building each row's record with its local times cost most of the read); a row
    // stored in a form only its record reads is read that way.
    db::Statement st(c,
        QStringLiteral("SELECT \"rowid\", \"id\", ") + columns + QStringLiteral(" FROM ")
            + db::quoteIdentifier(table) + QStringLiteral(" WHERE ") + selection.where
            + QStringLiteral(" AND \"rowid\" > ? ORDER BY \"rowid\" LIMIT ?"));
    // Positions are counted while binding because the business id is optional: for sales the id,
    // cursor and limit take 1, 2 and 3, while for businesses the cursor and limit take 1 and 2.
    int bound = 0;
    if (selection.bindsBusiness)
        st.bindText(++bound, businessId);
    st.bindInt64(++bound, afterRowid);
    // SQLite reads a negative LIMIT as no limit and 0 as no rows, so anything below 1 becomes a
    // page of one row.
    st.bindInt64(++bound, qMax(limit, 1));
    QStringList ids;
    QVector<std::optional<QJsonObject>> forms;
    while (st.step()) {
        // The cursor moves for each row read, even one that yields no content below. An unchanged
        // lastRowid therefore tells that nothing was read, which the size of rows alone does not.
        page.lastRowid = st.columnInt64(0);
        ids << st.column(1).toString();
        // Mapping starts at column 2, after rowid and id. An entry is added even when the stored
        // form cannot be mapped, so ids[i] and forms[i] stay a pair.
        forms << storedServerForm(table, st, 2, mapping);
    }
    if (ids.isEmpty())
        return page;
    const QHash<QString, EditBase> bases = editBases(c, table, ids);
    const QString device = thisDeviceId(c);
    page.rows.reserve(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // An id without a recorded base gets a default EditBase.
        const EditBase base = bases.value(ids[i]);
        if (!forms[i]) {
            // The slow path reads this one row again through its record. It appends inside the
            // same loop, so the page keeps its rowid order.
            const std::optional<db::ColumnValues> row = currentLocalRow(c, table, ids[i]);
            if (row) {
                QJsonObject content
                    = toQJsonObject(uploadRowContent(table, *row, mapping, base, device));
                addSeenRecords(c, table, content);
                addKeptColumns(c, table, base, content);
                page.rows << std::move(content);
            }
            continue;
        }
        QJsonObject &row = *forms[i];
        // uploadRowContent receives base and device on the slow path; a directly mapped row gets
        // its edit keys here instead. The two steps after it are the same on both paths.
        addEditKeys(row, base, device);
        addSeenRecords(c, table, row);
        addKeptColumns(c, table, base, row);
        page.rows << std::move(row);
    }
    return page;
}

QVector<QJsonObject> waitingServerRows(db::SqliteConnection &c, const QString &table,
    const QString &businessId, const PushOptions &options)
{
    QVector<QJsonObject> out;
    for (const db::OrderedJsonObject &row : waitingServerRowsOrdered(c, table, businessId, options))
        out << toQJsonObject(row);
    return out;
}

std::optional<db::ColumnValues> currentLocalRow(
    db::SqliteConnection &c, const QString &table, const QString &id)
{
    // Stays empty both for an unknown id and for a table without a record type, so callers cannot
    // tell the two apart.
    std::optional<db::ColumnValues> out;
    withRecordType(table, [&]<typename R>(std::type_identity<R>) {
        if (const std::optional<R> row = db::findRecordById<R>(c, id))
            out = db::rowColumns(*row, false);
    });
    return out;
}

QHash<QString, db::ColumnValues> currentLocalRows(
    db::SqliteConnection &c, const QString &table, const QStringList &ids)
{
    QHash<QString, db::ColumnValues> out;
    if (ids.isEmpty())
        return out;
    withRecordType(table, [&]<typename R>(std::type_identity<R>) {
        out.reserve(ids.size());
        // Splits the ids to stay within SQLite's parameter limit: 1,200 ids become statements of
        // 500, 500 and 200. The last chunk is shorter, so the marks are built from its real size.
        for (qsizetype start = 0; start < ids.size(); start += kIdsPerStatement) {
            const QStringList chunk = ids.mid(start, kIdsPerStatement);
            QVariantList args;
            args.reserve(chunk.size());
            for (const QString &id : chunk)
                args << id;
            const QVector<R> rows = db::selectRecords<R>(c,
                QStringLiteral("\"id\" IN (") + placeholderList(chunk.size()) + QLatin1Char(')'),
                args);
            for (const R &row : rows) {
                db::ColumnValues columns = db::rowColumns(row, false);
                // The id is copied out before columns is moved into the hash. An id repeated in
                // the input still ends up as one entry.
                const QString id = columns.value(QStringLiteral("id")).toString();
                out.insert(id, std::move(columns));
            }
        }
    });
    return out;
}

std::optional<QJsonObject> currentServerRow(
    db::SqliteConnection &c, const QString &table, const QString &id, const PushOptions &options)
{
    const std::optional<db::ColumnValues> row = currentLocalRow(c, table, id);
    if (!row)
        return std::nullopt;
    // The options pass through as given: unlike in the waiting-row reads, an empty runBusinessId
    // is not filled in, as no business is known here.
    return pushRow(table, *row, options);
}

} // namespace kp::sync
