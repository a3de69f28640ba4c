#pragma once

// One member's route for one weekday: the business's active dealers with a tick each, numbered
// in the order they are ticked. Saving writes the weekday into the ticked dealers' visit days,
// takes it out of the unticked ones, gives newly planned dealers to the member where the acting
// user may, and stores the ticked order as the dealers' route positions. The page answers true
// after a save and false when there was nothing to save.
//
//   RoutePlanningState { id: plan; weekday: page.weekday; memberId: page.memberId }
//   // then plan.start(); rows, toggle(id), save()

#include "features/business/team_role.h"
#include "features/field/route_repository.h"
#include "ui/screen_state_base.h"

#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace kp {

/// The translated weekday name, 1 = "Pazartesi" … 7 = "Pazar"; empty outside 1..7.
QString routeWeekdayName(int weekday);

/// The team's display names by user id, for "Sorumlusu: {0}"; members without a name are left
/// out (they show as "başka personel").
QVariantMap teamMemberNames(const QList<TeamMember> &members);

class RoutePlanningState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The weekday planned, 1..7 (1 = Monday).
    Q_PROPERTY(int weekday READ weekday WRITE setWeekday NOTIFY inputsChanged)
    /// Whose route is planned; empty for the signed-in user.
    Q_PROPERTY(QString memberId READ memberId WRITE setMemberId NOTIFY inputsChanged)
    /// Team members' display names by user id, for "Sorumlusu: {0}". Without names given, the
    /// team's names are taken from the team service and follow its changes.
    Q_PROPERTY(QVariantMap memberNames READ memberNames WRITE setMemberNames NOTIFY inputsChanged)
    /// "{0} Rotası".
    Q_PROPERTY(QString title READ title NOTIFY inputsChanged)
    Q_PROPERTY(QString helpText READ helpText NOTIFY inputsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)
    /// Why the dealers could not be read; empty when they were.
    Q_PROPERTY(QString loadError READ loadError NOTIFY stateChanged)
    /// More than 8 dealers: the search field shows.
    Q_PROPERTY(bool showSearch READ showSearch NOTIFY stateChanged)
    /// The business has no dealer at all.
    Q_PROPERTY(bool noDealers READ noDealers NOTIFY stateChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY stateChanged)
    /// The shown dealers, in name order: maps of id, name, ticked, position (0 when not ticked)
    /// and subtitle.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY stateChanged)
    /// "{0} bayi" while something is ticked, else empty.
    Q_PROPERTY(QString countText READ countText NOTIFY stateChanged)
    /// The ticks differ from the stored plan: "Kaydet" is enabled.
    Q_PROPERTY(bool hasChanges READ hasChanges NOTIFY stateChanged)

public:
    explicit RoutePlanningState(QObject *parent = nullptr);

    int weekday() const { return m_weekday; }
    void setWeekday(int v);
    QString memberId() const { return m_memberId; }
    void setMemberId(const QString &v);
    QVariantMap memberNames() const { return m_memberNames; }
    void setMemberNames(const QVariantMap &v);
    QString title() const;
    QString helpText() const;
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    QString loadError() const { return m_loadError; }
    bool showSearch() const { return m_dealers.size() > 8; }
    bool noDealers() const { return !m_loading && m_loadError.isEmpty() && m_dealers.isEmpty(); }
    QString searchText() const { return m_search; }
    void setSearchText(const QString &v);
    QVariantList rows() const;
    QString countText() const;
    bool hasChanges() const { return m_selection != m_initial; }

    /// Reads the dealers once; a failed read ends the loading with its message.
    Q_INVOKABLE void start();
    /// Ticks or unticks the dealer; a tick puts it at the end of the order.
    Q_INVOKABLE void toggle(const QString &customerId);
    /// Writes the plan and closes the page (nothing while a save runs).
    Q_INVOKABLE void save();

    void setRepository(std::shared_ptr<RouteRepository> repository);
    /// The member whose route is planned: the given one, else the signed-in user.
    QString effectiveMember() const;
    /// The ticked dealers' ids in route order.
    QStringList order() const { return m_order; }

Q_SIGNALS:
    void inputsChanged();
    void stateChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> write();
    QString subtitleOf(const db::Customer &dealer) const;

    std::shared_ptr<RouteRepository> m_repository;
    int m_weekday = 1;
    QString m_memberId;
    QVariantMap m_memberNames;
    /// The names came from the team service (not from setMemberNames).
    bool m_namesFromTeam = true;
    bool m_loading = true;
    bool m_started = false;
    bool m_saving = false;
    QString m_loadError;
    QString m_search;
    QVector<db::Customer> m_dealers;
    QSet<QString> m_initial;
    QSet<QString> m_selection;
    QStringList m_order;
};

} // namespace kp
