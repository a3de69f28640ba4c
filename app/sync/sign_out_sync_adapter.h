#pragma once

// The sync engine as the sign-out sees it (core/sign_out_sync.h): counts over the ledger, the
// upload run of the selected business, the queue's drain, and the stop of the engine's
// background work before the local wipe. By default it reaches the process-wide sync service
// and action queue processor at every call, so it can be installed before the engine starts;
// while the engine is not running the counts still come from the ledger, nothing is uploaded
// and the drain only counts.

#include "core/sign_out_sync.h"
#include "database/database_handle.h"

#include <functional>

namespace kp::sync {

class ActionQueueProcessor;
class SyncService;

class SignOutSyncAdapter : public SignOutSync
{
public:
    /// How long the stop before the wipe waits for a running upload or download step.
    static constexpr qint64 stepWaitMs = 10'000;

    struct Engine
    {
        db::DatabaseHandle database {};
        std::function<SyncService *()> service {};
        std::function<ActionQueueProcessor *()> queue {};
        /// Removes the realtime channels, stops their timers and drops held events.
        std::function<void()> stopRealtime {};
        /// Forgets the download cursor, so the next account starts with a full download.
        std::function<void()> resetCursor {};
    };
    /// The process-wide ledger, sync service and processor.
    static Engine processWideEngine();

    SignOutSyncAdapter();
    explicit SignOutSyncAdapter(Engine engine);

    QCoro::Task<Result<int>> unsyncedRowCount() override;
    QCoro::Task<Result<int>> queuedActionCount() override;
    QCoro::Task<Result<>> uploadBusiness(QString businessId) override;
    QCoro::Task<Result<int>> drainQueue() override;
    QCoro::Task<Result<int>> liveActionCount() override;
    QCoro::Task<void> stopForWipe() override;

private:
    QCoro::Task<Result<int>> countOnLedger(
        QString what, std::function<int(db::SqliteConnection &)> count);

    Engine m_engine;
};

} // namespace kp::sync
