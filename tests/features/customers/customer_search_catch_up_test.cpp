// A bulk write, or a file of the release before the keys' places, leaves the customers' search
// index behind: the opening takes one batch of it, the rest is caught up a batch per database
// job after the home, and every search in between finds what it finds once everything is caught
// up.

#include "database/customer_search_keys.h"
#include "database/record_statements.h"
#include "database/wal_checkpoints.h"
#include "features/customers/customer_repository.h"
#include "features/customers/customer_search_catch_up.h"

#include "support/await_task.h"
#include "support/earlier_search_keys.h"
#include "support/test_ledger.h"

#include <algorithm>
#include <limits>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;

namespace {

/// Four batches and a half of customers; all of them renamed at once, as an import or a rename
/// of the whole book writes them.
constexpr int kCustomers = int(db::kCustomerSearchCatchUpBatch * 9 / 2);

/// How the index was left behind.
enum class LeftBehind {
    /// Every customer renamed at once.
    renamed,
    /// The file as the release before the keys' places left it: no place column, the gram index
    /// under the key numbers, the wider index of the name order.
    earlierRelease,
};

class CustomerSearchCatchUpTest : public ::testing::Test
{
protected:
    CustomerSearchCatchUpTest()
    {
        ledger.sync([](db::SqliteConnection &c) {
            db::AppDatabase::insertBusiness(c, db::BusinessesCompanion::insert("b1", "u1", "b1"));
        });
        ledger.exec(QStringLiteral(
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                        "?) INSERT INTO customers (id, user_id, business_id, name, balance, "
                        "is_active) SELECT 'm' || i, 'u1', 'b1', 'Bayi ' || i, i, 1 FROM n"),
            { kCustomers });
        ledger.sync([](db::SqliteConnection &c) {
            db::inTransaction(
                c, [&] { db::catchUpCustomerSearchGrams(c, std::numeric_limits<qint64>::max()); });
        });
    }

    void leaveBehind(LeftBehind how)
    {
        if (how == LeftBehind::renamed) {
            // The new names sort against the rowids: the last keys written are the first names.
            ledger.exec(QStringLiteral("UPDATE customers SET name = 'Toptan ' || substr('00000' "
                                       "|| (? - rowid), -5)"),
                { kCustomers });
            return;
        }
        ledger.sync([](db::SqliteConnection &c) {
            test::putSearchKeysInTheirEarlierShape(c);
            db::inTransaction(c, [&] {
                c.exec(QStringLiteral("DROP TABLE customer_search_grams"));
                c.exec(QStringLiteral("CREATE VIRTUAL TABLE customer_search_grams USING "
                                      "fts4(text_key, phone_key, "
                                      "content=\"customer_search_keys\", matchinfo=fts3)"));
                c.exec(QStringLiteral("INSERT INTO customer_search_grams (docid, text_key, "
                                      "phone_key) SELECT key_id, search_grams(text_key), "
                                      "search_grams(phone_key) FROM customer_search_keys"));
            });
        });
    }

    db::CustomerSearchBacklog backlog()
    {
        return ledger.sync([](db::SqliteConnection &c) { return db::customerSearchBacklog(c); });
    }

    QStringList names(const QString &typed, int offset, int limit = 20)
    {
        const Result<QVector<db::Customer>> rows
            = awaitTask(repository.listCustomers({ .businessId = QStringLiteral("b1"),
                .search = typed,
                .limit = limit,
                .offset = offset }));
        EXPECT_TRUE(rows.isSuccess());
        QStringList out;
        for (const db::Customer &c : rows.valueOrNull().value_or(QVector<db::Customer> {}))
            out << c.name;
        return out;
    }

    int count(const QString &typed)
    {
        const Result<CustomerSummary> summary
            = awaitTask(repository.loadSummary(QStringLiteral("b1"), std::nullopt, typed));
        EXPECT_TRUE(summary.isSuccess());
        return summary.isSuccess() ? summary.value().count : -1;
    }

    /// What the pages and counts of the table of searches show; `behind` gets how much of the
    /// index was behind at each reading.
    QStringList everySearch(QVector<qint64> *behind = nullptr)
    {
        QStringList out;
        for (const int offset : { 0, kCustomers / 2, kCustomers - 5 })
            for (const char *typed : { "toptan", "toptan 0449", "0001", "bayi", "t" }) {
                const QString text = QLatin1String(typed);
                if (behind)
                    *behind << backlog().behind;
                const QStringList page = names(text, offset);
                if (behind)
                    *behind << backlog().behind;
                out << QStringLiteral("%1 @%2: %3 of %4")
                           .arg(text)
                           .arg(offset)
                           .arg(page.join(u','))
                           .arg(count(text));
            }
        return out;
    }

    test::TestLedger ledger;
    CustomerRepository repository { ledger.handle() };
};

} // namespace

class CustomerSearchCatchUpLeftBehindTest : public CustomerSearchCatchUpTest,
                                            public ::testing::WithParamInterface<LeftBehind>
{
};

TEST_P(CustomerSearchCatchUpLeftBehindTest,
    TheOpeningTakesOneBatchAndSearchesFindTheSameBeforeAndAfterTheRest)
{
    leaveBehind(GetParam());
    // Each renamed key is sorted, then placed.
    if (GetParam() == LeftBehind::renamed) {
        ASSERT_EQ(backlog().behind, 2 * kCustomers);
    }
    ledger.sync([](db::SqliteConnection &c) {
        db::inTransaction(c, [&] { db::ensureCustomerSearchKeys(c); });
    });
    if (GetParam() == LeftBehind::renamed)
        EXPECT_EQ(backlog().behind, 2 * kCustomers - db::kCustomerSearchCatchUpBatch);
    else
        EXPECT_EQ(backlog().behind, kCustomers - db::kCustomerSearchCatchUpBatch);

    // Each reading takes a batch itself: the table's first readings run while most of the
    // index is behind.
    QVector<qint64> behind;
    const QStringList meanwhile = everySearch(&behind);
    EXPECT_GE(std::count_if(behind.begin(), behind.end(), [](qint64 b) { return b > 0; }), 3);
    ledger.sync([](db::SqliteConnection &c) {
        db::inTransaction(
            c, [&] { db::catchUpCustomerSearchGrams(c, std::numeric_limits<qint64>::max()); });
    });
    ASSERT_EQ(backlog().behind, 0);
    EXPECT_EQ(meanwhile, everySearch());
    // Every key has its place, in the names' order, and the gram index under the key numbers
    // is gone.
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM customer_search_keys AS a JOIN "
                                          "customer_search_keys AS b ON a.place < b.place AND "
                                          "a.sort_key > b.sort_key")),
        0);
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE "
                                          "'customer_search_grams_gone%'")),
        0);
    // What the shop owner sees: the names in order, the old ones gone.
    if (GetParam() == LeftBehind::renamed) {
        EXPECT_EQ(names(QStringLiteral("toptan"), 0, 3),
            QStringList({ "Toptan 00000", "Toptan 00001", "Toptan 00002" }));
        EXPECT_EQ(count(QStringLiteral("toptan")), kCustomers);
        EXPECT_EQ(count(QStringLiteral("bayi")), 0);
    } else {
        EXPECT_EQ(names(QStringLiteral("bayi 100"), 0, 3),
            QStringList({ "Bayi 100", "Bayi 1000", "Bayi 1001" }));
        EXPECT_EQ(count(QStringLiteral("bayi")), kCustomers);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, CustomerSearchCatchUpLeftBehindTest,
    ::testing::Values(LeftBehind::renamed, LeftBehind::earlierRelease),
    [](const ::testing::TestParamInfo<LeftBehind> &info) {
        return info.param == LeftBehind::renamed ? std::string("EveryCustomerRenamed")
                                                 : std::string("EarlierReleaseFile");
    });

TEST_F(CustomerSearchCatchUpTest, TheBackgroundRunCatchesEverythingUpShowingItsShare)
{
    leaveBehind(LeftBehind::renamed);
    CustomerSearchCatchUp catchUp(nullptr);
    QVector<int> shares;
    // Between its jobs (the database thread is free then): its commits leave the log to the
    // checkpoints between them.
    bool deferredBetweenJobs = true;
    const auto deferred = [&] {
        return ledger.sync([](db::SqliteConnection &c) { return db::walCheckpointsDeferred(c); });
    };
    QObject::connect(&catchUp, &CustomerSearchCatchUp::changed, &catchUp, [&] {
        if (catchUp.running()) {
            shares << catchUp.percent();
            EXPECT_FALSE(catchUp.text().isEmpty());
            deferredBetweenJobs = deferredBetweenJobs && deferred();
        }
    });
    awaitTask(catchUp.run(ledger.handle()));
    EXPECT_TRUE(deferredBetweenJobs);
    EXPECT_FALSE(deferred()) << "SQLite's own policy again once the catch-up is through";
    EXPECT_EQ(ledger.scalar(QStringLiteral("PRAGMA wal_autocheckpoint")).toInt(),
        db::kWalCheckpointPages);

    EXPECT_EQ(backlog().behind, 0);
    EXPECT_FALSE(catchUp.running());
    EXPECT_TRUE(catchUp.text().isEmpty());
    // A batch per job (each key sorted, then placed): a share after each one but the first and
    // the last, rising, never 100.
    ASSERT_GE(shares.size(), 4) << shares.size();
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_GT(shares.front(), 0);
    EXPECT_LT(shares.back(), 100);
    EXPECT_EQ(names(QStringLiteral("toptan"), kCustomers - 2, 5),
        QStringList({ QStringLiteral("Toptan %1").arg(kCustomers - 2, 5, 10, QLatin1Char('0')),
            QStringLiteral("Toptan %1").arg(kCustomers - 1, 5, 10, QLatin1Char('0')) }));
}

TEST_F(CustomerSearchCatchUpTest, ASecondRunWhileOneRunsEndsAtOnceAndTheFirstFinishes)
{
    leaveBehind(LeftBehind::renamed);
    CustomerSearchCatchUp catchUp(nullptr);
    // The database thread is held: a second run that did not end at once would never end here.
    ledger.hold();
    QCoro::Task<void> first = catchUp.run(ledger.handle());
    awaitTask(catchUp.run(ledger.handle()));
    ledger.release();
    awaitTask(std::move(first));
    EXPECT_EQ(backlog().behind, 0);
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM customer_search_keys WHERE "
                                          "sort_key IS NULL")),
        0);
}

TEST_F(CustomerSearchCatchUpTest, MergeStepsOfBoundedSizeLeaveNoLevelOfTheGramIndexFull)
{
    ledger.exec(QStringLiteral(
        "INSERT INTO customer_search_grams (customer_search_grams) VALUES ('automerge=0')"));
    const auto fullestLevel = [&] {
        return ledger.count(QStringLiteral("SELECT COALESCE(MAX(n), 0) FROM (SELECT COUNT(*) AS n "
                                           "FROM customer_search_grams_segdir GROUP BY level)"));
    };
    struct Case
    {
        const char *what;
        /// The book's new names start so, sorting after the names before.
        const char *name;
        int budgetMs;
        bool oneJob;
    };
    for (const Case &c : { Case { "one step a job", "Toptan ", 0, false },
             Case { "steps until the job's time is up", "Yeni ", 60'000, true } }) {
        SCOPED_TRACE(c.what);
        // Twelve writes of a part of the book, each caught up in a transaction of its own, with
        // no merging at the commits (as an index whose merges fell behind): twelve segments on
        // the gram index's first level.
        for (int part = 0; part < 12; ++part) {
            ledger.exec(QStringLiteral("UPDATE customers SET name = ? || substr('00000' || "
                                       "rowid, -5) WHERE rowid % 12 = ?"),
                { QString::fromLatin1(c.name), part });
            ledger.sync([](db::SqliteConnection &c) {
                db::inTransaction(c,
                    [&] { db::catchUpCustomerSearchGrams(c, std::numeric_limits<qint64>::max()); });
            });
        }
        ASSERT_GE(fullestLevel(), 8);
        const QStringList before = everySearch();

        // Four leaf pages a step: the merge of eight segments takes several steps, each going
        // on where the last one left it, and ends; a job with time for them takes them all.
        int jobs = 0;
        bool due = true;
        while (due && jobs < 1000) {
            due = ledger.sync([&](db::SqliteConnection &db) {
                return db::inTransaction(
                    db, [&] { return db::mergeCustomerSearchGrams(db, 4, c.budgetMs); });
            });
            ++jobs;
        }
        EXPECT_FALSE(due);
        if (c.oneJob)
            EXPECT_EQ(jobs, 1);
        else
            EXPECT_GT(jobs, 2);
        EXPECT_LT(fullestLevel(), 8);
        EXPECT_EQ(everySearch(), before);
        // Nothing due: a step writes nothing.
        EXPECT_FALSE(ledger.sync([](db::SqliteConnection &db) {
            return db::inTransaction(db, [&] { return db::mergeCustomerSearchGrams(db); });
        }));
    }
}

TEST_F(CustomerSearchCatchUpTest, KeysOfAnEarlierReleaseAreCountedRightWhileTheirFiguresAreFilled)
{
    // More customers than one opening fills the figures of, so the opening leaves a part for
    // the catch-up after the home.
    ledger.exec(QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                    "INSERT INTO customers (id, user_id, business_id, name, balance, is_active) "
                    "SELECT 'e' || i, 'u1', 'b1', 'Bayi Ek ' || i, i % 90 - 20, 1 FROM n"),
        { 6000 });
    ledger.sync([](db::SqliteConnection &c) {
        db::inTransaction(
            c, [&] { db::catchUpCustomerSearchGrams(c, std::numeric_limits<qint64>::max()); });
    });
    leaveBehind(LeftBehind::earlierRelease);
    // The earlier release writes balances, active flags, types and names with its own
    // triggers: its key rows carry no figures.
    ledger.exec(QStringLiteral("UPDATE customers SET balance = -balance WHERE rowid % 3 = 0"));
    ledger.exec(QStringLiteral("UPDATE customers SET is_active = 0 WHERE rowid % 7 = 0"));
    ledger.exec(QStringLiteral("UPDATE customers SET customer_type = 'corporate' WHERE rowid % 5 "
                               "= 0"));
    ledger.exec(QStringLiteral("UPDATE customers SET name = 'Toptan ' || rowid WHERE rowid % 11 "
                               "= 0"));
    struct Case
    {
        const char *typed;
        std::optional<QString> type;
    };
    const Case cases[] = { { "bayi", std::nullopt }, { "bayi ek 1", std::nullopt },
        { "toptan", QStringLiteral("corporate") }, { "t", std::nullopt },
        { "ek 4", QStringLiteral("corporate") } };
    // What the table says: the active matches of the business and their debts.
    const auto table = [&](const Case &k) {
        const QString type = k.type ? QStringLiteral(" AND customer_type = ?") : QString();
        QVariantList args { QStringLiteral("%") + QLatin1String(k.typed) + u'%' };
        if (k.type)
            args << *k.type;
        return ledger.sync([&](db::SqliteConnection &c) {
            const db::Row row = c.query(QStringLiteral("SELECT COUNT(*), TOTAL(CASE WHEN "
                                                       "balance >= 0.005 THEN balance END) FROM "
                                                       "customers WHERE business_id = 'b1' AND "
                                                       "is_active = 1 AND name LIKE ?")
                                         + type,
                                     args)
                                    .first();
            return std::pair(row.at(0).toInt(), row.at(1).toDouble());
        });
    };
    const auto counted = [&](const Case &k) {
        const Result<CustomerSummary> s = awaitTask(
            repository.loadSummary(QStringLiteral("b1"), k.type, QLatin1String(k.typed)));
        EXPECT_TRUE(s.isSuccess());
        return s.isSuccess() ? std::pair(s.value().count, s.value().receivableTotal)
                             : std::pair(-1, 0.0);
    };
    const auto carried = [&] {
        return ledger.sync(
            [](db::SqliteConnection &c) { return db::customerSearchKeysCarryFigures(c); });
    };
    const auto expectCountsOfTheTable = [&](const char *when) {
        SCOPED_TRACE(when);
        for (const Case &k : cases) {
            SCOPED_TRACE(k.typed);
            const auto [count, total] = table(k);
            ASSERT_GT(count, 0);
            const auto [shownCount, shownTotal] = counted(k);
            EXPECT_EQ(shownCount, count);
            EXPECT_NEAR(shownTotal, total, 1e-6);
        }
    };

    ledger.sync([](db::SqliteConnection &c) {
        db::inTransaction(c, [&] { db::ensureCustomerSearchKeys(c); });
    });
    ASSERT_FALSE(carried()) << "the opening fills a part of the figures only";
    expectCountsOfTheTable("while the figures are filled");
    // A write now keeps the figures of its key row, filled or not.
    ledger.exec(
        QStringLiteral("UPDATE customers SET balance = balance + 7.25 WHERE rowid % 4 = 0"));
    ledger.exec(QStringLiteral("UPDATE customers SET is_active = 1 - is_active WHERE rowid % 13 "
                               "= 0"));
    expectCountsOfTheTable("after writes while the figures are filled");

    CustomerSearchCatchUp catchUp(nullptr);
    awaitTask(catchUp.run(ledger.handle()));
    EXPECT_EQ(backlog().behind, 0);
    ASSERT_TRUE(carried());
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM customers AS c JOIN "
                                          "customer_search_keys AS k ON k.customer_id = c.id "
                                          "WHERE k.is_active IS c.is_active AND k.customer_type "
                                          "IS c.customer_type AND k.balance IS c.balance")),
        ledger.count(QStringLiteral("SELECT COUNT(*) FROM customers")));
    expectCountsOfTheTable("off the keys alone");
    ledger.exec(
        QStringLiteral("UPDATE customers SET customer_type = 'individual' WHERE rowid % 10 = 0"));
    ledger.exec(QStringLiteral("UPDATE customers SET balance = 0 WHERE rowid % 6 = 0"));
    expectCountsOfTheTable("after writes off the keys alone");
}
