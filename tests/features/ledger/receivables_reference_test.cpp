// The receivables lists against a plain computation over every row of a random ledger: the
// lists read indexes and only the credits due by their window, the reference reads every
// credit and payment and allocates them one customer at a time.

#include "features/ledger/ledger_fixture.h"
#include "features/ledger/receivable_summaries.h"

#include "core/money.h"
#include "database/migrations/overdue_figures.h"
#include "database/migrations/schema_migrator.h"
#include "features/ledger/receivables_repository.h"
#include "features/ledger/receivables_summary_service.h"
#include "support/query_plans.h"

#include <QRandomGenerator>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <set>

using namespace kp;
using namespace kp::db;
using kp::test::awaitTask;
using kp::test::expectSameSummaries;

namespace {

// The fixed clock, the day boundaries and the repositories under test share this zone, so both
// sides count days on the same calendar. Its offset does not change in the months used here, so
// adding multiples of 86400 seconds to a midnight lands on another midnight.
const QTimeZone kIstanbul(QByteArrayLiteral("Europe/Istanbul"));

/// One credit row as the reference reads it.
struct CreditFact
{
    // Breaks ties between credits with the same sort time, which makes the allocation order
    // unambiguous.
    qint64 rowid = 0;
    QString id;
    QString customer;
    // Empty when due_date is NULL. Such a credit still takes its share of the customer's payments
    // but is not reported by the reference.
    std::optional<qint64> due;
    qint64 createdAt = 0;
    QString status;
    // Total less paid_amount, not below zero, before any payment from the sales table is set
    // against it.
    double open = 0;
};

// One credit the reference expects in a list, with what is still owed after the customer's
// payments are allocated.
struct Expected
{
    QString creditId;
    QString customer;
    double remaining = 0;
    // Whole calendar days past due, or 0 when the reference is asked not to count days, as for the
    // upcoming list.
    int days = 0;
};

// Supplies the fixed moment, the random ledger and the reference allocation. A test sets the clock
// to now() before it reads, because the reference works from now() while the repository is given
// the clock.
class ReceivablesReferenceTest : public test::LedgerFixture
{
protected:
    // The middle of the day is deliberate ground for the window edges: a credit due today at 00:00
    // or 12:00 is already past at 14:30, yet it counts as upcoming, not overdue.
    QDateTime now() const { return QDateTime(QDate(2025, 6, 15), QTime(14, 30), kIstanbul); }
    QDateTime startOfToday() const { return QDateTime(now().date(), QTime(0, 0), kIstanbul); }

    /// A ledger of `customers` customers (some deleted) of b1, a few of b2, and random credits
    /// and payments: due dates drawn from a few days so that many fall on the same day, some
    /// without a due date, every status, some deleted, some partly paid.
    void buildRandomLedger(quint32 seed, int customers, int credits, int payments)
    {
        // The same seed gives the same ledger. Draws inside a braced list are made from left to
        // right, so their order is fixed too; adding, removing or moving a draw changes the rows
        // that follow it.
        QRandomGenerator random(seed);
        // The program's ledgers get the receivables indexes when they are opened.
        run([](SqliteConnection &c) { SchemaMigrator(c).createQueryIndexes(); });
        addBusiness(QStringLiteral("b1"));
        addBusiness(QStringLiteral("b2"));
        const qint64 today = startOfToday().toSecsSinceEpoch();
        run([&](SqliteConnection &c) {
            for (int i = 0; i < customers; ++i) {
                // With 30 customers, 6, 13, 20 and 27 go to b2, and 10 and 21 are deleted. Credits
                // are drawn for them as well, so a b1 credit can name a b2 customer, and a deleted
                // customer can still have open credits.
                const QString id = QStringLiteral("c%1").arg(i);
                c.execute(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, "
                                         "deleted_at, is_active) VALUES (?, 'u1', ?, ?, ?, ?)"),
                    { id, i % 7 == 6 ? QStringLiteral("b2") : QStringLiteral("b1"),
                        QStringLiteral("Müşteri %1").arg(i),
                        i % 11 == 10 ? QVariant(today - 86400) : QVariant(),
                        i % 11 == 10 ? 0 : 1 });
            }
            // Pending stands twice so that it is drawn two times in five. Paid and cancelled
            // differ in the reference: a paid credit still absorbs payments without being listed,
            // a cancelled one takes no part.
            const QStringList statuses { QStringLiteral("pending"), QStringLiteral("pending"),
                QStringLiteral("partial"), QStringLiteral("paid"), QStringLiteral("cancelled") };
            for (int i = 0; i < credits; ++i) {
                const int customer = int(random.bounded(customers));
                // The upper bound is excluded, so days run from 40 days ago to 19 days ahead. That
                // fills the overdue list, the seven-day window and the time after it.
                const int day = int(random.bounded(-40, 20));
                // Noon, midnight or a quarter to midnight of the day: the day count must not
                // depend on the hour.
                const qint64 due = today + qint64(day) * 86400
                    + QList<qint64> { 12 * 3600, 0, 23 * 3600 + 45 * 60 }[random.bounded(3)];
                // Between 0.01 and 399.99, while the paid part drawn next goes up to 199.99. A
                // credit can therefore be paid beyond its total, which the reference treats as
                // nothing open.
                const double total = double(random.bounded(1, 40000)) / 100.0;
                const double paid
                    = random.bounded(4) == 0 ? double(random.bounded(0, 20000)) / 100.0 : 0.0;
                // The credit's business is drawn apart from its customer's, and some rows are
                // deleted, so a list that leaves out either filter disagrees with the reference.
                c.execute(QStringLiteral("INSERT INTO credits (id, user_id, business_id, "
                                         "customer_id, total_amount, paid_amount, due_date, "
                                         "status, created_at, deleted_at) "
                                         "VALUES (?, 'u1', ?, ?, ?, ?, ?, ?, ?, ?)"),
                    { QStringLiteral("cr%1").arg(i),
                        random.bounded(25) == 0 ? QStringLiteral("b2") : QStringLiteral("b1"),
                        QStringLiteral("c%1").arg(customer), total, paid,
                        random.bounded(8) == 0 ? QVariant() : QVariant(due),
                        statuses[random.bounded(statuses.size())],
                        today - qint64(random.bounded(90 * 86400)),
                        random.bounded(12) == 0 ? QVariant(today) : QVariant() });
            }
            for (int i = 0; i < payments; ++i) {
                // Cancelled rows, cash sales and deleted rows are mixed in among the payments
                // because none of them may reduce a customer's debt.
                const QString status = random.bounded(10) == 0 ? QStringLiteral("cancelled")
                                                               : QStringLiteral("completed");
                c.execute(QStringLiteral("INSERT INTO sales (id, user_id, business_id, "
                                         "customer_id, sale_number, sale_type, total_amount, "
                                         "status, sale_date, deleted_at) "
                                         "VALUES (?, 'u1', 'b1', ?, ?, ?, ?, ?, ?, ?)"),
                    { QStringLiteral("p%1").arg(i),
                        QStringLiteral("c%1").arg(random.bounded(customers)),
                        QStringLiteral("ODM-%1").arg(i),
                        random.bounded(15) == 0 ? QStringLiteral("cash")
                                                : QStringLiteral("payment"),
                        double(random.bounded(1, 60000)) / 100.0, status,
                        today - qint64(random.bounded(60 * 86400)),
                        random.bounded(12) == 0 ? QVariant(today) : QVariant() });
            }
        });
    }

    /// A reading's "still wanted" question that, when it is asked for the third time (between
    /// the second and the third range), writes a payment that settles everything `customer` owes.
    std::function<bool()> payingOffOnTheThirdAsk(const QString &customer, int &asked)
    {
        // The counter is held by reference, so the caller's variable must outlive the reading. The
        // count runs on when a reading starts over, so it equals 3 once and the payment is written
        // once.
        return [this, customer, &asked] {
            if (++asked == 3) {
                run([&](SqliteConnection &c) {
                    // The amount outweighs any debt these ledgers can hold: 300 credits of at most
                    // 399.99 come to less than 120000.
                    c.execute(QStringLiteral("INSERT INTO sales (id, user_id, business_id, "
                                             "customer_id, sale_number, sale_type, total_amount, "
                                             "status, sale_date) VALUES ('late', 'u1', 'b1', ?, "
                                             "'ODM-late', 'payment', 1000000, 'completed', 0)"),
                        { customer });
                });
            }
            // The answer stays yes, so the reading is not superseded and the write is what makes
            // it start over.
            return true;
        };
    }

    /// Every credit of the business, allocated customer by customer; the credits whose due day
    /// passes `keep` with something still owed, in rowid order.
    std::vector<Expected> reference(const std::function<bool(qint64 due)> &keep, bool countDays)
    {
        // Rows are filtered in C++ rather than in SQL, so the expected result does not depend on
        // the conditions or indexes the lists use. Payments are summed first, then each customer's
        // credits are put in order and paid off from that sum.
        return run([&](SqliteConnection &c) {
            // One sum of valid b1 payments per customer. The payment date plays no part: the sum
            // is spent on credits in due order.
            std::map<QString, double> pools;
            for (const Row &r : c.query(QStringLiteral(
                     "SELECT customer_id, total_amount, business_id, deleted_at, status, "
                     "sale_type FROM sales")))
                if (r.at(2).toString() == "b1" && r.at(3).isNull()
                    && r.at(4).toString() != "cancelled" && r.at(5).toString() == "payment"
                    && !r.at(0).isNull())
                    pools[r.at(0).toString()] += r.at(1).toDouble();
            // Deletion alone is checked here, not the customer's business, because the business
            // that counts is the one on the credit or payment.
            std::map<QString, bool> liveCustomer;
            for (const Row &r : c.query(QStringLiteral("SELECT id, deleted_at FROM customers")))
                liveCustomer[r.at(0).toString()] = r.at(1).isNull();
            std::map<QString, std::vector<CreditFact>> byCustomer;
            for (const Row &r : c.query(QStringLiteral(
                     "SELECT rowid, id, customer_id, due_date, created_at, status, total_amount, "
                     "paid_amount, business_id, deleted_at FROM credits"))) {
                // These rows are dropped before the allocation, so they use up no payment. A paid
                // credit passes and is held back only when the result is collected.
                if (r.at(8).toString() != "b1" || !r.at(9).isNull()
                    || r.at(5).toString() == "cancelled")
                    continue;
                // The clamp matters for overpaid credits. With a total of 100 and 150 paid, an
                // open amount of -50 would make the later take negative and add 50 to the pool for
                // the other credits.
                byCustomer[r.at(2).toString()].push_back({ r.at(0).toLongLong(), r.at(1).toString(),
                    r.at(2).toString(),
                    r.at(3).isNull() ? std::nullopt : std::optional<qint64>(r.at(3).toLongLong()),
                    r.at(4).toLongLong(), r.at(5).toString(),
                    std::max(0.0, r.at(6).toDouble() - r.at(7).toDouble()) });
            }
            std::vector<Expected> found;
            const QDate today = now().toTimeZone(kIstanbul).date();
            for (auto &[customer, credits] : byCustomer) {
                // Dated credits come first by due date, then undated ones by creation time, with
                // rowid for ties. No two credits compare equal, so the result does not depend on
                // how std::sort treats equal elements.
                std::sort(
                    credits.begin(), credits.end(), [](const CreditFact &a, const CreditFact &b) {
                        // Settling this first means a due date is not compared with a creation
                        // time: an undated credit comes after every dated one, however old it is.
                        if (a.due.has_value() != b.due.has_value())
                            return a.due.has_value();
                        const qint64 ka = a.due.value_or(a.createdAt);
                        const qint64 kb = b.due.value_or(b.createdAt);
                        return ka != kb ? ka < kb : a.rowid < b.rowid;
                    });
                // A customer without payments gets a pool of 0 from the map, so the credits stay
                // fully open.
                double pool = pools[customer];
                for (const CreditFact &credit : credits) {
                    // With a pool of 100 and credits of 60 and 70, the first takes 60 and is
                    // settled; the second takes the last 40 and keeps 30 open.
                    const double take = std::min(pool, credit.open);
                    const double remaining = credit.open - take;
                    // The pool shrinks before the filter below, so credits that are paid, undated
                    // or outside the window still use up their share. Filtering first would leave
                    // too much money for the listed credits.
                    pool -= take;
                    // A remainder exactly at kListedAbove is left out as well. A customer id with
                    // no row in customers reads as false from the map and counts as not live.
                    if (!credit.due || credit.status == "paid" || !keep(*credit.due)
                        || remaining <= ReceivablesRepository::kListedAbove
                        || !liveCustomer[customer])
                        continue;
                    // Days are counted between dates, not in spans of 24 hours: a credit due on 14
                    // June at 23:45 is one day overdue on 15 June at 14:30, though less than 15
                    // hours have passed.
                    const QDate dueDay
                        = QDateTime::fromSecsSinceEpoch(*credit.due, kIstanbul).date();
                    found.push_back({ credit.id, customer, remaining,
                        countDays ? int(dueDay.daysTo(today)) : 0 });
                }
            }
            return found;
        });
    }

    // Rows are matched by credit id, so order is left to the tests themselves. The ASSERTs need a
    // void function, and a failed one ends this helper but not the test that called it.
    static void expectSameCredits(
        const QVector<OpenCreditRow> &rows, std::vector<Expected> expected)
    {
        std::map<QString, Expected> byId;
        for (const Expected &e : expected)
            byId[e.creditId] = e;
        ASSERT_EQ(size_t(rows.size()), byId.size());
        for (const OpenCreditRow &row : rows) {
            const auto e = byId.find(row.credit.id);
            ASSERT_NE(e, byId.end()) << row.credit.id.toStdString();
            EXPECT_EQ(row.customer.id, e->second.customer) << row.credit.id.toStdString();
            // The tolerance covers the last bits of a double, which can change with the order in
            // which payments are added. It is far below one kuruş, so a real difference still
            // fails.
            EXPECT_NEAR(row.remaining, e->second.remaining, 1e-9) << row.credit.id.toStdString();
            EXPECT_EQ(row.daysOverdue, e->second.days) << row.credit.id.toStdString();
        }
    }

    // Built with the fixture object, before SetUp runs, so accessor() must already work by then.
    // It keeps the default range size; tests that care about ranges build their own repository.
    ReceivablesRepository repo { accessor(), clock, kIstanbul };
};

} // namespace

// Runs each TEST_P below once per seed. GetParam() is the seed of the random ledger, so a failing
// case can be repeated exactly.
class ReceivablesReferenceSeeds : public ReceivablesReferenceTest,
                                  public ::testing::WithParamInterface<quint32>
{
};

TEST_P(ReceivablesReferenceSeeds, ListsMatchAPlainAllocationOverEveryRow)
{
    clock.set(now());
    buildRandomLedger(GetParam(), 30, 400, 150);
    const qint64 today = startOfToday().toSecsSinceEpoch();
    // Midnight seven days ahead, and the window includes it: a credit due on 22 June at 00:00 is
    // upcoming, one due that day at 12:00 is not.
    const qint64 weekEnd
        = QDateTime(startOfToday().date().addDays(7), QTime(0, 0), kIstanbul).toSecsSinceEpoch();

    // The limit is the start of today, so a credit due yesterday at 23:45 is overdue and one due
    // today at 00:00 is not.
    const std::vector<Expected> overdue
        = reference([today](qint64 due) { return due < today; }, true);
    // Two empty lists would agree without proving anything, so the ledger must yield at least one
    // overdue credit.
    ASSERT_FALSE(overdue.empty());
    const auto overdueRows = awaitTask(repo.overdueCredits(QStringLiteral("b1")));
    ASSERT_TRUE(overdueRows.isSuccess());
    expectSameCredits(overdueRows.value(), overdue);
    // The rows were matched by id above, so the order is checked here: most days overdue first,
    // with equal days in either order.
    for (qsizetype i = 1; i < overdueRows.value().size(); ++i)
        EXPECT_GE(overdueRows.value()[i - 1].daysOverdue, overdueRows.value()[i].daysOverdue);

    // The window opens at midnight, not at the current time. Days are not counted, so the upcoming
    // rows are expected to carry 0 days overdue.
    const std::vector<Expected> upcoming
        = reference([today, weekEnd](qint64 due) { return due >= today && due <= weekEnd; }, false);
    ASSERT_FALSE(upcoming.empty());
    const auto upcomingRows = awaitTask(repo.upcomingReceivables(QStringLiteral("b1")));
    ASSERT_TRUE(upcomingRows.isSuccess());
    expectSameCredits(upcomingRows.value(), upcoming);
    for (qsizetype i = 1; i < upcomingRows.value().size(); ++i)
        EXPECT_LE(
            *upcomingRows.value()[i - 1].credit.dueDate, *upcomingRows.value()[i].credit.dueDate);

    // Per customer: the overdue credits gathered by hand.
    struct Debt
    {
        double total = 0;
        int count = 0;
        int maxDays = 0;
    };
    std::map<QString, Debt> debts;
    for (const Expected &e : overdue) {
        Debt &d = debts[e.customer];
        d.total += e.remaining;
        d.count += 1;
        d.maxDays = std::max(d.maxDays, e.days);
    }
    const auto summaries = awaitTask(repo.overdueByCustomer(QStringLiteral("b1")));
    ASSERT_TRUE(summaries.isSuccess());
    ASSERT_EQ(size_t(summaries.value().size()), debts.size());
    for (qsizetype i = 0; i < summaries.value().size(); ++i) {
        const ReceivableSummary &s = summaries.value()[i];
        const auto d = debts.find(s.customer.id);
        ASSERT_NE(d, debts.end()) << s.customer.id.toStdString();
        // Leaves room for half a kuruş of rounding in the total, 0.005, while a whole kuruş too
        // much or too little fails.
        EXPECT_NEAR(s.totalOverdue, d->second.total, 0.006) << s.customer.id.toStdString();
        EXPECT_EQ(s.creditCount, d->second.count) << s.customer.id.toStdString();
        EXPECT_EQ(s.maxDaysOverdue, d->second.maxDays) << s.customer.id.toStdString();
        // The oldest due date and the largest day count must come from the same credit: counted in
        // days from that date to today, they have to agree.
        EXPECT_EQ(s.oldestDueDate.toTimeZone(kIstanbul).date().daysTo(startOfToday().date()),
            d->second.maxDays);
        if (i > 0) {
            EXPECT_GE(summaries.value()[i - 1].maxDaysOverdue, s.maxDaysOverdue);
        }
    }
}

/// The overdue list read a page at a time: every customer of the whole list once, in the
/// list's order, though many customers are overdue since the same due date (the ledger draws
/// its due dates from a few days); and the totals the screen shows agree with the list.
TEST_P(ReceivablesReferenceSeeds, OverduePagesCoverTheListOnceAndTheTotalsAgree)
{
    clock.set(now());
    buildRandomLedger(GetParam(), 40, 500, 150);
    const auto all = awaitTask(repo.overdueByCustomer(QStringLiteral("b1")));
    ASSERT_TRUE(all.isSuccess());
    // At least nine customers, so pages of three give three full pages or more and the cursor is
    // carried across several boundaries.
    ASSERT_GT(all.value().size(), 8);

    QVector<ReceivableSummary> paged;
    // An empty cursor asks for the first page. After that, each page's own cursor is handed back
    // until a page comes without one.
    std::optional<OverdueCursor> after;
    int pages = 0;
    do {
        const auto page = awaitTask(repo.overduePage(QStringLiteral("b1"), after, 3));
        ASSERT_TRUE(page.isSuccess());
        ASSERT_LE(page.value().rows.size(), 3);
        // Only a page that points to another one has to be full. The last page may be short.
        if (page.value().next) {
            ASSERT_EQ(page.value().rows.size(), 3);
        }
        paged += page.value().rows;
        after = page.value().next;
        // Stops a cursor that does not move forward from looping for ever. Forty customers in
        // pages of three need about 14 pages, far below the limit.
        ASSERT_LT(++pages, 100);
    } while (after);

    // The same customers with the same figures, each once.
    std::map<QString, ReceivableSummary> expected;
    for (const ReceivableSummary &s : all.value())
        expected.emplace(s.customer.id, s);
    // Equal sizes, no repeated id and every id known together prove that the pages hold exactly
    // the customers of the whole list.
    ASSERT_EQ(size_t(paged.size()), expected.size());
    std::set<QString> seen;
    for (qsizetype i = 0; i < paged.size(); ++i) {
        const ReceivableSummary &s = paged[i];
        EXPECT_TRUE(seen.insert(s.customer.id).second) << s.customer.id.toStdString();
        const auto e = expected.find(s.customer.id);
        ASSERT_NE(e, expected.end()) << s.customer.id.toStdString();
        EXPECT_DOUBLE_EQ(s.totalOverdue, e->second.totalOverdue);
        EXPECT_EQ(s.creditCount, e->second.creditCount);
        EXPECT_EQ(s.maxDaysOverdue, e->second.maxDaysOverdue);
        EXPECT_EQ(s.customer.name, e->second.customer.name);
        if (i == 0)
            continue;
        // Most overdue first; customers overdue since the same moment by id.
        const ReceivableSummary &p = paged[i - 1];
        // Compares moments, not days: two customers due on the same day at 00:00 and 12:00 are
        // ordered by the hour, and the id decides only when the moments are equal.
        EXPECT_LE(p.oldestDueDate, s.oldestDueDate) << i;
        if (p.oldestDueDate == s.oldestDueDate) {
            // Ids compare as text, so c10 comes before c2. The strict comparison also rules out
            // the same customer twice in a row.
            EXPECT_LT(p.customer.id, s.customer.id) << i;
        }
    }

    const auto totals = awaitTask(repo.overdueTotals(QStringLiteral("b1")));
    ASSERT_TRUE(totals.isSuccess());
    double sum = 0;
    for (const ReceivableSummary &s : all.value())
        sum += s.totalOverdue;
    // The totals are read by a separate call, so the count and the sum are checked against the
    // list and not against the pages.
    EXPECT_EQ(totals.value().customers, all.value().size());
    EXPECT_NEAR(totals.value().total, sum, 0.01);
}

TEST_F(ReceivablesReferenceTest, AnOverduePageReadsOffTheIndexesAndOnlyItsCustomers)
{
    // buildRandomLedger creates the indexes again, so createQueryIndexes has to cope with indexes
    // that already exist.
    run([](SqliteConnection &c) { SchemaMigrator(c).createQueryIndexes(); });
    clock.set(now());
    buildRandomLedger(3, 40, 500, 150);
    // Started after the ledger is built, so its inserts are not recorded, and stopped before the
    // plans are asked for, so that those queries do not join the list.
    test::StatementRecorder recorder;
    run([&](SqliteConnection &c) { recorder.start(c); });
    const auto page = awaitTask(repo.overduePage(QStringLiteral("b1"), std::nullopt, 2));
    ASSERT_TRUE(awaitTask(repo.overdueTotals(QStringLiteral("b1"))).isSuccess());
    run([&](SqliteConnection &c) { recorder.stop(c); });
    ASSERT_TRUE(page.isSuccess());
    ASSERT_EQ(page.value().rows.size(), 2);
    const QStringList statements = recorder.statements;
    int customerReads = 0;
    run([&](SqliteConnection &c) {
        for (const QString &sql : statements) {
            const QString plan = test::queryPlan(c, sql, QStringLiteral("b1"));
            EXPECT_TRUE(test::readsOffAnIndex(plan)) << sql.toStdString() << "\n"
                                                     << plan.toStdString();
            if (sql.contains(QStringLiteral("SELECT id, name, phone FROM customers"))) {
                // Exactly one such read is expected below: the page fetches its names in one
                // statement rather than one per customer, and the totals fetch none.
                ++customerReads;
                // Only the page's customers are read: two ids.
                EXPECT_EQ(sql.count(QLatin1Char('?')), 2) << sql.toStdString();
            }
        }
    });
    EXPECT_EQ(customerReads, 1);
}

TEST_F(ReceivablesReferenceTest, TheKeepingReadsTheCreditsAndPaymentsOffTheirIndexesAlone)
{
    run([](SqliteConnection &c) { SchemaMigrator(c).createQueryIndexes(); });
    clock.set(now());
    buildRandomLedger(3, 40, 500, 150);
    // Every statement a customer's keeping prepares, with its plan.
    test::StatementRecorder recorder;
    run([&](SqliteConnection &c) { recorder.start(c); });
    // Works out the figures of a single customer, so each recorded statement should be a search
    // for that customer's rows and not a walk over the ledger.
    run([](SqliteConnection &c) { keepOverdueFiguresOf(c, QByteArrayLiteral("c1")); });
    run([&](SqliteConnection &c) { recorder.stop(c); });
    QStringList statements = recorder.statements;
    // The first of each repeated statement stays in its place, so the order of the statements
    // survives. The checks on allocation[0] and allocation[1] rely on that.
    statements.removeDuplicates(); // c1 has rows in both businesses
    QStringList allocation;
    run([&](SqliteConnection &c) {
        for (const QString &sql : statements) {
            // SQLite writes SCAN in a plan when it walks a whole table or index, and SEARCH when
            // it goes straight to the matching rows.
            EXPECT_FALSE(
                test::queryPlan(c, sql, QStringLiteral("c1")).contains(QStringLiteral("SCAN")))
                << sql.toStdString();
            // The two allocation statements are recognised by their text. If that SQL is reworded,
            // this condition must follow, or the size check below fails.
            if (sql.contains(QStringLiteral("total_amount - paid_amount"))
                || sql.startsWith(QStringLiteral("SELECT customer_id, total_amount FROM sales")))
                allocation << test::queryPlan(c, sql, QStringLiteral("b1"));
        }
    });
    // The payments are read first: the customer's credits are then allocated as they arrive.
    ASSERT_EQ(allocation.size(), 2) << statements.join(QStringLiteral("\n")).toStdString();
    // A covering index holds every column the statement needs, so the table itself is not visited.
    EXPECT_TRUE(
        allocation[0].contains(QStringLiteral("COVERING INDEX idx_sales_payments_by_customer")))
        << allocation[0].toStdString();
    EXPECT_TRUE(
        allocation[1].contains(QStringLiteral("COVERING INDEX idx_credits_open_by_customer")))
        << allocation[1].toStdString();
    // SQLite reports a temporary B-tree when it has to sort or group rows itself. Its absence
    // shows that the index already delivers them in the order needed.
    for (const QString &plan : allocation)
        EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << plan.toStdString();
}

// Applies to every TEST_P of the suite, including the month summary test that follows, because
// GoogleTest combines tests and seeds when the program starts.
INSTANTIATE_TEST_SUITE_P(
    RandomLedgers, ReceivablesReferenceSeeds, ::testing::Values(1u, 7u, 2024u, 90210u));

/// The month's late collections against a replay of every credit sale and payment of every
/// customer, on random ledgers: credit sales with due dates (some without, some named by two
/// credit rows), payments before and inside the month, cancelled and deleted rows.
TEST_P(ReceivablesReferenceSeeds, MonthSummaryMatchesAReplayOfEveryCustomer)
{
    clock.set(now());
    QRandomGenerator random(GetParam());
    addBusiness(QStringLiteral("b1"));
    addBusiness(QStringLiteral("b2"));
    const QDateTime monthStart(QDate(2025, 6, 1), QTime(0, 0), kIstanbul);
    const QDateTime nextMonthStart(QDate(2025, 7, 1), QTime(0, 0), kIstanbul);
    // 75 days before 1 June is 18 March. Sale times spread over 110 days from there, to early
    // July, so payments fall before, inside and after the month.
    const qint64 base = monthStart.toSecsSinceEpoch() - 75 * 86400;
    run([&](SqliteConnection &c) {
        for (int i = 0; i < 12; ++i)
            c.execute(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name) "
                                     "VALUES (?, 'u1', 'b1', ?)"),
                { QStringLiteral("c%1").arg(i), QStringLiteral("Müşteri %1").arg(i) });
        for (int i = 0; i < 300; ++i) {
            const bool payment = random.bounded(3) == 0;
            const qint64 when = base + qint64(random.bounded(110 * 86400));
            const QString id = QStringLiteral("s%1").arg(i);
            const QString customer = QStringLiteral("c%1").arg(random.bounded(12));
            const QString status
                = random.bounded(12) == 0 ? QStringLiteral("cancelled") : QStringLiteral("pending");
            c.execute(QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, "
                                     "sale_number, sale_type, total_amount, status, sale_date, "
                                     "deleted_at) VALUES (?, 'u1', ?, ?, ?, ?, ?, ?, ?, ?)"),
                { id, random.bounded(20) == 0 ? QStringLiteral("b2") : QStringLiteral("b1"),
                    customer, QStringLiteral("N-%1").arg(i),
                    payment ? QStringLiteral("payment") : QStringLiteral("credit"),
                    double(random.bounded(1, 30000)) / 100.0, status, when,
                    random.bounded(15) == 0 ? QVariant(when) : QVariant() });
            if (payment)
                continue;
            // One credit sale in eight gets two credit rows, which makes the choice of its due
            // date matter.
            for (int k = 0, rows = random.bounded(8) == 0 ? 2 : 1; k < rows; ++k) {
                // From 5 days before the sale to 39 days after it, so some credits are already
                // past due when the sale is made.
                const qint64 due = when + qint64(random.bounded(-5, 40)) * 86400;
                // The amount is a plain 1 because the replay takes from this row only the due
                // date; what is owed comes from the sale.
                c.execute(QStringLiteral("INSERT INTO credits (id, user_id, business_id, "
                                         "customer_id, sale_id, total_amount, due_date, "
                                         "deleted_at) VALUES (?, 'u1', 'b1', ?, ?, 1, ?, ?)"),
                    { QStringLiteral("cr%1-%2").arg(i).arg(k), customer, id,
                        random.bounded(6) == 0 ? QVariant() : QVariant(due),
                        random.bounded(15) == 0 ? QVariant(when) : QVariant() });
            }
        }
    });

    // The replay over every row, customer by customer.
    const CollectionSummary expected = run([&](SqliteConnection &c) {
        // Rows are read in rowid order and a later one overwrites an earlier one. With due dates
        // of 10 and 12 June for one sale, 12 June counts; if the second row is deleted or has no
        // date, 10 June stays.
        std::map<QString, qint64> dueBySale;
        for (const Row &r : c.query(QStringLiteral("SELECT sale_id, due_date, business_id, "
                                                   "deleted_at FROM credits ORDER BY rowid")))
            if (r.at(2).toString() == "b1" && r.at(3).isNull() && !r.at(1).isNull())
                dueBySale[r.at(0).toString()] = r.at(1).toLongLong();
        struct Open
        {
            double open;
            std::optional<qint64> due;
        };
        // Each customer's unpaid credit sales, oldest sale first. The order is that of the sale,
        // not of the due date.
        std::map<QString, std::vector<Open>> queues;
        std::map<QString, double> late;
        // The ledger is replayed in time order, with rowid for sales in the same second, so a
        // payment meets only the credit sales that came before it.
        for (const Row &r : c.query(QStringLiteral(
                 "SELECT id, customer_id, sale_type, total_amount, sale_date, business_id, "
                 "deleted_at, status FROM sales ORDER BY sale_date, rowid"))) {
            if (r.at(5).toString() != "b1" || !r.at(6).isNull()
                || r.at(7).toString() == "cancelled")
                continue;
            std::vector<Open> &queue = queues[r.at(1).toString()];
            double amount = r.at(3).toDouble();
            if (r.at(2).toString() == "credit") {
                const auto due = dueBySale.find(r.at(0).toString());
                queue.push_back({ amount,
                    due == dueBySale.end() ? std::nullopt : std::optional<qint64>(due->second) });
                continue;
            }
            const qint64 paidAt = r.at(4).toLongLong();
            // The month includes its first moment and excludes the next month's: a payment on 1
            // July at 00:00 is not June's.
            const bool inMonth = paidAt >= monthStart.toSecsSinceEpoch()
                && paidAt < nextMonthStart.toSecsSinceEpoch();
            // Amounts under half a kuruş count as nothing. What is left of a payment when the
            // queue is empty is dropped: 100 paid against 80 owed does not reduce a later sale by
            // 20.
            while (amount >= 0.005 && !queue.empty()) {
                const double take = std::min(amount, queue.front().open);
                // Take 100 due on 5 June, then 50 due on 20 June, and a payment of 120 on 10 June:
                // the first 100 is late, the other 20 is not. Payments outside the month skip this
                // sum but still shorten the queue.
                if (inMonth && queue.front().due && *queue.front().due < paidAt)
                    late[r.at(1).toString()] = roundToKurus(late[r.at(1).toString()] + take);
                // Rounding after each step keeps double errors from piling up over a long queue
                // and leaving a settled sale open by a tiny amount.
                queue.front().open = roundToKurus(queue.front().open - take);
                amount = roundToKurus(amount - take);
                if (queue.front().open < 0.005)
                    queue.erase(queue.begin());
            }
        }
        CollectionSummary summary { monthStart, 0, 0, std::nullopt };
        for (const auto &[customer, amount] : late) {
            // A customer counts once, however many late payments were made, and the amount must be
            // at least half a kuruş.
            if (amount >= 0.005) {
                summary.lateCollectedAmount += amount;
                summary.customerCount += 1;
            }
        }
        return summary;
    });
    // Makes sure that the seed produces late collections, so the comparison is not between two
    // empty summaries.
    ASSERT_GT(expected.customerCount, 0);

    ReceivablesSummaryService service(accessor(), clock, kIstanbul);
    const auto found = awaitTask(service.computeReceivablesSummary(QStringLiteral("b1")));
    ASSERT_TRUE(found.isSuccess());
    EXPECT_EQ(found.value().monthStart, monthStart);
    EXPECT_EQ(found.value().customerCount, expected.customerCount);
    EXPECT_NEAR(found.value().lateCollectedAmount, expected.lateCollectedAmount, 0.005);
}

namespace {

// Division rounded up, for n of zero or more and d above zero: 9 by 3 gives 3, 10 by 3 gives 4. It
// gives the number of ranges needed to hold n debtors.
int ceilDiv(qsizetype n, int d)
{
    return int((n + d - 1) / d);
}

} // namespace

TEST_F(ReceivablesReferenceTest, TheOverdueListReadInRangesEqualsTheOneJobList)
{
    clock.set(now());
    buildRandomLedger(13, 60, 700, 220);
    // The last argument is the number of debtors read per job. The largest int puts the whole list
    // in one job, which serves as the yardstick for the ranged readings.
    ReceivablesRepository whole { accessor(), clock, kIstanbul, std::numeric_limits<int>::max() };
    const auto list = awaitTask(whole.overdueByCustomer(QStringLiteral("b1")));
    ASSERT_TRUE(list.isSuccess());
    ASSERT_GT(list.value().size(), 10);
    // From one debtor per job up to 59, which takes the whole list in one range: 5 of the 60
    // customers are deleted, so at most 55 can be listed.
    for (const int perJob : { 1, 2, 3, 7, 59 }) {
        SCOPED_TRACE(perJob);
        ReceivablesRepository ranged { accessor(), clock, kIstanbul, perJob };
        // The "still wanted" question doubles as a job counter. It is asked before each range, and
        // the count is above zero by then, so the answer is yes.
        int jobs = 0;
        const auto ranges
            = awaitTask(ranged.overdueByCustomer(QStringLiteral("b1"), [&] { return ++jobs > 0; }));
        ASSERT_TRUE(ranges.isSuccess());
        expectSameSummaries(ranges.value(), list.value());
        // A range of debtors per job, and one that finds the end when the last range is full.
        EXPECT_GE(jobs, ceilDiv(list.value().size(), perJob));
        // For 20 debtors in ranges of 7 both bounds give 3 jobs. For 21 the last range is full, so
        // 3 or 4 jobs are accepted.
        EXPECT_LE(jobs, int(list.value().size()) / perJob + 1);
    }
}

TEST_F(ReceivablesReferenceTest, TheListPicksTheDebtorsItKeepsOnTheDatabaseThread)
{
    clock.set(now());
    buildRandomLedger(17, 60, 700, 220);
    // Every third customer has a number the test keeps.
    run([](SqliteConnection &c) {
        c.exec(QStringLiteral("UPDATE customers SET phone = '0532 000 00 0' || (rowid % 10) WHERE "
                              "rowid % 3 = 0"));
    });
    ReceivablesRepository ranged { accessor(), clock, kIstanbul, 7 };
    const auto whole = awaitTask(ranged.overdueByCustomer(QStringLiteral("b1")));
    ASSERT_TRUE(whole.isSuccess());
    QVector<ReceivableSummary> expected;
    for (const ReceivableSummary &s : whole.value())
        if (s.customer.phone)
            expected.append(s);
    // Some debtors must be kept and some dropped, or a list that ignores the choice would pass.
    ASSERT_GT(expected.size(), 3);
    ASSERT_LT(expected.size(), whole.value().size());

    QThread *const testThread = QThread::currentThread();
    // The callbacks below write these locals while the list is read, and the test looks at them
    // only after awaitTask has returned.
    int asked = 0;
    bool onTheTestThread = false;
    QList<qsizetype> told;
    const auto picked = awaitTask(ranged.overdueByCustomer(
        QStringLiteral("b1"), {},
        [&](const ReceivableCustomer &customer) {
            ++asked;
            // Once true it stays true, so a single call on the test's thread is enough to fail the
            // check.
            onTheTestThread = onTheTestThread || QThread::currentThread() == testThread;
            return customer.phone.has_value();
        },
        [&](qsizetype gone) { told << gone; }));
    ASSERT_TRUE(picked.isSuccess());
    // The same debtors in the same order, asked once per debtor, never on the caller's thread.
    expectSameSummaries(picked.value(), expected);
    EXPECT_EQ(asked, whole.value().size());
    EXPECT_FALSE(onTheTestThread);
    // How far the list is, after each range: every debtor gone through, kept or not.
    ASSERT_EQ(told.size(), ceilDiv(whole.value().size(), 7) + (whole.value().size() % 7 == 0));
    // With 20 debtors the reports are 7, 14, 20. With 21 they are 7, 14, 21, 21, because the full
    // last range is followed by one that finds nothing more.
    for (qsizetype i = 0; i < told.size(); ++i)
        EXPECT_EQ(told[i], std::min<qsizetype>((i + 1) * 7, whole.value().size()));
}

TEST_F(ReceivablesReferenceTest, ANewerRequestSupersedesTheOverdueListBetweenRanges)
{
    clock.set(now());
    buildRandomLedger(5, 30, 300, 100);
    ReceivablesRepository whole { accessor(), clock, kIstanbul, std::numeric_limits<int>::max() };
    const auto expected = awaitTask(whole.overdueByCustomer(QStringLiteral("b1")));
    ASSERT_TRUE(expected.isSuccess());
    // At least five debtors in ranges of two need a third range, so the reading still has work to
    // do when the answer turns to no.
    ASSERT_GT(expected.value().size(), 4);
    ReceivablesRepository ranged { accessor(), clock, kIstanbul, 2 };

    struct Reading
    {
        const char *name;
        std::function<std::optional<AppException>(std::function<bool()>)> read;
    };
    const Reading readings[] = {
        { "list",
            [&](std::function<bool()> wanted) {
                return awaitTask(ranged.overdueByCustomer(QStringLiteral("b1"), wanted))
                    .failureOrNull();
            } },
    };
    for (const Reading &reading : readings) {
        SCOPED_TRACE(reading.name);
        int asked = 0;
        // Answers yes twice and no the third time, which stops the reading after two ranges.
        const std::optional<AppException> failure = reading.read([&] { return ++asked < 3; });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code().value_or(QString()), QStringLiteral("overdue_superseded"));
        // After the first no the question is not asked again, and no further range is started.
        EXPECT_EQ(asked, 3);
    }
    // The stopped readings left nothing behind: the next one gives the whole list.
    const auto again = awaitTask(ranged.overdueByCustomer(QStringLiteral("b1")));
    ASSERT_TRUE(again.isSuccess());
    expectSameSummaries(again.value(), expected.value());
}

TEST_F(ReceivablesReferenceTest, AWriteBetweenRangesStartsTheOverdueListOver)
{
    clock.set(now());
    buildRandomLedger(8, 30, 300, 100);
    ReceivablesRepository whole { accessor(), clock, kIstanbul, std::numeric_limits<int>::max() };
    const auto before = awaitTask(whole.overdueByCustomer(QStringLiteral("b1")));
    ASSERT_TRUE(before.isSuccess());
    ASSERT_FALSE(before.value().isEmpty());
    // The list's first debtor, read in the first range, settles everything between the second
    // and the third range.
    const auto page = awaitTask(whole.overduePage(QStringLiteral("b1"), std::nullopt, 1));
    ASSERT_TRUE(page.isSuccess());
    // The front row exists because the whole list was checked above to hold someone overdue.
    const QString first = page.value().rows.front().customer.id;
    ReceivablesRepository ranged { accessor(), clock, kIstanbul, 3 };
    int asked = 0;
    const auto list = awaitTask(
        ranged.overdueByCustomer(QStringLiteral("b1"), payingOffOnTheThirdAsk(first, asked)));
    ASSERT_TRUE(list.isSuccess());
    // The third question triggers the write, so more than three show that the reading went on
    // after it.
    EXPECT_GT(asked, 3);
    // Read after the payment, so this is the list as it stands once the first debtor owes nothing.
    const auto expected = awaitTask(whole.overdueByCustomer(QStringLiteral("b1")));
    ASSERT_TRUE(expected.isSuccess());
    // Exactly one debtor has gone, which confirms that the payment took effect and touched nobody
    // else.
    ASSERT_EQ(expected.value().size(), before.value().size() - 1);
    // The first range was read while the payer still owed. Had it been kept, the payer would still
    // be in the list.
    expectSameSummaries(list.value(), expected.value());
}
