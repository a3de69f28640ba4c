#pragma once

// The dashboard's state holder: the figures of the current business, its pending tasks and
// getting-started checklist, today's summary for managers and a staff member's own day. One
// app-wide holder, created on first lookup and kept for the whole run; the screen calls
// load(id) when it opens or the business changes, and updateContext(...) with the user's
// standing. The business's ledger tables are watched: a burst of writes gives one refresh
// 400 ms after the last write.
//
// Money rules (kept here, never in QML): only a known owner or admin sees money. Staff and a
// standing not yet known get counts and low stock only: receivable, today's collections,
// recent records, debtors and today's summary stay zero or empty, and no overdue task.
//
// Overlapping loads: every load takes a new generation; a load that ends after a newer one
// started (a quick second refresh, a switch to another business) writes nothing.
//
//   DashboardController.load(BusinessService.currentBusinessId)   // in QML

#include "core/clock.h"
#include "core/result.h"
#include "core/state_holders.h"
#include "features/business/business_mode.h"
#include "features/business/team_role.h"
#include "features/field/cash_handover_service.h"
#include "features/home/dashboard_list_models.h"
#include "features/home/dashboard_repository.h"
#include "features/home/dashboard_staff_today.h"
#include "features/home/dashboard_tasks.h"
#include "features/reports/day_summary_service.h"

#include "database/database_handle.h"
#include "database/helpers/table_watcher.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class HomeScreenBridge;
class Preferences;

class DashboardController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    KP_STATE_HOLDER_SINGLETON(DashboardController)

    /// Initial until the first load; Loading while load() runs; Loaded or Error after it.
    /// Error keeps the previous figures.
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    /// The business whose figures are shown; empty before the first load.
    Q_PROPERTY(QString businessId READ businessId NOTIFY businessIdChanged)
    /// Whether the user may see money (a known owner or admin).
    Q_PROPERTY(bool canSeeMoney READ canSeeMoney NOTIFY canSeeMoneyChanged)
    /// The business's currency for every amount ("TRY" when it has none).
    Q_PROPERTY(QString currency READ currency NOTIFY currencyChanged)
    /// Active products.
    Q_PROPERTY(int totalProducts READ totalProducts NOTIFY totalProductsChanged)
    /// Active customers.
    Q_PROPERTY(int totalCustomers READ totalCustomers NOTIFY totalCustomersChanged)
    /// What customers owe (sum of positive balances); 0 for staff.
    Q_PROPERTY(double totalReceivable READ totalReceivable NOTIFY totalReceivableChanged)
    /// totalReceivable as money in the business's currency.
    Q_PROPERTY(QString totalReceivableText READ totalReceivableText NOTIFY totalReceivableChanged)
    /// Money that came in today (cash sales and payments, each once); 0 for staff.
    Q_PROPERTY(double todayCollected READ todayCollected NOTIFY todayCollectedChanged)
    /// todayCollected as money in the business's currency.
    Q_PROPERTY(QString todayCollectedText READ todayCollectedText NOTIFY todayCollectedChanged)
    /// Entries of the low-stock list (at most 10).
    Q_PROPERTY(int lowStockCount READ lowStockCount NOTIFY lowStockCountChanged)
    /// Active customers who owe the business (the debtors sheet pages through them); 0 for
    /// staff.
    Q_PROPERTY(int debtorCount READ debtorCount NOTIFY debtorCountChanged)
    /// Products at or below their minimum stock, lowest stock first (at most 10).
    Q_PROPERTY(kp::DashboardStockListModel *lowStockProducts READ lowStockProductsModel CONSTANT)
    /// The 5 newest ledger rows with their customers' names; empty for staff.
    Q_PROPERTY(kp::DashboardSaleListModel *recentSales READ recentSalesModel CONSTANT)
    /// The debtors read so far, largest balance first, with their share of the total: the first
    /// page with the figures, then one more page per loadMoreDebtors(); empty for staff.
    Q_PROPERTY(kp::DashboardDebtorListModel *debtors READ debtorsModel CONSTANT)
    /// Pending work, most urgent kind first.
    Q_PROPERTY(kp::DashboardTaskListModel *tasks READ tasksModel CONSTANT)
    /// The tasks have been built at least once (until then the task card shows nothing).
    Q_PROPERTY(bool tasksReady READ tasksReady NOTIFY tasksReadyChanged)
    /// The count of changes made here that another device's version replaced, waiting for
    /// review ("2 kayıt incelemenizi bekliyor"), shown at the top of the home; empty for none.
    Q_PROPERTY(QString conflictNotice READ conflictNotice NOTIFY tasksChanged)
    /// The notice's button: "İncele".
    Q_PROPERTY(QString conflictAction READ conflictAction NOTIFY tasksChanged)
    /// The getting-started steps while the checklist is visible.
    Q_PROPERTY(kp::DashboardChecklistListModel *checklistSteps READ checklistModel CONSTANT)
    /// The getting-started card is shown (managers of a business hardly used yet).
    Q_PROPERTY(bool checklistVisible READ checklistVisible NOTIFY checklistChanged)
    /// Steps of the checklist already done.
    Q_PROPERTY(int checklistDoneCount READ checklistDoneCount NOTIFY checklistChanged)

    // ---- today's summary (managers) ----
    /// Sales (credit and cash) today.
    Q_PROPERTY(int todaySalesCount READ todaySalesCount NOTIFY todaySummaryChanged)
    /// The cash part of today's sales (sales less credit, never below 0).
    Q_PROPERTY(double todayCashAmount READ todayCashAmount NOTIFY todaySummaryChanged)
    /// The credit part of today's sales.
    Q_PROPERTY(double todayCreditAmount READ todayCreditAmount NOTIFY todaySummaryChanged)
    /// Payments taken today.
    Q_PROPERTY(double todayPaymentsAmount READ todayPaymentsAmount NOTIFY todaySummaryChanged)
    /// Expenses dated today.
    Q_PROPERTY(double todayExpensesAmount READ todayExpensesAmount NOTIFY todaySummaryChanged)
    /// "{0} kayıt · nakit {1} · veresiye {2}"; empty for staff and while unknown.
    Q_PROPERTY(QString todaySummaryText READ todaySummaryText NOTIFY todaySummaryChanged)
    /// Today's figures could not be read: the card says so instead of showing zeros.
    Q_PROPERTY(bool todaySummaryFailed READ todaySummaryFailed NOTIFY todaySummaryChanged)

    // ---- a staff member's own day (loadStaffToday) ----
    /// Records the user wrote today.
    Q_PROPERTY(int staffRecordCount READ staffRecordCount NOTIFY staffTodayChanged)
    /// Stock lines in the user's van today; -1 for none (not wholesale, no open van day).
    Q_PROPERTY(int staffVanItemCount READ staffVanItemCount NOTIFY staffTodayChanged)
    /// The state of the user's cash handover today.
    Q_PROPERTY(KasaTeslimDurumu staffHandoverState READ staffHandoverState NOTIFY staffTodayChanged)

public:
    /// The load state (the order of DashboardState).
    enum State { Initial, Loading, Loaded, Error };
    Q_ENUM(State)

    /// A member's cash handover today (the order of kp::KasaTeslimDurumu).
    enum KasaTeslimDurumu { Yapilmadi, OnayBekliyor, Onaylandi, Reddedildi, Bilinmiyor };
    Q_ENUM(KasaTeslimDurumu)

    /// A full sync of one business; a failure or a thrown error never stops the reload.
    using SyncRunner = std::function<QCoro::Task<Result<>>(QString businessId)>;

    struct Collaborators
    {
        db::DatabaseHandle database {};
        Clock *clock = &Clock::system();
        DashboardTaskSources taskSources {};
        ChecklistSources checklistSources {};
        StaffTodaySources staffSources {};
        SyncRunner sync {};
        std::shared_ptr<HomeScreenBridge> homeScreen {};
        /// Where the checklist's "shown" mark is stored; none stores nothing.
        Preferences *preferences = nullptr;
        /// Whether the home-screen panel may show money (the user's own membership).
        std::function<bool()> panelMoney {};
    };

    /// The open gate's ledger, the app's preferences, the process-wide business and team
    /// holders, the sync engine's full sync (runFullSync) and the desktop's bridge.
    static Collaborators defaultCollaborators();

    // No default constructor: QML would build its own instance with it instead of asking the
    // holder registry (create() above) for the app's one.
    explicit DashboardController(Collaborators collaborators, QObject *parent = nullptr);
    ~DashboardController() override;

    /// Watches the business's tables, shows Loading and loads its figures.
    Q_INVOKABLE void load(const QString &businessId);
    /// Reloads the figures without showing Loading; does nothing while a load() runs.
    Q_INVOKABLE void refresh(const QString &businessId);
    /// Syncs the business (a failure is logged and ignored), then load().
    Q_INVOKABLE void syncAndRefresh(const QString &businessId);
    /// The user's standing in the business: the mode key ("retail", "wholesale"), whether the
    /// membership is known, the role key ("owner", "admin", other = staff) and the two rights.
    /// A change of money visibility or mode refreshes the figures (from Loaded) and the tasks.
    Q_INVOKABLE void updateContext(const QString &businessId, const QString &modeKey,
        bool roleKnown, const QString &roleKey, bool productRight, bool reportRight);
    /// Rebuilds the tasks and the checklist from the current figures (nothing without rights).
    Q_INVOKABLE void refreshTasks(const QString &businessId);
    /// Loads the user's own day (records, van, handover) into the staff properties.
    Q_INVOKABLE void loadStaffToday(const QString &businessId, const QString &userId);
    /// Appends the next page of debtors to the debtors model; does nothing while a page is
    /// being read, once every debtor is listed, or without money rights. A reload of the
    /// figures in between drops the page (the list starts again from the first page).
    Q_INVOKABLE void loadMoreDebtors();

    /// The typed form of updateContext.
    void setContext(const QString &businessId, BusinessMode mode, bool roleKnown,
        std::optional<Yetkiler> rights);

    /// Awaitable forms (tests and callers that chain).
    QCoro::Task<void> loadAsync(QString businessId);
    QCoro::Task<void> refreshAsync(QString businessId);
    QCoro::Task<void> syncAndRefreshAsync(QString businessId);
    /// The sync alone (its failure logged): the rows it writes reload the figures through the
    /// watch on the ledger's tables, so nothing is read when it brought nothing.
    QCoro::Task<void> syncAsync(QString businessId);
    QCoro::Task<void> refreshTasksAsync(QString businessId);
    QCoro::Task<void> loadStaffTodayAsync(QString businessId, QString userId);
    /// Hands the summary to the home-screen panel when it changed since the last call.
    QCoro::Task<void> pushHomeScreenSummary(QString businessId);

    /// Stops watching and lets no pending work notify again.
    void dispose();
    /// The app's language changed: the list rows make their texts again (text properties are
    /// made when read, and their change signals fire so bindings read them again).
    Q_INVOKABLE void retranslate();

    State state() const { return m_state; }
    DashboardState dashboardState() const { return DashboardState(m_state); }
    QString businessId() const { return m_businessId; }
    const DashboardData &data() const { return m_data; }
    const QVector<DashboardTask> &taskList() const { return m_tasks; }
    const GettingStartedChecklist &checklist() const { return m_checklist; }
    const std::optional<DaySummary> &todaySummary() const { return m_todaySummary; }
    const StaffTodaySummary &staffToday() const { return m_staffToday; }
    BusinessMode mode() const { return m_mode; }
    bool roleKnown() const { return m_roleKnown; }
    const std::optional<Yetkiler> &rights() const { return m_rights; }
    bool isWatching() const { return m_watcher.isWatching(); }

    bool canSeeMoney() const;
    QString currency() const { return m_data.currency; }
    int totalProducts() const { return m_data.totalProducts; }
    int totalCustomers() const { return m_data.totalCustomers; }
    double totalReceivable() const { return m_data.totalReceivable; }
    QString totalReceivableText() const;
    double todayCollected() const { return m_data.todayCollected; }
    QString todayCollectedText() const;
    int lowStockCount() const { return int(m_data.lowStockProducts.size()); }
    int debtorCount() const { return m_data.debtorCount; }
    DashboardStockListModel *lowStockProductsModel() { return &m_lowStockModel; }
    DashboardSaleListModel *recentSalesModel() { return &m_recentSalesModel; }
    DashboardDebtorListModel *debtorsModel() { return &m_debtorsModel; }
    DashboardTaskListModel *tasksModel() { return &m_tasksModel; }
    DashboardChecklistListModel *checklistModel() { return &m_checklistModel; }
    bool tasksReady() const { return m_tasksReady; }
    QString conflictNotice() const;
    QString conflictAction() const;
    bool checklistVisible() const { return m_checklist.visible; }
    int checklistDoneCount() const;

    int todaySalesCount() const;
    double todayCashAmount() const;
    double todayCreditAmount() const;
    double todayPaymentsAmount() const;
    double todayExpensesAmount() const;
    QString todaySummaryText() const;
    bool todaySummaryFailed() const { return m_todaySummaryFailed; }

    int staffRecordCount() const { return m_staffToday.recordCount; }
    int staffVanItemCount() const { return m_staffToday.vanItemCount.value_or(-1); }
    KasaTeslimDurumu staffHandoverState() const
    {
        return KasaTeslimDurumu(int(m_staffToday.handoverState));
    }

Q_SIGNALS:
    void stateChanged();
    void businessIdChanged();
    void canSeeMoneyChanged();
    void currencyChanged();
    void totalProductsChanged();
    void totalCustomersChanged();
    void totalReceivableChanged();
    void todayCollectedChanged();
    void lowStockCountChanged();
    void debtorCountChanged();
    void tasksReadyChanged();
    void checklistChanged();
    void todaySummaryChanged();
    void staffTodayChanged();
    /// The tasks list was rebuilt (its model reset when the list changed).
    void tasksChanged();

private:
    QCoro::Task<bool> loadDashboard(QString businessId);
    QCoro::Task<void> loadMoreDebtorsAsync();
    QVector<DashboardDebtorRow> debtorRows(const QVector<DashboardDebtor> &debtors) const;
    void watchBusiness(const QString &businessId);
    void setState(State state);
    void setBusinessId(const QString &businessId);
    void applyData(DashboardData data, std::optional<DaySummary> today, bool todayFailed);
    void applyTasks(QVector<DashboardTask> tasks, GettingStartedChecklist checklist);
    bool stillCurrent(quint64 generation, const QString &businessId) const;
    void rebuildFigureRows();
    void rebuildTaskRows();
    void rebuildChecklistRows();

    Collaborators m_c;
    std::shared_ptr<DaySummaryService> m_daySummary;
    db::TableWatcher m_watcher;
    QString m_watchedBusinessId;
    QString m_businessId;
    /// The business whose figures m_data holds; empty before the first successful load.
    QString m_figuresBusinessId;
    State m_state = Initial;
    DashboardData m_data;
    std::optional<DaySummary> m_todaySummary;
    bool m_todaySummaryFailed = false;
    QVector<DashboardTask> m_tasks;
    GettingStartedChecklist m_checklist;
    bool m_tasksReady = false;
    BusinessMode m_mode = BusinessMode::retail;
    std::optional<Yetkiler> m_rights;
    bool m_roleKnown = false;
    bool m_disposed = false;
    /// A page of debtors is being read.
    bool m_debtorsLoading = false;
    /// The first figures of this run were shown (and the start logged as done).
    bool m_figuresShown = false;
    /// Taken by every figure load; only the newest load writes its result.
    quint64 m_loadGeneration = 0;
    /// Taken by every task build; only the newest build writes its result.
    quint64 m_taskGeneration = 0;
    quint64 m_staffGeneration = 0;
    std::optional<QString> m_lastHomeScreenSummary;
    StaffTodaySummary m_staffToday;

    DashboardStockListModel m_lowStockModel;
    DashboardSaleListModel m_recentSalesModel;
    DashboardDebtorListModel m_debtorsModel;
    /// The business whose debtors the model lists.
    QString m_debtorsListedFor;
    DashboardTaskListModel m_tasksModel;
    DashboardChecklistListModel m_checklistModel;
};

} // namespace kp
