#pragma once

// The upload of a business's waiting rows that the product and stock holders start in the
// background after a write. The sync engine provides it; until it does, there is no signed-in
// user and the backup is only logged as skipped. A backup never reaches the user: its outcome
// is a log line.

#include "core/result.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kp {

class BackupUploader
{
public:
    virtual ~BackupUploader() = default;
    /// The signed-in user's id, or none.
    virtual std::optional<QString> currentUserId() const = 0;
    /// Uploads every waiting row of the business, one run at a time; the number uploaded.
    virtual QCoro::Task<Result<int>> uploadAllExclusive(QString businessId) = 0;

    /// The process-wide uploader: it passes each call to the uploader set at that moment, so a
    /// holder may keep it before the sync engine has set one (until then nobody is signed in).
    static std::shared_ptr<BackupUploader> instance();
    static void setInstance(std::shared_ptr<BackupUploader> uploader);
};

/// The log texts of one kind of backup ("Ürün" → "☁️ Ürün yedekleniyor: …").
struct BackupTexts
{
    QString starting;
    QString done;
};

/// Runs the backup of the business and logs its outcome; never fails, never throws.
QCoro::Task<> runBackup(
    std::shared_ptr<BackupUploader> uploader, QString businessId, BackupTexts texts);

} // namespace kp
