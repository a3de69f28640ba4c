#pragma once

// Makes local changes reach the backend shortly after they are made: it watches every write to
// the local database and, 1.5 s after the last write of a burst, runs one upload of the watched
// business. A burst of writes shares one timer, so it gives one upload. The upload only queues
// actions; the action queue sends and retries them.

#include "core/result.h"
#include "sync/sync_service.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {
class Clock;
}
namespace kp::db {
class AppDatabase;
}

namespace kp::sync {

class WriteNudger : public QObject
{
    Q_OBJECT
public:
    /// The wait after the last write of a burst.
    static constexpr qint64 kPushDelayMs = 1'500;

    /// What the nudger pushes through: whether a guarded sync step runs, and the guarded
    /// upload of a business.
    struct Target
    {
        std::function<bool()> isRunning;
        std::function<QCoro::Task<Result<SyncReport>>(QString businessId)> upload;
    };
    /// The sync service's running flag and uploadAllExclusive.
    static Target targetOf(SyncService &service);

    WriteNudger(Target target, Clock &clock, QObject *parent = nullptr);
    ~WriteNudger() override;

    /// The process-wide nudger; none until the start-up wiring sets one.
    static WriteNudger *instance();
    static void setInstance(WriteNudger *nudger);

    /// Watches the database's writes for the business. The same business again keeps the one
    /// subscription; another business (or another database) switches to it.
    void watch(const QString &businessId, db::AppDatabase *database);
    /// (Re)starts the push timer; nothing while no business is watched.
    void schedulePush();
    /// Uploads the business once. While a sync step or an earlier push runs, the push is tried
    /// again after the delay instead of being dropped.
    QCoro::Task<void> push();

    /// The tables whose writes are the sync engine's own bookkeeping and never schedule a push.
    static bool isIgnoredTable(const QString &table);

    std::optional<QString> businessId() const { return m_businessId; }
    bool isPushing() const { return m_pushing; }
    bool hasPendingPush() const { return m_timer.has_value(); }

private:
    void onTablesChanged(const QSet<QString> &tables);

    Target m_target;
    Clock &m_clock;
    std::optional<quint64> m_timer;
    QMetaObject::Connection m_subscription;
    QPointer<db::AppDatabase> m_database;
    std::optional<QString> m_businessId;
    bool m_pushing = false;
};

} // namespace kp::sync
