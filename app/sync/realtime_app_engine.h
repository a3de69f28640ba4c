#pragma once

// The realtime service's engine in the app: the sync service's guarded upload and download
// steps, the cursor store, the write nudger, the backend client's session and a
// one-row request as heartbeat, and the connectivity service.
//
//   AppRealtimeSyncEngine engine(sync, cursors, nudger, database, backend,
//       Connectivity::instance());
//   RealtimeSyncService live(engine, channels, database, Clock::system());

#include "database/database_handle.h"
#include "sync/realtime_sync_engine.h"

#include <QPointer>

namespace kp {
class BackendClient;
class Connectivity;
} // namespace kp

namespace kp::sync {

class SyncCursorStore;
class SyncService;
class WriteNudger;

class AppRealtimeSyncEngine : public RealtimeSyncEngine
{
public:
    /// Every service must outlive this engine; the nudger may be none.
    AppRealtimeSyncEngine(SyncService &sync, SyncCursorStore &cursors, WriteNudger *nudger,
        db::DatabaseHandle database, BackendClient &backend, Connectivity &connectivity);
    ~AppRealtimeSyncEngine() override;

    bool isSyncRunning() const override;
    void setStepEndedHandler(std::function<void()> handler) override;
    QCoro::Task<Result<>> uploadAll(QString businessId) override;
    QCoro::Task<Result<std::optional<QDateTime>>> downloadAll(
        QString businessId, std::optional<QDateTime> since) override;
    std::optional<QDateTime> readCursor(const QString &businessId) override;
    bool writeCursor(const QString &businessId, const QDateTime &cursor) override;
    void resetCursor() override;
    void watchWrites(const QString &businessId) override;
    bool isSignedIn() const override;
    QCoro::Task<bool> isOnline() override;
    QCoro::Task<bool> heartbeat() override;

private:
    SyncService &m_sync;
    SyncCursorStore &m_cursors;
    QPointer<WriteNudger> m_nudger;
    db::DatabaseHandle m_database;
    BackendClient &m_backend;
    Connectivity &m_connectivity;
    std::function<void()> m_stepEnded;
    QMetaObject::Connection m_runningWatch;
};

} // namespace kp::sync
