#include "sync/deleted_parent_conflicts.h"

#include "core/log.h"
#include "core/result.h"
#include "core/translation_service.h"
#include "database/record_statements.h"
#include "database/rows/sync_conflict_record.h"
#include "features/ledger/customer_balance_rule.h"
#include "features/ledger/ledger_writer.h"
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

void closeOpenConflicts(db::SqliteConnection &c, const QString &recordId, const QString &resolution,
    const QDateTime &now)
{
    c.execute(QStringLiteral("UPDATE sync_conflicts SET resolution = ?, resolved_at = ? WHERE "
                             "table_name = ? AND record_id = ? AND resolution IS NULL AND ")
            + kKindTest,
        { resolution, storedSeconds(now), kSales, recordId, int(kLocalDataStart.size()),
            kLocalDataStart });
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
    if (!conflict || conflict->conflictTableName != kSales
        || !isDeletedParentConflict(conflict->localData))
        notSettleable();
    return *conflict;
}

void recordConflict(db::SqliteConnection &c, const QString &businessId, const QString &saleId,
    const QJsonObject &serverRow)
{
    // Once per sale: a settled one is not asked again (the server never marks a sale twice).
    const bool known = c.scalar(QStringLiteral("SELECT 1 FROM sync_conflicts WHERE table_name = "
                                               "? AND record_id = ? AND ")
                                + kKindTest,
                            { kSales, saleId, int(kLocalDataStart.size()), kLocalDataStart })
                           .isValid();
    if (known)
        return;
    const QString customerId = serverRow.value(QLatin1StringView("customer_id")).toString();
    const QVariant name
        = c.scalar(QStringLiteral("SELECT name FROM customers WHERE id = ?"), { customerId });
    const QJsonObject localData { { QStringLiteral("kind"), QStringLiteral("deleted_parent") },
        { QStringLiteral("parent_table"), QStringLiteral("customers") },
        { QStringLiteral("parent_id"), customerId },
        { QStringLiteral("parent_name"), name.isValid() ? name.toString() : QString() } };
    const QString business = serverRow.value(QLatin1StringView("business_id")).toString();
    const std::optional<QDateTime> editedAt
        = readServerTime(serverRow.value(QLatin1StringView("updated_at")));
    const std::optional<ServerMicros> stamp = serverStampOf(serverRow);
    c.execute(QStringLiteral("INSERT INTO sync_conflicts (id, business_id, table_name, record_id, "
                             "local_data, server_data, local_version, server_version) VALUES "
                             "(?, ?, ?, ?, ?, ?, ?, ?)"),
        { QUuid::createUuid().toString(QUuid::WithoutBraces),
            business.isEmpty() ? businessId : business, kSales, saleId,
            QString::fromUtf8(QJsonDocument(localData).toJson(QJsonDocument::Compact)),
            QString::fromUtf8(QJsonDocument(serverRow).toJson(QJsonDocument::Compact)),
            editedAt ? editedAt->toMSecsSinceEpoch() : 0, stamp ? floorDiv(*stamp, 1000) : 0 });
    logLine(QStringLiteral("⚠️ [SYNC] Silinmiş müşteriye yazılan kayıt: sales/") + saleId);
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
    return { data.value(QLatin1StringView("parent_id")).toString(),
        data.value(QLatin1StringView("parent_name")).toString() };
}

void noteDeletedParent(db::SqliteConnection &c, const QString &businessId, const QString &table,
    const QJsonObject &serverRow, const QDateTime &now)
{
    if (table != kSales || !serverRow.contains(kMarkKey))
        return;
    try {
        const QString id = serverRow.value(QLatin1StringView("id")).toString();
        const bool marked = holdsValue(serverRow.value(kMarkKey));
        // What this copy holds after the merge decides: a sale cancelled or deleted here (its
        // cancel still on its way up) asks nothing. Only a marked sale needs to know.
        bool live = false;
        if (marked) {
            const QVector<db::Row> local = c.query(
                QStringLiteral("SELECT deleted_at IS NULL AND status <> 'cancelled' FROM sales "
                               "WHERE id = ?"),
                { id });
            live = !local.isEmpty() && local.first().at(0).toLongLong() == 1;
        }
        if (live)
            recordConflict(c, businessId, id, serverRow);
        else
            closeOpenConflicts(c, id, QStringLiteral("server"), now);
        // The download rebuilds the balances of live customers only: a deleted customer's
        // balance follows its marked sales here, as it does on the server.
        const QJsonValue customer = serverRow.value(QLatin1StringView("customer_id"));
        if (marked && customer.isString())
            kp::recomputeCustomerBalance(c, customer.toString());
    } catch (const std::exception &e) {
        logLine(QStringLiteral("⚠️ [SYNC] Çakışma kaydı yazılamadı: ")
            + QString::fromUtf8(e.what()));
    }
}

void bringBackDeletedParent(
    db::SqliteConnection &c, const QString &conflictId, const QDateTime &now)
{
    const DeletedParent parent = deletedParentOf(deletedParentConflict(c, conflictId).localData);
    const QVariant deleted = c.scalar(
        QStringLiteral("SELECT deleted_at IS NOT NULL FROM customers WHERE id = ?"), { parent.id });
    if (!deleted.isValid())
        notSettleable();
    // Waiting for upload, this is an edit of the deleted version (its base): the server takes
    // it as the one write that may bring a deleted customer back.
    if (deleted.toLongLong() == 1)
        c.execute(QStringLiteral("UPDATE customers SET deleted_at = NULL, is_active = 1, "
                                 "needs_sync = 1, updated_at = ? WHERE id = ?"),
            { storedSeconds(now), parent.id });
    const QVector<db::Row> open = c.query(
        QStringLiteral("SELECT record_id, local_data FROM sync_conflicts WHERE table_name = ? AND "
                       "resolution IS NULL AND ")
            + kKindTest,
        { kSales, int(kLocalDataStart.size()), kLocalDataStart });
    for (const db::Row &row : open) {
        if (deletedParentOf(row.at(1).toString()).id == parent.id)
            closeOpenConflicts(c, row.at(0).toString(), QStringLiteral("restored"), now);
    }
}

void cancelDeletedParentRecord(
    db::SqliteConnection &c, const QString &conflictId, Clock &clock, IdSource &ids)
{
    const QString saleId = deletedParentConflict(c, conflictId).recordId;
    const QVariant deleted = c.scalar(
        QStringLiteral("SELECT deleted_at IS NOT NULL FROM sales WHERE id = ?"), { saleId });
    if (!deleted.isValid())
        notSettleable();
    if (deleted.toLongLong() == 0)
        LedgerWriter(c, clock, ids).deleteSale(saleId);
    closeOpenConflicts(c, saleId, QStringLiteral("cancelled"), clock.now());
}

} // namespace kp::sync
