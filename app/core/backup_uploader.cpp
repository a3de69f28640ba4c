#include "core/backup_uploader.h"

#include "core/log.h"

namespace kp {

namespace {
std::shared_ptr<BackupUploader> &sharedUploader()
{
    static std::shared_ptr<BackupUploader> uploader;
    return uploader;
}

/// The process-wide uploader as holders keep it: every call goes to the uploader set at that
/// moment. Holders are made before the sync engine starts, so keeping the uploader of their
/// construction would keep none and skip every backup.
class CurrentUploader : public BackupUploader
{
public:
    std::optional<QString> currentUserId() const override
    {
        const std::shared_ptr<BackupUploader> current = sharedUploader();
        return current ? current->currentUserId() : std::nullopt;
    }
    QCoro::Task<Result<int>> uploadAllExclusive(QString businessId) override
    {
        const std::shared_ptr<BackupUploader> current = sharedUploader();
        if (!current) {
            co_return Failure(
                AppFailure(QStringLiteral("Kullanıcı oturumu yok"), QStringLiteral("no_session")));
        }
        auto upload = current->uploadAllExclusive(businessId);
        co_return co_await upload;
    }
};
} // namespace

std::shared_ptr<BackupUploader> BackupUploader::instance()
{
    static const std::shared_ptr<BackupUploader> current = std::make_shared<CurrentUploader>();
    return current;
}

void BackupUploader::setInstance(std::shared_ptr<BackupUploader> uploader)
{
    // The forwarding instance itself would pass every call back to itself.
    if (uploader == instance())
        return;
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
