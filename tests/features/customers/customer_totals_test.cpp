// The customers' kept totals (customer_totals): after any mix of the program's writers (forms,
// ledger, import, bulk inserter, the sync's merge, deletions and realtime rows, the balance
// rebuild, a business's rows moved under another id) they equal the figures counted afresh
// from the rows, per business and per customer type, as the home and the customer list show
// them; a missing trigger makes them wrong and the next opening makes them right again.

#include "features/ledger/ledger_fixture.h"

#include "database/bulk_inserter.h"
#include "database/migrations/customer_totals.h"
#include "database/migrations/schema_migrator.h"
#include "features/customers/customer_repository.h"
#include "features/customers/import_file_rules.h"
#include "features/customers/import_writer.h"
#include "features/home/dashboard_repository.h"
#include "features/ledger/customer_balance_rule.h"
#include "features/ledger/ledger_writer.h"
#include "support/query_plans.h"
#include "sync/downloaded_row_merge.h"
#include "sync/realtime_row_writers.h"

#include <QJsonArray>
#include <QJsonObject>

#include <sqlite3.h>

#include <cmath>
#include <random>

namespace kp::test {
namespace {

using db::SqliteConnection;

/// The ledger write in a transaction of its own; none when the ledger's rules refuse it (a
/// sale to a deleted customer, say), which rolls it back whole.
template <typename F>
auto refusedAsNone(SqliteConnection &c, F &&write) -> std::optional<decltype(write())>
{
    try {
        // The write must return a value, since std::optional<void> does not compile; callers with
        // nothing to report return something anyway. Only AppException and what derives from it
        // becomes nullopt, so any other exception still reaches the test and fails it.
        return db::inTransaction(c, std::forward<F>(write));
    } catch (const AppException &) {
        return std::nullopt;
    }
}

/// The figures the home and the customer list show, of one business and type.
struct Figures
{
    // Rows with is_active = 1, soft-deleted ones included; `active` below leaves those out. A
    // customer with is_active = 1 and a deleted_at therefore counts in `listed` and not in
    // `active`.
    qint64 listed = 0;
    // Sums balances from 0.005 up, each rounded to whole kuruş before adding, so credits never
    // lower it. Like `listed`, it includes soft-deleted rows.
    qint64 listedDebtKurus = 0;
    qint64 active = 0;
    // Takes any balance above 0, a lower bound than that of the listed debt: a balance of 0.004
    // makes a debtor here yet adds 0 to `debtKurus`.
    qint64 debtors = 0;
    qint64 debtKurus = 0;
    bool operator==(const Figures &) const = default;
};

// Lets GoogleTest print both sides by field name when a comparison of Figures fails, instead of
// raw bytes.
std::ostream &operator<<(std::ostream &out, const Figures &f)
{
    return out << "{listed " << f.listed << ", listed debt " << f.listedDebtKurus << ", active "
               << f.active << ", debtors " << f.debtors << ", debt " << f.debtKurus << "}";
}

// The tests draw from this list with pick(3) and i % 3, so a change in its length has to be
// carried over to those numbers.
const QStringList kBusinesses { QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3") };
// nullopt means no filter on the type. A row whose type is neither of the two named ones is
// counted only under nullopt.
const QList<std::optional<QString>> kTypes { std::nullopt, QStringLiteral("individual"),
    QStringLiteral("corporate") };

class CustomerTotalsTest : public LedgerFixture
{
protected:
    void SetUp() override
    {
        for (const QString &b : kBusinesses)
            addBusiness(b);
    }

    /// The figures counted from the customers rows, by the reads the kept ones stand for.
    Figures fresh(const QString &business, const std::optional<QString> &type)
    {
        // Reads customers alone and never customer_totals, which keeps it independent of the
        // triggers it is used to check.
        return run([&](SqliteConnection &c) {
            QString where = QStringLiteral("business_id = ? AND is_active = 1");
            QVariantList args { business };
            // The type's condition and its argument are added together and after the business, so
            // the question marks and `args` stay in the same order.
            if (type) {
                where += QStringLiteral(" AND customer_type = ?");
                args << *type;
            }
            // `more` may only hold conditions without a question mark, because every query binds
            // the same `args`.
            const auto one = [&](const QString &what, const QString &more) {
                return c
                    .scalar(QStringLiteral("SELECT %1 FROM customers WHERE %2%3")
                                .arg(what, where, more),
                        args)
                    .toLongLong();
            };
            // Each row is rounded before the sum, so 10.25 gives 1025 while 0.125 twice gives 13 +
            // 13 = 26. COALESCE turns the NULL that SUM gives over no rows into 0.
            const QString kurus
                = QStringLiteral("COALESCE(SUM(CAST(ROUND(balance * 100) AS INTEGER)), 0)");
            const QString live = QStringLiteral(" AND deleted_at IS NULL");
            // The values are positional and must follow the order of the fields in Figures:
            // listed, listed debt, active, debtors, debt.
            return Figures { one(QStringLiteral("COUNT(*)"), {}),
                one(kurus, QStringLiteral(" AND balance >= 0.005")),
                one(QStringLiteral("COUNT(*)"), live),
                one(QStringLiteral("COUNT(*)"), live + QStringLiteral(" AND balance > 0")),
                one(kurus, live + QStringLiteral(" AND balance > 0")) };
        });
    }

    /// SUM(balance) of the home's debtors, as the home read it before the totals were kept.
    double summedDebt(const QString &business)
    {
        // No rounding per row here: the balances are added as stored and the caller rounds the
        // result once. That makes it a second way to the debt, apart from the rounded sum in
        // fresh().
        return scalar(QStringLiteral("SELECT COALESCE(SUM(balance), 0) FROM customers WHERE "
                                     "business_id = ? AND is_active = 1 AND deleted_at IS NULL "
                                     "AND balance > 0"),
            { business })
            .toDouble();
    }

    /// The kept figures as the table holds them.
    Figures kept(const QString &business, const std::optional<QString> &type)
    {
        const db::CustomerTotals t
            = run([&](SqliteConnection &c) { return db::readCustomerTotals(c, business, type); });
        // `crumbs` has no place in Figures and is dropped, so expectKeptEqualsFresh() checks it on
        // its own.
        return { t.listed, t.listedDebtKurus, t.active, t.debtors, t.debtKurus };
    }

    /// The kept figures as the home and the customer list read them.
    Figures shown(const QString &business, const std::optional<QString> &type)
    {
        Figures f;
        const CustomerSummary summary = awaitTask(repo.loadSummary(business, type)).value();
        f.listed = summary.count;
        // Rounded and not cut off, because a lira amount in a double can fall just under its
        // value: 0.29 * 100 is 28.999999999999996, which a plain cast would make 28.
        f.listedDebtKurus = std::llround(summary.receivableTotal * 100);
        if (!type) {
            // Goes through the dashboard's own read, so a mistake between the kept totals and the
            // home's figures shows up here even when the table itself is right.
            const DashboardData home = run([&](SqliteConnection &c) {
                return dashboard_sql::readDashboard(c, business, true, clock.now());
            });
            f.active = home.totalCustomers;
            f.debtors = home.debtorCount;
            f.debtKurus = std::llround(home.totalReceivable * 100);
        } else {
            // For a single type these three are copied from the kept figures, so comparing shown()
            // with fresh() adds a check of its own only for the listed count and debt.
            const Figures k = kept(business, type); // the home reads no type
            f.active = k.active;
            f.debtors = k.debtors;
            f.debtKurus = k.debtKurus;
        }
        return f;
    }

    /// Every business and type: the kept figures, and what the screens show of them, equal the
    /// fresh counts; the balances are whole kuruş, so the kept sum is SUM(balance) as shown.
    void expectKeptEqualsFresh(const std::string &when)
    {
        SCOPED_TRACE(when);
        for (const QString &b : kBusinesses) {
            for (const std::optional<QString> &type : kTypes) {
                SCOPED_TRACE(
                    (b + QLatin1Char('/') + type.value_or(QStringLiteral("*"))).toStdString());
                // Counted once and used for both comparisons, so that the table and the screens
                // are held to the same figures.
                const Figures expected = fresh(b, type);
                EXPECT_EQ(kept(b, type), expected);
                EXPECT_EQ(shown(b, type), expected);
            }
            // Holds only while every balance is whole kuruş: with 0.125 stored twice, the left
            // side would give 25 and the right side 26. Tests that store finer balances must not
            // call this helper.
            EXPECT_EQ(std::llround(summedDebt(b) * 100), fresh(b, std::nullopt).debtKurus);
            // Zero is what lets the readers use the kept sum; the test with balances of 0.125
            // covers the other case.
            EXPECT_EQ(
                run([&](SqliteConnection &c) { return db::readCustomerTotals(c, b); }).crumbs, 0);
        }
        // Each customer's search key carries its active flag, type and balance as its row
        // holds them (a search's count and total read them there).
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM customers AS c JOIN "
                                        "customer_search_keys AS k ON k.customer_id = c.id WHERE "
                                        "k.is_active IS c.is_active AND k.customer_type IS "
                                        "c.customer_type AND k.balance IS c.balance"))
                      .toLongLong(),
            scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toLongLong());
    }

    /// Whether the kept figures of every business and type equal the fresh ones.
    bool keptEqualsFresh()
    {
        // Reports the result without failing the test, since some callers expect a difference. It
        // compares the table only, not the screens or the search keys.
        for (const QString &b : kBusinesses)
            for (const std::optional<QString> &type : kTypes)
                if (kept(b, type) != fresh(b, type))
                    return false;
        return true;
    }

    QString businessOf(const QString &customer)
    {
        // Read from the row each time, because merged pages and moves between businesses change a
        // customer's business while its id stays in the test's list.
        return scalar(
            QStringLiteral("SELECT business_id FROM customers WHERE id = ?"), { customer })
            .toString();
    }

    /// A server time `step` seconds into 2030, later than every local stamp.
    static QString serverStamp(int step)
    {
        // Later steps give later stamps, so within one seed each page or realtime row is newer
        // than those the server sent before it.
        return QDateTime::fromSecsSinceEpoch(1'893'456'000 + step, Qt::UTC)
            .toString(Qt::ISODateWithMs);
    }

    /// One downloaded page of customers rows, merged as the download merges it.
    void mergePage(const QString &business, const QJsonArray &rows)
    {
        run([&](SqliteConnection &c) {
            db::inTransaction(c, [&] {
                sync::mergeDownloadedPage(c, QStringLiteral("customers"), rows,
                    sync::MergeContext { business, clock.now() }, 0);
            });
        });
    }

    CustomerRepository repo { accessor(), clock, ids };
};

// For each seed it runs 260 steps, and each step draws one of fifteen writers. The steps do not
// assert what a writer did to its row, only that totals and rows still agree afterwards, so a
// refused or ignored write is as good a step as any other.
TEST_F(CustomerTotalsTest, EveryWriterKeepsThemEqualToFreshCounts)
{
    // Fixed seeds make a failing sequence repeatable. The database is not emptied between them, so
    // rows of earlier seeds stay in the counts.
    for (const unsigned seed : { 7u, 45u, 2026u }) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Gives 0 to n - 1; n must be above 0. The remainder is taken directly because the
        // standard fixes the output of mt19937 but not that of the library's distributions, so the
        // sequence is the same on each platform.
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        // Draws whole kuruş with both ends included: for (1, 400) it is 100 plus 0 to 39900,
        // divided by 100, hence 1.00 to 400.00. expectKeptEqualsFresh() relies on balances having
        // no finer part.
        const auto kurusAmount = [&](int from, int to) {
            return double(from * 100 + pick((to - from) * 100 + 1)) / 100.0;
        };
        const auto someType = [&] {
            return pick(2) == 0 ? QStringLiteral("individual") : QStringLiteral("corporate");
        };
        // Starts empty for each seed, so steps pick only customers made under the current one. Ids
        // built by the test carry the seed, which keeps them apart from rows left by the seeds
        // before.
        QStringList customers;
        QStringList sales;
        // Needs a customer in the list; the choice of `kind` makes sure there is one.
        const auto someCustomer = [&] { return customers.at(pick(int(customers.size()))); };
        int serial = 0;
        for (int step = 0; step < 260; ++step) {
            // Below five customers the step is always an add. That covers the first five steps of
            // a seed, and also later ones if hard deletes have shortened the list.
            const int kind = customers.size() < 5 ? 0 : pick(15);
            const QString business = kBusinesses.at(pick(3));
            // The serial rises at least once a step and again for each imported row, so ids made
            // from seed and serial never meet.
            const QString name = QStringLiteral("Müşteri %1-%2").arg(seed).arg(++serial);
            {
                switch (kind) {
                case 0: // the add form
                    customers << awaitTask(repo.insertCustomerRow(business, QStringLiteral("u1"),
                                               { .name = name, .customerType = someType() }))
                                     .value();
                    break;
                case 1: { // a credit sale
                    const QString id = someCustomer();
                    const QString of = businessOf(id);
                    // With up to three pieces at 400.00, one sale adds at most 1200.00, and a
                    // whole number of pieces keeps the total in whole kuruş.
                    const double price = kurusAmount(1, 400);
                    const double quantity = double(1 + pick(3));
                    const std::optional<QString> written
                        = run([&](SqliteConnection &c) -> std::optional<QString> {
                              return refusedAsNone(c, [&] {
                                  return LedgerWriter(c, clock, ids)
                                      .writeCreditSale({ .businessId = of,
                                          .customerId = id,
                                          .lines = { { std::nullopt, QStringLiteral("Çay"),
                                              quantity, price } },
                                          .userId = QStringLiteral("u1") })
                                      .saleId;
                              });
                          });
                    // Refused sales are not remembered, so the cancelling step works only on sales
                    // that were really written.
                    if (written)
                        sales << *written;
                    break;
                }
                case 2: { // a payment
                    const QString id = someCustomer();
                    const QString of = businessOf(id);
                    // The amount is drawn without regard to what the customer owes.
                    const double amount = kurusAmount(1, 300);
                    run([&](SqliteConnection &c) {
                        return refusedAsNone(c, [&] {
                            return LedgerWriter(c, clock, ids)
                                .writePayment({ .businessId = of,
                                    .customerId = id,
                                    .paymentMethod = QStringLiteral("cash"),
                                    .userId = QStringLiteral("u1"),
                                    .amount = amount });
                        });
                    });
                    break;
                }
                case 3: // a sale cancelled: its balance comes back
                    if (!sales.isEmpty()) {
                        // takeAt removes the sale from the list, so each one is cancelled at most
                        // once, also when the ledger refuses the cancellation.
                        const QString sale = sales.takeAt(pick(int(sales.size())));
                        run([&](SqliteConnection &c) {
                            return refusedAsNone(c, [&] {
                                LedgerWriter(c, clock, ids).cancelSale(sale);
                                // Returned only to give refusedAsNone a value; the result is not
                                // used.
                                return sale;
                            });
                        });
                    }
                    break;
                case 4: // a balance set by hand, debts, credits and zero
                    awaitTask(repo.updateBalance(someCustomer(), kurusAmount(-200, 900)));
                    break;
                case 5: // the soft delete of the list
                    // The id stays in the list on purpose of coverage: later steps sell to, pay
                    // for, edit and merge deleted customers too.
                    awaitTask(repo.deleteCustomer(someCustomer()));
                    break;
                case 6: { // an edit that changes the type
                    const QString id = someCustomer();
                    // The present name is read and handed back, so that the edit changes the type
                    // and not the name.
                    const QString current
                        = scalar(QStringLiteral("SELECT name FROM customers WHERE id = ?"), { id })
                              .toString();
                    awaitTask(
                        repo.updateCustomer(id, { .name = current, .customerType = someType() }));
                    break;
                }
                case 7: { // a page from the server: a new row and a newer version of another
                    QJsonArray page;
                    // This local hides the fixture's method of the same name until the end of the
                    // case.
                    const QString fresh = QStringLiteral("srv-%1-%2").arg(seed).arg(serial);
                    // Carries no balance, unlike the realtime row below. One new row in four
                    // arrives inactive and must stay out of all five figures.
                    page.append(QJsonObject { { "id", fresh }, { "user_id", "u1" },
                        { "business_id", business }, { "name", name },
                        { "customer_type", someType() }, { "is_active", pick(4) != 0 },
                        { "updated_at", serverStamp(step) } });
                    const QString other = someCustomer();
                    // May name another business than the customer's present one, so a merge can
                    // take a row out of one business's totals and put it into another's.
                    QJsonObject newer { { "id", other }, { "user_id", "u1" },
                        { "business_id", kBusinesses.at(pick(3)) }, { "name", name + "'" },
                        { "customer_type", someType() }, { "is_active", pick(3) != 0 },
                        { "updated_at", serverStamp(step) } };
                    // About one newer version in five arrives as a soft delete, possibly together
                    // with a change of business, type and active flag in the same write.
                    if (pick(5) == 0)
                        newer.insert("deleted_at", serverStamp(step));
                    page.append(newer);
                    mergePage(business, page);
                    customers << fresh;
                    break;
                }
                case 8: { // a deletion made elsewhere
                    const QString id = someCustomer();
                    run([&](SqliteConnection &c) {
                        db::inTransaction(c, [&] {
                            sync::applyRemoteDelete(c, QStringLiteral("customers"), id, clock.now(),
                                clock.now(), clock.now());
                        });
                    });
                    break;
                }
                case 9: { // a realtime row: new with its balance, or an update of another
                    const bool isNew = pick(2) == 0;
                    // An update keeps the customer's present business; only a new row takes the
                    // one drawn for this step.
                    const QString id
                        = isNew ? QStringLiteral("rt-%1-%2").arg(seed).arg(serial) : someCustomer();
                    const QJsonObject record { { "id", id }, { "user_id", "u1" },
                        { "business_id", isNew ? business : businessOf(id) }, { "name", name },
                        { "customer_type", someType() }, { "is_active", pick(4) != 0 },
                        { "balance", kurusAmount(-50, 700) }, { "updated_at", serverStamp(step) } };
                    run([&](SqliteConnection &c) {
                        db::inTransaction(c, [&] {
                            sync::writeRemoteRow(
                                c, QStringLiteral("customers"), record, business, clock.now());
                        });
                    });
                    // An updated customer is already in the list; adding it again would leave a
                    // duplicate and make it likelier to be drawn.
                    if (isNew)
                        customers << id;
                    break;
                }
                case 10: { // a batch through the bulk inserter
                    const int n = 1 + pick(4);
                    QList<QVariantList> rows;
                    // The values must stand in the order of the columns given to the inserter
                    // below. Each row draws its own business, so one batch can touch the totals of
                    // all three.
                    for (int i = 0; i < n; ++i)
                        rows << QVariantList {
                            QStringLiteral("bulk-%1-%2-%3").arg(seed).arg(serial).arg(i),
                            QStringLiteral("u1"), kBusinesses.at(pick(3)),
                            name + QString::number(i), someType(), kurusAmount(-100, 800),
                            pick(5) != 0
                        };
                    run([&](SqliteConnection &c) {
                        db::inTransaction(c, [&] {
                            // Lives inside the transaction's lambda, so it is destroyed before the
                            // transaction commits.
                            db::BulkInserter bulk(c, db::Customer::table(),
                                { "id", "user_id", "business_id", "name", "customer_type",
                                    "balance", "is_active" });
                            for (const QVariantList &r : rows)
                                bulk.insert(r);
                        });
                    });
                    for (const QVariantList &r : rows)
                        customers << r.first().toString();
                    break;
                }
                case 11: { // a file import
                    // A header and two records. The serial is padded to seven digits, so serial 12
                    // gives 05320000012 and 05330000012, numbers that differ from row to row.
                    const ImportParseResult file = validateImportFile(
                        QStringLiteral("ad,telefon\n%1 A,0532%2\n%1 B,0533%2\n")
                            .arg(name)
                            .arg(serial, 7, 10, QLatin1Char('0')),
                        ImportKind::customers);
                    ASSERT_TRUE(file.importable()) << file.errors.join(", ").toStdString();
                    QStringList made;
                    run([&](SqliteConnection &c) {
                        db::inTransaction(c, [&] {
                            writeImportRecords(c,
                                { business, QStringLiteral("u1"), ImportKind::customers,
                                    file.records, clock.now(), [&] {
                                        // Called by the import for its ids; each one is noted in
                                        // `made` so that the customers can be picked in later
                                        // steps.
                                        made << QStringLiteral("imp-%1-%2").arg(seed).arg(++serial);
                                        return made.last();
                                    } });
                        });
                    });
                    customers << made;
                    break;
                }
                case 12: { // a hard delete (refused while ledger rows name the customer)
                    const QString id = someCustomer();
                    run([&](SqliteConnection &c) {
                        // Caught here because a refusal is an expected outcome: the row then stays
                        // and its totals must not move.
                        try {
                            c.execute(QStringLiteral("DELETE FROM customers WHERE id = ?"), { id });
                        } catch (const db::DbError &) { }
                    });
                    // The table tells whether the delete went through. Only then does the id leave
                    // the list, since later steps read the customer's row.
                    if (scalar(
                            QStringLiteral("SELECT COUNT(*) FROM customers WHERE id = ?"), { id })
                            .toInt()
                        == 0)
                        customers.removeAll(id);
                    break;
                }
                case 13: // the sync's balance rebuild
                    run([&](SqliteConnection &c) { recomputeCustomerBalance(c, someCustomer()); });
                    break;
                case 14: { // a business's rows moved under another id
                    const QString to = kBusinesses.at(pick(3));
                    // Moves about half of the business's rows in one statement, including those of
                    // earlier seeds. SQLite fires the trigger once per row, so both businesses end
                    // up with partly moved totals that must still add up.
                    if (to != business)
                        exec(QStringLiteral("UPDATE customers SET business_id = ? WHERE "
                                            "business_id = ? AND rowid % 2 = 0"),
                            { to, business });
                    break;
                }
                }
            }
            // Compared after steps 19, 39 and so on to 259, which makes thirteen comparisons a
            // seed; a difference therefore arose within the last twenty steps.
            if (step % 20 == 19)
                expectKeptEqualsFresh("step " + std::to_string(step));
            // Stops at the first difference, as every later comparison would most likely repeat it
            // and bury the step where it began.
            if (::testing::Test::HasFailure())
                return;
        }
        expectKeptEqualsFresh("end");
        // These last checks guard the test itself: on a nearly empty table, or one without
        // inactive, deleted or indebted customers, the comparisons would hold without proving
        // much. The counts include the rows of earlier seeds.
        const qint64 rows = scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toLongLong();
        EXPECT_GT(rows, 80) << "the ledger grew";
        EXPECT_GT(
            scalar(QStringLiteral("SELECT COUNT(*) FROM customers WHERE is_active = 0")).toInt(),
            5);
        EXPECT_GT(
            scalar(QStringLiteral("SELECT COUNT(*) FROM customers WHERE deleted_at IS NOT NULL"))
                .toInt(),
            5);
        EXPECT_GT(
            scalar(QStringLiteral("SELECT COUNT(*) FROM customers WHERE balance > 0")).toInt(), 20);
    }
}

// Shows that each trigger is needed, and that selfHeal() both restores it and repairs the figures.
// Every case drops one trigger, writes, expects a difference, heals, and writes again.
TEST_F(CustomerTotalsTest, AMissingTriggerLeavesThemWrongUntilTheNextOpening)
{
    struct Case
    {
        const char *trigger;
        const char *write;
        // Runs twice per case, first without the trigger and then with it restored, so it has to
        // be repeatable.
        std::function<void()> run;
    };
    addCustomer(QStringLiteral("k1"), QStringLiteral("b1"), 120);
    addCustomer(QStringLiteral("k2"), QStringLiteral("b1"), 80);
    addCustomer(QStringLiteral("k3"), QStringLiteral("b2"), 0);
    addCustomer(QStringLiteral("k4"), QStringLiteral("b2"), 45.5);
    // The cases share one database and run in this order, each starting from what the last one
    // left: k1 already has its balance of 300 when it moves to b3. Every first write must change
    // at least one figure; deleting k3, whose balance is 0, shows only in the counts.
    const Case cases[] = {
        { "customer_totals_insert", "a new customer",
            [&] {
                awaitTask(repo.insertCustomerRow(QStringLiteral("b1"), QStringLiteral("u1"),
                    { .name = QStringLiteral("Yeni") }));
            } },
        { "customer_totals_update", "a soft delete",
            [&] { awaitTask(repo.deleteCustomer(QStringLiteral("k2"))); } },
        { "customer_totals_update", "an is_active change",
            [&] { exec(QStringLiteral("UPDATE customers SET is_active = 0 WHERE id = 'k4'")); } },
        { "customer_totals_update", "a balance",
            [&] { awaitTask(repo.updateBalance(QStringLiteral("k1"), 300)); } },
        { "customer_totals_update", "a move to another business",
            [&] {
                exec(QStringLiteral("UPDATE customers SET business_id = 'b3' WHERE id = 'k1'"));
            } },
        { "customer_totals_delete", "a hard delete",
            [&] { exec(QStringLiteral("DELETE FROM customers WHERE id = 'k3'")); } },
    };
    // Without an equal start, the difference expected after each drop would prove nothing.
    ASSERT_TRUE(keptEqualsFresh());
    for (const Case &k : cases) {
        SCOPED_TRACE(k.write);
        // The name is put into the text because SQL cannot bind an identifier as a parameter.
        exec(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(k.trigger)));
        k.run();
        EXPECT_FALSE(keptEqualsFresh()) << "written without " << k.trigger;
        // The next opening makes the trigger again and counts the rows afresh.
        run([](SqliteConnection &c) { db::SchemaMigrator(c).selfHeal(); });
        EXPECT_TRUE(keptEqualsFresh());
        // … and the trigger keeps them from here on.
        k.run();
        // For the insert this is one more customer to count; the raw updates set the same values
        // again, and the hard delete finds no row.
        EXPECT_TRUE(keptEqualsFresh());
    }
}

TEST_F(CustomerTotalsTest, AnOpeningFillsThemOnceAndAfterwardsWritesNothing)
{
    // A file of a release before the totals: customers without them.
    run([](SqliteConnection &c) {
        // The triggers belong to customers and would outlive the totals table; left in place, they
        // would make the inserts below fail on a missing table.
        for (const QString &t : db::customerTotalsTriggers())
            c.exec(QStringLiteral("DROP TRIGGER %1").arg(t));
        c.exec(QStringLiteral("DROP TABLE customer_totals"));
    });
    // The different divisors mix the states: six rows are inactive (0, 7, 14 to 35), five deleted
    // (0, 9, 18, 27, 36) and ten corporate. Balances are quarters, such as -25 for row 0 and 2.75
    // for row 3, hence whole kuruş.
    for (int i = 0; i < 40; ++i)
        exec(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, customer_type, "
                            "balance, is_active, deleted_at) VALUES (?, 'u1', ?, ?, ?, ?, ?, ?)"),
            { QStringLiteral("old%1").arg(i), kBusinesses.at(i % 3),
                QStringLiteral("Eski %1").arg(i),
                i % 4 == 0 ? QStringLiteral("corporate") : QStringLiteral("individual"),
                double((i * 37) % 500 - 100) / 4.0, i % 7 != 0,
                i % 9 == 0 ? QVariant(1700000000) : QVariant() });
    run([](SqliteConnection &c) { db::SchemaMigrator(c).selfHeal(); });
    expectKeptEqualsFresh("filled");
    // An opening that finds them in place changes no row.
    const int changes = run([](SqliteConnection &c) {
        // SQLite's running count of rows inserted, updated or deleted on this connection, those
        // changed by triggers included. Both readings must come from the same connection, so they
        // share one lambda.
        const int before = sqlite3_total_changes(c.handle());
        db::SchemaMigrator(c).selfHeal();
        return sqlite3_total_changes(c.handle()) - before;
    });
    EXPECT_EQ(changes, 0);
    // An earlier form of a trigger (one that missed the balance) is made anew, and refilled.
    run([](SqliteConnection &c) {
        // The replacement keeps the name, so a check that only asks whether a trigger of that name
        // exists would leave it in place.
        c.exec(QStringLiteral("DROP TRIGGER customer_totals_update"));
        c.exec(QStringLiteral("CREATE TRIGGER customer_totals_update AFTER UPDATE OF is_active ON "
                              "customers BEGIN SELECT 1; END"));
    });
    exec(QStringLiteral("UPDATE customers SET balance = balance + 10"));
    // Confirms that the figures really went wrong, so that the healing below has something to
    // repair.
    ASSERT_FALSE(keptEqualsFresh());
    run([](SqliteConnection &c) { db::SchemaMigrator(c).selfHeal(); });
    expectKeptEqualsFresh("after an earlier trigger");
}

// Covers the case where the sum of rounded balances and the rounded sum differ, and the return to
// the kept sum once no such balance remains.
TEST_F(CustomerTotalsTest, ABalanceOfNoWholeKurusIsSummedAsItIsStored)
{
    // Written before balances were rounded, or by another client: 0.125 twice is 0.25, where
    // each rounded to the kuruş would give 0.26.
    addCustomer(QStringLiteral("k1"), QStringLiteral("b1"), 10);
    addCustomer(QStringLiteral("k2"), QStringLiteral("b1"), 0);
    addCustomer(QStringLiteral("k3"), QStringLiteral("b1"), 0);
    // Written straight to the table, past the repository and the ledger; the triggers still see
    // it.
    exec(QStringLiteral("UPDATE customers SET balance = 0.125 WHERE id IN ('k2', 'k3')"));
    // A lambda and not a stored result, because the home is read again after the balances change.
    const auto home = [&] {
        return run([&](SqliteConnection &c) {
            return dashboard_sql::readDashboard(c, QStringLiteral("b1"), true, clock.now());
        });
    };
    EXPECT_EQ(home().debtorCount, 3);
    // 10 + 0.125 + 0.125, where rounding each balance first would show 10.26. All three values are
    // exact in binary, so the sum carries no error of its own.
    EXPECT_DOUBLE_EQ(home().totalReceivable, 10.25);
    EXPECT_DOUBLE_EQ(
        awaitTask(repo.loadSummary(QStringLiteral("b1"))).value().receivableTotal, 10.25);
    // Once they are whole kuruş again the kept sum is read.
    awaitTask(repo.updateBalance(QStringLiteral("k2"), 0.13));
    // 0.13 + 0.12 is again 0.25, so the expected total stays 10.25 while the balances behind it
    // are now whole kuruş.
    awaitTask(repo.updateBalance(QStringLiteral("k3"), 0.12));
    EXPECT_EQ(run([](SqliteConnection &c) {
        return db::readCustomerTotals(c, QStringLiteral("b1"));
    }).crumbs,
        0);
    EXPECT_DOUBLE_EQ(home().totalReceivable, 10.25);
    EXPECT_DOUBLE_EQ(
        awaitTask(repo.loadSummary(QStringLiteral("b1"))).value().receivableTotal, 10.25);
}

// Guards the cost of the summary and not just its result: a count over customers would give the
// same figures but grow with the list.
TEST_F(CustomerTotalsTest, TheListsSummaryWithoutASearchReadsOnlyTheKeptTotals)
{
    // Rows 0, 3 and so on to 27 owe nothing; the other twenty owe 25 each, which makes the 500
    // expected below.
    for (int i = 0; i < 30; ++i)
        addCustomer(QStringLiteral("k%1").arg(i), QStringLiteral("b1"), i % 3 == 0 ? 0 : 25);
    StatementRecorder recorder;
    // Started after the customers are added and stopped before the query plans are read, so the
    // recording holds neither.
    run([&](SqliteConnection &c) { recorder.start(c); });
    const CustomerSummary all = awaitTask(repo.loadSummary(QStringLiteral("b1"))).value();
    const CustomerSummary corporate
        = awaitTask(repo.loadSummary(QStringLiteral("b1"), QStringLiteral("corporate"))).value();
    run([&](SqliteConnection &c) { recorder.stop(c); });
    EXPECT_EQ(all.count, 30);
    EXPECT_DOUBLE_EQ(all.receivableTotal, 500);
    EXPECT_EQ(corporate.count, 0);
    int keptReads = 0;
    for (const QString &sql : recorder.statements) {
        SCOPED_TRACE(sql.toStdString());
        // Does not match reads of customer_totals, where an underscore follows "customer" in place
        // of the s.
        EXPECT_FALSE(sql.contains(QStringLiteral("FROM customers")));
        if (!sql.contains(QStringLiteral("FROM customer_totals")))
            continue;
        ++keptReads;
        const QString plan
            = run([&](SqliteConnection &c) { return queryPlan(c, sql, QStringLiteral("b1")); });
        // The index SQLite makes by itself for the table's key must be searched by business and
        // not scanned. Only the start is compared, so a further condition on the type may follow.
        // The wording of plans differs between SQLite releases, so a new one can require a new
        // text here.
        EXPECT_TRUE(
            plan.startsWith(QStringLiteral("SEARCH TABLE customer_totals USING INDEX "
                                           "sqlite_autoindex_customer_totals_1 (business_id=?")))
            << plan.toStdString();
    }
    // One read for each of the two summaries; it also makes sure that the plan check in the loop
    // was reached.
    EXPECT_EQ(keptReads, 2);
}

} // namespace
} // namespace kp::test
