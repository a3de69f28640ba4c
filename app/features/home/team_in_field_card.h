#pragma once

// The home's card "EKİBİM SAHADA" for the owner and partners of a wholesale business with a
// team: how many team members sent a position in the last five minutes out of the whole team,
// and how many cash handovers wait for the user's decision; a tap opens "Sahadakiler". It takes
// no space in a retail business, for staff, or while the user works alone.
//
//   TeamInFieldCardState { id: card }   // card.start(); card.shown, card.mainLine, card.open()
//
// The figures are loaded once per business (again after "Sahadakiler" closes); an answer that
// arrives after the business changed belongs to the other business and is dropped.

#include "features/field/cash_handover_service.h"
#include "features/field/member_location_service.h"
#include "ui/screen_state_base.h"

#include <QPointer>

namespace kp {

class TeamService;

class TeamInFieldCardState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    /// "{0} / {1} kişi sahada", or "Şu an konum paylaşan yok" while nobody is live.
    Q_PROPERTY(QString mainLine READ mainLine NOTIFY changed)
    /// "{0} kasa teslimi onayınızı bekliyor"; empty while none waits.
    Q_PROPERTY(QString pendingLine READ pendingLine NOTIFY changed)

public:
    explicit TeamInFieldCardState(QObject *parent = nullptr);

    /// A wholesale business is open, the user manages it and its team has more than one member.
    bool shown() const;
    QString mainLine() const;
    QString pendingLine() const;
    /// Team members whose latest position is live (positions of people no longer in the team
    /// are not counted).
    int liveCount() const;
    int pendingCount() const { return m_pending; }
    /// The business the figures were last loaded for; empty before the first load.
    QString loadedBusiness() const { return m_businessId; }

    /// Follows the session and the team from now on and loads when a business is due.
    Q_INVOKABLE void start();
    /// Opens "Sahadakiler".
    Q_INVOKABLE void open();
    /// A page opened from the card closed: the figures are loaded again.
    Q_INVOKABLE void routeClosed(const QString &route, const QVariant &result);

    void setLocations(MemberLocationService *locations) { m_locations = locations; }
    void setHandovers(CashHandoverService *handovers) { m_handovers = handovers; }
    /// The team counted (tests); the app's team holder otherwise.
    void setTeam(TeamService *team);

Q_SIGNALS:
    void changed();

private:
    /// Loads when a user is signed in, the business is wholesale and not loaded yet.
    void loadIfDue();
    void reload();
    QCoro::Task<> load(QString businessId);
    TeamService &team() const;

    MemberLocationService *m_locations = nullptr;
    CashHandoverService *m_handovers = nullptr;
    QPointer<TeamService> m_team;
    QList<QMetaObject::Connection> m_teamConnections;
    bool m_started = false;
    QString m_businessId;
    QList<MemberPosition> m_positions;
    int m_pending = 0;
    quint64 m_generation = 0;
};

} // namespace kp
