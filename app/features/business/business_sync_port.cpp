/*
 * Links the business feature to the sync engine through two process-wide function slots that stay
 * empty until something is installed. EngineSyncPort forwards each call: ids come from its own
 * download, realtime from a slot, a full sync from the function it was given, and uploads from the
 * shared BackupUploader.
 */
#include "features/business/business_sync_port.h"

#include "core/backup_uploader.h"
#include "core/translation_service.h"

namespace kp {

namespace {
// A function-local static is built on first use, so a setter may run at any point of start-up.
RealtimeStarter &realtimeStarter()
{
    static RealtimeStarter start;
    return start;
}

FullSyncRunner &fullSyncRunner()
{
    static FullSyncRunner run;
    return run;
}

AppFailure notWired()
{
    return AppFailure(translate(QStringLiteral("Senkronizasyon henüz başlatılmadı")),
        QStringLiteral("no_session"));
}
} // namespace

void setRealtimeStarter(RealtimeStarter start)
{
    realtimeStarter() = std::move(start);
}

void setFullSyncRunner(FullSyncRunner run)
{
    fullSyncRunner() = std::move(run);
}

QCoro::Task<Result<>> runFullSync(QString businessId)
{
    // A copy: the runner may be replaced while this sync waits.
    const FullSyncRunner run = fullSyncRunner();
    if (!run)
        co_return Failure(notWired());
    QCoro::Task<Result<>> syncing = run(std::move(businessId));
    co_return co_await syncing;
}

QCoro::Task<QStringList> EngineSyncPort::fetchUserBusinesses()
{
    QCoro::Task<QStringList> fetching = m_download.fetchUserBusinesses();
    co_return co_await fetching;
}

QCoro::Task<void> EngineSyncPort::startRealtime(QString businessId)
{
    // The copy keeps the callable, and whatever it captured, alive through the wait even if the
    // starter is replaced.
    const RealtimeStarter start = realtimeStarter();
    if (!start)
        co_return;
    QCoro::Task<void> starting = start(std::move(businessId));
    co_await starting;
}

QCoro::Task<Result<>> EngineSyncPort::syncBusiness(QString businessId)
{
    // By default this holds runFullSync, which looks up the runner on each call, so a port built
    // before the engine starts works afterwards.
    if (!m_fullSync)
        co_return Failure(notWired());
    QCoro::Task<Result<>> syncing = m_fullSync(std::move(businessId));
    co_return co_await syncing;
}

QCoro::Task<Result<>> EngineSyncPort::uploadAll(QString businessId)
{
    // The upload is the sync engine's backup of the business, the one the other features ask
    // for after their writes.
    const std::shared_ptr<BackupUploader> uploader = BackupUploader::instance();
    auto uploading = uploader->uploadAllExclusive(businessId);
    const Result<int> uploaded = co_await uploading;
    // Callers learn only success or failure; the uploaded count is dropped.
    if (uploaded.isFailure())
        co_return Failure(uploaded.failure());
    co_return Success();
}

} // namespace kp
