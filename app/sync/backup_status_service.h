#pragma once

// How safe the current business's records are: how many local rows still wait for upload,
// how many of them the server refused and why, whether the server answers while uploads fail,
// and when the last complete backup happened. The time of the last backup is kept per user and
// business in the secure store; the upload run writes it whenever it ends with nothing left
// waiting. The status face (state, tone, icon, text) is decided here, so the row in QML only
// binds to it.

#include "core/result.h"
#include "database/database_handle.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {
class BackendClient;
class Clock;
class Connectivity;
class SecureStore;
} // namespace kp

namespace kp::sync {

/// What the status row shows.
struct BackupStatus
{
    /// Rows of the business waiting for upload; none when counting failed.
    std::optional<int> pendingCount {};
    /// The last completed backup (local time); none when never stored, unreadable or without a
    /// session.
    std::optional<QDateTime> lastBackupAt {};
    bool isOnline = false;
    /// Waiting rows of the business whose upload the server refused for good (their upload
    /// is a dead letter): they stay on this computer and are not sent again by themselves.
    int refusedCount = 0;
    /// Why the server refused the latest of them, in words for the user (translated); empty
    /// without a refused row.
    QString refusedReason {};
    /// Uploads of waiting rows failed and the server gives no answer now (no connection to
    /// it, or its own failure) although the computer is online.
    bool serverUnreachable = false;
    bool operator==(const BackupStatus &) const = default;
};

/// The user's words for a dead upload's recorded reason (the queue's "DEAD: …" text): no right
/// to write, a row the server's rules refuse, a missing parent row, a clash, or a plain refusal.
QString refusedReasonText(const QString &lastError);

/// "last_backup_at_<user>_<business>".
QString lastBackupKey(const QString &userId, const QString &businessId);

/// The stored form of a backup time: local time as ISO-8601 without zone, with microseconds
/// when they are not zero ("2025-01-31T09:15:02.123000").
QString backupStampText(const QDateTime &localTime);
/// The stored form read back as a local time; none for empty or unreadable text.
std::optional<QDateTime> parseBackupStamp(const QString &text);

/// The relative time of a last backup: "HH:mm" today, "dün HH:mm" (translated) when it was on
/// the day 24 hours ago, else "d.M HH:mm". Both times are local.
QString formatBackupTime(const QDateTime &backupAt, const QDateTime &now);

/// The faces of the status row, first match wins in this order.
enum class BackupState { unverified, refused, offline, unreachable, sending, localOnly, backedUp };
/// The colour family of a face.
enum class BackupTone { warning, inProgress, neutral, done, danger };
/// The drawn icon: a cloud with a slash, with an upward arrow, with a check mark, with an
/// exclamation mark (refused), or the computer that holds records kept only here.
enum class BackupIcon { cloudOff, cloudUpload, cloudDone, computer, cloudAlert };

struct BackupStatusFace
{
    BackupState state = BackupState::unverified;
    BackupTone tone = BackupTone::warning;
    BackupIcon icon = BackupIcon::cloudOff;
    /// Translated text.
    QString text {};
    /// A small progress ring shows (rows are waiting).
    bool showsRing = false;
    bool operator==(const BackupStatusFace &) const = default;
};

/// The face of a status at the local time now (which dates the last backup).
BackupStatusFace backupStatusFace(const BackupStatus &status, const QDateTime &now);
/// The tone's colour in the light or dark look.
QColor backupToneColor(BackupTone tone, bool dark);
/// "cloudOff", "cloudUpload", "cloudDone", "computer", "cloudAlert" (the names the row draws
/// by).
QString backupIconName(BackupIcon icon);

class BackupStatusService : public QObject
{
    Q_OBJECT
public:
    /// The secure store keeps the stamps; the connectivity service tells whether the computer
    /// is online.
    BackupStatusService(db::DatabaseHandle database, BackendClient &client, SecureStore &store,
        Connectivity &connectivity, Clock &clock);

    /// The process-wide service; none until the start-up wiring sets one.
    static BackupStatusService *instance();
    static void setInstance(BackupStatusService *service);

    /// Rows of the business waiting for upload over the counted tables (soft-deleted rows
    /// count; of `businesses` only the business's own row). A failure of any table fails the
    /// whole count: there is no partial sum.
    QCoro::Task<Result<int>> countPending(QString businessId);

    /// Stores now (local) as the business's last backup for the user. Never fails outward; a
    /// failed write leaves the previous time.
    QCoro::Task<void> writeBackupStamp(QString businessId, QString userId);

    /// The signed-in user's last backup of the business; none without a session, stamp, or
    /// with text that does not parse.
    QCoro::Task<std::optional<QDateTime>> readLastBackup(QString businessId);

    /// The figures of the status row; never fails. The server is asked whether it answers
    /// only while an upload of the business waits for a retry, at most once per
    /// kProbeIntervalMs (the answer is kept meanwhile).
    QCoro::Task<BackupStatus> getStatus(QString businessId);

    static constexpr qint64 kProbeIntervalMs = 20'000;

    /// At least one connection kind and none of them "none"; a failed check is offline.
    QCoro::Task<bool> isOnline();

Q_SIGNALS:
    /// A backup time of the business was stored (the status row reads it again).
    void stampWritten(const QString &businessId);

private:
    db::DatabaseHandle m_database;
    BackendClient &m_client;
    SecureStore &m_store;
    /// The business's refused rows with the latest reason, and whether one of its uploads
    /// waits for a retry after a failure.
    struct UploadTrouble
    {
        int refusedCount = 0;
        QString refusedReason;
        bool retrying = false;
    };
    QCoro::Task<UploadTrouble> readUploadTrouble(QString businessId);
    /// Whether the backend answers a small read now (any answer below 500 counts).
    QCoro::Task<bool> serverAnswers(QString businessId);

    Connectivity &m_connectivity;
    Clock &m_clock;
    std::optional<QDateTime> m_probedAt;
    QString m_probedBusiness;
    bool m_probeAnswered = true;
};

} // namespace kp::sync
