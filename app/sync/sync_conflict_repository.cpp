#include "sync/sync_conflict_repository.h"

#include "core/result.h"
#include "core/translation_service.h"
#include "database/record_statements.h"
#include "sync/action_queue.h"
#include "sync/downloaded_row_merge.h"
#include "sync/edit_versions.h"
#include "sync/server_row_format.h"
#include "sync/waiting_rows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kp::sync {

QVector<db::SyncConflictRecord> openConflicts(db::SqliteConnection &c, const QString &businessId)
{
    return db::selectRecords<db::SyncConflictRecord>(c,
        QStringLiteral("\"business_id\" = ? AND \"resolution\" IS NULL"), { businessId },
        QStringLiteral("\"created_at\" DESC, rowid DESC"));
}

void acknowledgeConflict(db::SqliteConnection &c, const QString &conflictId, const QDateTime &now)
{
    db::SyncConflictsCompanion change;
    change.resolution = std::optional<QString>(QStringLiteral("server"));
    change.resolvedAt = std::optional<QDateTime>(now);
    db::updateRecordById(c, conflictId, change);
}

namespace {

/// Columns a person never edits: bookkeeping, the row's version and derived values.
bool restoresColumn(const QString &column)
{
    static const QStringList skipped { QStringLiteral("id"), QStringLiteral("user_id"),
        QStringLiteral("business_id"), QStringLiteral("created_at"), QStringLiteral("updated_at"),
        QStringLiteral("deleted_at"), QStringLiteral("needs_sync"),
        QStringLiteral("last_synced_at"), QStringLiteral("balance"),
        QStringLiteral("stock_quantity") };
    return !skipped.contains(column);
}

[[noreturn]] void notRestorable()
{
    throw AppFailure(translate(QStringLiteral("Değişiklik geri yazılamadı")),
        QStringLiteral("conflict_not_restorable"));
}

} // namespace

void keepLocalVersion(db::SqliteConnection &c, const QString &conflictId, const QDateTime &now)
{
    const auto conflict = db::findRecordById<db::SyncConflictRecord>(c, conflictId);
    if (!conflict)
        notRestorable();
    const QJsonObject localData = QJsonDocument::fromJson(conflict->localData.toUtf8()).object();
    const QJsonObject local = localData.value(QLatin1String("row")).toObject();
    // The columns this computer's edit changed: only those are written back, over the version
    // that replaced it, so the other computer's edits of other columns stay. A conflict kept
    // before the columns were known writes every column back.
    QStringList named;
    for (const QJsonValue &column : localData.value(QLatin1String("columns")).toArray())
        named << column.toString();
    const db::TableInfo *table = uploadedTableInfo(conflict->conflictTableName);
    if (local.isEmpty() || !table)
        notRestorable();
    const std::optional<db::ColumnValues> current
        = currentLocalRow(c, conflict->conflictTableName, conflict->recordId);
    if (!current || current->value(QStringLiteral("deleted_at")).isValid())
        notRestorable();
    const bool stateStays = isOneWayState(
        conflict->conflictTableName, current->value(QStringLiteral("status")).toString());

    // A live row whose waiting edit cleared its deletion is being brought back: that edit was
    // made from a version after the deletion, and must reach the server as made from it, or it
    // would be taken as an edit made before the deletion and the customer would stay deleted.
    const bool bringsBack = current->value(QStringLiteral("needs_sync")).toBool()
        && editedColumnsOf(c, conflict->conflictTableName, conflict->recordId)
               .contains(QStringLiteral("deleted_at"));

    db::ColumnValues values;
    for (auto it = local.begin(); it != local.end(); ++it) {
        const db::ColumnDef *column = table->column(it.key());
        if (!column || !restoresColumn(it.key()))
            continue;
        if (!named.isEmpty() && !named.contains(it.key()))
            continue;
        if (stateStays && it.key() == QLatin1String("status"))
            continue;
        bool ok = false;
        const QVariant value = localValueFromServer(*column, it.value(), &ok);
        if (!ok)
            continue;
        values.append({ it.key(), column->kind, value, {} });
    }
    values.append({ QStringLiteral("needs_sync"), db::ColumnKind::Boolean, true, {} });
    values.append({ QStringLiteral("updated_at"), db::ColumnKind::DateTime, now, {} });
    db::updateColumns(c, *table, values, QStringLiteral("\"id\" = ?"), { conflict->recordId });
    // An upload of the lost edit still queued (sent while offline, or refused for a while)
    // holds that edit's whole row: it would go up in place of this one, which is built afresh
    // with the columns the card names.
    deleteLiveUpserts(c, conflict->conflictTableName, conflict->recordId);
    // The edit is still the one made from the version it was first made from: it reaches the
    // server as concurrent with the version that replaced it, so the computer whose edit of the
    // same column it writes over is told (and is not, for columns it leaves).
    const QJsonValue base = localData.value(QLatin1String("base_version"));
    if (base.isString() && !bringsBack) {
        if (const std::optional<ServerMicros> micros = parseServerMicros(base.toString()))
            c.execute(QStringLiteral("UPDATE sync_edit_versions SET base_server_version = ? "
                                     "WHERE table_name = ? AND record_id = ?"),
                { *micros, conflict->conflictTableName, conflict->recordId });
    }

    db::SyncConflictsCompanion change;
    change.resolution = std::optional<QString>(QStringLiteral("local"));
    change.resolvedAt = std::optional<QDateTime>(now);
    db::updateRecordById(c, conflictId, change);
}

} // namespace kp::sync
