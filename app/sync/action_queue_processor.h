#pragma once

// Sends the queued actions to the backend, oldest first, whenever the computer is online. The
// due row uploads of one table go out together as one multi-row upsert (nextDueBatch: up to a
// few hundred rows); a batch the backend refuses because of a row is refused whole, so it is
// split, at the row the answer names or else in halves, until the good rows have landed and the
// bad row alone takes its error. Every rule below stays per action. A sent row upload marks the
// local row synced (only when it did not change meanwhile) and removes its action; an upload whose
// local row a download has since replaced with a newer server version is dropped unsent, so it
// never overwrites that version or revives a row deleted on the server. A failure is tried again
// later with exponential backoff or made dead with its reason, by the class of the error (a refusal
// no retry can cure is dead at once). One timer on the injected clock wakes the processor at the
// next retry time, clamped to 2 s – 2 h; new actions, connectivity coming back and start-up wake it
// too.

#include "core/clock.h"
#include "core/result.h"
#include "database/database_handle.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kp {
class BackendClient;
class Connectivity;
} // namespace kp

namespace kp::sync {

struct QueuedAction;
struct DueBatch;
struct LandedRows;
struct BatchOutcome;
class UploadProgress;
struct JobError;

class ActionQueueProcessor : public QObject
{
    Q_OBJECT
public:
    ActionQueueProcessor(db::DatabaseHandle db, BackendClient &client, Connectivity &connectivity,
        Clock &clock = Clock::system(), IdSource &ids = IdSource::system(),
        QObject *parent = nullptr);
    ~ActionQueueProcessor() override;

    /// The process-wide processor, if one was installed.
    static ActionQueueProcessor *instance();
    static void setInstance(ActionQueueProcessor *processor);

    /// Follows connectivity (a connection coming back starts a drain) and drains once.
    void start();

    /// Runs the due actions one after another; answers at once when a drain already runs or
    /// the computer is offline (then no timer is armed). Never fails.
    QCoro::Task<void> processQueue();

    /// Queues a row upload, or, when a live one for the same table and row id waits already,
    /// writes the row into that one (planUploads' rule).
    QCoro::Task<Result<>> enqueueIfAbsent(QJsonObject row, QString table);
    /// Queues the uploads of one table's rows, in list order, by planUploads' rule: a row a
    /// live upload of the same table and row id waits for already is written into that upload
    /// (it keeps its place and tries), any other row gets an upload of its own. The queued
    /// uploads of the table are read once for the whole list, and the actions are written in a
    /// few transactions. Answers one entry per row: none when the row was handed over (queued
    /// now or written into its waiting upload), else why it was not.
    QCoro::Task<QVector<std::optional<AppException>>> enqueueAllAbsent(
        QVector<QJsonObject> rows, QString table);
    /// The same for a run that queues a long table in parts: `queued` holds, by row id, the
    /// action id of each live upload of the table (read once with liveRowIds) and takes the
    /// uploads queued now. The queue starts draining as soon as the first part is written, so
    /// rows travel while the rest are queued.
    QCoro::Task<QVector<std::optional<AppException>>> enqueueAllAbsent(
        QVector<QJsonObject> rows, QString table, std::shared_ptr<QHash<QString, QString>> queued);
    /// The action id of each of the table's live uploads by row id (liveUpsertActionIds), read
    /// on the database thread.
    QCoro::Task<Result<QHash<QString, QString>>> liveRowIds(QString table);
    /// Queues a row upload and starts a drain without waiting; answers the action's id.
    QCoro::Task<Result<QString>> enqueueUpsert(QString table, QJsonObject data);

    /// Actions not yet dead.
    QCoro::Task<Result<int>> countLive();

    /// Before a sign-out: drains while it makes progress, for at most timeoutMs of this
    /// processor's clock, polling every 200 ms while another drain runs. Answers the live
    /// actions left; fails when they cannot be counted.
    QCoro::Task<Result<int>> drainBeforeSignOut(qint64 timeoutMs = 10'000);
    /// The user asked for a backup: actions waiting out a back-off are due now.
    QCoro::Task<Result<int>> makeWaitingDueNow();

    /// A drain is running.
    bool isProcessing() const { return m_processing; }

    /// The delay before the next try after the attempt-th failure: 2^attempt s, at most 1 h.
    static qint64 backoffSeconds(int attempt);
    /// The wake-up timer is armed.
    bool hasRetryTimer() const { return m_retryTimer.has_value(); }

    /// Row uploads sent together at most in one request, and their payload bytes at most.
    static constexpr int kBatchRows = 250;
    static constexpr qsizetype kBatchBytes = 1024 * 1024;
    /// Requests of one batch (one table's due uploads) that travel at once.
    static constexpr int kRequestsAtOnce = 2;
    /// Changes the batch limits (tests split small batches).
    void setBatchLimits(int rows, qsizetype bytes);

Q_SIGNALS:
    /// An action was queued, sent, rescheduled or made dead.
    void queueChanged();

private:
    QCoro::Task<Result<>> runJob(QueuedAction action);
    QCoro::Task<std::optional<JobError>> sendAction(QueuedAction action);
    QCoro::Task<BatchOutcome> sendBatch(DueBatch batch);
    QCoro::Task<Result<>> markLanded(LandedRows landed);
    QCoro::Task<Result<>> handleRefused(QList<std::pair<QueuedAction, JobError>> refused);
    QCoro::Task<Result<>> handleJobError(QueuedAction action, JobError error);
    QCoro::Task<Result<>> makeDead(
        QueuedAction action, int attempt, QString reason, QString errorText);
    QCoro::Task<void> scheduleNextRun();
    void wake();
    void setProcessing(bool processing);

    db::DatabaseHandle m_db;
    BackendClient &m_client;
    Connectivity &m_connectivity;
    Clock &m_clock;
    IdSource &m_ids;
    /// Counts the rows each landed batch carried.
    UploadProgress &m_progress;
    bool m_processing = false;
    bool m_started = false;
    std::optional<Clock::TimerId> m_retryTimer;
    int m_batchRows = kBatchRows;
    qsizetype m_batchBytes = kBatchBytes;
};

} // namespace kp::sync
