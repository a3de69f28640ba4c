#pragma once

// Where the next download of a business starts. After a download in which every table
// succeeded, the latest server change time it saw (its high-water mark) becomes the cursor, and
// the next run asks only for rows changed since (the run itself reaches a little further back,
// see DownloadRun::cursorOverlapSeconds). The cursor belongs to one business: a cursor stored for
// another business (an earlier account, another shop) is ignored, so the next ledger starts with
// a full download instead of skipping everything older than a foreign mark. Sign-out resets it.
//
//   SyncCursorStore cursors;
//   auto run = sync.downloadAllExclusive(business, cursors.cursor(business));
//   ... on success: cursors.advance(business, *report.highWaterMark);

#include <QDateTime>
#include <QString>

#include <optional>

namespace kp {
class Preferences;
}

namespace kp::sync {

class SyncCursorStore
{
public:
    /// Keeps the cursor in the given preferences (the process-wide ones by default).
    explicit SyncCursorStore(Preferences &preferences);
    SyncCursorStore();

    /// The stored cursor of the business (UTC, milliseconds); none when nothing is stored or
    /// the stored cursor belongs to another business (or to none).
    std::optional<QDateTime> cursor(const QString &businessId) const;
    /// Stores the mark as the business's cursor when it is later than the stored one; a cursor
    /// of another business is replaced. Only a download in which every table succeeded may
    /// call it.
    void advance(const QString &businessId, const QDateTime &mark);
    /// Forgets the cursor and its business (sign-out, before the local data is wiped).
    void reset();

private:
    Preferences &m_preferences;
};

} // namespace kp::sync
