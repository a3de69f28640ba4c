/*
 * Passes the features' backup requests to the sync service and reduces its report to the number of
 * uploaded rows, passing a failed run's failure on without logging it.
 */
#include "sync/sync_backup_uploader.h"

#include "core/log.h"
#include "core/translation_service.h"
#include "sync/sync_service.h"

namespace kp::sync {

SyncBackupUploader::SyncBackupUploader(SyncService &service)
    : m_service(&service)
{ }

std::optional<QString> SyncBackupUploader::currentUserId() const
{
    return m_service ? m_service->currentUserId() : std::nullopt;
}

QCoro::Task<Result<int>> SyncBackupUploader::uploadAllExclusive(QString businessId)
{
    // The QPointer turns null once the service is destroyed; that is answered like a missing
    // session, with kNoSession.
    if (!m_service)
        co_return Failure(
            AppFailure(translate(QStringLiteral("Oturum yok")), QString::fromLatin1(kNoSession)));
    auto upload = m_service->uploadAllExclusive(businessId);
    const Result<SyncReport> report = co_await upload;
    if (report.isFailure())
        co_return Failure(report.failure());
    logLine(QStringLiteral("✅ İşlem yedeklendi: ") + QString::number(report.value().uploadedCount)
        + QStringLiteral(" kayıt"));
    co_return Success(report.value().uploadedCount);
}

} // namespace kp::sync
