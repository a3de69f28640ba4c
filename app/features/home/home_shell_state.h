#pragma once

// The state of the home shell ("/home"): which four tabs it shows and which one is current, the
// desktop rail's destinations, the drawer's entries and header, the hub pages of the "Bugün" and
// "Param" tabs, and what the shell does when the business, the team standing, the chosen home
// features or the account change. The tabs, drawer and quick actions come from the navigation
// policy, thinned by the home features, and are rebuilt on every change.
//
//   HomeShellState shell;          // the app's holders; tests pass their own collaborators
//   shell.open();                   // the screen is shown: start-up runs after the first frame
//   shell.selectTab(2);             // "sekme_<target>" goes to analytics once per change
//   shell.back();                   // true: went back to the first tab
//
// Reactions to a new business run after the frame and only while the shell is open: the team
// standing is loaded (or, for an account-less shop, set to its owner), the home features of the
// business are loaded, and 8 s later the rating prompt is considered.

#include "core/state_holders.h"
#include "features/home/home_prompt_controller.h"
#include "features/home/nav_tile_list_model.h"
#include "features/home/navigation_policy.h"
#include "features/home/rating_prompt_service.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class AnalyticsService;
class HomeFeaturesProvider;
class HomeShellSession;
class JoinRequestPort;
class Preferences;
class TeamService;

class HomeShellState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The index of the tab shown, 0 to 3.
    Q_PROPERTY(int currentTab READ currentTab WRITE selectTab NOTIFY currentTabChanged)
    /// The screen each of the four tabs shows, in tab order ("DashboardScreen", …).
    Q_PROPERTY(QStringList tabScreens READ tabScreens NOTIFY tabScreensChanged)
    /// The four tabs as rail destinations.
    Q_PROPERTY(kp::NavTileListModel *tabs READ tabs CONSTANT)
    /// The drawer's entries, section by section.
    Q_PROPERTY(kp::NavTileListModel *drawer READ drawer CONSTANT)
    /// The quick actions that open a route.
    Q_PROPERTY(kp::NavTileListModel *quickActions READ quickActions CONSTANT)
    /// The cards of the "Bugün" hub that the home features allow.
    Q_PROPERTY(kp::NavTileListModel *todayHub READ todayHub CONSTANT)
    /// The cards of the "Param" hub that the home features allow.
    Q_PROPERTY(kp::NavTileListModel *moneyHub READ moneyHub CONSTANT)
    /// What the "Param" tab shows.
    Q_PROPERTY(MoneyView moneyView READ moneyView NOTIFY moneyViewChanged)
    /// The current business works wholesale.
    Q_PROPERTY(bool wholesale READ wholesale NOTIFY wholesaleChanged)
    /// A business is selected (the new-record buttons need one).
    Q_PROPERTY(bool hasBusiness READ hasBusiness NOTIFY businessChanged)
    /// The drawer header's name: the business's, or "İşletme Seçilmedi".
    Q_PROPERTY(QString businessTitle READ businessTitle NOTIFY businessChanged)
    /// The first letter of the business's trimmed name in upper case, "İ" without one.
    Q_PROPERTY(QString businessInitial READ businessInitial NOTIFY businessChanged)
    /// The signed-in account's display name; empty without one.
    Q_PROPERTY(QString accountName READ accountName NOTIFY accountChanged)
    /// An account is signed in: the drawer's last tile signs out; else it offers an account.
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY accountChanged)
    /// The rail's new-record button: "Sipariş" (wholesale) or "Veresiye".
    Q_PROPERTY(QString newEntryLabel READ newEntryLabel NOTIFY wholesaleChanged)
    /// The route that button opens.
    Q_PROPERTY(QString newEntryRoute READ newEntryRoute NOTIFY wholesaleChanged)
    /// Phones draw a bottom bar; the desktop a rail.
    Q_PROPERTY(bool showBottomBar READ showBottomBar NOTIFY tabScreensChanged)
    /// A replay of the guided tour was asked for at this opening.
    Q_PROPERTY(bool tourRequested READ tourRequested NOTIFY tourRequestedChanged)
    /// The drawer's account tile's target index (signs out, or offers an account).
    Q_PROPERTY(int accountTileTarget READ accountTileTarget CONSTANT)
    /// The home prompts (notification explanation, join requests).
    Q_PROPERTY(kp::HomePromptController *prompts READ prompts CONSTANT)
    /// The rating prompt the shell considers.
    Q_PROPERTY(kp::ReviewPromptService *rating READ rating CONSTANT)

public:
    /// What the money tab shows: nothing for staff, the reports screen for a retail manager,
    /// the "Param" hub for a wholesale manager.
    enum class MoneyView { None, Reports, Hub };
    Q_ENUM(MoneyView)

    static inline const QString kTourReplayKey = QStringLiteral("rehberli_tur_tekrar_istendi");
    static inline const QString kTourShownKey = QStringLiteral("rehberli_tur_gosterildi_v1");
    /// The pause between a team load and the rating prompt.
    static constexpr int kRatingDelayMs = 8000;

    struct Collaborators
    {
        std::function<HomeShellSession &()> session;
        std::function<TeamService &()> team;
        std::function<HomeFeaturesProvider &()> features;
        std::function<Preferences &()> prefs;
        /// AnalyticsService::instance() when none.
        AnalyticsService *analytics = nullptr;
        /// The join requests the prompts bring up; none to bring up none.
        std::function<JoinRequestPort *()> joinRequests;
        /// The prompts and the rating service the screen shows (the screen needs both).
        HomePromptController *prompts = nullptr;
        ReviewPromptService *rating = nullptr;
        /// Considers the rating prompt (the rating service's maybeAskForRating by default).
        std::function<void()> askForRating;
        /// Runs work after the current frame.
        std::function<void(std::function<void()>)> afterFrame;
        /// Runs work after a delay in milliseconds.
        std::function<void(int, std::function<void()>)> later;
        /// The shell runs on a desktop platform.
        bool desktop = true;
    };
    /// The app's holders, preferences, analytics, prompts and timers.
    static Collaborators defaultCollaborators(QObject *owner);

    explicit HomeShellState(QObject *parent = nullptr);
    HomeShellState(Collaborators collaborators, QObject *parent);
    ~HomeShellState() override;

    int currentTab() const { return m_currentTab; }
    QStringList tabScreens() const { return m_tabScreens; }
    NavTileListModel *tabs() const { return m_tabs; }
    NavTileListModel *drawer() const { return m_drawer; }
    NavTileListModel *quickActions() const { return m_quickActions; }
    NavTileListModel *todayHub() const { return m_todayHub; }
    NavTileListModel *moneyHub() const { return m_moneyHub; }
    MoneyView moneyView() const { return m_moneyView; }
    bool wholesale() const { return m_mode == BusinessMode::wholesale; }
    bool hasBusiness() const { return m_businessId.has_value(); }
    QString businessTitle() const;
    QString businessInitial() const;
    QString accountName() const { return m_accountName; }
    bool signedIn() const { return m_signedIn; }
    QString newEntryLabel() const;
    QString newEntryRoute() const;
    bool showBottomBar() const { return m_plan.showBottomBar; }
    bool tourRequested() const { return m_tourRequested; }
    static int accountTileTarget() { return int(NavHedef::cikis); }
    HomePromptController *prompts() const { return m_c.prompts; }
    ReviewPromptService *rating() const { return m_c.rating; }
    bool isOpen() const { return m_open; }

    /// The plan the shell shows, after the home-feature filter.
    const NavigationPlan &plan() const { return m_plan; }
    /// The context the plan was made from.
    const NavigationContext &context() const { return m_context; }

    /// The screen was shown: listens to the session, the team and the home features, rebuilds,
    /// and runs the start-up (business name, the tour flags) after the first frame.
    Q_INVOKABLE void open();
    /// The screen went away: stops listening; pending after-frame work does nothing.
    Q_INVOKABLE void close();

    /// Makes a tab current; an index outside the tabs is ignored.
    Q_INVOKABLE void selectTab(int index);
    /// The user's back action: from any other tab back to the first (true); on the first tab
    /// false, and the app leaves.
    Q_INVOKABLE bool back();
    /// What the dashboard knows, for the notification explanation's timing.
    Q_INVOKABLE void reportDashboard(
        bool loaded, int totalProducts, int totalCustomers, int recentSales);
    /// The program came back to the foreground: the team (and its join requests) of the
    /// business is read again; an account-less shop has no team to read.
    Q_INVOKABLE void resumed();
    /// The language changed: every text the shell made is made again.
    Q_INVOKABLE void refreshTexts();
    /// The guided tour was shown or dismissed.
    Q_INVOKABLE void clearTourRequest();

Q_SIGNALS:
    void currentTabChanged();
    void tabScreensChanged();
    void moneyViewChanged();
    void wholesaleChanged();
    void businessChanged();
    void accountChanged();
    void tourRequestedChanged();
    /// The start-up (or a business that arrived after it) found a shop still named after the
    /// product: ask for its name.
    void businessNameNeeded();
    /// The team reaction ran for this business (a load or the guest standing).
    void teamReactionRan(const QString &businessId);

private:
    void rebuild();
    void runTeamReaction(const QString &businessId);
    void startUp();
    /// Asks once per business and opening for the name of a shop still named after the
    /// product.
    void askNameIfNeeded();
    void trackCurrentTab();
    void queue(std::function<void()> work);
    HomeShellSession &session() const { return m_c.session(); }
    TeamService &team() const { return m_c.team(); }
    HomeFeaturesProvider &features() const { return m_c.features(); }
    AnalyticsService &analytics() const;

    Collaborators m_c;
    NavTileListModel *m_tabs;
    NavTileListModel *m_drawer;
    NavTileListModel *m_quickActions;
    NavTileListModel *m_todayHub;
    NavTileListModel *m_moneyHub;
    QList<QMetaObject::Connection> m_connections;
    bool m_open = false;
    bool m_rebuilding = false;
    int m_currentTab = 0;
    QStringList m_tabScreens;
    NavigationContext m_context;
    NavigationPlan m_plan;
    MoneyView m_moneyView = MoneyView::None;
    BusinessMode m_mode = BusinessMode::retail;
    std::optional<QString> m_businessId;
    QString m_businessName;
    QString m_accountName;
    bool m_signedIn = false;
    std::optional<NavHedef> m_lastTrackedTab;
    std::optional<QString> m_featuresBusinessId;
    std::optional<QString> m_teamBusinessId;
    bool m_tourRequested = false;
    bool m_startedUp = false;
    std::optional<QString> m_nameAskedFor;
    bool m_dashboardLoaded = false;
    int m_totalProducts = 0;
    int m_totalCustomers = 0;
    int m_recentSales = 0;
    /// Guards after-frame work against a closed or destroyed shell.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kp
