#pragma once

// Stand-ins for the action queue helpers another branch brings; removed when it is merged.

#include "database/sqlite_connection.h"

#include <QString>

namespace kp::sync {

inline void deleteLiveUpserts(db::SqliteConnection &c, const QString &table, const QString &id)
{
    c.execute(QStringLiteral("DELETE FROM action_queue WHERE action_type = 'sync-upsert' AND "
                             "payload LIKE ? AND payload LIKE ? AND next_try_at < 221845392000"),
        { QStringLiteral("{\"table\":\"") + table + QStringLiteral("\"%"),
            QStringLiteral("%\"id\":\"") + id + QStringLiteral("\"%") });
}

} // namespace kp::sync

#include <QDateTime>
#include <optional>

namespace kp::sync {

struct SyncReport
{
    QString message {};
    std::optional<QDateTime> highWaterMark {};
    int uploadedCount = 0;
    int downloadedCount = 0;
};

} // namespace kp::sync
