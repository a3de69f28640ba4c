#pragma once

// The team activity feed: an owner or partner who is not in the shop learns from a
// notification what the staff record: collections, credit sales, orders and closed route
// visits. Rows arrive as live changes (the shell hands each one to onRowChange); a staff
// member's new row becomes a title and a text shown on the "ekip_hareketleri_v2" channel. The
// desktop's notification port shows nothing; the feed decides the same everywhere.

#include "core/stable_hash.h"
#include "database/database_handle.h"
#include "features/business/team_role.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <optional>

namespace kp {

class Clock;
class TeamRepository;

/// The notification channel of the feed.
struct TeamActivityChannel
{
    QString id;
    QString name;
    QString description;
    QString ticker;
};
/// "ekip_hareketleri_v2", "Ekip hareketleri", its description and ticker (translated).
TeamActivityChannel teamActivityChannel();

/// What the platform shows; the desktop's shows nothing.
class TeamNotificationPort
{
public:
    virtual ~TeamNotificationPort() = default;
    virtual void show(
        const TeamActivityChannel &channel, int id, const QString &title, const QString &body)
        = 0;
};

/// The amount of a notification: a number or a decimal text (anything else counts as 0);
/// whole numbers without decimals, others with exactly two and a point, then " ₺".
QString formatLiraAmount(const QJsonValue &value);
/// The staff member's name: memberDisplayName (not as self) of the writer, or "Personel"
/// when the writer is not in the list.
QString activityWriterName(const QList<TeamMember> &members, const QString &userId);

/// The title and text of a row change, or none for a table the feed does not tell about (and
/// for a route visit without an outcome).
struct TeamActivityText
{
    QString title;
    QString body;
};
std::optional<TeamActivityText> describeTeamActivity(const QString &table, const QJsonObject &row,
    const QString &writerName, const QString &customerName);

class TeamActivityNotifier : public QObject
{
    Q_OBJECT
public:
    TeamActivityNotifier(std::shared_ptr<TeamRepository> repository, db::DatabaseHandle ledger,
        Clock &clock, TeamNotificationPort &port, std::function<QString()> selfId,
        QObject *parent = nullptr);

    /// Watches the business: only for an owner or partner (read from the backend), quiet for
    /// the first 20 seconds. The same business already watched is left as it is.
    QCoro::Task<void> start(QString businessId);
    /// Forgets the business; the handled row versions stay.
    void stop();
    /// One live change. Skipped: deletions, changes in the quiet time, rows more than 120 s
    /// older than the start, versions already handled, rows without a writer, one's own rows.
    QCoro::Task<void> onRowChange(QString table, bool deletion, QJsonObject row);

    bool isWatching() const { return !m_businessId.isEmpty(); }
    bool isManager() const { return m_isManager; }

private:
    void remember(const QString &key);

    std::shared_ptr<TeamRepository> m_repository;
    db::DatabaseHandle m_ledger;
    Clock &m_clock;
    TeamNotificationPort &m_port;
    std::function<QString()> m_selfId;
    QString m_businessId;
    bool m_isManager = false;
    QDateTime m_startedAt;
    QDateTime m_quietUntil;
    QSet<QString> m_seen;
    std::deque<QString> m_seenOrder;
};

} // namespace kp
