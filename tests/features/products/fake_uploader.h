#pragma once

#include "core/backup_uploader.h"

namespace kp::test {

/// A signed-in uploader that reports a fixed number of uploaded rows, or a failure.
class FakeUploader : public BackupUploader
{
public:
    std::optional<QString> currentUserId() const override { return QStringLiteral("u1"); }
    QCoro::Task<Result<int>> uploadAllExclusive(QString businessId) override
    {
        uploads << businessId;
        if (failWith)
            co_return Failure(AppFailure(*failWith));
        co_return Success(3);
    }
    QStringList uploads;
    std::optional<QString> failWith;
};

} // namespace kp::test
