#pragma once

// The part of the sync engine the ledger and customer state holders use after a write: who is
// signed in, and the guarded upload of a business's changed rows. The sync engine implements
// it; without one (and always for the account-less user) the backup is skipped.

#include "shared/result.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kp {

class SyncUploader
{
public:
    virtual ~SyncUploader() = default;
    /// The user signed in to the backend, none when nobody is (always none for a guest).
    virtual std::optional<QString> currentUserId() const = 0;
    /// Uploads every row of the business marked for upload; only one run at a time (a second
    /// call answers "sync_in_progress"). Success holds the number of rows handled.
    virtual QCoro::Task<Result<int>> uploadAllExclusive(QString businessId) = 0;
};

/// The user id under which an account-less user works; its ledger rows are never uploaded.
inline const QString kGuestUserId = QStringLiteral("guest-local-user");

} // namespace kp
