#include "sync/deleted_parent_conflicts.h"

#include "core/log.h"
#include "core/result.h"
#include "core/translation_service.h"
#include "database/record_statements.h"
#include "database/rows/order.h"
#include "database/rows/sync_conflict_record.h"
#include "features/ledger/customer_balance_rule.h"
#include "features/ledger/ledger_writer.h"
#include "features/orders/order_repository.h"
#include "features/orders/order_status.h"
#include "features/products/product_stock_rule.h"
#include "sync/edit_order.h"
#include "sync/server_row_format.h"

#include <QJsonDocument>
#include <QUuid>

namespace kp::sync {

namespace {

/// How every deleted-parent conflict's local data begins: its kind, the first key of a
/// compact JSON object whose keys are sorted ("kind" before "parent_…").
const QString kLocalDataStart = QStringLiteral("{\"kind\":\"deleted_parent\"");
const QLatin1StringView kMarkKey("parent_deleted_at");
const QString kSales = QStringLiteral("sales");
const QString kCustomers = QStringLiteral("customers");
const QString kProducts = QStringLiteral("products");
const QString kStockMovements = QStringLiteral("stock_movements");
const QString kOrders = QStringLiteral("orders");

/// A table whose rows the server marks: the parent a row names, and the record a card asks
/// about (the row itself, or the sale or order a line belongs to).
struct MarkedTable
{
    const char *table;
    const char *parentTable;
    const char *parentColumn;
    /// The card's record: its table and the column naming it; null for the row itself.
    const char *recordTable;
    const char *recordColumn;
    /// Whether the record is live here: one value bound, the row's id.
    const char *liveSql;
};

const MarkedTable kMarkedTables[] = {
    { "sales", "customers", "customer_id", nullptr, nullptr,
        "SELECT deleted_at IS NULL AND status <> 'cancelled' FROM sales WHERE id = ?" },
    { "sale_items", "products", "product_id", "sales", "sale_id",
        "SELECT i.deleted_at IS NULL AND s.deleted_at IS NULL AND s.status <> 'cancelled' FROM "
        "sale_items i JOIN sales s ON s.id = i.sale_id WHERE i.id = ?" },
    { "order_items", "products", "product_id", "orders", "order_id",
        "SELECT i.deleted_at IS NULL AND o.deleted_at IS NULL AND o.status NOT IN ('delivered', "
        "'cancelled') FROM order_items i JOIN orders o ON o.id = i.order_id WHERE i.id = ?" },
    { "stock_movements", "products", "product_id", nullptr, nullptr,
        "SELECT deleted_at IS NULL FROM stock_movements WHERE id = ?" },
};

const MarkedTable *markedTableOf(const QString &table)
{
    for (const MarkedTable &t : kMarkedTables)
        if (table == QLatin1String(t.table))
            return &t;
    return nullptr;
}

/// The tables a card's record lives in.
bool isRecordTable(const QString &table)
{
    return table == kSales || table == kOrders || table == kStockMovements;
}

bool holdsValue(const QJsonValue &v)
{
    return !v.isNull() && !v.isUndefined();
}

qint64 storedSeconds(const QDateTime &time)
{
    return floorDiv(time.toMSecsSinceEpoch(), 1000);
}

/// The statement's test that a conflict row is of this kind; binds the length and the start.
const QString kKindTest = QStringLiteral("substr(local_data, 1, ?) = ?");

struct OpenCard
{
    QString id;
    QString recordTable;
    QString recordId;
    DeletedParent parent;
    /// Empty while open.
    QString resolution;
};

/// The deleted-parent conflicts of one record (or of every record when `recordId` is empty),
/// open ones only unless `settledToo`.
QVector<OpenCard> cardsOf(
    db::SqliteConnection &c, const QString &recordTable, const QString &recordId, bool settledToo)
{
    QString sql = QStringLiteral("SELECT id, table_name, record_id, local_data, resolution FROM "
                                 "sync_conflicts WHERE ")
        + kKindTest;
    QVariantList args { int(kLocalDataStart.size()), kLocalDataStart };
    if (!settledToo)
        sql += QStringLiteral(" AND resolution IS NULL");
    if (!recordId.isEmpty()) {
        sql += QStringLiteral(" AND table_name = ? AND record_id = ?");
        args << recordTable << recordId;
    }
    QVector<OpenCard> cards;
    for (const db::Row &row : c.query(sql, args))
        cards.append({ row.at(0).toString(), row.at(1).toString(), row.at(2).toString(),
            deletedParentOf(row.at(3).toString()), row.at(4).toString() });
    return cards;
}

void closeCard(
    db::SqliteConnection &c, const QString &id, const QString &resolution, const QDateTime &now)
{
    c.execute(QStringLiteral("UPDATE sync_conflicts SET resolution = ?, resolved_at = ? WHERE "
                             "id = ? AND resolution IS NULL"),
        { resolution, storedSeconds(now), id });
}

/// Closes the record's open cards: those of one parent, or every one when `parentId` is none.
void closeOpenConflicts(db::SqliteConnection &c, const QString &recordTable,
    const QString &recordId, const std::optional<QString> &parentId, const QString &resolution,
    const QDateTime &now)
{
    for (const OpenCard &card : cardsOf(c, recordTable, recordId, false)) {
        if (!parentId || card.parent.id == *parentId)
            closeCard(c, card.id, resolution, now);
    }
}

[[noreturn]] void notSettleable()
{
    throw AppFailure(translate(QStringLiteral("Değişiklik geri yazılamadı")),
        QStringLiteral("conflict_not_restorable"));
}

/// The deleted-parent conflict of this id, or the failure.
db::SyncConflictRecord deletedParentConflict(db::SqliteConnection &c, const QString &conflictId)
{
    const auto conflict = db::findRecordById<db::SyncConflictRecord>(c, conflictId);
    if (!conflict || !isRecordTable(conflict->conflictTableName)
        || !isDeletedParentConflict(conflict->localData))
        notSettleable();
    return *conflict;
}

/// How a card names its record: the sale's or order's number, or the movement's note.
QString recordNameOf(db::SqliteConnection &c, const QString &recordTable, const QString &recordId)
{
    // Fixed statements, one per record table.
    const QString sql = recordTable == kSales
        ? QStringLiteral("SELECT sale_number FROM sales WHERE id = ?")
        : recordTable == kOrders ? QStringLiteral("SELECT order_number FROM orders WHERE id = ?")
                                 : QStringLiteral("SELECT notes FROM stock_movements WHERE id = ?");
    const QVariant name = c.scalar(sql, { recordId });
    return name.isValid() && !name.isNull() ? name.toString() : QString();
}

void recordConflict(db::SqliteConnection &c, const QString &businessId, const QString &recordTable,
    const QString &recordId, const QString &parentTable, const QString &parentId,
    const QJsonObject &serverRow)
{
    // Once per record and parent: one the user settled is not asked again (the server never
    // marks a record twice for one deletion). One closed because this copy saw its line go
    // (an edit that wrote the record's lines anew) is asked again by the line that stands.
    for (const OpenCard &card : cardsOf(c, recordTable, recordId, true)) {
        if (card.parent.id == parentId && card.resolution != QLatin1String("server"))
            return;
    }
    // The parent's table is one of the two fixed names of kMarkedTables, never data.
    const QVariant name = c.scalar(
        QStringLiteral("SELECT name FROM %1 WHERE id = ?").arg(parentTable), { parentId });
    const QJsonObject localData { { QStringLiteral("kind"), QStringLiteral("deleted_parent") },
        { QStringLiteral("parent_table"), parentTable }, { QStringLiteral("parent_id"), parentId },
        { QStringLiteral("parent_name"), name.isValid() ? name.toString() : QString() },
        { QStringLiteral("record_name"), recordNameOf(c, recordTable, recordId) } };
    const QString business = serverRow.value(QLatin1StringView("business_id")).toString();
    const std::optional<QDateTime> editedAt
        = readServerTime(serverRow.value(QLatin1StringView("updated_at")));
    const std::optional<ServerMicros> stamp = serverStampOf(serverRow);
    c.execute(QStringLiteral("INSERT INTO sync_conflicts (id, business_id, table_name, record_id, "
                             "local_data, server_data, local_version, server_version) VALUES "
                             "(?, ?, ?, ?, ?, ?, ?, ?)"),
        { QUuid::createUuid().toString(QUuid::WithoutBraces),
            business.isEmpty() ? businessId : business, recordTable, recordId,
            QString::fromUtf8(QJsonDocument(localData).toJson(QJsonDocument::Compact)),
            QString::fromUtf8(QJsonDocument(serverRow).toJson(QJsonDocument::Compact)),
            editedAt ? editedAt->toMSecsSinceEpoch() : 0, stamp ? floorDiv(*stamp, 1000) : 0 });
    logLine(QStringLiteral("⚠️ [SYNC] Silinmiş kayda yazılan kayıt: ") + recordTable
        + QLatin1Char('/') + recordId + QStringLiteral(" (") + parentTable + QLatin1Char('/')
        + parentId + QLatin1Char(')'));
}

/// An order delivered, cancelled or deleted asks about its lines no more: its open cards close
/// (the row's lines do not change with it).
void closeCardsOfAClosedOrder(
    db::SqliteConnection &c, const QJsonObject &serverRow, const QDateTime &now)
{
    const QString status = serverRow.value(QLatin1StringView("status")).toString();
    if (!holdsValue(serverRow.value(QLatin1StringView("deleted_at")))
        && status != QLatin1String("delivered") && status != QLatin1String("cancelled"))
        return;
    try {
        closeOpenConflicts(c, kOrders, serverRow.value(QLatin1StringView("id")).toString(),
            std::nullopt, QStringLiteral("server"), now);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("⚠️ [SYNC] Çakışma kaydı kapatılamadı: ")
            + QString::fromUtf8(e.what()));
    }
}

} // namespace

bool isDeletedParentConflict(const QString &localData)
{
    return localData.startsWith(kLocalDataStart);
}

DeletedParent deletedParentOf(const QString &localData)
{
    if (!isDeletedParentConflict(localData))
        return {};
    const QJsonObject data = QJsonDocument::fromJson(localData.toUtf8()).object();
    // A card recorded before products were asked about names no table: a customer's.
    const QString table = data.value(QLatin1StringView("parent_table")).toString();
    return { table == kProducts ? kProducts : kCustomers,
        data.value(QLatin1StringView("parent_id")).toString(),
        data.value(QLatin1StringView("parent_name")).toString(),
        data.value(QLatin1StringView("record_name")).toString() };
}

/// Whether a live line of the record names the parent (the lines of a marked table with a
/// record of its own).
bool recordHoldsLiveLine(db::SqliteConnection &c, const MarkedTable &marks, const QString &recordId,
    const QString &parentId)
{
    // The names come from the fixed table of marked tables, never from a row.
    return !c.query(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? AND %3 = ? AND deleted_at IS "
                                   "NULL LIMIT 1")
                        .arg(QLatin1String(marks.table), QLatin1String(marks.recordColumn),
                            QLatin1String(marks.parentColumn)),
                 { recordId, parentId })
                .isEmpty();
}

void noteDeletedParent(db::SqliteConnection &c, const QString &businessId, const QString &table,
    const QJsonObject &serverRow, const QDateTime &now)
{
    if (table == kOrders) {
        closeCardsOfAClosedOrder(c, serverRow, now);
        return;
    }
    const MarkedTable *marks = markedTableOf(table);
    if (!marks || !serverRow.contains(kMarkKey))
        return;
    try {
        const QString id = serverRow.value(QLatin1StringView("id")).toString();
        const QString recordTable
            = marks->recordTable ? QString::fromLatin1(marks->recordTable) : table;
        const QString recordId = marks->recordColumn
            ? serverRow.value(QLatin1StringView(marks->recordColumn)).toString()
            : id;
        const QJsonValue parent = serverRow.value(QLatin1StringView(marks->parentColumn));
        const QString parentId = parent.isString() ? parent.toString() : QString();
        const bool marked = holdsValue(serverRow.value(kMarkKey));
        bool live = false;
        if (marked) {
            // What this copy holds after the merge decides: a record cancelled or deleted here
            // (its cancel still on its way up) asks nothing. Only a marked row needs to know.
            const QVector<db::Row> local = c.query(QString::fromLatin1(marks->liveSql), { id });
            live = !local.isEmpty() && local.first().at(0).toLongLong() == 1;
        } else {
            // An unmarked row: the server's own state says whether the record is gone.
            live = !holdsValue(serverRow.value(QLatin1StringView("deleted_at")))
                && !(table == kSales
                    && serverRow.value(QLatin1StringView("status")).toString()
                        == QLatin1String("cancelled"));
        }
        if (recordId.isEmpty()) {
            // A row naming no record asks nothing.
        } else if (!live && !marks->recordTable) {
            // The record itself is gone (deleted, cancelled): every card of it closes.
            closeOpenConflicts(
                c, recordTable, recordId, std::nullopt, QStringLiteral("server"), now);
        } else if (!live) {
            // A line gone alone: an edit of its order or sale writes its lines anew, so the
            // card of its product closes only once no live line of the record names it. The
            // record's own row closes its cards when the record goes.
            if (!parentId.isEmpty() && !recordHoldsLiveLine(c, *marks, recordId, parentId))
                closeOpenConflicts(
                    c, recordTable, recordId, parentId, QStringLiteral("server"), now);
        } else if (!marked) {
            closeOpenConflicts(c, recordTable, recordId, parentId, QStringLiteral("server"), now);
        } else if (!parentId.isEmpty()) {
            recordConflict(c, businessId, recordTable, recordId,
                QString::fromLatin1(marks->parentTable), parentId, serverRow);
        }
        // The download rebuilds the balances of live customers only: a deleted customer's
        // balance follows its marked sales here, as it does on the server. (A deleted
        // product's stock follows its movements already.)
        if (marked && table == kSales && !parentId.isEmpty())
            kp::recomputeCustomerBalance(c, parentId);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("⚠️ [SYNC] Çakışma kaydı yazılamadı: ")
            + QString::fromUtf8(e.what()));
    }
}

DeletedParent bringBackDeletedParent(
    db::SqliteConnection &c, const QString &conflictId, const QDateTime &now)
{
    const DeletedParent parent = deletedParentOf(deletedParentConflict(c, conflictId).localData);
    // The parent's table is one of the two fixed names deletedParentOf answers, never data.
    const QVariant deleted = c.scalar(
        QStringLiteral("SELECT deleted_at IS NOT NULL FROM %1 WHERE id = ?").arg(parent.table),
        { parent.id });
    if (!deleted.isValid())
        notSettleable();
    // Waiting for upload, this is an edit of the deleted version (its base): the server takes
    // it as the one write that may bring a deleted row back.
    if (deleted.toLongLong() == 1)
        c.execute(QStringLiteral("UPDATE %1 SET deleted_at = NULL, is_active = 1, needs_sync = 1, "
                                 "updated_at = ? WHERE id = ?")
                      .arg(parent.table),
            { storedSeconds(now), parent.id });
    if (parent.table == kProducts)
        rebuildProductStocks(c, { parent.id });
    for (const OpenCard &card : cardsOf(c, QString(), QString(), false)) {
        if (card.parent.table == parent.table && card.parent.id == parent.id)
            closeCard(c, card.id, QStringLiteral("restored"), now);
    }
    return parent;
}

QList<qint64> cancelDeletedParentRecord(
    db::SqliteConnection &c, const QString &conflictId, Clock &clock, IdSource &ids)
{
    const db::SyncConflictRecord conflict = deletedParentConflict(c, conflictId);
    const QString &recordId = conflict.recordId;
    const QString &table = conflict.conflictTableName;
    const QDateTime now = clock.now();
    QList<qint64> notifications;
    if (table == kOrders) {
        // A one-way state, the order screen's own cancel: the order stays on the books,
        // cancelled, and its open reminders close.
        const auto order = db::findRecordById<db::Order>(c, recordId);
        if (!order)
            notSettleable();
        if (order->deletedAt == std::nullopt && isOpenOrderStatus(parseOrderStatus(order->status)))
            notifications
                = OrderRepository::writeStatusChange(c, recordId, OrderStatus::cancelled, now);
    } else {
        const bool sale = table == kSales;
        const QVector<db::Row> local = c.query(sale
                ? QStringLiteral("SELECT deleted_at IS NOT NULL, NULL FROM sales WHERE id = ?")
                : QStringLiteral("SELECT deleted_at IS NOT NULL, product_id FROM "
                                 "stock_movements WHERE id = ?"),
            { recordId });
        if (local.isEmpty())
            notSettleable();
        if (local.first().at(0).toLongLong() == 0) {
            if (sale) {
                LedgerWriter(c, clock, ids).deleteSale(recordId);
            } else {
                c.execute(QStringLiteral("UPDATE stock_movements SET deleted_at = ?, updated_at "
                                         "= ?, needs_sync = 1 WHERE id = ?"),
                    { storedSeconds(now), storedSeconds(now), recordId });
                rebuildProductStocks(c, { local.first().at(1).toString() });
            }
        }
    }
    closeOpenConflicts(c, table, recordId, std::nullopt, QStringLiteral("cancelled"), now);
    return notifications;
}

} // namespace kp::sync
