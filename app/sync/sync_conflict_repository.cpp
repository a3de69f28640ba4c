#include "sync/sync_conflict_repository.h"

#include "database/record_statements.h"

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

} // namespace kp::sync
