#include "sync/sync_service.h"

#include "backend_client/backend_client.h"
#include "core/background_task.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/translation_service.h"
#include "features/business/team_repository.h"
#include "sync/action_queue_processor.h"
#include "sync/backup_status_service.h"
#include "sync/synced_tables.h"
#include "sync/upload_progress.h"
#include "sync/waiting_rows.h"

#include <QPointer>

#include <exception>

namespace kp::sync {

namespace {

SyncService *&sharedService()
{
    static SyncService *service = nullptr;
    return service;
}

/// Clears the running flag on every way out of a guarded step, an exception included.
class RunningGuard
{
public:
    explicit RunningGuard(std::function<void()> release)
        : m_release(std::move(release))
    { }
    ~RunningGuard() { m_release(); }
    RunningGuard(const RunningGuard &) = delete;
    RunningGuard &operator=(const RunningGuard &) = delete;

private:
    std::function<void()> m_release;
};

const QString kOcrCorrections = QStringLiteral("ocr_corrections");

/// The failure of an upload run that stopped: "Upload Failed: <error>".
AppFailure uploadFailure(const QString &error, const QVariant &cause = {})
{
    return AppFailure(translate(QStringLiteral("Upload Failed: {0}"), { error }),
        QString::fromLatin1(kUploadError), cause);
}

} // namespace

SyncService::SyncService(db::DatabaseHandle database, BackendClient &client,
    ActionQueueProcessor &queue, BackupStatusService &status, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_database(std::move(database))
    , m_client(client)
    , m_queue(queue)
    , m_status(status)
    , m_clock(clock)
{
    connect(
        &UploadProgress::instance(), &UploadProgress::changed, this, &SyncService::uploadsSettled);
    // As the program ends, the queue's end settles the uploads after the client has gone: the
    // stamp that would follow must not ask a client that is no more.
    connect(&client, &QObject::destroyed, this, [this] { m_clientGone = true; });
}

SyncService::~SyncService()
{
    if (sharedService() == this)
        sharedService() = nullptr;
}

SyncService *SyncService::instance()
{
    return sharedService();
}

void SyncService::setInstance(SyncService *service)
{
    sharedService() = service;
}

std::optional<QString> SyncService::currentUserId() const
{
    if (m_clientGone)
        return std::nullopt;
    const std::optional<BackendSession> session = m_client.currentSession();
    if (!session || session->userId.isEmpty())
        return std::nullopt;
    return session->userId;
}

void SyncService::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged();
}

QCoro::Task<Result<SyncReport>> SyncService::runExclusive(Step step)
{
    // Both refusals and the taking of the flag come before the first wait: a task starts
    // running at its call, so a second call made before this one waits sees the flag.
    if (m_running) {
        co_return Failure(AppFailure(translate(QStringLiteral("Senkronizasyon zaten çalışıyor")),
            QString::fromLatin1(kSyncInProgress)));
    }
    if (!currentUserId()) {
        co_return Failure(
            AppFailure(translate(QStringLiteral("Oturum yok")), QString::fromLatin1(kNoSession)));
    }
    setRunning(true);
    QPointer<SyncService> self(this);
    RunningGuard release([self] {
        if (self)
            self->setRunning(false);
    });
    auto running = step();
    co_return co_await running;
}

QCoro::Task<Result<SyncReport>> SyncService::uploadAllExclusive(QString businessId)
{
    auto guarded = runExclusive([this, businessId] { return uploadAll(businessId); });
    co_return co_await guarded;
}

QCoro::Task<bool> SyncService::mayUploadPurchasePrice(QString businessId, QString userId)
{
    auto reading = m_database.job([businessId, userId](db::SqliteConnection &c) {
        return LocalTeamRepository::readLocalMembership(c, businessId, userId);
    });
    const Result<std::optional<Yetkiler>> standing = co_await reading;
    // A standing that cannot be read is treated as staff: a purchase price is never sent on a
    // guess.
    co_return standing.isSuccess() && standing.value() && standing.value()->isOwnerOrAdmin();
}

QCoro::Task<Result<SyncReport>> SyncService::uploadAll(QString businessId)
{
    QPointer<SyncService> self(this);
    const std::optional<QString> userId = currentUserId();
    bool includePurchasePrice = false;
    if (userId) {
        auto deciding = mayUploadPurchasePrice(businessId, *userId);
        includePurchasePrice = co_await deciding;
        if (!self)
            co_return Failure(uploadFailure(QStringLiteral("the sync service ended")));
    }
    const PushOptions options { businessId, includePurchasePrice };

    // The rows waiting now are what this run sets out to send: a long run shows its progress
    // from its first table on. The run is closed on every way out.
    auto countingWaiting = m_status.countPending(businessId);
    const Result<int> waiting = co_await countingWaiting;
    if (!self)
        co_return Failure(uploadFailure(QStringLiteral("the sync service ended")));
    UploadProgress::instance().beginRun(waiting.isSuccess() ? waiting.value() : 0);
    RunningGuard closeRun([] { UploadProgress::instance().endRun(); });

    int counter = 0;
    for (const QString &table : uploadTableOrder()) {
        // The table's waiting rows page by rowid, each page queued (and sent) before the next
        // is read. The table's queued uploads are read once, when its first page holds rows (a
        // table without waiting rows needs no look at the queue, which a long run fills).
        // When they cannot be read, each page reads them again as it is queued (and its rows
        // fail there, each logged, as any row that cannot be queued).
        std::shared_ptr<QHash<QString, QString>> queued;
        bool queuedRead = false;
        qint64 after = 0;
        std::optional<AppException> failure;
        for (;;) {
            auto selecting = m_database.job([table, businessId, options, after](
                                                db::SqliteConnection &c) {
                return waitingServerRowsPage(c, table, businessId, options, after, kQueuePageRows);
            });
            const Result<WaitingPage> page = co_await selecting;
            if (!self)
                co_return Failure(uploadFailure(QStringLiteral("the sync service ended")));
            if (page.isFailure()) {
                failure = page.failure();
                break;
            }
            if (page.value().rows.isEmpty())
                break;
            if (!queuedRead) {
                queuedRead = true;
                auto reading = m_queue.liveRowIds(table);
                Result<QHash<QString, QString>> ids = co_await reading;
                if (!self)
                    co_return Failure(uploadFailure(QStringLiteral("the sync service ended")));
                if (ids.isSuccess())
                    queued = std::make_shared<QHash<QString, QString>>(std::move(ids.value()));
            }
            auto dispatching = dispatchRows(table, page.value().rows, queued);
            counter += co_await dispatching;
            if (!self)
                co_return Failure(uploadFailure(QStringLiteral("the sync service ended")));
            if (page.value().rows.size() < kQueuePageRows)
                break;
            after = page.value().lastRowid;
        }
        if (failure) {
            const QString error = db::failureText(*failure);
            if (table == kOcrCorrections) {
                // The OCR corrections are a helper table: their failure never holds back the
                // ledger's own tables after them.
                logLine(QStringLiteral("⚠️ [SYNC] OCR corrections upload skipped: ") + error);
                continue;
            }
            logError(QStringLiteral("❌ [SYNC] Upload failed at ") + table + QStringLiteral(": ")
                + error);
            co_return Failure(uploadFailure(error, failure->cause()));
        }
    }

    if (userId) {
        auto counting = m_status.countPending(businessId);
        const Result<int> pending = co_await counting;
        if (!self)
            co_return Success(
                SyncReport { translate(QStringLiteral("Upload OK")), std::nullopt, counter, 0 });
        if (pending.isFailure()) {
            logLine(QStringLiteral("⚠️ [SYNC] Yedek damgası yazılamadı: ")
                + db::failureText(pending.failure()));
        } else if (pending.value() == 0) {
            m_stampWhenSent.remove(businessId);
            auto stamping = m_status.writeBackupStamp(businessId, *userId);
            co_await stamping;
        } else {
            // The queue sends what this run queued after it ends: the stamp waits for them.
            m_stampWhenSent.insert(businessId, *userId);
        }
    }
    co_return Success(
        SyncReport { translate(QStringLiteral("Upload OK")), std::nullopt, counter, 0 });
}

void SyncService::uploadsSettled()
{
    if (m_clientGone || m_stampWhenSent.isEmpty() || !UploadProgress::instance().isIdle())
        return;
    if (m_stamping) {
        m_stampAgain = true;
        return;
    }
    startInBackground(stampSentBusinesses(),
        QStringLiteral("⚠️ [SYNC] Yedek damgası yazılamadı: "), BackgroundFailure::line);
}

QCoro::Task<void> SyncService::stampSentBusinesses()
{
    QPointer<SyncService> self(this);
    m_stamping = true;
    do {
        m_stampAgain = false;
        const QHash<QString, QString> sent = m_stampWhenSent;
        for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
            // Rows sent under another user tell nothing of this one's backup.
            if (currentUserId() != it.value()) {
                m_stampWhenSent.remove(it.key());
                continue;
            }
            auto counting = m_status.countPending(it.key());
            const Result<int> pending = co_await counting;
            if (!self)
                co_return;
            // Rows still waiting (refused, or held for a retry): the queue's next rest looks
            // again.
            if (pending.isFailure() || pending.value() > 0)
                continue;
            m_stampWhenSent.remove(it.key());
            auto stamping = m_status.writeBackupStamp(it.key(), it.value());
            co_await stamping;
            if (!self)
                co_return;
        }
    } while (m_stampAgain && UploadProgress::instance().isIdle());
    m_stamping = false;
}

QCoro::Task<int> SyncService::dispatchRows(QString table, QVector<QJsonObject> rows)
{
    auto counting = dispatchRows(table, rows, nullptr);
    co_return co_await counting;
}

QCoro::Task<int> SyncService::dispatchRows(
    QString table, QVector<QJsonObject> rows, std::shared_ptr<QHash<QString, QString>> queued)
{
    QPointer<SyncService> self(this);
    auto queueing = queued ? m_queue.enqueueAllAbsent(rows, table, queued)
                           : m_queue.enqueueAllAbsent(rows, table);
    const QVector<std::optional<AppException>> outcomes = co_await queueing;
    if (!self)
        co_return 0;
    int counted = 0;
    for (const std::optional<AppException> &failure : outcomes) {
        if (failure) {
            logError(QStringLiteral("❌ [SYNC] Dispatch failed for ") + table
                + QStringLiteral(" record: ") + db::failureText(*failure));
            continue;
        }
        ++counted;
    }
    co_return counted;
}

} // namespace kp::sync
