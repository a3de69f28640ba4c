/*
 * Answers the sign-out's questions about work that has not reached the server, and quiets the sync
 * engine before the local data is wiped. Counts run as database jobs through countOnLedger, while
 * uploads and drains go to whatever service or processor the Engine's functions return at that
 * moment. Those functions may be unset and the two lookups may give null; the methods then count
 * on the ledger, report success or skip the step.
 */
#include "sync/sign_out_sync_adapter.h"

#include "core/log.h"
#include "core/translation_service.h"
#include "sync/action_queue.h"
#include "sync/action_queue_processor.h"
#include "sync/realtime_sync_service.h"
#include "sync/sync_cursor_store.h"
#include "sync/sync_service.h"

#include <QElapsedTimer>
#include <QPointer>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace kp::sync {

SignOutSyncAdapter::Engine SignOutSyncAdapter::processWideEngine()
{
    Engine e;
    e.service = [] { return SyncService::instance(); };
    e.queue = [] { return ActionQueueProcessor::instance(); };
    e.stopRealtime = [] {
        if (RealtimeSyncService *live = RealtimeSyncService::instance())
            live->shutdownForSignOut();
    };
    // Also when live sync never started: the stored cursor belongs to the old account.
    e.resetCursor = [] { SyncCursorStore().reset(); };
    return e;
}

SignOutSyncAdapter::SignOutSyncAdapter()
    : SignOutSyncAdapter(processWideEngine())
{ }

SignOutSyncAdapter::SignOutSyncAdapter(Engine engine)
    : m_engine(std::move(engine))
{ }

// Runs the count as one database job and hands its result on unchanged, so a failed count stays a
// failure and cannot pass for zero rows. `what` only labels the log line.
QCoro::Task<Result<int>> SignOutSyncAdapter::countOnLedger(
    QString what, std::function<int(db::SqliteConnection &)> count)
{
    auto counting = m_engine.database.job(std::move(count),
        { AppFailure(translate(QStringLiteral("Bekleyen yükleme sayısı okunamadı")),
            QStringLiteral("count_failed")) });
    Result<int> counted = co_await counting;
    if (counted.isFailure())
        logLine(QStringLiteral("⚠️ Çıkış öncesi sayım başarısız (") + what
            + QStringLiteral("): ") + db::failureText(counted.failure()));
    co_return counted;
}

QCoro::Task<Result<int>> SignOutSyncAdapter::unsyncedRowCount()
{
    QCoro::Task<Result<int>> counting = countOnLedger(
        QStringLiteral("needs_sync"), [](db::SqliteConnection &c) { return countUnsyncedRows(c); });
    co_return co_await counting;
}

QCoro::Task<Result<int>> SignOutSyncAdapter::queuedActionCount()
{
    QCoro::Task<Result<int>> counting
        = countOnLedger(QStringLiteral("action_queue"), [](db::SqliteConnection &c) {
              // Counts the stored actions whatever their state; liveActionCount is the narrower
              // question.
              return c.scalar(QStringLiteral("SELECT COUNT(*) as cnt FROM action_queue")).toInt();
          });
    co_return co_await counting;
}

QCoro::Task<Result<>> SignOutSyncAdapter::uploadBusiness(QString businessId)
{
    SyncService *service = m_engine.service ? m_engine.service() : nullptr;
    if (!service)
        co_return Success(); // no engine: the rows keep needs_sync and the guard counts them
    QCoro::Task<Result<SyncReport>> uploading = service->uploadAllExclusive(businessId);
    const Result<SyncReport> uploaded = co_await uploading;
    // The report itself is dropped: the caller learns only whether the run failed, and has to read
    // what is still waiting from the counting methods.
    if (uploaded.isFailure())
        co_return Failure(uploaded.failure());
    co_return Success();
}

QCoro::Task<Result<int>> SignOutSyncAdapter::drainQueue()
{
    if (ActionQueueProcessor *queue = m_engine.queue ? m_engine.queue() : nullptr) {
        QCoro::Task<Result<int>> draining = queue->drainBeforeSignOut();
        co_return co_await draining;
    }
    // With no processor nothing is sent. liveActionCount looks for one again and, still finding
    // none, counts on the ledger.
    QCoro::Task<Result<int>> counting = liveActionCount();
    co_return co_await counting;
}

QCoro::Task<Result<int>> SignOutSyncAdapter::liveActionCount()
{
    if (ActionQueueProcessor *queue = m_engine.queue ? m_engine.queue() : nullptr) {
        QCoro::Task<Result<int>> counting = queue->countLive();
        co_return co_await counting;
    }
    QCoro::Task<Result<int>> counting = countOnLedger(
        QStringLiteral("live"), [](db::SqliteConnection &c) { return countLiveActions(c); });
    co_return co_await counting;
}

// The order matters: live events stop first, then a running sync is waited for, and the cursor is
// forgotten last, so one stored by a run that ends during the wait is cleared too.
QCoro::Task<void> SignOutSyncAdapter::stopForWipe()
{
    if (m_engine.stopRealtime)
        m_engine.stopRealtime();
    // A running upload or download step reads rows and queues or merges them in several
    // database jobs; were the wipe to fall between two of them, rows of the old account would
    // be queued or written again into the emptied tables. The wipe waits for it to end.
    QPointer<SyncService> service = m_engine.service ? m_engine.service() : nullptr;
    QElapsedTimer waited;
    waited.start();
    // Checks every 200 ms for at most stepWaitMs, about 50 rounds. The event loop runs during each
    // pause, so the service may be destroyed meanwhile; the QPointer then turns null and ends the
    // loop.
    while (service && service->isRunning() && waited.elapsed() < stepWaitMs) {
        QCoro::Task<> pausing = QCoro::sleepFor(std::chrono::milliseconds(200));
        co_await pausing;
    }
    // Past the time limit the stop only logs and goes on, so a stuck run cannot hold it up for
    // good.
    if (service && service->isRunning())
        logLine(QStringLiteral("⚠️ Çıkış: süren senkronizasyon beklenemedi"));
    if (m_engine.resetCursor)
        m_engine.resetCursor();
}

} // namespace kp::sync
