#include "features/business/business_sync_port.h"

#include "core/translation_service.h"

namespace kp {

namespace {
AppFailure notWired()
{
    return AppFailure(translate(QStringLiteral("Senkronizasyon henüz başlatılmadı")),
        QStringLiteral("no_session"));
}
} // namespace

QCoro::Task<QStringList> DownloadOnlySyncPort::fetchUserBusinesses()
{
    QCoro::Task<QStringList> fetching = m_download.fetchUserBusinesses();
    co_return co_await fetching;
}

QCoro::Task<void> DownloadOnlySyncPort::startRealtime(QString)
{
    co_return;
}

QCoro::Task<Result<>> DownloadOnlySyncPort::syncBusiness(QString)
{
    co_return Failure(notWired());
}

QCoro::Task<Result<>> DownloadOnlySyncPort::uploadAll(QString)
{
    co_return Failure(notWired());
}

} // namespace kp
