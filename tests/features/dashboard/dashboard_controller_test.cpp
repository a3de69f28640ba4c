// The dashboard's state holder over a real ledger: what owners and staff are shown, loads that
// overlap, the reload after a burst of writes, the tasks and the checklist, the home-screen
// summary, the sync before a reload and a staff member's own day.

#include "core/utils/language_guard.h"
#include "features/ledger/ledger_fixture.h"
#include "support/log_capture.h"
#include "support/qml_harness.h"

#include "core/number_format.h"
#include "core/preferences.h"
#include "core/state_holders.h"
#include "features/business/business_sync_port.h"
#include "features/home/dashboard_controller.h"
#include "features/home/home_screen_bridge.h"
#include "features/ledger/receivables_repository.h"
#include "features/ledger/transaction_repository.h"

#include <QQuickItem>
#include <QSignalSpy>

#include <stdexcept>

namespace kp::test {
namespace {

/// Counts the summaries handed to the home-screen panel.
class RecordingBridge : public HomeScreenBridge
{
public:
    // Joins the four arguments into one string, so a single comparison covers a whole call, and
    // the size of the list tells how often a summary was handed over.
    void updateSummary(const QString &todayText, int customerCount, const QString &receivableText,
        double receivableAmount) override
    {
        calls << QStringLiteral("%1|%2|%3|%4")
                     .arg(todayText)
                     .arg(customerCount)
                     .arg(receivableText)
                     .arg(receivableAmount);
    }
    QStringList calls;
};

// Makes a task source that gives the same number for any business. The coroutine waits for
// nothing, so its result is there as soon as it is called.
DashboardCount fixedCount(int value)
{
    return [value](QString) -> QCoro::Task<Result<int>> { co_return Success(value); };
}

// Each test builds its own controller from collaborators() over the fixture's ledger, gives it a
// standing with setOwner() or setStaff(), and then loads. Time moves only when a test advances the
// clock, and database work can be held back to force an overlap.
class DashboardControllerTest : public LedgerFixture
{
protected:
    void SetUp() override
    {
        addBusiness(QStringLiteral("b1"));
        addBusiness(QStringLiteral("b2"));
        // Today is fixed at 20 March 2025, the day addSale() writes on. The afternoon hour puts
        // the sales, made at 9 to 11, in the past.
        clock.set(QDateTime(QDate(2025, 3, 20), QTime(15, 0), Qt::LocalTime));
    }

    // Builds a new set on each call, so a test can change one member before handing it to a
    // controller. The sources not replaced by fixed numbers read the fixture's ledger.
    DashboardController::Collaborators collaborators()
    {
        DashboardController::Collaborators c;
        c.database = accessor();
        c.clock = &clock;
        // The overdue number is copied here, so a test must set overdueCustomers before it calls
        // collaborators(). The other three sources report nothing to do.
        c.taskSources
            = { fixedCount(overdueCustomers), fixedCount(0), fixedCount(0), fixedCount(0) };
        c.checklistSources = ChecklistSources::defaults(accessor());
        c.staffSources = StaffTodaySources::defaults(accessor());
        // Sync fails by default but notes which business it was asked for, so a test can tell a
        // failed sync from one that was never started.
        c.sync = [this](QString businessId) -> QCoro::Task<Result<>> {
            syncedBusinesses << businessId;
            co_return Failure(AppFailure(QStringLiteral("çevrimdışı"), QStringLiteral("offline")));
        };
        c.homeScreen = bridge;
        c.preferences = &preferences;
        // Read through the fixture on each call, so a test can switch the panel's money on while
        // the controller is already running.
        c.panelMoney = [this] { return panelMoney; };
        return c;
    }

    void setOwner(DashboardController &d, const QString &business = QStringLiteral("b1"))
    {
        d.updateContext(
            business, QStringLiteral("retail"), true, QStringLiteral("owner"), false, false);
    }
    // Differs from setOwner() in the role and in the last two flags. The role alone is enough to
    // hide the money: the wholesale test passes false for both flags and staff still see none.
    void setStaff(DashboardController &d, const QString &business = QStringLiteral("b1"))
    {
        d.updateContext(
            business, QStringLiteral("retail"), true, QStringLiteral("staff"), true, true);
    }

    // Returns at once when the state is already Loaded. A refresh keeps that state, so a test that
    // refreshes has to wait for a changed figure instead.
    bool loaded(DashboardController &d)
    {
        return eventually([&] { return d.state() == DashboardController::Loaded; });
    }

    // Writes the sales row directly and moves no customer balance, so receivables in these tests
    // come from the balance given to addCustomer(). The hour decides the place in the recent list.
    void addSale(const QString &id, const QString &type, double amount, int hour,
        std::optional<QString> customer = std::nullopt,
        const QString &business = QStringLiteral("b1"))
    {
        const QDateTime when = QDateTime(QDate(2025, 3, 20), QTime(hour, 0), Qt::LocalTime);
        run([=](db::SqliteConnection &c) {
            db::SalesCompanion extra;
            extra.saleDate = when;
            extra.customerId = customer;
            db::AppDatabase::insertSale(c,
                db::SalesCompanion::insert(id, QStringLiteral("u1"), business,
                    QStringLiteral("N-") + id, type, amount, extra));
        });
    }

    // Fixture values that the collaborators read or write. The bridge is shared with the
    // controller, so the test sees the calls it receives.
    int overdueCustomers = 0;
    bool panelMoney = false;
    QStringList syncedBusinesses;
    MemoryPreferences preferences;
    std::shared_ptr<RecordingBridge> bridge = std::make_shared<RecordingBridge>();
};

TEST_F(DashboardControllerTest, OwnersSeeMoneyInTheBusinessCurrencyStaffSeeNone)
{
    exec(QStringLiteral("UPDATE businesses SET currency = 'TRY' WHERE id = 'b1'"));
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"), 300, QStringLiteral("Ayşe"));
    addCustomer(QStringLiteral("c2"), QStringLiteral("b1"), 100, QStringLiteral("Mehmet"));
    addProduct(QStringLiteral("p1"), QStringLiteral("b1"), 0); // minimum 0, stock 0: low
    // Three rows of different types at 9, 10 and 11 o'clock, so that each figure below has to pick
    // the right ones.
    addSale(QStringLiteral("credit"), QStringLiteral("credit"), 80, 9, QStringLiteral("c1"));
    addSale(QStringLiteral("cash"), QStringLiteral("cash"), 20, 10);
    addSale(QStringLiteral("payment"), QStringLiteral("payment"), 15, 11, QStringLiteral("c2"));

    DashboardController dashboard(collaborators());
    EXPECT_EQ(dashboard.state(), DashboardController::Initial);
    setOwner(dashboard);
    EXPECT_TRUE(dashboard.canSeeMoney());
    dashboard.load(QStringLiteral("b1"));
    ASSERT_TRUE(loaded(dashboard));

    EXPECT_EQ(dashboard.totalCustomers(), 2);
    EXPECT_EQ(dashboard.totalProducts(), 1);
    EXPECT_EQ(dashboard.lowStockCount(), 1);
    // The stored balances, 300 + 100. The credit sale of 80 was inserted directly and does not add
    // to them.
    EXPECT_DOUBLE_EQ(dashboard.totalReceivable(), 400);
    EXPECT_EQ(dashboard.totalReceivableText(), QStringLiteral("₺400,00"));
    // Cash of 20 plus the payment of 15. The credit sale of 80 brought no money in, so it is left
    // out.
    EXPECT_DOUBLE_EQ(dashboard.todayCollected(), 35);
    EXPECT_EQ(dashboard.debtorCount(), 2);
    const auto &debtors = dashboard.debtorsModel()->rows();
    ASSERT_EQ(debtors.size(), 2);
    EXPECT_EQ(debtors[0].name, QStringLiteral("Ayşe"));
    // A debtor's share is measured against all receivables: 300 / 400.
    EXPECT_DOUBLE_EQ(debtors[0].share, 0.75);
    EXPECT_EQ(debtors[0].balanceText, QStringLiteral("₺300,00"));
    const auto &recent = dashboard.recentSalesModel()->rows();
    ASSERT_EQ(recent.size(), 3);
    // Newest first: the payment at 11, the cash sale at 10, the credit sale at 9.
    EXPECT_EQ(recent[0].customerName, QStringLiteral("Mehmet"));
    EXPECT_EQ(recent[1].customerName, QString()); // the cash sale has no customer
    EXPECT_EQ(recent[2].customerName, QStringLiteral("Ayşe"));
    // Of the three rows the payment is not counted as a sale; it has its own amount below.
    EXPECT_EQ(dashboard.todaySalesCount(), 2);
    EXPECT_DOUBLE_EQ(dashboard.todayCashAmount(), 20);
    EXPECT_DOUBLE_EQ(dashboard.todayCreditAmount(), 80);
    EXPECT_DOUBLE_EQ(dashboard.todayPaymentsAmount(), 15);
    EXPECT_EQ(
        dashboard.todaySummaryText(), QStringLiteral("2 kayıt · nakit ₺20,00 · veresiye ₺80,00"));
    EXPECT_FALSE(dashboard.todaySummaryFailed());

    // The model exposes each row property as a role of the same name.
    const QHash<int, QByteArray> roles = dashboard.debtorsModel()->roleNames();
    const int shareRole = roles.key("share");
    EXPECT_DOUBLE_EQ(
        dashboard.debtorsModel()->data(dashboard.debtorsModel()->index(0), shareRole).toDouble(),
        0.75);

    // Losing the standing takes the money off at once, before any reload.
    QSignalSpy moneyGone(&dashboard, &DashboardController::canSeeMoneyChanged);
    // Nothing is awaited between this call and the checks, so the money must be cleared inside
    // updateContext() itself. Customer and low stock counts are not money and stay.
    setStaff(dashboard);
    EXPECT_EQ(moneyGone.count(), 1);
    EXPECT_EQ(dashboard.totalReceivable(), 0);
    EXPECT_EQ(dashboard.todayCollected(), 0);
    EXPECT_EQ(dashboard.debtorsModel()->count(), 0);
    EXPECT_EQ(dashboard.recentSalesModel()->count(), 0);
    EXPECT_EQ(dashboard.todaySummaryText(), QString());
    EXPECT_EQ(dashboard.totalCustomers(), 2);
    EXPECT_EQ(dashboard.lowStockCount(), 1);
    // Lets the reload started by the change of standing finish, so the zeros are checked once more
    // after it has written.
    ledger.settle();
    EXPECT_EQ(dashboard.totalReceivable(), 0) << "the staff reload reads no money either";
    EXPECT_EQ(dashboard.debtorsModel()->count(), 0);
}

TEST_F(DashboardControllerTest, TheDebtorsSheetGetsOnePageMoreEachTimeItAsksUntilAllAreListed)
{
    // A wholesale ledger has tens of thousands of debtors: the home reads one page of them, and
    // the sheet asks for the next as it is scrolled.
    const int debtors = 2 * kDebtorPageSize + 7;
    // Every balance differs, from 10 up to 10 + debtors - 1, so the order by balance has no ties
    // and d000 is the smallest debtor.
    for (int i = 0; i < debtors; ++i)
        addCustomer(QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("b1"),
            10 + i, QStringLiteral("Borçlu %1").arg(i));
    DashboardController dashboard(collaborators());
    setOwner(dashboard);
    dashboard.load(QStringLiteral("b1"));
    ASSERT_TRUE(loaded(dashboard));
    // The count covers all debtors while the model holds just the first page, so the two differ
    // until the sheet has reached its end.
    EXPECT_EQ(dashboard.debtorCount(), debtors);
    EXPECT_EQ(dashboard.debtorsModel()->count(), kDebtorPageSize);
    EXPECT_DOUBLE_EQ(dashboard.debtorsModel()->row(0).balance, 10 + debtors - 1);

    // Attached after the first load, so it sees just the pages added later.
    QSignalSpy inserts(dashboard.debtorsModel(), &QAbstractItemModel::rowsInserted);
    // The sheet asks again whenever it is at its end.
    const auto scrolledTo = [&](int target) {
        // Going past the target returns false for good, since rows are not taken away again, so a
        // page added twice fails the wait instead of slipping through.
        return eventually([&] {
            if (dashboard.debtorsModel()->count() >= target)
                return dashboard.debtorsModel()->count() == target;
            dashboard.loadMoreDebtors();
            return false;
        });
    };
    // The database thread is held so the second ask certainly comes while the page is read.
    ledger.hold();
    dashboard.loadMoreDebtors();
    dashboard.loadMoreDebtors(); // a second ask while the page is read adds nothing twice
    ledger.release();
    ASSERT_TRUE(scrolledTo(2 * kDebtorPageSize))
        << "listed " << dashboard.debtorsModel()->count() << " of " << dashboard.debtorCount();
    // The last page is short: after two full pages 7 debtors are left.
    ASSERT_TRUE(scrolledTo(debtors))
        << "listed " << dashboard.debtorsModel()->count() << " of " << dashboard.debtorCount();
    // An ask with nothing left to read must leave the list as it is.
    dashboard.loadMoreDebtors();
    ledger.settle();
    EXPECT_EQ(dashboard.debtorsModel()->count(), debtors) << "every debtor is listed once";
    EXPECT_GE(inserts.count(), 2) << "pages are appended: the sheet keeps its scroll position";
    QSet<QString> ids;
    for (int i = 0; i < debtors; ++i) {
        ids.insert(dashboard.debtorsModel()->row(i).id);
        if (i > 0) {
            // Strictly falling balances across the page borders, together with the unique ids
            // below, show that no debtor was skipped, repeated or misplaced between two pages.
            EXPECT_GT(dashboard.debtorsModel()->row(i - 1).balance,
                dashboard.debtorsModel()->row(i).balance);
        }
    }
    EXPECT_EQ(ids.size(), debtors);

    // A reload keeps what the sheet has listed, each row where it is (no reset, so the sheet
    // stays where it was scrolled to), and a changed balance changes its rows.
    QSignalSpy resets(dashboard.debtorsModel(), &QAbstractItemModel::modelReset);
    // d000 was the last row with 10. With 5000 it has to move to the top, and the former first row
    // becomes the second.
    exec(QStringLiteral("UPDATE customers SET balance = 5000 WHERE id = 'd000'"));
    dashboard.refresh(QStringLiteral("b1"));
    // Waits for the new balance rather than for Loaded, which the controller never leaves during a
    // refresh.
    ASSERT_TRUE(eventually([&] { return dashboard.debtorsModel()->row(0).balance == 5000; }));
    EXPECT_EQ(dashboard.debtorsModel()->count(), debtors);
    EXPECT_EQ(dashboard.debtorsModel()->row(1).balance, 10 + debtors - 1);
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(DashboardControllerTest, TodayCollectedCountsAPaymentWrittenByTheLedgerOnce)
{
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"), 0);
    addProduct(QStringLiteral("p1"), QStringLiteral("b1"), 10);
    TransactionRepository repository(accessor(), clock, ids);
    // A credit sale of 5 × 20 = 100 followed by a payment of 60, both through the repository, so
    // the balance and the linked rows are written as in real use.
    ASSERT_TRUE(awaitTask(repository.createCreditSale({ .businessId = QStringLiteral("b1"),
                              .customerId = QStringLiteral("c1"),
                              .lines = { SaleLineInput { .productId = QStringLiteral("p1"),
                                  .productName = QStringLiteral("Ürün"),
                                  .quantity = 5,
                                  .unitPrice = 20 } },
                              .userId = QStringLiteral("u1") }))
                    .isSuccess());
    ASSERT_TRUE(awaitTask(repository.createPaymentSale({ .businessId = QStringLiteral("b1"),
                              .customerId = QStringLiteral("c1"),
                              .userId = QStringLiteral("u1"),
                              .amount = 60 }))
                    .isSuccess());

    DashboardController dashboard(collaborators());
    setOwner(dashboard);
    dashboard.load(QStringLiteral("b1"));
    ASSERT_TRUE(loaded(dashboard));
    // The payment must count once: 60, not 120. The 40 still owed is the sale of 100 less the
    // payment.
    EXPECT_DOUBLE_EQ(dashboard.todayCollected(), 60);
    EXPECT_EQ(dashboard.todayCollectedText(), QStringLiteral("₺60,00"));
    EXPECT_DOUBLE_EQ(dashboard.totalReceivable(), 40);
}

TEST_F(DashboardControllerTest, AnOlderLoadNeverWritesOverTheNewerBusiness)
{
    // Three customers in one business and one in the other, so the number alone tells whose
    // figures were written.
    for (const char *id : { "a1", "a2", "a3" })
        addCustomer(QString::fromLatin1(id), QStringLiteral("b1"));
    addCustomer(QStringLiteral("z1"), QStringLiteral("b2"));

    DashboardController dashboard(collaborators());
    setOwner(dashboard);
    QList<int> shown;
    // Keeps every value announced, not just the last. A brief write of the wrong business would
    // show up here even if it were corrected afterwards.
    QObject::connect(&dashboard, &DashboardController::totalCustomersChanged,
        [&] { shown << dashboard.totalCustomers(); });

    // Both loads wait on the database; the first one (b1) finishes first, after the switch.
    ledger.hold();
    dashboard.load(QStringLiteral("b1"));
    dashboard.load(QStringLiteral("b2"));
    ledger.release();
    ASSERT_TRUE(loaded(dashboard));
    // Gives the overtaken load time to end as well, so that a late write from it would be seen.
    ledger.settle();
    EXPECT_EQ(dashboard.businessId(), QStringLiteral("b2"));
    EXPECT_EQ(dashboard.totalCustomers(), 1);
    EXPECT_EQ(shown, QList<int>({ 1 })) << "b1's figures were never written";

    // A refresh of the old business that ends after a newer load of the same kind writes
    // nothing either.
    ledger.hold();
    // The same race with a refresh as the older read: the refresh of b2 must not write after the
    // load of b1 has begun.
    dashboard.refresh(QStringLiteral("b2"));
    dashboard.load(QStringLiteral("b1"));
    ledger.release();
    ASSERT_TRUE(eventually([&] {
        return dashboard.state() == DashboardController::Loaded && dashboard.totalCustomers() == 3;
    }));
    ledger.settle();
    EXPECT_EQ(shown, QList<int>({ 1, 3 }));
}

TEST_F(DashboardControllerTest, RefreshWhileLoadingDoesNothing)
{
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"));
    DashboardController dashboard(collaborators());
    setOwner(dashboard);
    // With the database held the load cannot finish, so the state is certain to be Loading when
    // the refresh is asked for.
    ledger.hold();
    dashboard.load(QStringLiteral("b1"));
    EXPECT_EQ(dashboard.state(), DashboardController::Loading);
    QCoro::Task<void> skipped = dashboard.refreshAsync(QStringLiteral("b1"));
    EXPECT_TRUE(skipped.isReady()) << "a refresh during a load reads nothing";
    ledger.release();
    ASSERT_TRUE(loaded(dashboard));

    // Once loaded, a refresh does read (and so waits on a held database).
    ledger.hold();
    // The counterpart of the skipped refresh: this task is not ready, which proves that it is
    // really reading.
    QCoro::Task<void> reading = dashboard.refreshAsync(QStringLiteral("b1"));
    EXPECT_FALSE(reading.isReady());
    EXPECT_EQ(dashboard.state(), DashboardController::Loaded) << "a refresh never shows Loading";
    ledger.release();
    // Awaited so that the read is over before the controller goes out of scope.
    awaitTask(std::move(reading));
}

TEST_F(DashboardControllerTest, ABurstOfWritesReloadsOnceAfterTheQuietTime)
{
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"));
    DashboardController dashboard(collaborators());
    setOwner(dashboard);
    dashboard.load(QStringLiteral("b1"));
    ASSERT_TRUE(loaded(dashboard));
    EXPECT_TRUE(dashboard.isWatching());
    // Attached after the load, so its count covers the reload alone.
    QSignalSpy changes(&dashboard, &DashboardController::totalCustomersChanged);

    addCustomer(QStringLiteral("c2"), QStringLiteral("b1"));
    addCustomer(QStringLiteral("c3"), QStringLiteral("b1"));
    ledger.settle();
    // The settle before this lets the watch notice the writes, so the quiet time starts at the
    // present clock. It is 400 ms: nothing happens at 399, and one more starts the reload.
    clock.advance(399);
    ledger.settle();
    EXPECT_EQ(dashboard.totalCustomers(), 1) << "nothing before the quiet time has passed";
    clock.advance(1);
    ASSERT_TRUE(eventually([&] { return dashboard.totalCustomers() == 3; }));
    ledger.settle();
    // The figure goes from 1 to 3 in one step. A reload for each write would have announced 2 as
    // well.
    EXPECT_EQ(changes.count(), 1);

    // Ends the watch on the ledger, so the write below leaves the figure at 3 even after a full
    // quiet time.
    dashboard.dispose();
    EXPECT_FALSE(dashboard.isWatching());
    addCustomer(QStringLiteral("c4"), QStringLiteral("b1"));
    ledger.settle();
    clock.advance(400);
    ledger.settle();
    EXPECT_EQ(dashboard.totalCustomers(), 3);
}

// The start's sync reads nothing itself: what it writes reaches the figures through the watch
// on the ledger, as any other write does.
TEST_F(DashboardControllerTest, WhatTheSyncAloneWritesReachesTheFiguresThroughTheWatch)
{
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"));
    DashboardController::Collaborators c = collaborators();
    c.sync = [this](QString businessId) -> QCoro::Task<Result<>> {
        syncedBusinesses << businessId;
        addCustomer(QStringLiteral("c2"), businessId); // a row the sync pulled
        co_return Success();
    };
    DashboardController dashboard(c);
    setOwner(dashboard);
    // The load has to come before the sync, because it leaves the controller watching the ledger,
    // and the pulled row reaches the figures through that watch.
    dashboard.load(QStringLiteral("b1"));
    ASSERT_TRUE(loaded(dashboard));
    ASSERT_EQ(dashboard.totalCustomers(), 1);

    awaitTask(dashboard.syncAsync(QStringLiteral("b1")));
    EXPECT_EQ(syncedBusinesses, QStringList { "b1" });
    // Lets the watch see the pulled row before the clock moves; the 400 ms count from then.
    ledger.settle();
    clock.advance(400);
    ASSERT_TRUE(eventually([&] { return dashboard.totalCustomers() == 2; }));
}

TEST_F(DashboardControllerTest, AFailedLoadKeepsTheFiguresAndShowsError)
{
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"));
    DashboardController dashboard(collaborators());
    setOwner(dashboard);
    dashboard.load(QStringLiteral("b1"));
    ASSERT_TRUE(loaded(dashboard));
    // With its table renamed the product query fails, and the refresh as a whole ends in Error.
    // The customer figure from the earlier load must stay on screen instead of dropping to 0.
    exec(QStringLiteral("ALTER TABLE products RENAME TO products_gone"));
    dashboard.refresh(QStringLiteral("b1"));
    ASSERT_TRUE(eventually([&] { return dashboard.state() == DashboardController::Error; }));
    EXPECT_EQ(dashboard.totalCustomers(), 1);

    // Here the ledger is closed from the start, so the very first load has to end in Error too
    // rather than stay in Loading.
    DashboardController closed([&] {
        auto c = collaborators();
        c.database = closedLedger();
        return c;
    }());
    closed.load(QStringLiteral("b1"));
    ASSERT_TRUE(eventually([&] { return closed.state() == DashboardController::Error; }));
}

TEST_F(DashboardControllerTest, TodaysFiguresThatCannotBeReadSaySoInsteadOfShowingZeros)
{
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"), 70);
    addSale(QStringLiteral("cash"), QStringLiteral("cash"), 20, 10);
    // Today's figures need the expenses table and the others do not, so this breaks exactly one
    // part of the load.
    exec(QStringLiteral("ALTER TABLE expenses RENAME TO expenses_gone"));
    DashboardController dashboard(collaborators());
    setOwner(dashboard);
    dashboard.load(QStringLiteral("b1"));
    ASSERT_TRUE(loaded(dashboard)) << "the other figures still load";
    EXPECT_DOUBLE_EQ(dashboard.totalReceivable(), 70);
    // The flag is what tells unreadable figures from a day without sales, since the count is 0 in
    // both cases.
    EXPECT_TRUE(dashboard.todaySummaryFailed());
    EXPECT_EQ(dashboard.todaySummaryText(), QString());
    EXPECT_EQ(dashboard.todaySalesCount(), 0);

    // With the table back, a plain refresh has to clear the flag and fill in the figures.
    exec(QStringLiteral("ALTER TABLE expenses_gone RENAME TO expenses"));
    dashboard.refresh(QStringLiteral("b1"));
    ASSERT_TRUE(eventually([&] { return !dashboard.todaySummaryFailed(); }));
    EXPECT_EQ(dashboard.todaySalesCount(), 1);
    EXPECT_EQ(
        dashboard.todaySummaryText(), QStringLiteral("1 kayıt · nakit ₺20,00 · veresiye ₺0,00"));
}

TEST_F(DashboardControllerTest, AStandingThatChangesDuringALoadReadsAgainWithMoney)
{
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"), 250);
    DashboardController dashboard(collaborators());
    // Starts as staff, so the load begins without reading money.
    setStaff(dashboard);
    ledger.hold();
    dashboard.load(QStringLiteral("b1"));
    // Admin now: no refresh is started while loading, the running load reads again.
    dashboard.updateContext(QStringLiteral("b1"), QStringLiteral("retail"), true,
        QStringLiteral("admin"), false, false);
    ledger.release();
    ASSERT_TRUE(loaded(dashboard));
    ledger.settle();
    // The 250 can only come from a read made after the change of standing. Had the load kept its
    // first standing, the admin would be looking at 0.
    EXPECT_DOUBLE_EQ(dashboard.totalReceivable(), 250);
    EXPECT_EQ(dashboard.debtorCount(), 1);
}

TEST_F(DashboardControllerTest, TasksAndChecklistFollowTheFiguresAndTheStanding)
{
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"));
    addProduct(QStringLiteral("p1"), QStringLiteral("b1"), 0);
    // Set before collaborators() is called, since the number is copied into the task source there.
    overdueCustomers = 2;
    DashboardController dashboard(collaborators());
    EXPECT_FALSE(dashboard.tasksReady());
    setOwner(dashboard);
    // Before the figures are loaded the tasks are built, the checklist is not: it would show
    // the customer step open and store its mark on no evidence.
    ASSERT_TRUE(eventually([&] { return dashboard.tasksReady(); }));
    EXPECT_FALSE(dashboard.checklistVisible());
    EXPECT_FALSE(preferences.contains(QString::fromLatin1(kChecklistShownKey)));
    dashboard.load(QStringLiteral("b1"));
    ASSERT_TRUE(loaded(dashboard));
    ASSERT_TRUE(eventually([&] { return dashboard.checklistVisible(); }));

    QStringList tasks;
    // Kind, text and route are joined so that one comparison covers the whole row and the order.
    // Sources that report 0 produce no task, which leaves two.
    for (const DashboardTaskRow &t : dashboard.tasksModel()->rows())
        tasks << t.kind + QLatin1Char(' ') + t.text + QLatin1Char(' ') + t.route;
    EXPECT_EQ(tasks,
        QStringList({ "vadesiGecenTahsilat 2 müşteriden tahsilat bekleniyor "
                      "/transactions/receivables",
            "kritikStok 1 ürün kritik stokta /stock" }));
    // A retail owner with a customer and no ledger row: the checklist, first step done.
    EXPECT_TRUE(dashboard.checklistVisible());
    EXPECT_EQ(dashboard.checklistDoneCount(), 2); // the customer and the (optional) product
    QStringList steps;
    for (const DashboardChecklistRow &s : dashboard.checklistModel()->rows())
        steps << s.kind + QLatin1Char(' ') + s.title + (s.done ? QStringLiteral(" ✓") : QString());
    EXPECT_EQ(steps,
        QStringList({ "ilkMusteri İlk müşterini ekle ✓",
            "ilkKayit İlk veresiye veya satışını kaydet", "ilkUrun İlk ürününü ekle ✓" }));
    // The mark is stored once the checklist has really been shown; before the load it was still
    // absent.
    EXPECT_TRUE(preferences.value(QString::fromLatin1(kChecklistShownKey)).toBool());

    // The first ledger row (even a cancelled one) ends the checklist; staff lose the overdue task.
    addSale(QStringLiteral("s1"), QStringLiteral("credit"), 5, 9);
    exec(QStringLiteral("UPDATE sales SET status = 'cancelled'"));
    passQuietTime();
    ASSERT_TRUE(eventually([&] { return !dashboard.checklistVisible(); }));
    EXPECT_EQ(dashboard.checklistModel()->count(), 0);
    // The overdue source still answers 2, so it is the standing that removes the task; the stock
    // task remains.
    setStaff(dashboard);
    ASSERT_TRUE(eventually([&] { return dashboard.tasksModel()->count() == 1; }));
    EXPECT_EQ(dashboard.tasksModel()->rows().first().kind, QStringLiteral("kritikStok"));
}

TEST_F(DashboardControllerTest, TheHomeScreenSummaryIsHandedOverOncePerChange)
{
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"), 50);
    addSale(QStringLiteral("s1"), QStringLiteral("cash"), 12, 9);
    DashboardController dashboard(collaborators());
    setOwner(dashboard);
    dashboard.load(QStringLiteral("b1"));
    ASSERT_TRUE(loaded(dashboard));
    // The hand-over may come after the state has turned to Loaded, so it is waited for separately.
    ASSERT_TRUE(eventually([&] { return bridge->calls.size() == 1; }));
    EXPECT_EQ(bridge->calls.first(), QStringLiteral("—|1|—|0")) << "no panel money by default";

    // Two refreshes with nothing changed: both read the ledger again, but the summary equals the
    // last one handed over and is held back.
    dashboard.refresh(QStringLiteral("b1"));
    ledger.settle();
    dashboard.refresh(QStringLiteral("b1"));
    ledger.settle();
    EXPECT_EQ(bridge->calls.size(), 1) << "the same summary is not handed over again";

    panelMoney = true;
    dashboard.refresh(QStringLiteral("b1"));
    ASSERT_TRUE(eventually([&] { return bridge->calls.size() == 2; }));
    // Today's cash, the customer count, the receivable as text and the same receivable as a plain
    // number.
    EXPECT_EQ(bridge->calls.last(), QStringLiteral("₺12,00|1|₺50,00|50"));
    // The new customer owes nothing, so just the count changes, and that is enough for another
    // hand-over.
    addCustomer(QStringLiteral("c2"), QStringLiteral("b1"));
    dashboard.refresh(QStringLiteral("b1"));
    ASSERT_TRUE(eventually([&] { return bridge->calls.size() == 3; }));
    EXPECT_EQ(bridge->calls.last(), QStringLiteral("₺12,00|2|₺50,00|50"));
}

TEST_F(DashboardControllerTest, AFailedOrBrokenSyncStillReloads)
{
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"));
    LogCapture log;
    DashboardController failing(collaborators());
    setOwner(failing);
    // Also serves as the first load: without any call to load() the controller goes from Initial
    // to Loaded, although the sync reports a failure.
    failing.syncAndRefresh(QStringLiteral("b1"));
    ASSERT_TRUE(loaded(failing));
    EXPECT_EQ(syncedBusinesses, QStringList({ "b1" }));
    EXPECT_EQ(failing.totalCustomers(), 1);

    auto throwing = collaborators();
    // The co_return is never reached, but it makes the lambda a coroutine, so the exception
    // travels in the task and surfaces when the controller awaits it instead of leaving the call
    // directly.
    throwing.sync = [](QString) -> QCoro::Task<Result<>> {
        throw std::runtime_error("bağlantı koptu");
        co_return Success();
    };
    DashboardController broken(throwing);
    setOwner(broken);
    broken.syncAndRefresh(QStringLiteral("b1"));
    ASSERT_TRUE(loaded(broken));
    EXPECT_EQ(broken.totalCustomers(), 1);
    // The exception is not passed on to the caller; the log line is the trace it leaves.
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Dashboard yenileme senkronizasyon hatası: ")));
}

TEST_F(DashboardControllerTest, ThePullToRefreshSyncIsTheSyncEnginesFullSync)
{
    // The program's dashboard syncs through the full sync the engine installed at its start.
    QStringList ran;
    setFullSyncRunner([&](QString businessId) -> QCoro::Task<Result<>> {
        ran << businessId;
        co_return Success();
    });
    // The runner is process-wide and refers to the local list, so it has to be removed even when
    // an assertion ends the test early.
    const auto uninstall = qScopeGuard([] { setFullSyncRunner({}); });
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"));
    auto c = collaborators();
    // Just the sync comes from the defaults; everything else still uses the fixture's ledger and
    // clock.
    c.sync = DashboardController::defaultCollaborators().sync;
    DashboardController dashboard(c);
    setOwner(dashboard);
    LogCapture log;
    dashboard.syncAndRefresh(QStringLiteral("b1"));
    ASSERT_TRUE(loaded(dashboard));
    EXPECT_EQ(ran, QStringList { QStringLiteral("b1") });
    EXPECT_EQ(dashboard.totalCustomers(), 1);
    // A sync that succeeds must not leave the warning that a failing one writes.
    EXPECT_FALSE(log.contains(QStringLiteral("senkronizasyon hatası")));
}

TEST_F(DashboardControllerTest, AStaffMembersDayAsksTheVanAndHandoverOnlyInWholesale)
{
    QStringList asked;
    auto c = collaborators();
    // Each source notes that it was asked, so the test can check not just the values but also
    // which questions were never put.
    c.staffSources.recordCount = [&](QString, QString) -> QCoro::Task<Result<int>> {
        asked << QStringLiteral("records");
        co_return Success(4);
    };
    c.staffSources.vanItemCount = [&](QString, QString) -> QCoro::Task<std::optional<int>> {
        asked << QStringLiteral("van");
        co_return 7;
    };
    c.staffSources.handoverState = [&](QString, QString) -> QCoro::Task<KasaTeslimDurumu> {
        asked << QStringLiteral("handover");
        co_return KasaTeslimDurumu::onayBekliyor;
    };
    DashboardController dashboard(c);
    setStaff(dashboard);
    awaitTask(dashboard.loadStaffTodayAsync(QStringLiteral("b1"), QStringLiteral("u1")));
    EXPECT_EQ(dashboard.staffRecordCount(), 4);
    // For a retail business -1 and Bilinmiyor stand for "not asked", distinct from a van that
    // holds 0 items.
    EXPECT_EQ(dashboard.staffVanItemCount(), -1);
    EXPECT_EQ(dashboard.staffHandoverState(), DashboardController::Bilinmiyor);
    EXPECT_EQ(asked, QStringList({ "records" }));

    // The same controller moved to wholesale: the next load must ask all three sources.
    dashboard.updateContext(QStringLiteral("b1"), QStringLiteral("wholesale"), true,
        QStringLiteral("staff"), false, false);
    awaitTask(dashboard.loadStaffTodayAsync(QStringLiteral("b1"), QStringLiteral("u1")));
    EXPECT_EQ(dashboard.staffVanItemCount(), 7);
    EXPECT_EQ(dashboard.staffHandoverState(), DashboardController::OnayBekliyor);

    // Each part that breaks gives its fallback, the others stay.
    auto breaking = c;
    // A copy of the recording sources, so the van source keeps answering 7 while the two around it
    // throw.
    breaking.staffSources.recordCount = [](QString, QString) -> QCoro::Task<Result<int>> {
        throw std::runtime_error("okunamadı");
        co_return Success(1);
    };
    breaking.staffSources.handoverState = [](QString, QString) -> QCoro::Task<KasaTeslimDurumu> {
        throw std::runtime_error("çevrimdışı");
        co_return KasaTeslimDurumu::onaylandi;
    };
    const StaffTodaySummary summary = awaitTask(loadStaffToday(breaking.staffSources,
        QStringLiteral("b1"), BusinessMode::wholesale, QStringLiteral("u1")));
    // A record count that cannot be read falls back to 0 and a handover to bilinmiyor, while the
    // van's 7 survives between them.
    EXPECT_EQ(summary, (StaffTodaySummary { 0, 7, KasaTeslimDurumu::bilinmiyor }));
}

TEST_F(DashboardControllerTest, AWholesaleOwnersTasksAndAStaffMembersViewOfTheSameBusiness)
{
    exec(QStringLiteral("UPDATE businesses SET business_mode = 'wholesale', currency = 'EUR' "
                        "WHERE id = 'b1'"));
    addCustomer(QStringLiteral("dealer"), QStringLiteral("b1"), 900, QStringLiteral("Bayi"));
    // Two more than the low stock list shows, so that the length of the list and the number in the
    // task differ.
    for (int i = 0; i < 12; ++i)
        addProduct(QStringLiteral("p%1").arg(i), QStringLiteral("b1"), 0); // 12 at minimum 0
    for (const char *status : { "draft", "shipped", "delivered" })
        exec(QStringLiteral("INSERT INTO orders (id, user_id, business_id, customer_id, "
                            "order_number, status) VALUES (?, 'u1', 'b1', 'dealer', ?, ?)"),
            { QString::fromLatin1(status), QString::fromLatin1(status),
                QString::fromLatin1(status) });
    exec(QStringLiteral("INSERT INTO sync_conflicts (id, business_id, table_name, record_id, "
                        "local_data, server_data, local_version, server_version) "
                        "VALUES ('k1', 'b1', 'customers', 'dealer', '{}', '{}', 1, 2)"));
    addSale(QStringLiteral("s1"), QStringLiteral("cash"), 30, 9);

    auto c = collaborators();
    // Orders and conflicts are counted from the rows inserted above, while the overdue customers
    // and handovers are fixed numbers, so this test needs no credit or handover rows.
    const DashboardTaskSources ledgerCounts = DashboardTaskSources::defaults(accessor());
    c.taskSources.openOrders = ledgerCounts.openOrders;
    c.taskSources.openConflicts = ledgerCounts.openConflicts;
    c.taskSources.overdueCustomers = fixedCount(3);
    c.taskSources.pendingHandovers = fixedCount(1);
    DashboardController dashboard(c);
    dashboard.updateContext(QStringLiteral("b1"), QStringLiteral("wholesale"), true,
        QStringLiteral("owner"), false, false);
    dashboard.load(QStringLiteral("b1"));
    ASSERT_TRUE(loaded(dashboard));
    ASSERT_TRUE(eventually([&] { return dashboard.tasksModel()->count() == 5; }));
    QStringList tasks;
    for (const DashboardTaskRow &t : dashboard.tasksModel()->rows())
        tasks << t.text;
    // The order is part of the check. Of the three orders inserted, two are expected to be waiting
    // for delivery.
    EXPECT_EQ(tasks,
        QStringList({ "1 kayıt incelemenizi bekliyor", "3 müşteriden tahsilat bekleniyor",
            "2 sipariş teslim bekliyor", "12 ürün kritik stokta",
            "1 kasa teslimi onay bekliyor" }));
    EXPECT_EQ(dashboard.lowStockCount(), 10) << "the list stops at 10, the task says 12";
    EXPECT_EQ(dashboard.currency(), QStringLiteral("EUR"));
    EXPECT_EQ(dashboard.totalReceivableText(), formatMoney(900, QStringLiteral("EUR")));
    EXPECT_FALSE(dashboard.checklistVisible()) << "a dealer and a sales row exist";

    dashboard.updateContext(QStringLiteral("b1"), QStringLiteral("wholesale"), true,
        QStringLiteral("staff"), false, false);
    // Staff lose the overdue customers and the handovers awaiting approval, which brings five
    // tasks down to three.
    ASSERT_TRUE(eventually([&] { return dashboard.tasksModel()->count() == 3; }));
    tasks.clear();
    for (const DashboardTaskRow &t : dashboard.tasksModel()->rows())
        tasks << t.kind;
    EXPECT_EQ(tasks, QStringList({ "senkronCakismasi", "bekleyenSiparis", "kritikStok" }));
    // Lets the reload for the new standing end before the money figures are checked, so the zeros
    // also hold after it.
    ledger.settle();
    EXPECT_FALSE(dashboard.canSeeMoney());
    EXPECT_EQ(dashboard.totalReceivable(), 0);
    EXPECT_EQ(dashboard.todayCollected(), 0);
    EXPECT_EQ(dashboard.debtorCount(), 0);
    EXPECT_EQ(dashboard.recentSalesModel()->count(), 0);
    EXPECT_EQ(dashboard.todaySummaryText(), QString());
    EXPECT_EQ(dashboard.totalCustomers(), 1);
    EXPECT_EQ(dashboard.lowStockCount(), 10);
}

TEST_F(DashboardControllerTest, TheOverdueTaskCountsTheLedgerTheCardWasGiven)
{
    // The process-wide receivables repository reads another ledger (here the open gate's,
    // which no test opens): the card must still count the overdue customers of its own.
    ReceivablesRepository::setInstance(std::make_shared<ReceivablesRepository>());
    // Runs when the test ends in any way, so later tests do not inherit the replaced repository.
    const auto restore = qScopeGuard([] { ReceivablesRepository::setInstance(nullptr); });
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"), 0, QStringLiteral("Ayşe"));
    // Sold on 1 February and due ten days later, on the 11th. The fixture's clock stands at 20
    // March, so the credit is 37 days late.
    const QDateTime sold(QDate(2025, 2, 1), QTime(10, 0), Qt::LocalTime);
    run([&](db::SqliteConnection &c) {
        db::AppDatabase::insertSale(c,
            db::SalesCompanion::insert(QStringLiteral("s1"), QStringLiteral("u1"),
                QStringLiteral("b1"), QStringLiteral("VRS-1"), QStringLiteral("credit"), 250,
                { .customerId = QStringLiteral("c1"), .saleDate = sold }));
        // The customer's stored balance stays 0, so the task has to find the debt through this
        // open credit and its due date.
        db::AppDatabase::insertCredit(c,
            db::CreditsCompanion::insert(QStringLiteral("cr1"), QStringLiteral("u1"),
                QStringLiteral("b1"), QStringLiteral("c1"), 250,
                { .saleId = QStringLiteral("s1"),
                    .dueDate = sold.addDays(10),
                    .createdAt = sold }));
    });

    auto c = collaborators();
    // The clock is handed over as well: whether a credit is late must be judged by the fixture's
    // day, not by the real one.
    c.taskSources = DashboardTaskSources::defaults(accessor(), clock);
    DashboardController dashboard(c);
    setOwner(dashboard);
    dashboard.load(QStringLiteral("b1"));
    ASSERT_TRUE(loaded(dashboard));
    ASSERT_TRUE(eventually([&] { return dashboard.tasksReady(); }));
    // The tasks can be ready from a build made before the load ended, so the remaining work is let
    // through before they are read.
    ledger.settle();
    QStringList tasks;
    for (const DashboardTaskRow &t : dashboard.tasksModel()->rows())
        tasks << t.text;
    EXPECT_EQ(tasks, QStringList { QStringLiteral("1 müşteriden tahsilat bekleniyor") });
}

TEST_F(DashboardControllerTest, QmlReadsTheHolderAndItsRowsByRoleName)
{
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"), 300, QStringLiteral("Ayşe"));
    addCustomer(QStringLiteral("c2"), QStringLiteral("b1"), 100, QStringLiteral("Mehmet"));
    StateHolders &holders = StateHolders::instance();
    // The registry is shared by the whole process, so holders left by an earlier test are dropped
    // before this one installs its factory.
    holders.reset();
    holders.setFactory(QStringLiteral("DashboardController"),
        [this](StateHolders &) { return new DashboardController(collaborators()); });
    QmlHarness h;
    // The rows declare name and share as required properties, which QML fills from the roles of
    // the same name. A renamed role would leave them unset. The shares show as 300 / 400 = 75 and
    // 100 / 400 = 25.
    ASSERT_TRUE(h.load(QStringLiteral(R"(
        Column {
            Text { text: DashboardController.state === DashboardController.Loaded
                         ? "hazır " + DashboardController.totalReceivableText : "bekliyor" }
            Repeater {
                model: DashboardController.debtors
                Text { required property string name; required property double share
                       text: name + " " + Math.round(share * 100) }
            }
        })")))
        << h.errors().toStdString();
    // The instance QML shows is the registry's.
    auto &dashboard = holders.get<DashboardController>();
    setOwner(dashboard);
    dashboard.load(QStringLiteral("b1"));
    // The text turns from "bekliyor" to "hazır" through property bindings, so this also checks
    // that the state and the total announce their changes to QML.
    ASSERT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("hazır ₺400,00")) != nullptr; }))
        << h.visibleTexts().join(QLatin1Char('/')).toStdString();
    EXPECT_NE(h.findText(QStringLiteral("Ayşe 75")), nullptr);
    EXPECT_NE(h.findText(QStringLiteral("Mehmet 25")), nullptr);
    // The controller points to the fixture's clock and preferences, so the registry lets go of it
    // before the fixture is destroyed.
    holders.reset();
}

TEST_F(DashboardControllerTest, ALanguageSwitchRemakesEveryTextItShows)
{
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"));
    addProduct(QStringLiteral("p1"), QStringLiteral("b1"), 0);
    addSale(QStringLiteral("cash"), QStringLiteral("cash"), 20, 10);
    // The soft-deleted sale also leaves the checklist open, which a live ledger row would end, so
    // this test has tasks, checklist and summary to translate at once.
    exec(QStringLiteral("UPDATE sales SET deleted_at = 1")); // today counts it, the list not
    DashboardController dashboard(collaborators());
    setOwner(dashboard);
    dashboard.load(QStringLiteral("b1"));
    ASSERT_TRUE(loaded(dashboard));
    ASSERT_TRUE(eventually([&] { return dashboard.checklistVisible(); }));
    ASSERT_EQ(dashboard.tasksModel()->count(), 1);
    EXPECT_EQ(dashboard.tasksModel()->rows().first().text, QStringLiteral("1 ürün kritik stokta"));

    LanguageGuard english(QStringLiteral("en"));
    QSignalSpy summary(&dashboard, &DashboardController::todaySummaryChanged);
    // The checks follow without any wait, so the texts must be remade on the spot from the figures
    // already held, not by reading the ledger again.
    dashboard.retranslate();
    EXPECT_EQ(summary.count(), 1);
    EXPECT_EQ(
        dashboard.tasksModel()->rows().first().text, QStringLiteral("1 product at critical stock"));
    QStringList titles;
    for (const DashboardChecklistRow &s : dashboard.checklistModel()->rows())
        titles << s.title;
    EXPECT_EQ(titles,
        QStringList({ "Add your first customer", "Record your first credit or sale",
            "Add your first product" }));
    // Just the start is compared, because it holds the translated words; the amounts after it do
    // not depend on the table being checked here.
    EXPECT_TRUE(dashboard.todaySummaryText().startsWith(QStringLiteral("0 records · cash ")))
        << dashboard.todaySummaryText().toStdString();
}

} // namespace
} // namespace kp::test
