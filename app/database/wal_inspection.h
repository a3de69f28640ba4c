#pragma once

// Reads a ledger's write-ahead log the way SQLite recovers it, to tell whether its live part is
// damaged. SQLite replays the log's frames from the start and stops at the first frame whose
// checksum fails, without a word: every commit after that frame is then not seen, although it
// was acknowledged. A frame torn by a crash at the log's end is no damage (its transaction was
// never acknowledged); a failing frame followed by a commit of the same generation is.
//
//   if (const auto lost = WalInspection::firstDamagedFrame(ledger + "-wal")) tell(*lost);

#include <QString>

#include <optional>

namespace kp::db {

class WalInspection
{
public:
    /// The number of the first frame (from 0) SQLite cannot read while a later frame of the same
    /// generation closes a transaction; none for a log that is absent, too short to hold a
    /// header, of another generation's frames only, sound, or torn at its end only.
    static std::optional<qint64> firstDamagedFrame(const QString &walPath);
};

} // namespace kp::db
