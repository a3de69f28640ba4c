/*
 * Loads a business's dashboard figures, tasks, checklist and staff day, and keeps the models and
 * properties the screen binds to in step with them. The work runs in coroutines that can outlive
 * the screen or be overtaken, so after a wait they look at a QPointer, the disposed flag and a
 * generation counter before they write to the controller. A load reads the figures, publishes them
 * through applyData and then starts the task build and the home-screen summary, which take their
 * counts from the published data. The user's standing, set by setContext, decides whether money is
 * read and shown. Database changes come back in as refreshes through the watcher.
 */
#include "features/home/dashboard_controller.h"

#include "core/background_task.h"
#include "core/date_helpers.h"
#include "core/exception_text.h"
#include "core/language_change.h"
#include "core/log.h"
#include "core/number_format.h"
#include "core/preferences.h"
#include "core/translation_service.h"
#include "features/business/business_sync_port.h"
#include "features/business/team_service.h"
#include "features/customers/customer_search_catch_up.h"
#include "features/home/home_screen_bridge.h"
#include "features/ledger/ledger_row_rules.h"
#include "features/ledger/transaction_repository.h"

#include <QPointer>

namespace kp {

// The controller's enums are tied to the ones they mirror by integer value, so an enumerator
// inserted before one of these on one side alone stops the build.
static_assert(int(DashboardController::Error) == int(DashboardState::error));
static_assert(int(DashboardController::Bilinmiyor) == int(::kp::KasaTeslimDurumu::bilinmiyor));

namespace {

const QString kLoadFailedPrefix = QStringLiteral("⚠️ Panel yüklenemedi: ");

// Built anew for each read, so the message is in the language current at that moment.
AppFailure loadFailure()
{
    return AppFailure(translate(QStringLiteral("Panel verileri yüklenemedi")),
        QStringLiteral("dashboard_load_failed"));
}

// An unknown role or missing rights count as not a manager, which keeps money hidden until the
// standing is known.
bool isManager(bool roleKnown, const std::optional<Yetkiler> &rights)
{
    return roleKnown && rights && rights->isOwnerOrAdmin();
}

/// The figures a user who may not see money is given: the same data without any money.
DashboardData withoutMoney(DashboardData d)
{
    // Works on its own copy. Product and customer counts, low stock and the currency stay. With
    // debtorCount at 0 and the list empty, loadMoreDebtors also finds nothing left to fetch.
    d.totalReceivable = 0;
    d.todayCollected = 0;
    d.recentSales.clear();
    d.customerNames.clear();
    d.debtors.clear();
    d.debtorCount = 0;
    return d;
}

QString unitOf(const db::Product &p)
{
    return p.unit.isEmpty() ? QStringLiteral("adet") : p.unit;
}

} // namespace

DashboardController::Collaborators DashboardController::defaultCollaborators()
{
    Collaborators c;
    c.taskSources = DashboardTaskSources::defaults(c.database, *c.clock);
    c.checklistSources = ChecklistSources::defaults(c.database);
    c.staffSources = StaffTodaySources::defaults(c.database);
    c.sync = &runFullSync;
    c.homeScreen = std::make_shared<HomeScreenBridge>();
    c.preferences = &Preferences::instance();
    // Asks isCreated first: as long as there is no TeamService the answer is no, and the
    // home-screen panel shows dashes in place of money.
    c.panelMoney = [] {
        StateHolders &holders = StateHolders::instance();
        return holders.isCreated(QStringLiteral("TeamService"))
            && holders.get<TeamService>().isOwnerOrAdmin();
    };
    return c;
}

// The initialisers read m_c and not the parameter, which has been moved from by then. Members are
// initialised in declaration order, so m_c has to stay declared before m_daySummary and m_watcher.
DashboardController::DashboardController(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_c(std::move(collaborators))
    , m_daySummary(std::make_shared<DaySummaryService>(
          std::make_shared<TransactionRepository>(m_c.database, *m_c.clock), m_c.database,
          *m_c.clock))
    , m_watcher(*m_c.clock)
    , m_lowStockModel(this)
    , m_recentSalesModel(this)
    , m_debtorsModel(this)
    , m_tasksModel(this)
    , m_checklistModel(this)
{
    // pushHomeScreenSummary calls through this pointer without a check, so a caller that passes
    // none gets the default bridge.
    if (!m_c.homeScreen)
        m_c.homeScreen = std::make_shared<HomeScreenBridge>();
    connect(&LanguageChange::instance(), &LanguageChange::changed, this,
        &DashboardController::retranslate);
}

DashboardController::~DashboardController()
{
    dispose();
}

// ---- entry points QML calls ----

void DashboardController::load(const QString &businessId)
{
    startInBackground(loadAsync(businessId), kLoadFailedPrefix);
}

void DashboardController::refresh(const QString &businessId)
{
    // A refresh asked for during a load is dropped. One asked for while another refresh runs does
    // start, since refreshing leaves the state at Loaded; the generation counter then decides
    // which result is shown.
    if (m_state == Loading)
        return;
    startInBackground(refreshAsync(businessId), kLoadFailedPrefix);
}

void DashboardController::syncAndRefresh(const QString &businessId)
{
    startInBackground(syncAndRefreshAsync(businessId), kLoadFailedPrefix);
}

void DashboardController::updateContext(const QString &businessId, const QString &modeKey,
    bool roleKnown, const QString &roleKey, bool productRight, bool reportRight)
{
    // Rights are passed on even while the role is not yet known, so roleKnown travels separately
    // and isManager asks for both.
    setContext(businessId, parseBusinessMode(modeKey), roleKnown,
        Yetkiler { parseTeamRole(roleKey), productRight, reportRight });
}

void DashboardController::refreshTasks(const QString &businessId)
{
    startInBackground(
        refreshTasksAsync(businessId), QStringLiteral("⚠️ Panel görevleri hazırlanamadı: "));
}

void DashboardController::loadStaffToday(const QString &businessId, const QString &userId)
{
    startInBackground(loadStaffTodayAsync(businessId, userId),
        QStringLiteral("⚠️ Günün özeti yüklenemedi: "));
}

void DashboardController::loadMoreDebtors()
{
    // An empty m_figuresBusinessId means no figures have arrived yet. The last test ends the
    // paging: with 45 debtors in all and 45 listed, no read is started.
    if (m_disposed || m_debtorsLoading || m_figuresBusinessId.isEmpty() || !canSeeMoney()
        || m_data.debtors.size() >= m_data.debtorCount)
        return;
    startInBackground(loadMoreDebtorsAsync(), kLoadFailedPrefix);
}

// ---- loading ----

QCoro::Task<void> DashboardController::loadMoreDebtorsAsync()
{
    QPointer<DashboardController> self(this);
    // Reads the load counter without raising it: a page belongs to the load whose list it extends,
    // and any load started during the wait makes it stale.
    const quint64 generation = m_loadGeneration;
    const QString businessId = m_figuresBusinessId;
    const int offset = int(m_data.debtors.size());
    // Set before the first wait, so a second request from the same scroll is refused in
    // loadMoreDebtors instead of reading the same offset twice.
    m_debtorsLoading = true;
    auto reading = m_c.database.job(
        [businessId, offset](db::SqliteConnection &c) {
            return dashboard_sql::debtorsPage(c, businessId, offset, kDebtorPageSize);
        },
        { loadFailure() });
    const Result<QVector<DashboardDebtor>> page = co_await reading;
    if (!self || self->m_disposed)
        co_return;
    // Cleared before the stale check below. If a stale page returned first, the flag would stay
    // set and block all later pages.
    self->m_debtorsLoading = false;
    // A reload since (or a changed standing) owns the list now; this page would not fit it.
    if (generation != self->m_loadGeneration || businessId != self->m_figuresBusinessId
        || offset != self->m_data.debtors.size() || !self->canSeeMoney())
        co_return;
    // The list stays as it is after a failed read, and the next request tries the same offset
    // again.
    if (page.isFailure()) {
        logLine(kLoadFailedPrefix + db::failureText(page.failure()));
        co_return;
    }
    // The data and the model grow together because the next offset is taken from m_data: with 20
    // listed, a page of 20 makes the following read start at 40.
    self->m_data.debtors.append(page.value());
    self->m_debtorsModel.appendRows(self->debtorRows(page.value()));
}

QCoro::Task<void> DashboardController::loadAsync(QString businessId)
{
    if (m_disposed || businessId.isEmpty())
        co_return;
    watchBusiness(businessId);
    // Has to come before loadDashboard, whose result is thrown away by stillCurrent when the
    // business is not the one in m_businessId.
    setBusinessId(businessId);
    setState(Loading);
    auto loading = loadDashboard(businessId);
    co_await loading;
}

QCoro::Task<void> DashboardController::refreshAsync(QString businessId)
{
    // Repeats the check made in refresh for callers that await this coroutine directly.
    if (m_disposed || m_state == Loading || businessId.isEmpty())
        co_return;
    if (businessId != m_businessId) {
        // Figures of another business than the one shown: that is a business change.
        auto loading = loadAsync(businessId);
        co_await loading;
        co_return;
    }
    // The state is left alone here, so figures already shown stay on screen while they are read
    // again. After an earlier Error, a successful read sets Loaded.
    auto loading = loadDashboard(businessId);
    co_await loading;
}

// Reads and publishes the figures, and returns true only when they were published. A failure of
// the figures leads to Error and leaves the old data in place; an overtaken load ends without
// touching the state, which by then belongs to the newer one.
QCoro::Task<bool> DashboardController::loadDashboard(QString businessId)
{
    QPointer<DashboardController> self(this);
    // Makes earlier loads and debtor pages still on their way stale.
    const quint64 generation = ++m_loadGeneration;
    // Repeats only when the standing changed during the reads. setContext starts no refresh while
    // the state is Loading, so this loop is what brings in the figures for the new standing.
    for (;;) {
        const bool money = canSeeMoney();
        const QDateTime startOfToday = dayRange(m_c.clock->now().toLocalTime()).start;
        // A reload of the business shown keeps the debtors the sheet has listed so far.
        const int listed = businessId == m_figuresBusinessId ? int(m_data.debtors.size()) : 0;
        // The job gets copies of what it needs and does not touch the controller, which may be
        // gone before the read ends.
        auto reading = m_c.database.job(
            [businessId, money, startOfToday, listed](db::SqliteConnection &c) {
                return dashboard_sql::readDashboard(c, businessId, money, startOfToday, listed);
            },
            { loadFailure() });
        // Today's summary is read beside the figures, for managers only.
        const std::shared_ptr<DaySummaryService> daySummary = m_daySummary;
        // A QCoro task starts running when it is created, so the summary is under way before the
        // figures are awaited. The local shared_ptr keeps the service alive until the end, even if
        // the controller is destroyed meanwhile.
        std::optional<QCoro::Task<Result<DaySummary>>> today;
        if (money)
            today.emplace(daySummary->today(businessId));
        const Result<DashboardData> figures = co_await reading;
        std::optional<Result<DaySummary>> todayResult;
        if (today)
            todayResult.emplace(co_await *today);

        if (!self || self->m_disposed || !self->stillCurrent(generation, businessId))
            co_return false; // a newer load (or another business) owns the screen now
        if (money != self->canSeeMoney())
            continue; // the standing changed meanwhile: read again with the right visibility
        if (figures.isFailure()) {
            logLine(kLoadFailedPrefix + db::failureText(figures.failure()));
            self->setState(Error);
            co_return false;
        }
        std::optional<DaySummary> summary;
        bool todayFailed = false;
        // A failed summary does not fail the load: the figures are shown all the same and
        // todayFailed tells the screen that today's part is missing.
        if (todayResult) {
            if (todayResult->isSuccess())
                summary = todayResult->value();
            else {
                todayFailed = true;
                logLine(QStringLiteral("⚠️ Günün özeti okunamadı: ")
                    + db::failureText(todayResult->failure()));
            }
        }
        // Set before applyData, because rebuildFigureRows compares it with the business the
        // debtors were last listed for to choose between keeping the place and starting from the
        // top. The task build below also takes it as the sign that figures are known.
        self->m_figuresBusinessId = businessId;
        self->applyData(figures.value(), summary, todayFailed);
        self->setState(Loaded);
        // The exchange returns the old value, so this block runs after the first successful load
        // of this controller and not again.
        if (!std::exchange(self->m_figuresShown, true)) {
            logLine(QStringLiteral("📊 Panel rakamları gösterildi"));
            // The home first, then what a bulk write left of the search index to catch up.
            startInBackground(CustomerSearchCatchUp::instance().run(),
                QStringLiteral("⚠️ Müşteri araması hazırlanamadı: "));
        }
        // Both jobs copy counts out of m_data as they start, so they have to follow applyData.
        startInBackground(self->refreshTasksAsync(businessId),
            QStringLiteral("⚠️ Panel görevleri hazırlanamadı: "));
        startInBackground(self->pushHomeScreenSummary(businessId),
            QStringLiteral("⚠️ Widget güncellenemedi: "));
        co_return true;
    }
}

QCoro::Task<void> DashboardController::syncAndRefreshAsync(QString businessId)
{
    if (m_disposed || businessId.isEmpty())
        co_return;
    QPointer<DashboardController> self(this);
    // syncAsync logs its failures and returns normally, so the load below follows a failed sync
    // too.
    QCoro::Task<void> syncing = syncAsync(businessId);
    co_await syncing;
    if (!self)
        co_return;
    // Goes through loadAsync and not refreshAsync, so the screen shows Loading and the business is
    // switched if it differs.
    auto loading = self->loadAsync(businessId);
    co_await loading;
}

QCoro::Task<void> DashboardController::syncAsync(QString businessId)
{
    if (m_disposed || businessId.isEmpty())
        co_return;
    // A local copy that lives in the coroutine's frame. No member is used after the wait, so this
    // method needs no QPointer. An empty runner means there is nothing to sync.
    const SyncRunner sync = m_c.sync;
    try {
        if (sync) {
            QCoro::Task<Result<>> syncing = sync(businessId);
            const Result<> synced = co_await syncing;
            // A refused or failed sync (no session, offline, already running) never stops the
            // local reload.
            if (synced.isFailure())
                logLine(QStringLiteral("⚠️ Dashboard yenileme senkronizasyon hatası: ")
                    + db::failureText(synced.failure()));
        }
    } catch (...) {
        logLine(
            QStringLiteral("⚠️ Dashboard yenileme senkronizasyon hatası: ") + exceptionText());
    }
}

bool DashboardController::stillCurrent(quint64 generation, const QString &businessId) const
{
    // When loads 4 and 5 run for the same business, load 4 finds the counter at 5 and gives way.
    return generation == m_loadGeneration && businessId == m_businessId;
}

void DashboardController::watchBusiness(const QString &businessId)
{
    // The load of a business already watched keeps its watcher; one that has stopped watching is
    // started again.
    if (businessId == m_watchedBusinessId && m_watcher.isWatching())
        return;
    m_watchedBusinessId = businessId;
    QPointer<DashboardController> self(this);
    // The callback carries the business id it was set up with, so a business change needs a new
    // watch. A refresh that succeeds also rebuilds the tasks, so this list has to cover the tables
    // behind them as well as those behind the figures.
    m_watcher.watch(m_c.database.database(),
        [self, businessId] {
            if (self)
                self->refresh(businessId);
        },
        { QStringLiteral("sales"), QStringLiteral("sale_items"), QStringLiteral("products"),
            QStringLiteral("customers"), QStringLiteral("payments"), QStringLiteral("credits"),
            QStringLiteral("businesses"), QStringLiteral("sync_conflicts") });
}

// ---- standing ----

bool DashboardController::canSeeMoney() const
{
    // Worked out on each call and not stored, so it follows m_rights and m_roleKnown at once.
    return isManager(m_roleKnown, m_rights);
}

void DashboardController::setContext(
    const QString &businessId, BusinessMode mode, bool roleKnown, std::optional<Yetkiler> rights)
{
    // Taken before the fields are overwritten, to be compared with the standing after it.
    const bool hadMoney = canSeeMoney();
    // The first rights ever set count as a change. The !m_rights test also has to stay ahead of
    // the comparison that dereferences m_rights.
    const bool changed = mode != m_mode || roleKnown != m_roleKnown || !m_rights
        || (rights && rights->isOwnerOrAdmin()) != m_rights->isOwnerOrAdmin();
    m_mode = mode;
    m_rights = std::move(rights);
    m_roleKnown = roleKnown;
    if (hadMoney != canSeeMoney()) {
        emit canSeeMoneyChanged();
        // Money leaves the screen at once when the standing no longer allows it, not at the
        // end of the reload that follows.
        if (!canSeeMoney())
            applyData(withoutMoney(m_data), std::nullopt, false);
    }
    if (!changed)
        return;
    // During Loading the running load notices a change of money visibility by itself, and before
    // the first load there is nothing to read again.
    if (m_state == Loaded)
        refresh(businessId);
    // The tasks depend on the mode and the role, so they are rebuilt in any state. If the refresh
    // above starts a build of its own later, the newer one wins through m_taskGeneration.
    refreshTasks(businessId);
}

// ---- tasks, checklist, staff day, home-screen panel ----

QCoro::Task<void> DashboardController::refreshTasksAsync(QString businessId)
{
    // Nothing is built before setContext has supplied rights, so m_tasksReady stays false until
    // then.
    if (!m_rights || m_disposed)
        co_return;
    QPointer<DashboardController> self(this);
    // Counts apart from the loads, so a new task build does not make a running load stale.
    const quint64 generation = ++m_taskGeneration;
    // The inputs are copied before the first wait: the controller may be destroyed during it, or
    // its context may change, and one build should judge by one set of values.
    const DashboardTaskSources taskSources = m_c.taskSources;
    const ChecklistSources checklistSources = m_c.checklistSources;
    const BusinessMode mode = m_mode;
    const bool roleKnown = m_roleKnown;
    const std::optional<Yetkiler> rights = m_rights;
    // The checklist judges the business by its figures: without figures of this business (before
    // its first load) it would show done steps as open and store the "shown" mark for nothing.
    const bool figuresKnown = m_figuresBusinessId == businessId;
    const bool hasRecords = !m_data.recentSales.isEmpty();
    const int customerCount = m_data.totalCustomers;
    const int productCount = m_data.totalProducts;
    Preferences *preferences = m_c.preferences;

    QVector<DashboardTask> tasks;
    auto counting = countLowStockProducts(m_c.database, businessId);
    const Result<int> lowStock = co_await counting;
    // When the low-stock count fails, the task list stays empty, and the checklist below is still
    // built.
    if (lowStock.isSuccess()) {
        try {
            auto building = buildDashboardTasks(
                taskSources, businessId, lowStock.value(), mode, roleKnown, rights);
            tasks = co_await building;
        } catch (...) {
            tasks.clear(); // a broken build gives an empty list, never an error on screen
        }
    }
    // The collaborators (the preferences the checklist writes to) go with the controller.
    if (!self || self->m_disposed)
        co_return;
    // Without figures of this business the default checklist is what gets applied.
    GettingStartedChecklist checklist;
    if (figuresKnown) {
        try {
            auto building = buildGettingStartedChecklist(checklistSources, businessId, hasRecords,
                mode, customerCount, roleKnown, productCount, rights, preferences);
            checklist = co_await building;
        } catch (...) {
            checklist = {}; // a broken build hides the checklist, never an error on screen
        }
    }
    if (!self || self->m_disposed || generation != self->m_taskGeneration)
        co_return;
    // An empty m_businessId is let through: setContext can ask for tasks before the first load has
    // named a business.
    if (!self->m_businessId.isEmpty() && businessId != self->m_businessId)
        co_return; // built for a business the screen no longer shows
    self->applyTasks(std::move(tasks), std::move(checklist));
}

QCoro::Task<void> DashboardController::loadStaffTodayAsync(QString businessId, QString userId)
{
    if (m_disposed)
        co_return;
    QPointer<DashboardController> self(this);
    // If the user or business changes while a summary is being read, the later request raises the
    // counter and the earlier answer is dropped.
    const quint64 generation = ++m_staffGeneration;
    auto loading = ::kp::loadStaffToday(m_c.staffSources, businessId, m_mode, userId);
    const StaffTodaySummary summary = co_await loading;
    if (!self || self->m_disposed || generation != self->m_staffGeneration)
        co_return;
    if (summary == self->m_staffToday)
        co_return;
    self->m_staffToday = summary;
    emit self->staffTodayChanged();
}

QCoro::Task<void> DashboardController::pushHomeScreenSummary(QString businessId)
{
    QPointer<DashboardController> self(this);
    // The panel has its own money check, separate from canSeeMoney. A collaborator that was not
    // supplied counts as no.
    const bool panelMoney = m_c.panelMoney && m_c.panelMoney();
    // Copied before the wait, so the customers, the receivable and the currency come from the same
    // published data.
    const QString currency = m_data.currency;
    const int customers = m_data.totalCustomers;
    const double receivable = m_data.totalReceivable;
    const QString dash = QStringLiteral("—");
    QString todayText = dash;
    if (panelMoney) {
        const QDateTime startOfToday = dayRange(m_c.clock->now().toLocalTime()).start;
        auto reading = m_c.database.job(
            [businessId, startOfToday](db::SqliteConnection &c) {
                return dashboard_sql::todaySalesTotal(c, businessId, startOfToday);
            },
            { loadFailure() });
        const Result<double> total = co_await reading;
        // The panel keeps what it showed before, and since the remembered summary is not changed
        // either, the next push tries again.
        if (total.isFailure()) {
            logLine(QStringLiteral("⚠️ Widget güncellenemedi: ")
                + db::failureText(total.failure()));
            co_return;
        }
        todayText = formatMoney(total.value(), currency);
    }
    if (!self || self->m_disposed)
        co_return;
    const QString receivableText = panelMoney ? formatMoney(receivable, currency) : dash;
    // Serves as the key for noticing a change: 12 customers without money visibility give
    // "12|—|—". The amounts are in it as formatted text, so a change that does not alter the shown
    // text sends nothing.
    const QString summary = QString::number(customers) + QLatin1Char('|') + receivableText
        + QLatin1Char('|') + todayText;
    if (self->m_lastHomeScreenSummary == summary)
        co_return;
    self->m_lastHomeScreenSummary = summary;
    // The raw receivable is sent as 0 when the text is a dash, so the amount does not leave with
    // the hidden text.
    self->m_c.homeScreen->updateSummary(
        todayText, customers, receivableText, panelMoney ? receivable : 0.0);
}

void DashboardController::dispose()
{
    // The object itself lives on. Coroutines still waiting find the flag when they resume and
    // return without writing. The destructor calls this too, so it can run a second time after an
    // owner's call.
    m_disposed = true;
    m_watcher.dispose();
}

// ---- writing state ----

void DashboardController::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void DashboardController::setBusinessId(const QString &businessId)
{
    if (businessId == m_businessId)
        return;
    m_businessId = businessId;
    emit businessIdChanged();
}

void DashboardController::applyData(
    DashboardData data, std::optional<DaySummary> today, bool todayFailed)
{
    // The last gate before the members: whatever was read, money is removed here if the current
    // standing does not allow it. The failure flag is dropped as well, so a user without money
    // rights is not told of a summary that is not meant for them.
    if (!canSeeMoney()) {
        data = withoutMoney(std::move(data));
        today.reset();
        todayFailed = false;
    }
    // The new data and the rows are in place before the first signal, so a slot that reads another
    // property sees the same set of figures. The old data is kept for the comparisons below.
    const DashboardData old = std::exchange(m_data, std::move(data));
    const DashboardData &d = m_data;
    rebuildFigureRows();

    if (old.currency != d.currency)
        emit currencyChanged();
    if (old.totalProducts != d.totalProducts)
        emit totalProductsChanged();
    if (old.totalCustomers != d.totalCustomers)
        emit totalCustomersChanged();
    // The currency counts as a change because the text contains it: 100 in one currency and 100 in
    // another are equal numbers but different texts.
    if (old.totalReceivable != d.totalReceivable || old.currency != d.currency)
        emit totalReceivableChanged();
    if (old.todayCollected != d.todayCollected || old.currency != d.currency)
        emit todayCollectedChanged();
    // Compares the number of products alone. A different product at the same count reaches the
    // screen through the rows.
    if (old.lowStockProducts.size() != d.lowStockProducts.size())
        emit lowStockCountChanged();
    if (old.debtorCount != d.debtorCount)
        emit debtorCountChanged();

    // todaySummaryText is written with the currency, so it has to be read again even when the
    // summary itself is the same.
    const bool currencyMoved = old.currency != d.currency;
    if (today != m_todaySummary || todayFailed != m_todaySummaryFailed || currencyMoved) {
        m_todaySummary = today;
        m_todaySummaryFailed = todayFailed;
        emit todaySummaryChanged();
    }
}

void DashboardController::applyTasks(
    QVector<DashboardTask> tasks, GettingStartedChecklist checklist)
{
    if (tasks != m_tasks) {
        m_tasks = std::move(tasks);
        rebuildTaskRows();
        emit tasksChanged();
    }
    if (checklist != m_checklist) {
        m_checklist = std::move(checklist);
        rebuildChecklistRows();
        emit checklistChanged();
    }
    // Turns true after the first finished build and is not reset here, even if both lists are
    // empty, which sets "no tasks" apart from "not built yet".
    if (!m_tasksReady) {
        m_tasksReady = true;
        emit tasksReadyChanged();
    }
}

void DashboardController::rebuildFigureRows()
{
    const DashboardData &d = m_data;
    const QString &currency = d.currency;

    // Rows are filled by position here and below, so the values have to follow the field order of
    // the row types. A product without a unit reads "adet".
    QVector<DashboardStockRow> stock;
    for (const db::Product &p : d.lowStockProducts)
        stock << DashboardStockRow { p.id, p.name, p.stockQuantity, p.minStockLevel, unitOf(p),
            formatQuantity(p.stockQuantity) + QLatin1Char(' ') + unitOf(p) };
    m_lowStockModel.setRowsIfChanged(std::move(stock));

    QVector<DashboardSaleRow> sales;
    for (const db::Sale &s : d.recentSales) {
        // A sale without a customer gets an empty id, and an id missing from customerNames gives
        // an empty name.
        const QString customerId = s.customerId.value_or(QString());
        sales << DashboardSaleRow { s.id, s.saleNumber, s.saleType,
            transactionKindLabel(s.saleType), s.status, s.status == QLatin1String("cancelled"),
            s.totalAmount, formatMoney(s.totalAmount, currency), s.saleDate, customerId,
            d.customerNames.value(customerId) };
    }
    m_recentSalesModel.setRowsIfChanged(std::move(sales));

    // Another business's debtors start the sheet again from its top.
    if (std::exchange(m_debtorsListedFor, m_figuresBusinessId) == m_figuresBusinessId)
        m_debtorsModel.replaceKeepingPlace(debtorRows(d.debtors));
    else
        m_debtorsModel.setRows(debtorRows(d.debtors));
}

QVector<DashboardDebtorRow> DashboardController::debtorRows(
    const QVector<DashboardDebtor> &debtors) const
{
    const DashboardData &d = m_data;
    QVector<DashboardDebtorRow> rows;
    rows.reserve(debtors.size());
    // The share is a fraction of all receivables: a balance of 250 out of 1000 gives 0.25. A total
    // of 0 or less gives 0.0, which avoids the division by zero. Later pages use this same method,
    // so their shares rest on the same total.
    for (const DashboardDebtor &c : debtors)
        rows << DashboardDebtorRow { c.id, c.name, c.phone.value_or(QString()), c.balance,
            formatMoney(c.balance, d.currency),
            d.totalReceivable > 0 ? c.balance / d.totalReceivable : 0.0 };
    return rows;
}

QString DashboardController::conflictNotice() const
{
    // The first conflict task gives the notice, and an empty text means there is none.
    // conflictAction relies on that to hide its own text.
    for (const DashboardTask &t : m_tasks)
        if (t.kind == PanelGorevTipi::senkronCakismasi)
            return panelGorevText(t.kind, t.count);
    return {};
}

QString DashboardController::conflictAction() const
{
    return conflictNotice().isEmpty() ? QString() : translate(QStringLiteral("İncele"));
}

void DashboardController::rebuildTaskRows()
{
    QVector<DashboardTaskRow> rows;
    // toString gives "PanelGorevTipi.kritikStok" and the part after the dot, "kritikStok", goes
    // into the row. taskTone and taskGlyph expect this short form.
    for (const DashboardTask &t : m_tasks)
        rows << DashboardTaskRow { toString(t.kind).section(QLatin1Char('.'), 1),
            panelGorevText(t.kind, t.count), t.route };
    m_tasksModel.setRowsIfChanged(std::move(rows));
}

void DashboardController::rebuildChecklistRows()
{
    QVector<DashboardChecklistRow> rows;
    // A hidden checklist leaves the model empty even if it has steps. Titles are kept untranslated
    // in the steps and translated here, so a rebuild is enough after a language switch.
    if (m_checklist.visible)
        for (const GettingStartedStep &s : m_checklist.steps)
            rows << DashboardChecklistRow { toString(s.kind).section(QLatin1Char('.'), 1),
                translate(s.title), s.done, s.required, s.route };
    m_checklistModel.setRowsIfChanged(std::move(rows));
}

void DashboardController::retranslate()
{
    // Rows hold texts made when they were set; every text property is made when it is read.
    rebuildFigureRows();
    rebuildTaskRows();
    rebuildChecklistRows();
    // The values have not changed, but these signals make the bindings read their texts again in
    // the new language.
    emit tasksChanged();
    emit todaySummaryChanged();
    emit totalReceivableChanged();
    emit todayCollectedChanged();
}

// ---- readers ----

QString DashboardController::totalReceivableText() const
{
    return formatMoney(m_data.totalReceivable, m_data.currency);
}

QString DashboardController::todayCollectedText() const
{
    return formatMoney(m_data.todayCollected, m_data.currency);
}

int DashboardController::checklistDoneCount() const
{
    // A hidden checklist counts as 0 done, in line with its empty rows, whatever its steps say.
    if (!m_checklist.visible)
        return 0;
    return int(std::count_if(m_checklist.steps.begin(), m_checklist.steps.end(),
        [](const GettingStartedStep &s) { return s.done; }));
}

int DashboardController::todaySalesCount() const
{
    // Zero here and in the amounts below can mean a day without sales or no summary at all, as for
    // a user without money rights or after a failed read. m_todaySummaryFailed marks the failed
    // read.
    return m_todaySummary ? m_todaySummary->salesCount : 0;
}

double DashboardController::todayCashAmount() const
{
    return m_todaySummary ? m_todaySummary->cashAmount() : 0.0;
}

double DashboardController::todayCreditAmount() const
{
    return m_todaySummary ? m_todaySummary->creditAmount : 0.0;
}

double DashboardController::todayPaymentsAmount() const
{
    return m_todaySummary ? m_todaySummary->paymentsAmount : 0.0;
}

double DashboardController::todayExpensesAmount() const
{
    return m_todaySummary ? m_todaySummary->expensesAmount : 0.0;
}

QString DashboardController::todaySummaryText() const
{
    // Without a summary the text is empty, not a line of zeros.
    return m_todaySummary ? daySalesSubtitle(*m_todaySummary, m_data.currency) : QString();
}

} // namespace kp
