#pragma once

// "Sahadakiler": the owner's list of the field team, one card per member of the team in the
// team's order (the signed-in user too): the live dot, the movement, how long ago the last
// position came, the battery and the stops visited today, with the way into the member's day
// and onto the route map.
//
//   FieldMapState { id: field }   // field.start(); field.reload(); field.openMemberDay(userId)
//
// It loads again every 30 seconds while open; "Yenile" and a pull on the list load at once. A
// load that ends after a newer one started is dropped, so an old answer never replaces a newer
// one, and nothing arrives after the screen closed.

#include "features/field/member_location_service.h"
#include "features/field/route_repository.h"
#include "ui/screen_state_base.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace kp {

class TeamService;

/// Today's visits of the business per member (`user_id`), skipped visits left out.
QCoro::Task<Result<QHash<QString, int>>> countTodayVisitsByMember(
    std::shared_ptr<RouteRepository> repository, QString businessId, QDateTime now);

/// The position as the member-day route takes it: userId, latitude, longitude, recordedAt and,
/// when known, speedKmh and batteryPct.
QVariantMap memberPositionArgument(const MemberPosition &position);

class FieldMapState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The user manages the business (owner or admin) and so sees the team.
    Q_PROPERTY(bool canManage READ canManage NOTIFY teamChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY contentChanged)
    /// The failed load's message; empty after a load that succeeded.
    Q_PROPERTY(QString error READ error NOTIFY contentChanged)
    /// "Henüz ekip üyeniz yok. …" when the team has no member; empty otherwise.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY teamChanged)
    /// One map per team member in the team's order: userId, title, subtitle, live,
    /// hasPosition, manager (owner or admin).
    Q_PROPERTY(QVariantList members READ members NOTIFY membersChanged)

public:
    explicit FieldMapState(QObject *parent = nullptr);

    bool canManage() const;
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    QString emptyText() const;
    QVariantList members() const;

    /// Loads now and every 30 seconds from then on.
    Q_INVOKABLE void start();
    Q_INVOKABLE void reload();
    /// The member's day, with the member's name and latest position.
    Q_INVOKABLE void openMemberDay(const QString &userId);
    /// The route map on the member.
    Q_INVOKABLE void openMemberMap(const QString &userId);
    /// The route map of the whole team.
    Q_INVOKABLE void openTeamMap();

    void setRepository(std::shared_ptr<RouteRepository> repository);
    void setLocations(MemberLocationService *locations) { m_locations = locations; }
    /// The team listed (tests); the app's team holder otherwise.
    void setTeam(TeamService *team);
    bool refreshing() const { return m_refresh.isActive(); }
    int refreshInterval() const { return m_refresh.interval(); }

Q_SIGNALS:
    void teamChanged();
    void contentChanged();
    void membersChanged();

private:
    QCoro::Task<> load();
    MemberLocationService &locations() const;
    TeamService *team();
    const TeamService *team() const;
    const MemberPosition *positionOf(const QString &userId) const;
    QString titleOf(const QString &userId) const;

    std::shared_ptr<RouteRepository> m_repository;
    MemberLocationService *m_locations = nullptr;
    QPointer<TeamService> m_team;
    QMetaObject::Connection m_teamConnection;
    QMetaObject::Connection m_roleConnection;
    bool m_loading = true;
    QString m_error;
    QList<MemberPosition> m_positions;
    QHash<QString, int> m_visits;
    quint64 m_generation = 0;
    QTimer m_refresh;
};

} // namespace kp
