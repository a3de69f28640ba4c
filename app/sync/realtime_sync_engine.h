#pragma once

// What live sync asks of the rest of the sync engine and of the session: the upload and
// download steps behind the one running flag, the stored download cursor, the write nudger, the
// sign-in state, a heartbeat request and the network state. AppRealtimeSyncEngine forwards to
// the app's services; tests give a fake.

#include "core/result.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp::sync {

/// The failure code of a step refused because another sync step runs.
inline constexpr auto kStepRefusedCode = "sync_in_progress";

class RealtimeSyncEngine
{
public:
    virtual ~RealtimeSyncEngine() = default;

    /// A sync step (upload, download, full sync) holds the running flag now.
    virtual bool isSyncRunning() const = 0;
    /// Called on the UI thread each time a step lets the running flag go; one handler, replaced
    /// by the next call (none clears it).
    virtual void setStepEndedHandler(std::function<void()> handler) = 0;
    /// Queues every waiting row of the business for upload; refused with "sync_in_progress"
    /// while another step runs.
    virtual QCoro::Task<Result<>> uploadAll(QString businessId) = 0;
    /// Downloads the business's rows changed since `since` (every row without it) and merges
    /// them; the answer is the newest server time seen (none when nothing came). Refused with
    /// "sync_in_progress" while another step runs; "download_partial" keeps what merged.
    virtual QCoro::Task<Result<std::optional<QDateTime>>> downloadAll(
        QString businessId, std::optional<QDateTime> since)
        = 0;

    /// The stored download cursor of this business; none when none is stored or the stored
    /// one belongs to another business.
    virtual std::optional<QDateTime> readCursor(const QString &businessId) = 0;
    /// Stores the cursor of the business; false when it could not be written.
    virtual bool writeCursor(const QString &businessId, const QDateTime &cursor) = 0;
    /// Forgets the stored cursor (sign-out).
    virtual void resetCursor() = 0;

    /// Points the write nudger at the business; an empty id stops it.
    virtual void watchWrites(const QString &businessId) = 0;

    /// A user is signed in to the backend.
    virtual bool isSignedIn() const = 0;
    /// The network is up (the connection kinds hold more than "none").
    virtual QCoro::Task<bool> isOnline() = 0;
    /// One small request to the backend (a row id of businesses); false when it failed.
    virtual QCoro::Task<bool> heartbeat() = 0;
};

} // namespace kp::sync
