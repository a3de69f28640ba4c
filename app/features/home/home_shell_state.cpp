/*
 * Keeps what the home shell shows in step with the session, the team standing and the chosen home
 * features. open() connects their change signals to rebuild(), which reads the answers afresh,
 * computes the navigation plan, stores the results and then emits signals for the values that
 * moved. Loads and start-up work are queued past the current frame and dropped if the shell is
 * closed by then. close() undoes the connections, and the next open() clears the per-opening
 * markers so that the reactions run again.
 */
#include "features/home/home_shell_state.h"

#include "backend_client/backend_client.h"
#include "core/analytics_service.h"
#include "core/background_task.h"
#include "core/clock.h"
#include "core/platform.h"
#include "core/preferences.h"
#include "core/translation_service.h"
#include "features/auth/auth_controller.h"
#include "features/business/business_service.h"
#include "features/business/team_service.h"
#include "features/home/home_features_provider.h"
#include "features/home/home_prompt_controller.h"
#include "features/home/home_prompt_ports.h"
#include "features/home/home_prompt_team_port.h"
#include "features/home/home_shell_session.h"
#include "features/home/rating_prompt_service.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"

#include <QGuiApplication>
#include <QLocale>
#include <QTimer>

namespace kp {

namespace {

using T = NavHedef;

/// The "Bugün" hub's cards, in order.
const QList<NavHedef> kTodayTargets
    = { T::rotaGunu, T::siparisler, T::dukkanStok, T::aracStogu, T::gunSonu, T::kasaTeslimi };
/// The "Param" hub's cards, in order.
const QList<NavHedef> kMoneyTargets = { T::kasa, T::isletmeCiro, T::kasaTakibi, T::raporlar };

/// Replaces the rows only when they differ, so views keep their delegates (and the tab screens
/// their state) across rebuilds that change nothing.
void setIfChanged(NavTileListModel *model, QVector<NavTileRow> rows)
{
    if (model->rows() != rows)
        model->setRows(std::move(rows));
}

} // namespace

HomeShellState::Collaborators HomeShellState::defaultCollaborators(QObject *owner)
{
    Collaborators c;
    StateHolders &holders = StateHolders::instance();
    // The holders are looked up when the shell first needs them, not when it is made.
    auto session = std::make_shared<std::unique_ptr<HomeShellSession>>();
    // std::function needs a copyable target, which a captured unique_ptr would not be. The
    // shared_ptr around it lets copies of this function share one slot, filled by the first call
    // through any of them.
    c.session = [session, &holders]() -> HomeShellSession & {
        if (!*session)
            *session = std::make_unique<AppHomeShellSession>(
                holders.get<AuthController>(), holders.get<BusinessService>());
        return **session;
    };
    c.team = [&holders]() -> TeamService & { return holders.get<TeamService>(); };
    c.features
        = [&holders]() -> HomeFeaturesProvider & { return holders.get<HomeFeaturesProvider>(); };
    c.prefs = []() -> Preferences & { return Preferences::instance(); };
    auto port = std::make_shared<std::unique_ptr<TeamServiceJoinRequests>>();
    c.joinRequests = [port, &holders]() -> JoinRequestPort * {
        if (!*port)
            *port = std::make_unique<TeamServiceJoinRequests>(holders.get<TeamService>(),
                []() -> BackendClient & { return BackendClient::instance(); });
        return port->get();
    };
    // Unlike the lazy lookups above, this reads the sign-up domain at once, so the auth controller
    // has to be obtainable while the shell is being constructed.
    c.prompts = new HomePromptController([]() -> Preferences & { return Preferences::instance(); },
        Clock::system(), std::make_shared<DesktopNotificationPermission>(), SnackBars::instance(),
        holders.get<AuthController>().phoneSignupDomain(), owner);
    c.rating = &ReviewPromptService::instance();
    c.askForRating = [] { ReviewPromptService::instance().maybeAskForRating(); };
    // With owner as the timer's context object, the call is dropped if owner is destroyed first. A
    // delay of 0 runs the work when control returns to the event loop.
    c.afterFrame
        = [owner](std::function<void()> work) { QTimer::singleShot(0, owner, std::move(work)); };
    c.later = [owner](int ms, std::function<void()> work) {
        QTimer::singleShot(ms, owner, std::move(work));
    };
    c.desktop = isDesktopPlatform();
    return c;
}

// The QObject base is complete before m_c is initialised, so this can already serve as the owner
// and timer context of the default collaborators.
HomeShellState::HomeShellState(QObject *parent)
    : QObject(parent)
    , m_c(defaultCollaborators(this))
    , m_tabs(new NavTileListModel(this))
    , m_drawer(new NavTileListModel(this))
    , m_quickActions(new NavTileListModel(this))
    , m_todayHub(new NavTileListModel(this))
    , m_moneyHub(new NavTileListModel(this))
{ }

HomeShellState::HomeShellState(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_c(std::move(collaborators))
    , m_tabs(new NavTileListModel(this))
    , m_drawer(new NavTileListModel(this))
    , m_quickActions(new NavTileListModel(this))
    , m_todayHub(new NavTileListModel(this))
    , m_moneyHub(new NavTileListModel(this))
{
    // Only the two schedulers get a default here. The session, team, features and prefs functions
    // are called unchecked later, so the caller has to supply them.
    if (!m_c.afterFrame)
        m_c.afterFrame
            = [this](std::function<void()> work) { QTimer::singleShot(0, this, std::move(work)); };
    if (!m_c.later)
        m_c.later = [this](int ms, std::function<void()> work) {
            QTimer::singleShot(ms, this, std::move(work));
        };
}

HomeShellState::~HomeShellState()
{
    *m_alive = false;
    // Runs before ~QObject deletes the children, so a prompt controller parented to this shell
    // still exists when it is told that the shell closed.
    close();
}

AnalyticsService &HomeShellState::analytics() const
{
    return m_c.analytics ? *m_c.analytics : AnalyticsService::instance();
}

void HomeShellState::queue(std::function<void()> work)
{
    // The weak reference fails to lock once the shell is gone, so neither m_open nor the work,
    // which usually captures this, is touched. Whether the shell is open is judged when the work
    // runs, not when it is queued.
    std::weak_ptr<bool> alive = m_alive;
    m_c.afterFrame([this, alive, work = std::move(work)] {
        if (const auto a = alive.lock(); a && *a && m_open)
            work();
    });
}

QString HomeShellState::businessTitle() const
{
    const QString name = m_businessName.trimmed();
    return m_businessId && !name.isEmpty() ? name : translate(QStringLiteral("İşletme Seçilmedi"));
}

QString HomeShellState::businessInitial() const
{
    const QString name = m_businessName.trimmed();
    if (!m_businessId || name.isEmpty())
        return QStringLiteral("İ");
    // "ismail" begins with "İ" in Turkish, with "I" in English.
    const bool turkish = TranslationService::instance().currentLanguage() == QLatin1String("tr");
    return QLocale(turkish ? QLocale::Turkish : QLocale::English).toUpper(name.left(1));
}

QString HomeShellState::newEntryLabel() const
{
    return translate(wholesale() ? QStringLiteral("Sipariş") : QStringLiteral("Veresiye"));
}

QString HomeShellState::newEntryRoute() const
{
    return wholesale() ? QStringLiteral("/transactions/credit-options")
                       : QStringLiteral("/transactions/quick");
}

void HomeShellState::open()
{
    if (m_open)
        return;
    m_open = true;
    // The tab index survives a close, so a new opening returns to the first tab. It is set
    // directly because selectTab() would also track the screen, before rebuild() has refreshed the
    // plan.
    if (m_currentTab != 0) {
        m_currentTab = 0;
        emit currentTabChanged();
    }
    // With these markers empty, the first rebuild() of the opening treats the business as new: its
    // team and features are loaded again and the first tab is tracked again.
    m_lastTrackedTab.reset();
    m_featuresBusinessId.reset();
    m_teamBusinessId.reset();
    m_nameAskedFor.reset();
    m_startedUp = false;
    const auto rebuildOnChange = [this](auto *sender, auto signal) {
        m_connections.append(connect(sender, signal, this, &HomeShellState::rebuild));
    };
    rebuildOnChange(&session(), &HomeShellSession::changed);
    TeamService *team = &this->team();
    for (const auto signal : { &TeamService::roleChanged, &TeamService::isMembershipKnownChanged,
             &TeamService::isOwnerOrAdminChanged, &TeamService::teamChanged })
        rebuildOnChange(team, signal);
    rebuildOnChange(&features(), &HomeFeaturesProvider::changed);
    if (qGuiApp)
        m_connections.append(connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    resumed();
            }));
    if (m_c.prompts) {
        m_c.prompts->setJoinRequests(m_c.joinRequests ? m_c.joinRequests() : nullptr);
        m_c.prompts->setShellOpen(true);
    }
    // The rebuild comes first, so with a scheduler that keeps order its team reaction runs ahead
    // of startUp(). That reaction finds m_startedUp false and leaves the name question to
    // startUp().
    rebuild();
    queue([this] { startUp(); });
}

void HomeShellState::close()
{
    if (!m_open)
        return;
    // Cleared before anything else, so a rebuild() or queued work that arrives from here on does
    // nothing.
    m_open = false;
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (m_c.prompts) {
        m_c.prompts->setShellOpen(false);
        m_c.prompts->setJoinRequests(nullptr);
    }
}

void HomeShellState::askNameIfNeeded()
{
    const auto business = session().currentBusiness();
    if (!business || m_nameAskedFor == business->id || !session().needsBusinessName())
        return;
    // Marked before the signal goes out, so a slot that leads back here does not ask a second
    // time. An empty marker equals no id, which lets the first question of an opening through.
    m_nameAskedFor = business->id;
    emit businessNameNeeded();
}

void HomeShellState::startUp()
{
    m_startedUp = true;
    askNameIfNeeded();
    // A replay request is consumed here; the shown flag is set whether or not one was made.
    Preferences &prefs = m_c.prefs();
    const bool replay = prefs.value(kTourReplayKey, false).toBool();
    if (replay)
        prefs.remove(kTourReplayKey);
    prefs.setValue(kTourShownKey, true);
    if (replay && !m_tourRequested) {
        m_tourRequested = true;
        emit tourRequestedChanged();
    }
}

void HomeShellState::clearTourRequest()
{
    if (!m_tourRequested)
        return;
    m_tourRequested = false;
    emit tourRequestedChanged();
    selectTab(0);
}

void HomeShellState::rebuild()
{
    // Slots of the signals emitted below may lead back here. A call that arrives during a pass is
    // dropped, not postponed, and the flag is released only after the tab has been tracked.
    if (!m_open || m_rebuilding)
        return;
    m_rebuilding = true;
    const auto business = session().currentBusiness();
    const std::optional<QString> id
        = business ? std::optional<QString>(business->id) : std::nullopt;

    // 1. A new business: the team reaction, after the frame.
    if (id && id != m_teamBusinessId) {
        // Marked before the work is queued, so further rebuilds for the same business queue no
        // second load. Going from business A to B and back to A loads A again, but losing the
        // business and regaining A does not, because the marker stays on A.
        m_teamBusinessId = id;
        queue([this, businessId = *id] { runTeamReaction(businessId); });
    }
    // 2. The notification explanation's timing.
    if (m_c.prompts) {
        HomePromptContext prompt;
        prompt.authenticated = session().isAuthenticated();
        prompt.businessId = id;
        prompt.businessName = business ? business->name : QString();
        prompt.dashboardLoaded = m_dashboardLoaded;
        prompt.totalProducts = m_totalProducts;
        prompt.totalCustomers = m_totalCustomers;
        prompt.recentSales = m_recentSales;
        m_c.prompts->onShellRebuilt(prompt);
    }
    // 3. The home features of a new business, after the frame.
    if (id && id != m_featuresBusinessId) {
        m_featuresBusinessId = id;
        queue([this, businessId = *id] {
            startInBackground(features().loadForBusiness(businessId),
                QStringLiteral("⚠️ Ana ekran tercihleri yüklenemedi: "));
        });
    }

    // 4. The plan.
    const BusinessMode mode
        = business ? parseBusinessMode(business->businessMode) : BusinessMode::retail;
    NavigationContext context;
    context.mode = mode;
    context.rolBiliniyor = team().isMembershipKnown();
    // Until the membership is known, the policy works from the default standing and not from what
    // the team service holds.
    context.rights = context.rolBiliniyor ? team().membership() : Yetkiler::defaultStanding();
    context.masaustu = m_c.desktop;
    context.cokIsletme = session().businessCount() > 1;
    // A shop without an account is not offered the screens kept on the server.
    context.hesapli = session().isAuthenticated();
    const HomeFeaturesProvider &chosen = features();
    const NavigationPlan plan = filterPlanByFeatures(NavigationPolicy::plan(context),
        [&chosen](NavHedef t) { return chosen.isTargetEnabled(t); });
    m_context = context;
    m_plan = plan;

    // Each comparison has to come before its assignment, as it needs the old value. The signals
    // wait until all the members are stored, so a slot that reads several properties sees one
    // consistent state.
    const bool modeChanged = mode != m_mode;
    m_mode = mode;
    const QString name = business ? business->name : QString();
    // A rename under the same id counts as well, since the title and the initial are made from the
    // name.
    const bool businessMoved = id != m_businessId || name != m_businessName;
    m_businessId = id;
    m_businessName = name;
    const QString account = session().accountName();
    const bool signedIn = session().isAuthenticated();
    const bool accountMoved = account != m_accountName || signedIn != m_signedIn;
    m_accountName = account;
    m_signedIn = signedIn;

    QStringList screens;
    for (const NavEntry &tab : plan.tabs)
        screens.append(tabScreenFor(tab.target));
    const bool screensMoved = screens != m_tabScreens;
    m_tabScreens = screens;

    const MoneyView money = !context.canManage()
        ? MoneyView::None
        : (mode == BusinessMode::wholesale ? MoneyView::Hub : MoneyView::Reports);
    const bool moneyMoved = money != m_moneyView;
    m_moneyView = money;

    setIfChanged(m_tabs, tileRows(plan.tabs, mode));
    setIfChanged(m_drawer, drawerRows(plan.drawer, mode));
    setIfChanged(m_quickActions, quickActionTiles(plan, mode));
    // Hub cards come from fixed lists and not from the plan, so the feature choice and the account
    // rule are applied here. Without an account, a target that needs one is left out even when its
    // feature is on.
    const auto hubRows = [&](const QList<NavHedef> &targets) {
        QList<NavEntry> entries;
        for (const NavHedef t : targets)
            if (chosen.isTargetEnabled(t) && (context.hesapli || !needsAccount(t)))
                entries.append({ t });
        return tileRows(entries, mode);
    };
    setIfChanged(m_todayHub, hubRows(kTodayTargets));
    setIfChanged(m_moneyHub, hubRows(kMoneyTargets));

    if (modeChanged)
        emit wholesaleChanged();
    if (businessMoved)
        emit businessChanged();
    if (accountMoved)
        emit accountChanged();
    if (screensMoved)
        emit tabScreensChanged();
    if (moneyMoved)
        emit moneyViewChanged();

    // 5. The tab's screen event.
    trackCurrentTab();
    m_rebuilding = false;
}

void HomeShellState::trackCurrentTab()
{
    // The plan has no tabs before the first rebuild, and a later plan could have fewer than the
    // current index.
    if (m_currentTab < 0 || m_currentTab >= m_plan.tabs.size())
        return;
    const NavHedef target = m_plan.tabs.at(m_currentTab).target;
    // Compared by target and not by index: a rebuild that puts another target under the current
    // tab is tracked as a new screen, while one that changes nothing sends no event.
    if (m_lastTrackedTab == target)
        return;
    m_lastTrackedTab = target;
    analytics().trackScreen(QStringLiteral("sekme_") + navTargetName(target));
}

void HomeShellState::runTeamReaction(const QString &businessId)
{
    // A business that arrives after the start-up is asked for its name as well.
    if (m_startedUp)
        askNameIfNeeded();
    const auto business = session().currentBusiness();
    // The current business may have moved since this was queued, so its id is checked before its
    // owner is trusted to describe it. A guest's shop gets its standing locally, with no load and
    // no rating prompt.
    if (business && business->id == businessId && business->userId == QLatin1String(kGuestUserId)) {
        team().useGuestOwner(businessId);
        emit teamReactionRan(businessId);
        return;
    }
    // The load is only started here. teamReactionRan does not wait for it; changes in the standing
    // reach the shell through the team signals connected in open().
    startInBackground(team().load(businessId), QStringLiteral("⚠️ Ekip rolü okunamadı: "));
    // The push registration is refreshed here on phones; the desktop has none.
    emit teamReactionRan(businessId);
    // This timer bypasses queue(), so the same guards are repeated. They are read when the 8000 ms
    // are over: a shell closed by then, or a tour request still standing, suppresses the prompt.
    std::weak_ptr<bool> alive = m_alive;
    m_c.later(kRatingDelayMs, [this, alive] {
        if (const auto a = alive.lock(); a && *a && m_open && !m_tourRequested && m_c.askForRating)
            m_c.askForRating();
    });
}

void HomeShellState::resumed()
{
    if (!m_open || !m_teamBusinessId)
        return;
    const auto business = session().currentBusiness();
    // Only the business already handled by rebuild() is read again; a different one is left to the
    // reaction that rebuild() queues for it.
    if (!business || business->id != *m_teamBusinessId
        || business->userId == QLatin1String(kGuestUserId))
        return;
    startInBackground(
        team().load(*m_teamBusinessId), QStringLiteral("⚠️ Ekip rolü okunamadı: "));
}

void HomeShellState::selectTab(int index)
{
    // With four tabs, 0 to 3 are accepted while -1 and 4 are ignored. Choosing the current tab
    // again emits and tracks nothing.
    if (index < 0 || index >= m_plan.tabs.size() || index == m_currentTab)
        return;
    m_currentTab = index;
    emit currentTabChanged();
    trackCurrentTab();
}

bool HomeShellState::back()
{
    if (m_currentTab == 0)
        return false;
    selectTab(0);
    return true;
}

void HomeShellState::refreshTexts()
{
    rebuild();
    // A language switch leaves the id, name and mode as they were, so rebuild() emits neither
    // signal. Raising both by hand makes bindings read the translated title, the initial and the
    // new-entry label again.
    emit businessChanged();
    emit wholesaleChanged();
}

void HomeShellState::reportDashboard(
    bool loaded, int totalProducts, int totalCustomers, int recentSales)
{
    m_dashboardLoaded = loaded;
    m_totalProducts = totalProducts;
    m_totalCustomers = totalCustomers;
    m_recentSales = recentSales;
    // While the shell is closed this returns at once, but the stored figures remain and the next
    // open() passes them to the prompts.
    rebuild();
}

} // namespace kp
