#pragma once

// The state of the team screen ("/settings/team"). It keeps no team data of its own: it shows
// TeamService (members, open invitations, join requests, the viewer's standing) and calls its
// operations; what each role may see and do is decided here, so tests cover it without a
// window. Managers (owner or partner) see every member, the invitations and the menus; the
// owner also the join requests; everybody else only their own card and who sees what.
//
//     TeamScreenState { id: team }   // QML; team.load() once the screen is shown

#include "features/business/team_role.h"
#include "features/business/team_screen_rows.h"
#include "ui/screen_prompts.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class ClipboardService;
class Clock;
class ScreenPrompts;
class SnackBars;
class TeamService;

/// The business the screen works on.
struct TeamScreenBusiness
{
    QString id;
    QString name;
};

class TeamScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// A business is selected; without one the body is only "Önce bir işletme seçin".
    Q_PROPERTY(bool hasBusiness READ hasBusiness NOTIFY contentChanged)
    /// A load of the team runs (the thin progress bar).
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY contentChanged)
    /// The last failed read of the team; empty when none (the error banner).
    Q_PROPERTY(QString lastError READ lastError NOTIFY contentChanged)
    /// Owner or partner: every member, invitations, menus and the set-up guide.
    Q_PROPERTY(bool isManager READ isManager NOTIFY contentChanged)
    /// The owner: join requests and partner invitations.
    Q_PROPERTY(bool isOwner READ isOwner NOTIFY contentChanged)
    /// The set-up guide starts open (the team has fewer than 2 members).
    Q_PROPERTY(bool guideOpenAtStart READ guideOpenAtStart NOTIFY contentChanged)
    /// A join-request decision is being sent: its buttons are disabled.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    /// The member cards this viewer sees.
    Q_PROPERTY(kp::TeamMemberListModel *members READ members CONSTANT)
    /// The open invitations (managers).
    Q_PROPERTY(kp::TeamInviteListModel *invites READ invites CONSTANT)
    /// The pending join requests (owner).
    Q_PROPERTY(kp::TeamJoinRequestListModel *joinRequests READ joinRequests CONSTANT)
    /// The roles this viewer may invite: partner for the owner only, and staff.
    Q_PROPERTY(kp::TeamRoleListModel *inviteRoles READ inviteRoles CONSTANT)
    /// Owner, partner and staff with what each sees ("Kim neyi görür?").
    Q_PROPERTY(kp::TeamRoleListModel *roleGuide READ roleGuide CONSTANT)
    /// The four set-up steps of the guide.
    Q_PROPERTY(QStringList setupSteps READ setupSteps NOTIFY contentChanged)
    /// The confirmations the screen asks (kind "confirm": title, message, confirmLabel).
    Q_PROPERTY(kp::ScreenPrompts *prompts READ prompts CONSTANT)

public:
    /// The app's team service and current business.
    explicit TeamScreenState(QObject *parent = nullptr);
    /// A given team service and business (tests).
    TeamScreenState(TeamService &team, std::function<std::optional<TeamScreenBusiness>()> business,
        QObject *parent = nullptr);
    ~TeamScreenState() override;

    /// Replaces the process-wide pieces (tests).
    void setClock(Clock *clock) { m_clock = clock; }
    void setClipboard(ClipboardService *clipboard) { m_clipboard = clipboard; }
    void setSnackBars(SnackBars *snackBars) { m_snackBars = snackBars; }

    bool hasBusiness() const { return business().has_value(); }
    bool isLoading() const;
    QString lastError() const;
    bool isManager() const;
    bool isOwner() const;
    bool guideOpenAtStart() const;
    bool busy() const { return m_busy; }
    TeamMemberListModel *members() const { return m_members; }
    TeamInviteListModel *invites() const { return m_invites; }
    TeamJoinRequestListModel *joinRequests() const { return m_joinRequests; }
    TeamRoleListModel *inviteRoles() const { return m_inviteRoles; }
    TeamRoleListModel *roleGuide() const { return m_roleGuide; }
    QStringList setupSteps() const;
    ScreenPrompts *prompts() const { return m_prompts; }

    /// The role's description of the invite sheet and the guide card.
    static QString roleDescription(TeamRole role);

    /// Loads the team of the current business (opening and pull-down).
    Q_INVOKABLE void load();
    /// The code goes to the clipboard; "Kod kopyalandı: {0}".
    Q_INVOKABLE void copyCode(const QString &inviteId);
    /// The invitation message goes to the clipboard, for pasting into WhatsApp.
    Q_INVOKABLE void shareInvite(const QString &inviteId);
    /// Asks, then revokes the invitation.
    Q_INVOKABLE void revokeInvite(const QString &inviteId);
    /// A role chosen on the invite sheet: a new code for it.
    Q_INVOKABLE void createInvite(const QString &roleKey);
    /// "Ortak yap" / "Personel yap".
    Q_INVOKABLE void changeRole(const QString &userId, const QString &roleKey);
    /// Asks, then removes the member.
    Q_INVOKABLE void removeMember(const QString &userId);
    /// The product switch of a staff member's card.
    Q_INVOKABLE void setProductRight(const QString &userId, bool on);
    /// Asks, then approves or rejects the join request.
    Q_INVOKABLE void decideJoinRequest(const QString &requestId, bool approve);

    /// The flows behind the invokables, awaitable (tests).
    QCoro::Task<void> revokeInviteFlow(QString inviteId);
    QCoro::Task<void> createInviteFlow(TeamRole role);
    QCoro::Task<void> changeRoleFlow(QString userId, TeamRole role);
    QCoro::Task<void> removeMemberFlow(QString userId);
    QCoro::Task<void> setProductRightFlow(QString userId, bool on);
    QCoro::Task<void> decideFlow(QString requestId, bool approve);

Q_SIGNALS:
    void contentChanged();
    void busyChanged();

private:
    void setTeam(TeamService *team);
    std::optional<TeamScreenBusiness> business() const;
    TeamService &team() const;
    Clock &clock() const;
    ClipboardService &clipboard() const;
    SnackBars &snackBars() const;
    void rebuild();
    std::optional<TeamMember> memberOf(const QString &userId) const;
    std::optional<TeamInvite> inviteOf(const QString &inviteId) const;
    QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel);
    void showOutcome(const std::optional<QString> &failure, const QString &success);

    QPointer<TeamService> m_team;
    std::function<std::optional<TeamScreenBusiness>()> m_business;
    Clock *m_clock = nullptr;
    ClipboardService *m_clipboard = nullptr;
    SnackBars *m_snackBars = nullptr;
    bool m_busy = false;
    TeamMemberListModel *m_members;
    TeamInviteListModel *m_invites;
    TeamJoinRequestListModel *m_joinRequests;
    TeamRoleListModel *m_inviteRoles;
    TeamRoleListModel *m_roleGuide;
    ScreenPrompts *m_prompts;
    QList<QMetaObject::Connection> m_teamConnections;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace kp
