#pragma once

// What the sign-out needs of the sync engine. The auth feature sits below the sync engine and
// reaches it only through this interface; the engine's adapter implements it and the shell
// installs it. Every call answers on the UI thread without blocking it.
//
// The sign-out uses it in this order: unsyncedRowCount and uploadBusiness (when a business is
// selected and rows wait), drainQueue, and after the backend session has ended, stopForWipe
// before the local tables are emptied. The confirmation dialog reads liveActionCount for its
// second question.

#include "core/result.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kp {

class SignOutSync
{
public:
    virtual ~SignOutSync() = default;

    /// Rows of the synced tables that wait for upload (needs_sync = 1).
    virtual QCoro::Task<Result<int>> unsyncedRowCount() = 0;
    /// Every row of `action_queue`, dead ones included.
    virtual QCoro::Task<Result<int>> queuedActionCount() = 0;
    /// Queues the waiting rows of the business for upload (the exclusive upload run); a
    /// failure when the run failed or another sync step holds the engine.
    virtual QCoro::Task<Result<>> uploadBusiness(QString businessId) = 0;
    /// Sends queued actions until none is live, no pass makes progress or 10 s have passed;
    /// the number of live actions left.
    virtual QCoro::Task<Result<int>> drainQueue() = 0;
    /// The live actions of the queue (not marked dead).
    virtual QCoro::Task<Result<int>> liveActionCount() = 0;
    /// Before the local wipe: the realtime channels leave, timers stop, held events are
    /// dropped and the download cursor is forgotten, so nothing of the old account writes into
    /// the emptied tables. Never fails.
    virtual QCoro::Task<void> stopForWipe() = 0;

    /// The process-wide engine; none until the shell installs one (then the sign-out has
    /// nothing to upload and nothing to stop).
    static std::shared_ptr<SignOutSync> instance();
    static void setInstance(std::shared_ptr<SignOutSync> sync);
};

} // namespace kp
