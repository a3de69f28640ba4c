#pragma once

// The dashboard screen's own state: when it asks the dashboard figures to load (once per
// business, after the frame in which the business changed, then a sync and a second load), the
// context it hands them after every change, the staff member's card, the tasks and checklist
// steps it opens, pull-to-refresh, the one-time ready message, and the texts of its header and
// notifications button. The figures themselves live in DashboardController; the screen binds to
// them and passes the few counts the texts here need.
//
//   DashboardScreenState { id: screenState; lowStockCount: DashboardController.lowStockCount }
//   ScreenRouting { holder: screenState; onReturned: route => screenState.pageClosed(route) }

#include "features/home/dashboard_card_rules.h"
#include "features/home/dashboard_screen_port.h"
#include "features/home/nav_tile_list_model.h"
#include "ui/row_list_model.h"
#include "ui/screen_state_base.h"

#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>

namespace kp {

class AnalyticsService;
class HomeFeaturesProvider;
class Preferences;
class TeamService;

/// One line of the staff member's card.
struct StaffTodayLineRow
{
    Q_GADGET
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString route MEMBER route)
    QML_VALUE_TYPE(staffTodayLineRow)

public:
    QString icon;
    QString text;
    /// The route a tap opens; empty when the line is not tappable.
    QString route;
    bool operator==(const StaffTodayLineRow &) const = default;
};

/// The staff card's lines: records entered today (when any), the van's items (when any) and
/// today's cash handover by its state (none when unknown). Two texts,
/// "Kasa teslimini yap" and "Kasa teslim edildi · onay bekliyor", are shown as written in every
/// language; the others are translated.
QVector<StaffTodayLineRow> staffTodayLines(const StaffTodaySummary &figures);

#ifdef Q_MOC_RUN
class StaffTodayLineListModel : public kp::CountedListModel
#else
class StaffTodayLineListModel : public RowListModel<StaffTodayLineRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the dashboard screen's state")

public:
    enum Role {
        IconRole = Qt::UserRole + 1, ///< the line's glyph
        TextRole, ///< the line's text
        RouteRole, ///< the route a tap opens, "" when not tappable
    };
    using RowListModel::RowListModel;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

class DashboardScreenState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// "Hoş geldin, {name}": the current business's name, "Kullanıcı" without a business.
    Q_PROPERTY(QString greeting READ greeting NOTIFY greetingChanged)
    /// A business is current.
    Q_PROPERTY(bool hasBusiness READ hasBusiness NOTIFY contextChanged)
    /// The current business works in wholesale mode.
    Q_PROPERTY(bool wholesale READ wholesale NOTIFY contextChanged)
    /// The user's standing in the business is known.
    Q_PROPERTY(bool roleKnown READ roleKnown NOTIFY contextChanged)
    /// The user sees money: the standing is known and is owner or admin.
    Q_PROPERTY(bool canSeeMoney READ canSeeMoney NOTIFY contextChanged)
    /// The staff member's card is shown: a known staff standing and a loaded day.
    Q_PROPERTY(bool staffCardShown READ staffCardShown NOTIFY staffTodayChanged)
    /// The staff card's lines, in order.
    Q_PROPERTY(kp::StaffTodayLineListModel *staffLines READ staffLines CONSTANT)
    /// "Bugün bekleyen iş görünmüyor." when the staff card has no line, else "".
    Q_PROPERTY(QString staffEmptyText READ staffEmptyText NOTIFY staffTodayChanged)

    /// The quick actions: the navigation policy's for the business's mode and the user's
    /// standing, without switched-off features or targets that open nothing. A retail shop gets
    /// its counter's actions (the quick entry writes credit and takes payments in one place).
    Q_PROPERTY(kp::NavTileListModel *quickActions READ quickActions CONSTANT)

    /// The number of low-stock products the dashboard lists (at most 10; bound by the screen).
    Q_PROPERTY(int lowStockCount READ lowStockCount WRITE setLowStockCount NOTIFY noticesChanged)
    /// The number of debtors the dashboard lists (0 for staff; bound by the screen).
    Q_PROPERTY(int debtorCount READ debtorCount WRITE setDebtorCount NOTIFY noticesChanged)
    /// The notifications button's badge number: 0, 1 or 2.
    Q_PROPERTY(int notificationBadge READ notificationBadge NOTIFY noticesChanged)
    /// The notifications button's tooltip.
    Q_PROPERTY(QString notificationTooltip READ notificationTooltip NOTIFY noticesChanged)
    /// "{n} ürünün stoğu azaldı"; "" without low stock.
    Q_PROPERTY(QString lowStockNotice READ lowStockNotice NOTIFY noticesChanged)
    /// "{n} müşterinin borcu var"; "" without debtors.
    Q_PROPERTY(QString debtorNotice READ debtorNotice NOTIFY noticesChanged)

    /// The checklist has been built at least once (the controller's tasksReady; bound).
    Q_PROPERTY(
        bool checklistKnown READ checklistKnown WRITE setChecklistKnown NOTIFY checklistChanged)
    /// The getting-started card is shown (bound from the controller).
    Q_PROPERTY(bool checklistVisible READ checklistVisible WRITE setChecklistVisible NOTIFY
            checklistChanged)
    /// The app's language code (bound to Tr.language): texts made here follow a switch.
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    /// A pull-to-refresh runs.
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)

public:
    /// The stored flags of the getting-started card (written by the checklist's builder) and of
    /// the one-time ready message.
    static inline const QString kChecklistShownKey = QStringLiteral("baslangic_kart_gorundu_v1");
    static inline const QString kReadyShownKey = QStringLiteral("baslangic_hazir_gosterildi_v1");
    /// How long the ready message stays.
    static constexpr qint64 kReadyMessageMs = 4000;

    /// The app's dashboard figures, team standing, preferences and analytics.
    explicit DashboardScreenState(QObject *parent = nullptr);
    DashboardScreenState(std::shared_ptr<DashboardScreenPort> port, TeamService &team,
        HomeFeaturesProvider &features, Preferences &prefs, AnalyticsService &analytics,
        QObject *parent = nullptr);
    ~DashboardScreenState() override;

    QString greeting() const;
    bool hasBusiness() const { return !session().businessId().isEmpty(); }
    bool wholesale() const { return session().wholesale(); }
    bool roleKnown() const;
    bool canSeeMoney() const;
    bool staffCardShown() const;
    StaffTodayLineListModel *staffLines() const { return m_staffLines; }
    NavTileListModel *quickActions() const { return m_quickActions; }
    QString staffEmptyText() const;
    const std::optional<StaffTodaySummary> &staffToday() const { return m_staffToday; }

    int lowStockCount() const { return m_lowStockCount; }
    void setLowStockCount(int count);
    int debtorCount() const { return m_debtorCount; }
    void setDebtorCount(int count);
    int notificationBadge() const;
    QString notificationTooltip() const;
    QString lowStockNotice() const;
    QString debtorNotice() const;

    bool checklistKnown() const { return m_checklistKnown; }
    void setChecklistKnown(bool known);
    bool checklistVisible() const { return m_checklistVisible; }
    void setChecklistVisible(bool visible);
    QString language() const { return m_language; }
    void setLanguage(const QString &language);
    bool refreshing() const { return m_refreshing; }

    /// The business whose figures were last asked for; empty before the first reload.
    QString lastLoadedBusinessId() const { return m_lastLoaded; }
    bool reloadScheduled() const { return m_reloadScheduled; }

    /// Asks for the business's figures after the current frame, at most once per business and
    /// with at most one reload pending; an empty id means the current business.
    Q_INVOKABLE void scheduleBusinessReload(const QString &businessId = {});
    /// The pending reload: the current business's figures, its sync and second load, then the
    /// staff card, each step only while the screen lives. Runs once per business.
    QCoro::Task<void> reloadForBusinessChange();
    /// The current business's figures, then the staff card.
    QCoro::Task<void> loadForCurrentBusiness();
    /// Loads the staff card's day (a known staff standing, a business and a signed-in user).
    QCoro::Task<void> refreshStaffToday();
    /// Pull-to-refresh: the current business's sync and reload; `refreshing` until it ends.
    Q_INVOKABLE void pullToRefresh();
    QCoro::Task<void> syncAndRefresh();

    /// Opens a task's route; its return rebuilds the tasks.
    Q_INVOKABLE void openTaskRoute(const QString &route);
    /// Records "baslangic_adimi_tiklandi" with the step kind's name, then opens the route as a
    /// task's.
    Q_INVOKABLE void openChecklistStep(const QString &kindName, const QString &route);
    /// Opens a route of the staff card; its return reloads the card.
    Q_INVOKABLE void pushAndRefreshStaffToday(const QString &route);
    /// Opens a route without waiting for it (settings, reports, the lists).
    Q_INVOKABLE void open(const QString &route, const QVariant &argument = {});
    /// A page this screen opened has closed (ScreenRouting's returned).
    Q_INVOKABLE void pageClosed(const QString &route);

    /// The one-time ready message, once per installation: after the getting-started card was
    /// shown once and is now gone.
    void showReadyMessageOnce();

Q_SIGNALS:
    void greetingChanged();
    void contextChanged();
    void staffTodayChanged();
    void noticesChanged();
    void checklistChanged();
    void languageChanged();
    void refreshingChanged();

private:
    void followTeam();
    void rebuildQuickActions();
    /// After the frame: the figures' context, then the business reload when it changed.
    void scheduleContextUpdate();
    void updateContext();
    void setStaffToday(std::optional<StaffTodaySummary> figures);
    void considerReadyMessage();

    std::shared_ptr<DashboardScreenPort> m_port;
    QPointer<TeamService> m_team;
    QPointer<HomeFeaturesProvider> m_features;
    Preferences *m_prefs;
    AnalyticsService *m_analytics;
    StaffTodayLineListModel *m_staffLines;
    NavTileListModel *m_quickActions;

    QString m_lastLoaded;
    bool m_reloadScheduled = false;
    bool m_contextScheduled = false;
    bool m_readyChecked = false;
    std::optional<StaffTodaySummary> m_staffToday;
    QString m_staffFor;
    int m_lowStockCount = 0;
    int m_debtorCount = 0;
    bool m_checklistKnown = false;
    bool m_checklistVisible = false;
    QString m_language;
    bool m_refreshing = false;
    /// Routes opened from a task or checklist step, and from the staff card, still open.
    QStringList m_openTaskRoutes;
    QStringList m_openStaffRoutes;
};

} // namespace kp
