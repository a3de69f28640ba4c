#pragma once

// The backup the features start after their writes, served by the sync service: the guarded
// upload run of the business, whose count of queued rows is the answer.

#include "core/backup_uploader.h"

#include <QPointer>

namespace kp::sync {

class SyncService;

class SyncBackupUploader : public BackupUploader
{
public:
    explicit SyncBackupUploader(SyncService &service);

    std::optional<QString> currentUserId() const override;
    QCoro::Task<Result<int>> uploadAllExclusive(QString businessId) override;

private:
    QPointer<SyncService> m_service;
};

} // namespace kp::sync
