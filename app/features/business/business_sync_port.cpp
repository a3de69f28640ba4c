#include "features/business/business_sync_port.h"

#include "core/backup_uploader.h"
#include "core/translation_service.h"

namespace kp {

namespace {
RealtimeStarter &realtimeStarter()
{
    static RealtimeStarter start;
    return start;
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

QCoro::Task<QStringList> DownloadOnlySyncPort::fetchUserBusinesses()
{
    QCoro::Task<QStringList> fetching = m_download.fetchUserBusinesses();
    co_return co_await fetching;
}

QCoro::Task<void> DownloadOnlySyncPort::startRealtime(QString businessId)
{
    const RealtimeStarter start = realtimeStarter();
    if (!start)
        co_return;
    QCoro::Task<void> starting = start(std::move(businessId));
    co_await starting;
}

QCoro::Task<Result<>> DownloadOnlySyncPort::syncBusiness(QString)
{
    co_return Failure(notWired());
}

QCoro::Task<Result<>> DownloadOnlySyncPort::uploadAll(QString businessId)
{
    // The upload is the sync engine's backup of the business, the one the other features ask
    // for after their writes.
    const std::shared_ptr<BackupUploader> uploader = BackupUploader::instance();
    auto uploading = uploader->uploadAllExclusive(businessId);
    const Result<int> uploaded = co_await uploading;
    if (uploaded.isFailure())
        co_return Failure(uploaded.failure());
    co_return Success();
}

} // namespace kp
