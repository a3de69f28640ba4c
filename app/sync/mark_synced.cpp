#include "sync/mark_synced.h"

namespace kp::sync {

MarkOutcome markSyncedIfUnchanged(
    db::SqliteConnection &, const QString &, const QJsonObject &, const QDateTime &)
{
    return MarkOutcome::unknownTable;
}

bool isStaleUpsert(db::SqliteConnection &, const QString &, const QJsonObject &)
{
    return false;
}

} // namespace kp::sync
