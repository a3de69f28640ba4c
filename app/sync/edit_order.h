#pragma once

// The one order of two concurrent edits of a row, which the server's upload, the download's
// merge and the live path all follow, so that whichever path weighs two edits, the same one is
// kept: the later edit time; at the same time, the edit made from the later server version;
// then the greater computer id. The server's trigger (kp.later_edit) compares the same three
// values the same way.
//
//   const EditRank mine { localSeconds * kMicrosPerSecond, base, deviceId };
//   if (isLaterEdit(rankOfServerRow(serverRow), mine))
//       … the server's row is kept; this computer's edit stands as a conflict

#include "database/sqlite_connection.h"
#include "sync/server_row_format.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kp::sync {

/// The key under which an upload carries, and a server row names, the server version its edit
/// was made from.
inline const QString kBaseVersionKey = QStringLiteral("base_version");
/// The key under which an upload carries, and a server row names, the computer that wrote it.
inline const QString kDeviceIdKey = QStringLiteral("device_id");

/// One version of a row as the order weighs it.
struct EditRank
{
    /// The edit's time (updated_at), in microseconds since 1970.
    ServerMicros editedAt = 0;
    /// The server version it was made from; none when unknown (earlier than any).
    std::optional<ServerMicros> base {};
    /// The computer that made it; empty when unknown (less than any).
    QString deviceId {};
};

/// Whether `a` is the later of two concurrent edits `a` and `b`. Never true both ways; false
/// both ways only for two equal ranks.
bool isLaterEdit(const EditRank &a, const EditRank &b);

/// What the local copy of a row holds, as the server's versions weigh it.
struct LocalVersion
{
    /// An edit of it waits for upload.
    bool waiting = false;
    /// Its updated_at (Unix seconds).
    qint64 updatedAtSeconds = 0;
    /// The server version it holds (server_updated_at); none for a row never taken from the
    /// server since versions were kept.
    std::optional<ServerMicros> version {};
    /// The server version its waiting edit was made from.
    std::optional<ServerMicros> base {};
    /// This computer.
    QString deviceId {};
};

/// Whether a server version of a row (its stamp and rank) takes the place of the local copy.
/// A synced copy gives way to any later server version (the server already weighed it); a
/// waiting edit gives way to none it was made from, and to a concurrent one only when that is
/// the later edit (isLaterEdit): the order the server applies when the edit reaches it.
bool serverVersionReplaces(const LocalVersion &local, ServerMicros stamp, const EditRank &server);

/// The server version a row names: its server_updated_at, else its updated_at; none when
/// neither reads as a time.
std::optional<ServerMicros> serverStampOf(const QJsonObject &serverRow);

/// The rank of a server row: its updated_at, base_version and device_id (each unknown when
/// missing or unreadable).
EditRank rankOfServerRow(const QJsonObject &serverRow);

/// This ledger's computer id, as uploads name it.
QString thisDeviceId(db::SqliteConnection &c);

} // namespace kp::sync
