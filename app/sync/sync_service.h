#pragma once

// The one entry to the sync engine for everything but realtime events. It keeps a running flag
// so that only one guarded sync step (upload, download, full sync) runs at a time, and offers the
// upload run of one business: every row still waiting for upload becomes one queued upsert
// action; the action queue processor sends them in the background and marks the rows synced.
// The upload itself never talks to the backend.

#include "core/result.h"
#include "database/database_handle.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {
class BackendClient;
class Clock;
} // namespace kp

namespace kp::sync {

class ActionQueueProcessor;
class BackupStatusService;

/// The value of every sync operation.
struct SyncReport
{
    /// Translated result text ("Upload OK", "Download OK", "Senkronizasyon tamamlandı").
    QString message {};
    /// The latest server time a download saw; none for an upload.
    std::optional<QDateTime> highWaterMark {};
    /// Rows handed to the action queue; 0 for a download.
    int uploadedCount = 0;
    /// Rows received in download pages; 0 for an upload.
    int downloadedCount = 0;
    bool operator==(const SyncReport &) const = default;
};

/// Failure codes of the sync engine's guard and upload run.
inline constexpr auto kSyncInProgress = "sync_in_progress";
inline constexpr auto kNoSession = "no_session";
inline constexpr auto kUploadError = "upload_error";
/// Failure code of a full sync whose connection, upload or download failed.
inline constexpr auto kSyncFailed = "sync_failed";

class SyncService : public QObject
{
    Q_OBJECT
public:
    /// One guarded step: an operation answering a report.
    using Step = std::function<QCoro::Task<Result<SyncReport>>()>;

    SyncService(db::DatabaseHandle database, BackendClient &client, ActionQueueProcessor &queue,
        BackupStatusService &status, Clock &clock, QObject *parent = nullptr);
    ~SyncService() override;

    /// The process-wide service; none until the start-up wiring sets one.
    static SyncService *instance();
    static void setInstance(SyncService *service);

    /// The id of the user signed in on the backend client, or none.
    std::optional<QString> currentUserId() const;
    /// A guarded step holds the running flag.
    bool isRunning() const { return m_running; }

    /// Runs step under the running flag. Refuses with "sync_in_progress" while another step
    /// holds it and with "no_session" when nobody is signed in; both tests and the taking of the
    /// flag happen before the first wait, so two calls started together cannot both pass. The
    /// flag is cleared on every way out.
    QCoro::Task<Result<SyncReport>> runExclusive(Step step);

    /// runExclusive around uploadAll of the business.
    QCoro::Task<Result<SyncReport>> uploadAllExclusive(QString businessId);

    /// The upload run: every waiting row of the business's tables, in upload order, queued as
    /// one upsert action each. Does not look at the flag or the session itself. A failing table
    /// stops the run with "upload_error" (tables after it are not visited, actions queued so far
    /// stay); the OCR corrections fail on their own and the run goes on. When nothing waits
    /// afterwards and a user is signed in, the business's backup time is stamped.
    QCoro::Task<Result<SyncReport>> uploadAll(QString businessId);

    /// The download run of the business (download_run.h) from `since`, from the start of the
    /// epoch without one. Does not look at the flag or the session itself, and never moves the
    /// stored cursor: the caller that holds it advances it after a success.
    QCoro::Task<Result<SyncReport>> downloadAll(
        QString businessId, std::optional<QDateTime> since = std::nullopt);

    /// runExclusive around downloadAll.
    QCoro::Task<Result<SyncReport>> downloadAllExclusive(
        QString businessId, std::optional<QDateTime> since = std::nullopt);

    /// The full sync of a business under the one flag: the upload run, then a download of every
    /// row (without cursor, which it neither reads nor moves), then the backup stamp when
    /// nothing waits any more. Refuses like runExclusive; a missing connection, a failed upload
    /// or a failed download is "sync_failed" with the reason as "{0}".
    QCoro::Task<Result<SyncReport>> syncBusiness(QString businessId);

    /// Queues the mapped rows of one table, one upsert each unless a live one for the same
    /// table and id is queued already; answers how many were handed over (a row already queued
    /// counts, a row whose queueing failed does not).
    QCoro::Task<int> dispatchRows(QString table, QVector<QJsonObject> rows);

    /// Waiting rows an upload run reads, maps and queues at a time: a long table is queued in
    /// parts, and its first rows travel while the rest are read.
    static constexpr int kQueuePageRows = 2'000;

    /// Whether the signed-in user may upload purchase prices of the business: the owner or an
    /// admin. Staff upload product rows without the purchase price.
    QCoro::Task<bool> mayUploadPurchasePrice(QString businessId, QString userId);

Q_SIGNALS:
    /// The running flag changed.
    void runningChanged();

private:
    /// Once no upload runs and the queue rests, stamps each business whose run ended with
    /// rows still on their way and now has none waiting.
    void uploadsSettled();
    QCoro::Task<void> stampSentBusinesses();

    /// dispatchRows with the table's queued ids read once for a long run (see
    /// ActionQueueProcessor::enqueueAllAbsent); none reads them for these rows alone.
    QCoro::Task<int> dispatchRows(
        QString table, QVector<QJsonObject> rows, std::shared_ptr<QHash<QString, QString>> queued);

    void setRunning(bool running);

    db::DatabaseHandle m_database;
    BackendClient &m_client;
    ActionQueueProcessor &m_queue;
    BackupStatusService &m_status;
    Clock &m_clock;
    /// Expires with the service: runs it started stop at their next step instead of calling
    /// into the client and database it lent them.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
    bool m_running = false;
    /// Businesses whose upload run ended with rows still on their way, with the user who sent
    /// them: stamped as backed up once those have landed.
    QHash<QString, QString> m_stampWhenSent;
    bool m_stamping = false;
    bool m_stampAgain = false;
    /// The client ended before the service (the program's objects end in the order they were
    /// made, the client first): nothing asks it any more.
    bool m_clientGone = false;
};

} // namespace kp::sync
