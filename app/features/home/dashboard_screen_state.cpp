/*
 * Decides when the dashboard screen loads, syncs and recomputes, and keeps the staff card, quick
 * actions, notices and checklist message ready for QML. Changes of session, team role or feature
 * switches arrive as signals. Rows and texts are rebuilt at once, while loads and context updates
 * are put off to the next event loop turn, so a burst of signals costs one run. Figures are
 * requested through the DashboardScreenPort in coroutines. After each await they check the alive
 * token before touching a member, because the screen may be gone by then. Pages opened from a task
 * or from the staff card are remembered by route, so closing one refreshes what it may have
 * changed.
 */
#include "features/home/dashboard_screen_state.h"

#include "core/analytics_service.h"
#include "core/background_task.h"
#include "core/preferences.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/business/team_service.h"
#include "features/home/home_features_provider.h"
#include "ui/snack_bars.h"

#include <QTimer>

namespace kp {

namespace {

const QString kCashHandoverRoute = QStringLiteral("/orders/cash-handover");
const QString kVanStockRoute = QStringLiteral("/orders/van-stock");

} // namespace

// Rows come in a fixed order: records, van, handover. A count of 0 or a missing van gives no row,
// so the result can be empty. With 3 records, no van and an approved handover there are two rows,
// neither with a route.
QVector<StaffTodayLineRow> staffTodayLines(const StaffTodaySummary &figures)
{
    QVector<StaffTodayLineRow> lines;
    if (figures.recordCount > 0)
        lines.append({ QStringLiteral("✎"),
            translate(QStringLiteral("{0} kayıt girdin"), { figures.recordCount }), {} });
    if (figures.vanItemCount && *figures.vanItemCount > 0)
        lines.append({ QStringLiteral("▣"),
            translate(QStringLiteral("{0} kalem araçta"), { *figures.vanItemCount }),
            kVanStockRoute });
    // The two handover texts a staff member acts on read the same in every language: the
    // field team's instructions name them word for word.
    switch (figures.handoverState) {
    case KasaTeslimDurumu::yapilmadi:
        lines.append(
            { QStringLiteral("₺"), QStringLiteral("Kasa teslimini yap"), kCashHandoverRoute });
        break;
    case KasaTeslimDurumu::onayBekliyor:
        lines.append({ QStringLiteral("◷"), QStringLiteral("Kasa teslim edildi · onay bekliyor"),
            kCashHandoverRoute });
        break;
    case KasaTeslimDurumu::onaylandi:
        lines.append(
            { QStringLiteral("✓"), translate(QStringLiteral("Kasa teslimi onaylandı")), {} });
        break;
    case KasaTeslimDurumu::reddedildi:
        lines.append({ QStringLiteral("!"), translate(QStringLiteral("Kasa teslimi geri çevrildi")),
            kCashHandoverRoute });
        break;
    // An unknown handover adds no row. The state is listed instead of using a default label, so a
    // compiler that checks enum switches can point out a new state without a case.
    case KasaTeslimDurumu::bilinmiyor:
        break;
    }
    return lines;
}

QVariant StaffTodayLineListModel::data(const QModelIndex &index, int role) const
{
    // The upper bound keeps an index beyond the current rows from reaching row().
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const StaffTodayLineRow &line = row(index.row());
    switch (Role(role)) {
    case IconRole:
        return line.icon;
    case TextRole:
        return line.text;
    case RouteRole:
        return line.route;
    }
    return {};
}

QHash<int, QByteArray> StaffTodayLineListModel::roleNames() const
{
    // Delegates bind to these names as text, so a rename here has to be made in the QML too.
    return { { IconRole, "icon" }, { TextRole, "text" }, { RouteRole, "route" } };
}

// The null port makes the other constructor fall back to defaultDashboardScreenPort().
DashboardScreenState::DashboardScreenState(QObject *parent)
    : DashboardScreenState(nullptr, StateHolders::instance().get<TeamService>(),
        StateHolders::instance().get<HomeFeaturesProvider>(), Preferences::instance(),
        AnalyticsService::instance(), parent)
{ }

DashboardScreenState::DashboardScreenState(std::shared_ptr<DashboardScreenPort> port,
    TeamService &team, HomeFeaturesProvider &features, Preferences &prefs,
    AnalyticsService &analytics, QObject *parent)
    : ScreenStateBase(parent)
    , m_port(port ? std::move(port) : defaultDashboardScreenPort())
    , m_team(&team)
    , m_features(&features)
    , m_prefs(&prefs)
    , m_analytics(&analytics)
    , m_staffLines(new StaffTodayLineListModel(this))
    , m_quickActions(new NavTileListModel(this))
{
    followTeam();
    connect(m_features, &HomeFeaturesProvider::featuresChanged, this,
        &DashboardScreenState::rebuildQuickActions);
    connect(this, &DashboardScreenState::contextChanged, this,
        &DashboardScreenState::rebuildQuickActions);
    // The connections above only react to later changes, so the first set of tiles is built by
    // hand.
    rebuildQuickActions();
    connect(this, &ScreenStateBase::sessionChanged, this, [this] {
        emit greetingChanged();
        emit contextChanged();
        // Figures read for another business are dropped at once instead of staying on the card
        // until the new ones arrive.
        if (m_staffFor != session().businessId())
            setStaffToday(std::nullopt);
        scheduleContextUpdate();
        scheduleBusinessReload(session().businessId());
    });
    // The first reload follows the first frame, as every later one does.
    scheduleContextUpdate();
    scheduleBusinessReload();
}

DashboardScreenState::~DashboardScreenState() = default;

void DashboardScreenState::followTeam()
{
    // One change of standing may raise several of these signals. The emits below may then repeat,
    // but the context update is still scheduled once.
    for (auto changed : { &TeamService::isMembershipKnownChanged, &TeamService::roleChanged,
             &TeamService::isOwnerOrAdminChanged })
        connect(m_team, changed, this, [this] {
            emit contextChanged();
            emit staffTodayChanged();
            scheduleContextUpdate();
            // A standing that arrives after the business's reload still fills the staff card.
            if (roleKnown() && !canSeeMoney() && !m_staffToday && !m_lastLoaded.isEmpty())
                startInBackground(
                    refreshStaffToday(), QStringLiteral("⚠️ Personel özeti yüklenemedi: "));
        });
}

void DashboardScreenState::rebuildQuickActions()
{
    NavigationContext context;
    context.mode = wholesale() ? BusinessMode::wholesale : BusinessMode::retail;
    context.rolBiliniyor = roleKnown();
    // Until the membership is known the plan is made from the default standing, not from whatever
    // the team service holds.
    context.rights = roleKnown() ? m_team->membership() : Yetkiler::defaultStanding();
    // The filter holds a guarded pointer: with the provider gone, every target counts as enabled.
    const QPointer<HomeFeaturesProvider> features = m_features;
    const NavigationPlan plan = filterPlanByFeatures(NavigationPolicy::plan(context),
        [features](NavHedef target) { return !features || features->isTargetEnabled(target); });
    QVector<NavTileRow> tiles
        = hasBusiness() ? quickActionTiles(plan, context.mode) : QVector<NavTileRow> {};
    // Several signals lead here, often with the same result. Equal tiles leave the model
    // untouched.
    if (tiles != m_quickActions->rows())
        m_quickActions->setRows(std::move(tiles));
}

QString DashboardScreenState::greeting() const
{
    const QString name = session().businessName().trimmed();
    return translate(QStringLiteral("Hoş geldin, {0}"),
        { name.isEmpty() ? translate(QStringLiteral("Kullanıcı")) : name });
}

bool DashboardScreenState::roleKnown() const
{
    return m_team && m_team->isMembershipKnown();
}

// False also while the role is unknown, so a caller that means "staff" has to test roleKnown() as
// well.
bool DashboardScreenState::canSeeMoney() const
{
    return roleKnown() && m_team->membership().isOwnerOrAdmin();
}

bool DashboardScreenState::staffCardShown() const
{
    return roleKnown() && !canSeeMoney() && m_staffToday.has_value();
}

// Covers a card that has figures but no rows, such as 0 records, no van and an unknown handover.
QString DashboardScreenState::staffEmptyText() const
{
    return m_staffLines->count() == 0 ? translate(QStringLiteral("Bugün bekleyen iş görünmüyor."))
                                      : QString();
}

void DashboardScreenState::setLowStockCount(int count)
{
    if (count == m_lowStockCount)
        return;
    m_lowStockCount = count;
    emit noticesChanged();
}

void DashboardScreenState::setDebtorCount(int count)
{
    if (count == m_debtorCount)
        return;
    m_debtorCount = count;
    emit noticesChanged();
}

int DashboardScreenState::notificationBadge() const
{
    // The kp:: prefix is needed: the bare name would find this member, which takes no arguments.
    return kp::notificationBadge(m_lowStockCount, m_debtorCount);
}

QString DashboardScreenState::notificationTooltip() const
{
    return kp::notificationTooltip(m_lowStockCount, m_debtorCount);
}

QString DashboardScreenState::lowStockNotice() const
{
    return m_lowStockCount > 0
        ? translate(QStringLiteral("{0} ürünün stoğu azaldı"), { m_lowStockCount })
        : QString();
}

QString DashboardScreenState::debtorNotice() const
{
    return m_debtorCount > 0
        ? translate(QStringLiteral("{0} müşterinin borcu var"), { m_debtorCount })
        : QString();
}

// Either checklist setter can trigger the ready message. On the first build visibility has to be
// set before known: if known turns true while visible is still false, the checklist counts as
// finished.
void DashboardScreenState::setChecklistKnown(bool known)
{
    if (known == m_checklistKnown)
        return;
    m_checklistKnown = known;
    emit checklistChanged();
    considerReadyMessage();
}

void DashboardScreenState::setChecklistVisible(bool visible)
{
    if (visible == m_checklistVisible)
        return;
    m_checklistVisible = visible;
    emit checklistChanged();
    considerReadyMessage();
}

void DashboardScreenState::setLanguage(const QString &language)
{
    if (language == m_language)
        return;
    m_language = language;
    emit languageChanged();
    // The greeting and the notices are read through translate(); the language follower of the
    // base announces them when the switch changed them. The rows below are kept translated and
    // are made again here.
    rebuildQuickActions();
    // The rows are made again from the kept figures, so a language switch needs no new read.
    if (m_staffToday)
        m_staffLines->setRows(staffTodayLines(*m_staffToday));
    emit staffTodayChanged();
}

// The id only decides whether a reload is needed; the reload itself reads the session when it
// runs. Two switches within one turn therefore give one reload, for the later business.
void DashboardScreenState::scheduleBusinessReload(const QString &businessId)
{
    const QString id = businessId.isEmpty() ? session().businessId() : businessId;
    if (id.isEmpty() || id == m_lastLoaded || m_reloadScheduled)
        return;
    m_reloadScheduled = true;
    QTimer::singleShot(0, this, [this] {
        startInBackground(reloadForBusinessChange(), QStringLiteral("⚠️ Panel yüklenemedi: "));
    });
}

QCoro::Task<void> DashboardScreenState::reloadForBusinessChange()
{
    // Cleared before the first await, so a business change during the load can schedule its own
    // reload.
    m_reloadScheduled = false;
    const std::weak_ptr<int> alive = this->alive();
    const QString id = session().businessId();
    if (id.isEmpty() || id == m_lastLoaded)
        co_return;
    // Set before loading, so further session signals for this business start nothing. Going from A
    // to B and back to A loads A again, since by then B is the last one.
    m_lastLoaded = id;
    QCoro::Task<void> local = loadForCurrentBusiness();
    co_await local;
    if (alive.expired())
        co_return;
    // The figures were just read: the sync alone follows, and what it writes reloads them.
    const std::shared_ptr<DashboardScreenPort> port = m_port;
    QCoro::Task<void> synced = port->sync(id);
    co_await synced;
    if (alive.expired())
        co_return;
    // loadForCurrentBusiness() has already read the staff figures once; this second read picks up
    // what the sync brought in.
    QCoro::Task<void> staff = refreshStaffToday();
    co_await staff;
}

QCoro::Task<void> DashboardScreenState::loadForCurrentBusiness()
{
    const std::weak_ptr<int> alive = this->alive();
    const QString id = session().businessId();
    if (id.isEmpty())
        co_return;
    // The local copy keeps the port alive during the await even if the screen state is destroyed
    // meanwhile.
    const std::shared_ptr<DashboardScreenPort> port = m_port;
    QCoro::Task<void> loading = port->load(id);
    co_await loading;
    if (alive.expired())
        co_return;
    QCoro::Task<void> staff = refreshStaffToday();
    co_await staff;
}

QCoro::Task<void> DashboardScreenState::refreshStaffToday()
{
    const QString id = session().businessId();
    const QString userId = session().signedInUserId();
    if (!roleKnown() || canSeeMoney() || id.isEmpty() || userId.isEmpty())
        co_return;
    const std::weak_ptr<int> alive = this->alive();
    const std::shared_ptr<DashboardScreenPort> port = m_port;
    QCoro::Task<StaffTodaySummary> loading = port->loadStaffToday(id, wholesale(), userId);
    const StaffTodaySummary figures = co_await loading;
    // An answer for a business the session has since left is thrown away.
    if (alive.expired() || session().businessId() != id)
        co_return;
    m_staffFor = id;
    setStaffToday(figures);
}

// Clearing what is already empty is silent, while new figures are always announced. The rows are
// set before the signal because staffEmptyText() reads their count.
void DashboardScreenState::setStaffToday(std::optional<StaffTodaySummary> figures)
{
    if (!figures && !m_staffToday)
        return;
    m_staffToday = figures;
    m_staffLines->setRows(figures ? staffTodayLines(*figures) : QVector<StaffTodayLineRow> {});
    emit staffTodayChanged();
}

// The flag is raised inside syncAndRefresh() before its first await. A QCoro task starts running
// when called, so a second pull already finds it set.
void DashboardScreenState::pullToRefresh()
{
    if (m_refreshing)
        return;
    startInBackground(syncAndRefresh(), QStringLiteral("⚠️ Panel yenilenemedi: "));
}

QCoro::Task<void> DashboardScreenState::syncAndRefresh()
{
    const QString id = session().businessId();
    // Leaves before the flag is raised, so without a business the refresh indicator does not
    // flicker.
    if (id.isEmpty())
        co_return;
    const std::weak_ptr<int> alive = this->alive();
    m_refreshing = true;
    emit refreshingChanged();
    const std::shared_ptr<DashboardScreenPort> port = m_port;
    QCoro::Task<void> synced = port->syncAndRefresh(id);
    co_await synced;
    if (alive.expired())
        co_return;
    m_refreshing = false;
    emit refreshingChanged();
}

void DashboardScreenState::openTaskRoute(const QString &route)
{
    if (route.isEmpty())
        return;
    // Remembered before navigating, so pageClosed() can match it. A route opened twice is held
    // twice, and each close removes one entry.
    m_openTaskRoutes.append(route);
    emit navigate(route, {});
}

void DashboardScreenState::openChecklistStep(const QString &kindName, const QString &route)
{
    // Logged before the route is checked, so a tap on a step without a route is recorded too.
    m_analytics->logEvent(
        QStringLiteral("baslangic_adimi_tiklandi"), { { QStringLiteral("adim"), kindName } });
    openTaskRoute(route);
}

void DashboardScreenState::pushAndRefreshStaffToday(const QString &route)
{
    if (route.isEmpty())
        return;
    // Kept apart from the task routes, because closing this page rereads the staff figures instead
    // of rebuilding the task list.
    m_openStaffRoutes.append(route);
    emit navigate(route, {});
}

// The route is not remembered, so opening a page this way causes no refresh when it closes.
void DashboardScreenState::open(const QString &route, const QVariant &argument)
{
    if (!route.isEmpty())
        emit navigate(route, argument);
}

void DashboardScreenState::pageClosed(const QString &route)
{
    if (m_openTaskRoutes.removeOne(route)) {
        const QString id = session().businessId();
        if (!id.isEmpty())
            m_port->refreshTasks(id);
    }
    // Not an else branch: a route held in both lists gets both refreshes. A route in neither list
    // does nothing.
    if (m_openStaffRoutes.removeOne(route))
        startInBackground(
            refreshStaffToday(), QStringLiteral("⚠️ Personel özeti yüklenemedi: "));
}

void DashboardScreenState::scheduleContextUpdate()
{
    if (m_contextScheduled)
        return;
    m_contextScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so a change raised during the update can schedule another one.
        m_contextScheduled = false;
        updateContext();
    });
}

void DashboardScreenState::updateContext()
{
    const QString id = session().businessId();
    if (id.isEmpty() || !m_team)
        return;
    // The port gets roleKnown beside the rights, which lets it tell a default standing from a real
    // one.
    m_port->updateContext(id, wholesale(), roleKnown(),
        roleKnown() ? m_team->membership() : Yetkiler::defaultStanding());
}

void DashboardScreenState::considerReadyMessage()
{
    // Only a checklist that has been built can be gone: before the first build the card is
    // merely not loaded yet, and the message would come before the owner's steps are done.
    if (m_readyChecked || !m_checklistKnown || m_checklistVisible)
        return;
    // The check is made once per screen state, whatever showReadyMessageOnce() then decides.
    m_readyChecked = true;
    showReadyMessageOnce();
}

void DashboardScreenState::showReadyMessageOnce()
{
    // A preference that was never stored reads as false, so without a recorded checklist there is
    // no message.
    if (m_prefs->value(kChecklistShownKey).toBool() != true)
        return;
    if (m_prefs->value(kReadyShownKey).toBool())
        return;
    // Stored in the preferences, so a later screen state does not repeat the message.
    m_prefs->setValue(kReadyShownKey, true);
    // Shown from its key: a switch of language while it is on screen switches it too.
    showTranslatedSnackBarFor(
        QStringLiteral("Kalvoren Plus kullanıma hazır."), {}, kReadyMessageMs);
}

} // namespace kp
