#include "core/backup_uploader.h"

#include "core/log.h"

namespace kp {

namespace {
std::shared_ptr<BackupUploader> &sharedUploader()
{
    static std::shared_ptr<BackupUploader> uploader;
    return uploader;
}
} // namespace

std::shared_ptr<BackupUploader> BackupUploader::instance()
{
    return sharedUploader();
}

void BackupUploader::setInstance(std::shared_ptr<BackupUploader> uploader)
{
    sharedUploader() = std::move(uploader);
}

QCoro::Task<> runBackup(
    std::shared_ptr<BackupUploader> uploader, QString businessId, BackupTexts texts)
{
    if (!uploader || !uploader->currentUserId()) {
        logLine(QStringLiteral("⚠️ Yedekleme atlandı: Kullanıcı oturumu yok"));
        co_return;
    }
    logLine(texts.starting + businessId);
    auto upload = uploader->uploadAllExclusive(businessId);
    const Result<int> result = co_await std::move(upload);
    if (result.isSuccess())
        logLine(texts.done + QString::number(result.value()) + QStringLiteral(" kayıt"));
    else
        logLine(QStringLiteral("⚠️ Yedekleme hatası (kritik değil): ")
            + result.failure().message());
}

} // namespace kp
