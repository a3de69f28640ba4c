/*
 * Turns the team service's data into the rows and flags of the team screen and runs the actions
 * started there. Signals of the service, a language change or a business change lead to rebuild,
 * which refills the list models for the viewer's role and then emits contentChanged. An action
 * starts a coroutine in the background, which may ask for confirmation, calls the service and
 * reports through a snack bar. After each wait a flow checks that the screen state still exists
 * before it touches a member. The rows are not edited by the actions; they follow the service's
 * signals.
 */
#include "features/business/team_screen_state.h"

#include "core/background_task.h"
#include "core/clock.h"
#include "core/language_change.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/business/business_service.h"
#include "features/business/team_invite_text.h"
#include "features/business/team_service.h"
#include "ui/clipboard_service.h"
#include "ui/screen_prompts.h"
#include "ui/snack_bars.h"

#include <QVariantMap>

namespace kp {

namespace {

std::optional<TeamScreenBusiness> currentBusinessOfTheApp()
{
    // Read anew on each call, so the screen follows a change of business without keeping a copy of
    // its own.
    const auto &current = StateHolders::instance().get<BusinessService>().currentBusiness();
    if (!current)
        return std::nullopt;
    return TeamScreenBusiness { current->id, current->name };
}

TeamRoleRow roleRow(TeamRole role)
{
    return TeamRoleRow { teamRoleKey(role), roleLabel(role),
        TeamScreenState::roleDescription(role) };
}

/// The request card's contact line: the e-mail and whether it was confirmed, or the phone number
/// of an account opened by phone.
QString joinRequestContactLine(const JoinRequest &request)
{
    // Without an e-mail or a phone number this is already the "E-posta yok" text, which is why
    // that case gets no suffix below.
    const QString contact = joinRequestContact(request);
    // The + operators bind tighter than ?:, so the bracketed suffix belongs to the phone case
    // only, as in "0532 123 45 67 (telefon numarası)".
    if (request.email.isEmpty())
        return request.phone.isEmpty() ? contact
                                       : contact + QStringLiteral(" (")
                + translate(QStringLiteral("telefon numarası")) + QStringLiteral(")");
    return contact + QStringLiteral(" (")
        + (request.emailVerified ? translate(QStringLiteral("doğrulanmış e-posta"))
                                 : translate(QStringLiteral("doğrulanmamış e-posta")))
        + QStringLiteral(")");
}

} // namespace

TeamScreenState::TeamScreenState(QObject *parent)
    : TeamScreenState(StateHolders::instance().get<TeamService>(), currentBusinessOfTheApp, parent)
{
    // The delegated constructor has already built the rows once. This connection is still needed
    // because hasBusiness is announced through contentChanged, which rebuild emits.
    auto &businesses = StateHolders::instance().get<BusinessService>();
    connect(&businesses, &BusinessService::currentBusinessIdChanged, this, [this] { rebuild(); });
}

TeamScreenState::TeamScreenState(
    TeamService &team, std::function<std::optional<TeamScreenBusiness>()> business, QObject *parent)
    : QObject(parent)
    , m_business(std::move(business))
    , m_members(new TeamMemberListModel(this))
    , m_invites(new TeamInviteListModel(this))
    , m_joinRequests(new TeamJoinRequestListModel(this))
    , m_inviteRoles(new TeamRoleListModel(this))
    , m_roleGuide(new TeamRoleListModel(this))
    , m_prompts(new ScreenPrompts(this))
{
    // The rows hold finished, translated texts, so a new language reaches them only by building
    // them again.
    connect(&LanguageChange::instance(), &LanguageChange::changed, this, [this] { rebuild(); });
    // Comes last because it calls rebuild, which writes to the models created above.
    setTeam(&team);
}

TeamScreenState::~TeamScreenState()
{
    // The token goes before the prompts are cancelled: a flow that wakes up from a cancelled
    // question then finds it expired and returns without using this object.
    m_alive.reset();
    m_prompts->cancel();
}

void TeamScreenState::setTeam(TeamService *team)
{
    // Drops the connections to the previous service first, so that it can't trigger rebuilds here
    // any more.
    for (const auto &connection : std::as_const(m_teamConnections))
        disconnect(connection);
    m_teamConnections.clear();
    m_team = team;
    if (team) {
        m_teamConnections << connect(team, &TeamService::teamChanged, this, [this] { rebuild(); })
                          << connect(team, &TeamService::roleChanged, this, [this] { rebuild(); })
                          << connect(
                                 team, &TeamService::isLoadingChanged, this, [this] { rebuild(); })
                          << connect(
                                 team, &TeamService::lastErrorChanged, this, [this] { rebuild(); });
    }
    // Runs for a null team too, which empties the member, invitation and request lists.
    rebuild();
}

std::optional<TeamScreenBusiness> TeamScreenState::business() const
{
    // An empty std::function would throw when called, so it counts as no business selected.
    return m_business ? m_business() : std::nullopt;
}

TeamService &TeamScreenState::team() const
{
    // Precondition: m_team is not null. It is a QPointer and clears itself when the service is
    // destroyed, so callers check it first, and again after a wait.
    return *m_team;
}

Clock &TeamScreenState::clock() const
{
    return m_clock ? *m_clock : Clock::system();
}

ClipboardService &TeamScreenState::clipboard() const
{
    return m_clipboard ? *m_clipboard : ClipboardService::instance();
}

SnackBars &TeamScreenState::snackBars() const
{
    return m_snackBars ? *m_snackBars : SnackBars::instance();
}

bool TeamScreenState::isLoading() const
{
    return m_team && m_team->isLoading();
}

QString TeamScreenState::lastError() const
{
    return m_team ? m_team->lastError() : QString();
}

bool TeamScreenState::isManager() const
{
    return m_team && m_team->isOwnerOrAdmin();
}

bool TeamScreenState::isOwner() const
{
    // The role counts only once the membership is known; until then the owner's lists and choices
    // stay hidden.
    return m_team && m_team->isMembershipKnown() && m_team->role() == TeamRole::owner;
}

bool TeamScreenState::guideOpenAtStart() const
{
    // A team not yet loaded has no members and so also gives true; with 2 members it is false.
    return m_team && m_team->members().size() < 2;
}

QStringList TeamScreenState::setupSteps() const
{
    return teamSetupSteps();
}

QString TeamScreenState::roleDescription(TeamRole role)
{
    switch (role) {
    case TeamRole::owner:
        return translate(QStringLiteral("İşletmenin sahibi. Her yetkiye sahip."));
    case TeamRole::admin:
        return translate(
            QStringLiteral("Ortak: satış, defter, ürün, rapor ve ekip. İşletmeyi silemez."));
    // Leaves the switch for the return below, which also gives a value outside the enum the staff
    // text.
    case TeamRole::staff:
        break;
    }
    return translate(QStringLiteral(
        "Personel: satış, tahsilat, müşteri ve stok girer. Raporları ve ciro özetini görmez — "
        "patron isterse ürün/fiyat ve rapor yetkisini tek tek açabilir."));
}

void TeamScreenState::rebuild()
{
    // Both flags are read once, so all lists of this pass are built for the same standing. Both
    // are false without a team, which is what allows m_team to be used unchecked inside the
    // manager and owner blocks.
    const bool manager = isManager();
    const bool owner = isOwner();
    const QString self = m_team ? m_team->selfId() : QString();

    QVector<TeamMemberRow> members;
    if (m_team) {
        for (const TeamMember &member : m_team->members()) {
            // Viewers who are not managers get just their own card; the other members never reach
            // the model.
            const bool isSelf = member.userId == self;
            if (!manager && !isSelf)
                continue;
            // Only the owner touches a partner's membership or makes a partner.
            const bool menu = manager && !isSelf && member.role != TeamRole::owner
                && (member.role != TeamRole::admin || owner);
            // The values are positional and must follow the field order of TeamMemberRow. An owner
            // looking at a partner gets the menu with "Personel yap" and no product switch. A
            // partner looking at staff gets the menu and the switch, but neither role change. A
            // partner looking at another partner gets no menu.
            members.append(TeamMemberRow { member.userId, memberDisplayName(member, isSelf),
                roleLabel(member.role), teamRoleKey(member.role), menu,
                menu && owner && member.role != TeamRole::admin,
                menu && member.role != TeamRole::staff, menu && member.role == TeamRole::staff,
                member.urunYetkisi });
        }
    }
    m_members->updateRows(members);

    QVector<TeamInviteRow> invites;
    if (manager) {
        // One instant serves all invitations of this pass. The validity texts are fixed here and
        // change only with the next rebuild.
        const QDateTime now = clock().now();
        for (const TeamInvite &invite : m_team->invites())
            invites.append(TeamInviteRow { invite.id, invite.code,
                roleLabel(invite.role) + QStringLiteral(" · ")
                    + inviteValidityText(invite.expiresAt, now) });
    }
    m_invites->setRowsIfChanged(invites);

    QVector<TeamJoinRequestRow> requests;
    if (owner) {
        for (const JoinRequest &request : m_team->joinRequests())
            requests.append(TeamJoinRequestRow { request.id, request.name,
                QStringLiteral(" · ") + roleLabel(request.role), joinRequestContactLine(request),
                translate(QStringLiteral("Doğrulama kodu: {0}"), { request.verificationCode }) });
    }
    m_joinRequests->setRowsIfChanged(requests);

    QVector<TeamRoleRow> inviteRoles;
    // An owner gets partner and then staff, a partner gets staff only, and everybody else gets an
    // empty list.
    if (owner)
        inviteRoles.append(roleRow(TeamRole::admin));
    if (manager)
        inviteRoles.append(roleRow(TeamRole::staff));
    m_inviteRoles->setRowsIfChanged(inviteRoles);
    m_roleGuide->setRowsIfChanged(
        { roleRow(TeamRole::owner), roleRow(TeamRole::admin), roleRow(TeamRole::staff) });
    // Emitted last, so that whoever reads the properties in response finds the rows already
    // updated.
    emit contentChanged();
}

std::optional<TeamMember> TeamScreenState::memberOf(const QString &userId) const
{
    // Returns a copy, which stays usable in a flow even if the service replaces its list during a
    // wait.
    for (const TeamMember &member : team().members()) {
        if (member.userId == userId)
            return member;
    }
    return std::nullopt;
}

std::optional<TeamInvite> TeamScreenState::inviteOf(const QString &inviteId) const
{
    for (const TeamInvite &invite : team().invites()) {
        if (invite.id == inviteId)
            return invite;
    }
    return std::nullopt;
}

void TeamScreenState::load()
{
    const auto current = business();
    if (!current || !m_team)
        return;
    startInBackground(team().load(current->id), QStringLiteral("❌ [EKİP] Ekip yüklenemedi: "));
}

void TeamScreenState::copyCode(const QString &inviteId)
{
    // The invitation may have gone since the card was drawn; then nothing is copied and no message
    // appears.
    const auto invite = m_team ? inviteOf(inviteId) : std::nullopt;
    if (!invite)
        return;
    clipboard().setText(invite->code);
    snackBars().showSuccess(translate(QStringLiteral("Kod kopyalandı: {0}"), { invite->code }));
}

void TeamScreenState::shareInvite(const QString &inviteId)
{
    const auto invite = m_team ? inviteOf(inviteId) : std::nullopt;
    // The message names the business, so sharing needs a selected one, unlike copying the bare
    // code.
    const auto current = business();
    if (!invite || !current)
        return;
    clipboard().setText(teamInviteMessage(current->name, *invite, clock().now()));
    snackBars().showFor(
        translate(QStringLiteral("Kopyalandı. WhatsApp'ta mesaj kutusuna yapıştırın (Ctrl+V).")),
        6000);
}

QCoro::Task<bool> TeamScreenState::confirm(QString title, QString message, QString confirmLabel)
{
    QCoro::Task<QVariant> asking
        = m_prompts->ask({ { QStringLiteral("kind"), QStringLiteral("confirm") },
            { QStringLiteral("title"), title }, { QStringLiteral("message"), message },
            { QStringLiteral("confirmLabel"), confirmLabel },
            { QStringLiteral("cancelLabel"), translate(QStringLiteral("Vazgeç")) },
            { QStringLiteral("destructive"), true } });
    const QVariant answer = co_await asking;
    // Only a real bool true is a yes. The type check comes first because toBool would also convert
    // other types, such as a non-empty string; an empty answer is a no.
    co_return answer.typeId() == QMetaType::Bool &&answer.toBool();
}

void TeamScreenState::showOutcome(const std::optional<QString> &failure, const QString &success)
{
    // A failure is shown whatever the success text is. An empty success text means that success
    // stays silent, as after revoking an invitation or removing a member.
    if (failure)
        snackBars().showError(*failure);
    else if (!success.isEmpty())
        snackBars().showSuccess(success);
}

void TeamScreenState::revokeInvite(const QString &inviteId)
{
    startInBackground(revokeInviteFlow(inviteId), QStringLiteral("❌ [EKİP] Davet iptali: "));
}

// The id is taken by value because the coroutine outlives the call that started it; a reference
// could dangle after the first co_await. The other flows do the same with their strings.
QCoro::Task<void> TeamScreenState::revokeInviteFlow(QString inviteId)
{
    const auto invite = m_team ? inviteOf(inviteId) : std::nullopt;
    if (!invite)
        co_return;
    // This weak pointer lives in the coroutine's frame, not in the object, so it can still be
    // asked after the object is gone.
    std::weak_ptr<int> alive = m_alive;
    QCoro::Task<bool> asking = confirm(translate(QStringLiteral("Davet iptal edilsin mi?")),
        translate(QStringLiteral("{0} kodu bir daha çalışmaz."), { invite->code }),
        translate(QStringLiteral("İptal Et")));
    // The order matters: the answer is awaited first, then the token is tested, and only then is
    // m_team read. The service can disappear while the question is open, hence the second test of
    // it.
    if (!co_await asking || alive.expired() || !m_team)
        co_return;
    QCoro::Task<std::optional<QString>> revoking = team().revokeInvite(inviteId);
    const std::optional<QString> failure = co_await revoking;
    if (!alive.expired())
        showOutcome(failure, {});
}

void TeamScreenState::createInvite(const QString &roleKey)
{
    // The key is parsed before the flow starts; a key that is neither "owner" nor "admin" asks for
    // a staff invitation.
    startInBackground(
        createInviteFlow(parseTeamRole(roleKey)), QStringLiteral("❌ [EKİP] Davet üretimi: "));
}

QCoro::Task<void> TeamScreenState::createInviteFlow(TeamRole role)
{
    if (!m_team)
        co_return;
    // There is no question here, so the token is needed only for the wait on the service.
    std::weak_ptr<int> alive = m_alive;
    QCoro::Task<std::optional<QString>> creating = team().createInvite(role);
    const std::optional<QString> failure = co_await creating;
    if (!alive.expired())
        showOutcome(failure, translate(QStringLiteral("Davet kodu hazır. Paylaşın.")));
}

void TeamScreenState::changeRole(const QString &userId, const QString &roleKey)
{
    startInBackground(
        changeRoleFlow(userId, parseTeamRole(roleKey)), QStringLiteral("❌ [EKİP] Rol: "));
}

QCoro::Task<void> TeamScreenState::changeRoleFlow(QString userId, TeamRole role)
{
    if (!m_team)
        co_return;
    std::weak_ptr<int> alive = m_alive;
    QCoro::Task<std::optional<QString>> changing = team().changeRole(userId, role);
    const std::optional<QString> failure = co_await changing;
    // The label is made after the wait, in the language that is current by then.
    if (!alive.expired())
        showOutcome(
            failure, translate(QStringLiteral("Rol güncellendi: {0}"), { roleLabel(role) }));
}

void TeamScreenState::removeMember(const QString &userId)
{
    startInBackground(removeMemberFlow(userId), QStringLiteral("❌ [EKİP] Üye çıkarma: "));
}

QCoro::Task<void> TeamScreenState::removeMemberFlow(QString userId)
{
    // Looked up before asking because the question names the member; an unknown id ends the flow
    // without a prompt.
    const auto member = m_team ? memberOf(userId) : std::nullopt;
    if (!member)
        co_return;
    std::weak_ptr<int> alive = m_alive;
    QCoro::Task<bool> asking = confirm(translate(QStringLiteral("Ekipten çıkarılsın mı?")),
        translate(QStringLiteral("{0} bu işletmeyi bir daha göremez. Girdiği satış ve tahsilat "
                                 "kayıtları defterde KALIR."),
            { memberDisplayName(*member, false) }),
        translate(QStringLiteral("Çıkar")));
    if (!co_await asking || alive.expired() || !m_team)
        co_return;
    // Uses the id rather than the copy taken above, which served only for the question's text.
    QCoro::Task<std::optional<QString>> removing = team().removeMember(userId);
    const std::optional<QString> failure = co_await removing;
    if (!alive.expired())
        showOutcome(failure, {});
}

void TeamScreenState::setProductRight(const QString &userId, bool on)
{
    startInBackground(setProductRightFlow(userId, on), QStringLiteral("❌ [EKİP] Yetki: "));
}

QCoro::Task<void> TeamScreenState::setProductRightFlow(QString userId, bool on)
{
    const auto member = m_team ? memberOf(userId) : std::nullopt;
    if (!member)
        co_return;
    std::weak_ptr<int> alive = m_alive;
    QCoro::Task<std::optional<QString>> setting = team().setRights(userId, on, std::nullopt);
    const std::optional<QString> failure = co_await setting;
    if (alive.expired())
        co_return;
    // The name comes from the copy taken before the wait, so it is there even if the member has
    // left the list. With isSelf false, a member without a name appears by role label.
    const QString name = memberDisplayName(*member, false);
    const QString what = translate(QStringLiteral("ürün ve fiyat"));
    showOutcome(failure,
        on ? translate(QStringLiteral("{0} artık {1} düzenleyebilir"), { name, what })
           : translate(QStringLiteral("{0} için {1} kapatıldı"), { name, what }));
}

void TeamScreenState::decideJoinRequest(const QString &requestId, bool approve)
{
    startInBackground(decideFlow(requestId, approve), QStringLiteral("❌ [EKİP] Katılım kararı: "));
}

QCoro::Task<void> TeamScreenState::decideFlow(QString requestId, bool approve)
{
    // While one decision is being sent, a press on any request is dropped before a question is
    // asked.
    if (!m_team || m_busy)
        co_return;
    // Copied out of the service's list, since the texts below are built from it and the list may
    // change during the waits.
    std::optional<JoinRequest> request;
    for (const JoinRequest &r : team().joinRequests()) {
        if (r.id == requestId)
            request = r;
    }
    if (!request)
        co_return;
    std::weak_ptr<int> alive = m_alive;
    QString title, message, label;
    if (approve) {
        title = translate(QStringLiteral("Bu kişiye erişim verilsin mi?"));
        label = translate(QStringLiteral("Kişiyi doğruladım, onayla"));
        // The warning follows the requested role: a partner gains access to management and
        // financial data, while any other role gets the staff wording.
        const QString warning = request->role == TeamRole::admin
            ? translate(QStringLiteral("Ortak rolü yönetim ve mali verilere erişim verir."))
            : translate(QStringLiteral("Onayladığınızda işletmenize personel olarak katılacak."));
        message = translate(QStringLiteral("{0}\n{1}\nRol: {2}\n\nPersonelle doğrudan görüşüp "
                                           "{3} kodunu karşılaştırın. {4}"),
            { request->name, request->email, roleLabel(request->role), request->verificationCode,
                warning });
    } else {
        title = translate(QStringLiteral("Talep reddedilsin mi?"));
        message = translate(
            QStringLiteral("Talep reddedilecek ve bu davet bağlantısı iptal edilecek."));
        label = translate(QStringLiteral("Reddet"));
    }
    QCoro::Task<bool> asking = confirm(title, message, label);
    // A second press while the first decision is on its way does nothing.
    if (!co_await asking || alive.expired() || !m_team || m_busy)
        co_return;
    // Set only after the confirmation, so an open question does not disable the buttons;
    // cancelling it leaves nothing to undo.
    m_busy = true;
    emit busyChanged();
    QCoro::Task<std::optional<QString>> deciding = team().decideJoinRequest(requestId, approve);
    const std::optional<QString> failure = co_await deciding;
    // Must come before m_busy is cleared, because that would write to a destroyed object.
    if (alive.expired())
        co_return;
    // Cleared on failure as well as success, so the decision can be tried again after an error.
    m_busy = false;
    emit busyChanged();
    showOutcome(failure,
        approve ? translate(QStringLiteral("Katılım onaylandı"))
                : translate(QStringLiteral("Talep reddedildi")));
}

} // namespace kp
