// The overdue readings brought up to date from the overdue change log: after any mix of the
// program's writers (the ledger writer, the bulk inserter, an import, the sync's page merge
// with moves and deletions, remote deletes, realtime rows, customers deleted and restored, a
// sale moved to another customer or business, hard deletes, a rolled-back write, a write of a
// second connection) the totals, the first page, a "load more" page and the whole list equal a
// whole reading of the same ledger that keeps nothing, to the kuruş; a missing trigger makes
// them differ; a new day, a log trimmed past the kept reading or many customers written read
// the whole business again.

#include "features/ledger/ledger_fixture.h"
#include "features/ledger/receivable_summaries.h"

#include "database/bulk_inserter.h"
#include "database/migrations/overdue_change_log.h"
#include "database/migrations/schema_migrator.h"
#include "features/customers/customer_repository.h"
#include "features/customers/import_file_rules.h"
#include "features/customers/import_writer.h"
#include "features/ledger/ledger_writer.h"
#include "features/ledger/receivables_repository.h"
#include "support/temp_dir.h"
#include "sync/downloaded_row_merge.h"
#include "sync/realtime_row_writers.h"

#include <QJsonArray>
#include <QJsonObject>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>

namespace kp::test {
namespace {

using db::SqliteConnection;

const QTimeZone kIstanbul(QByteArrayLiteral("Europe/Istanbul"));
const QString kB1 = QStringLiteral("b1");
const QString kB2 = QStringLiteral("b2");

/// The ledger write in a transaction of its own; none when the ledger's rules refuse it.
template <typename F>
auto refusedAsNone(SqliteConnection &c, F &&write) -> std::optional<decltype(write())>
{
    try {
        return db::inTransaction(c, std::forward<F>(write));
    } catch (const AppException &) {
        return std::nullopt;
    }
}

/// A server time `step` seconds into 2030, later than every local stamp.
QString serverStamp(int step)
{
    return QDateTime::fromSecsSinceEpoch(1'893'456'000 + step, Qt::UTC).toString(Qt::ISODateWithMs);
}

class OverdueUpToDateTest : public LedgerFixture
{
protected:
    /// A range of 20 customers per job: a reading brought up to date re-reads at most 5.
    static constexpr int kPerJob = 20;

    void SetUp() override
    {
        clock.set(QDateTime(QDate(2025, 6, 15), QTime(14, 30), kIstanbul));
        run([](SqliteConnection &c) { db::SchemaMigrator(c).createQueryIndexes(); });
        addBusiness(kB1);
        addBusiness(kB2);
        for (int i = 0; i < 48; ++i) {
            customers << QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0'));
            addCustomer(
                customers.last(), i % 6 == 5 ? kB2 : kB1, 0, QStringLiteral("Müşteri %1").arg(i));
        }
        reference.setKeepsReadings(false);
        ReceivablesRepository::forgetKeptReadings();
    }

    qint64 today() const
    {
        return QDateTime(clock.now().toTimeZone(kIstanbul).date(), QTime(0, 0), kIstanbul)
            .toSecsSinceEpoch();
    }

    QString businessOf(const QString &customer)
    {
        return scalar(
            QStringLiteral("SELECT business_id FROM customers WHERE id = ?"), { customer })
            .toString();
    }

    /// A credit row written straight into the table: due `days` from today (none: no due date).
    void insertCredit(SqliteConnection &c, const QString &id, const QString &business,
        const QString &customer, double total, std::optional<int> days)
    {
        c.execute(QStringLiteral("INSERT INTO credits (id, user_id, business_id, customer_id, "
                                 "total_amount, due_date, status, created_at) VALUES (?, 'u1', ?, "
                                 "?, ?, ?, 'pending', ?)"),
            { id, business, customer, total,
                days ? QVariant(today() + qint64(*days) * 86400 + 12 * 3600) : QVariant(),
                today() - 40 * 86400 });
    }

    /// A credit for every customer, in its own business: its id `prefix` + the customer's
    /// number, total and due day (from today) as `credit(i)` gives them.
    void creditEveryCustomer(
        const QString &prefix, const std::function<std::pair<double, int>(int)> &credit)
    {
        QStringList of;
        for (const QString &customer : customers)
            of << businessOf(customer);
        run([&](SqliteConnection &c) {
            for (int i = 0; i < int(customers.size()); ++i) {
                const auto [total, days] = credit(i);
                insertCredit(
                    c, prefix + QString::number(i), of.at(i), customers.at(i), total, days);
            }
        });
    }

    /// A cash payment of a customer of b1 through the ledger writer.
    void payInB1(SqliteConnection &c, const QString &customer, double amount)
    {
        db::inTransaction(c, [&] {
            LedgerWriter(c, clock, ids)
                .writePayment({ .businessId = kB1,
                    .customerId = customer,
                    .paymentMethod = QStringLiteral("cash"),
                    .userId = QStringLiteral("u1"),
                    .amount = amount });
        });
    }

    /// The program starts again: nothing is kept in memory, and what a whole reading keeps on
    /// disk after it answered is written by then (or given up).
    static void startAgain()
    {
        awaitTask(ReceivablesRepository::readingsKeptOnDisk());
        ReceivablesRepository::forgetKeptReadings();
    }

    /// The overdue totals of the kept repository and the number of jobs they took.
    std::pair<OverdueTotals, int> keptTotals(const QString &business)
    {
        int jobs = 0;
        const auto totals = awaitTask(kept.overdueTotals(business, [&] { return ++jobs > 0; }));
        EXPECT_TRUE(totals.isSuccess());
        return { totals.isSuccess() ? totals.value() : OverdueTotals {}, jobs };
    }

    /// Every reading of the kept repository equals the whole reading of the reference, for both
    /// businesses: totals, the first page, the next page and the whole list. Answers the jobs
    /// b1's totals took.
    int expectUpToDate(const std::string &when)
    {
        SCOPED_TRACE(when);
        int b1Jobs = 0;
        for (const QString &business : { kB1, kB2 }) {
            SCOPED_TRACE(business.toStdString());
            const auto [totals, jobs] = keptTotals(business);
            if (business == kB1)
                b1Jobs = jobs;
            const auto expected = awaitTask(reference.overdueTotals(business));
            EXPECT_TRUE(expected.isSuccess());
            EXPECT_EQ(totals.customers, expected.value().customers);
            EXPECT_EQ(totals.total, expected.value().total);

            const auto first = awaitTask(kept.overduePage(business, std::nullopt, 4));
            const auto firstExpected = awaitTask(reference.overduePage(business, std::nullopt, 4));
            EXPECT_TRUE(first.isSuccess() && firstExpected.isSuccess());
            expectSameSummaries(first.value().rows, firstExpected.value().rows);
            EXPECT_EQ(first.value().next.has_value(), firstExpected.value().next.has_value());
            if (firstExpected.value().next) {
                const auto more
                    = awaitTask(kept.overduePage(business, firstExpected.value().next, 4));
                const auto moreExpected
                    = awaitTask(reference.overduePage(business, firstExpected.value().next, 4));
                EXPECT_TRUE(more.isSuccess() && moreExpected.isSuccess());
                expectSameSummaries(more.value().rows, moreExpected.value().rows);
            }
            const auto all = awaitTask(kept.overdueByCustomer(business));
            const auto allExpected = awaitTask(reference.overdueByCustomer(business));
            EXPECT_TRUE(all.isSuccess() && allExpected.isSuccess());
            expectSameSummaries(all.value(), allExpected.value());
            // Most overdue first, customers as overdue by id.
            for (qsizetype i = 1; i < all.value().size(); ++i) {
                const ReceivableSummary &a = all.value()[i - 1];
                const ReceivableSummary &b = all.value()[i];
                EXPECT_TRUE(a.maxDaysOverdue > b.maxDaysOverdue
                    || (a.maxDaysOverdue == b.maxDaysOverdue && a.customer.id < b.customer.id))
                    << i;
            }
        }
        return b1Jobs;
    }

    /// One downloaded page of `table`, merged as the download merges it.
    void mergePage(const QString &table, const QString &business, const QJsonArray &rows)
    {
        run([&](SqliteConnection &c) {
            db::inTransaction(c, [&] {
                sync::mergeDownloadedPage(
                    c, table, rows, sync::MergeContext { business, clock.now() }, 0);
            });
        });
    }

    /// A credit as the server sends it.
    QJsonObject serverCredit(const QString &id, const QString &business, const QString &customer,
        double total, double paid, int dueDays, int step)
    {
        return { { "id", id }, { "user_id", "u1" }, { "business_id", business },
            { "customer_id", customer }, { "total_amount", total }, { "paid_amount", paid },
            { "status", "pending" },
            { "due_date",
                QDateTime::fromSecsSinceEpoch(today() + qint64(dueDays) * 86400 + 3600, Qt::UTC)
                    .toString(Qt::ISODateWithMs) },
            { "created_at", serverStamp(0) }, { "updated_at", serverStamp(step) } };
    }

    /// A payment as the server sends it.
    QJsonObject serverPayment(const QString &id, const QString &business, const QString &customer,
        double amount, int step)
    {
        return { { "id", id }, { "user_id", "u1" }, { "business_id", business },
            { "customer_id", customer }, { "sale_number", "ODM-" + id }, { "sale_type", "payment" },
            { "total_amount", amount }, { "paid_amount", amount }, { "status", "completed" },
            { "sale_date", serverStamp(step) }, { "updated_at", serverStamp(step) } };
    }

    QStringList customers;
    ReceivablesRepository kept { accessor(), clock, kIstanbul, kPerJob };
    ReceivablesRepository reference { accessor(), clock, kIstanbul,
        std::numeric_limits<int>::max() };
    CustomerRepository customerRepo { accessor(), clock, ids };
};

TEST_F(OverdueUpToDateTest, EveryWriterKeepsTheReadingEqualToAWholeReading)
{
    for (const unsigned seed : { 3u, 45u, 2026u }) {
        SCOPED_TRACE(seed);
        startAgain();
        std::mt19937 random(seed);
        std::mt19937 starts(seed + 1);
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        const auto amount = [&](int from, int to) {
            return double(from * 100 + pick((to - from) * 100 + 1)) / 100.0;
        };
        const auto someCustomer = [&] { return customers.at(pick(int(customers.size()))); };
        const auto someCustomerOf = [&](const QString &business) {
            QStringList of;
            for (const QString &customer : customers)
                if (businessOf(customer) == business)
                    of << customer;
            return of.at(pick(int(of.size())));
        };
        // A delete that the foreign keys may refuse (rows still name the row).
        const auto tryExec = [&](const QString &sql, const QVariantList &args) {
            run([&](SqliteConnection &c) {
                try {
                    c.execute(sql, args);
                } catch (const db::DbError &) { }
            });
        };
        const auto someRow = [&](const QString &sql) -> QString {
            const QVector<db::Row> found = run([&](SqliteConnection &c) { return c.query(sql); });
            return found.isEmpty() ? QString() : found.at(pick(int(found.size()))).at(0).toString();
        };
        QStringList sales;
        int serial = 0;
        int upToDate = 0;
        int fromDisk = 0;
        expectUpToDate("start");
        for (int step = 0; step < 150; ++step) {
            const QString tag = QStringLiteral("%1-%2").arg(seed).arg(++serial);
            switch (pick(18)) {
            case 0:
            case 1: { // a credit sale, due in the past or ahead
                const QString id = someCustomer();
                const QString of = businessOf(id);
                const std::optional<LedgerWriter::Written> written
                    = run([&](SqliteConnection &c) -> std::optional<LedgerWriter::Written> {
                          return refusedAsNone(c, [&] {
                              return LedgerWriter(c, clock, ids)
                                  .writeCreditSale({ .businessId = of,
                                      .customerId = id,
                                      .lines = { { std::nullopt, QStringLiteral("Çay"),
                                          double(1 + pick(3)), amount(1, 300) } },
                                      .userId = QStringLiteral("u1"),
                                      .dueDate = clock.now().addDays(pick(50) - 40) });
                          });
                      });
                if (written)
                    sales << written->saleId;
                break;
            }
            case 2: { // a payment
                const QString id = someCustomer();
                const QString of = businessOf(id);
                run([&](SqliteConnection &c) {
                    return refusedAsNone(c, [&] {
                        return LedgerWriter(c, clock, ids)
                            .writePayment({ .businessId = of,
                                .customerId = id,
                                .paymentMethod = QStringLiteral("cash"),
                                .userId = QStringLiteral("u1"),
                                .amount = amount(1, 400) });
                    });
                });
                break;
            }
            case 3: // a sale cancelled or deleted
                if (!sales.isEmpty()) {
                    const QString sale = sales.takeAt(pick(int(sales.size())));
                    const bool cancel = pick(2) == 0;
                    run([&](SqliteConnection &c) {
                        return refusedAsNone(c, [&] {
                            if (cancel)
                                LedgerWriter(c, clock, ids).cancelSale(sale);
                            else
                                LedgerWriter(c, clock, ids).deleteSale(sale);
                            return sale;
                        });
                    });
                }
                break;
            case 4: { // the sync's pages: a new credit, an edit of another moving it elsewhere
                const QString id = someCustomer();
                mergePage(QStringLiteral("credits"), businessOf(id),
                    { serverCredit("srv-" + tag, businessOf(id), id, amount(5, 500),
                        pick(3) == 0 ? amount(0, 5) : 0, pick(40) - 30, step) });
                const QString other = someRow(QStringLiteral("SELECT id FROM credits"));
                if (!other.isEmpty()) {
                    const QString business = scalar(
                        QStringLiteral("SELECT business_id FROM credits WHERE id = ?"), { other })
                                                 .toString();
                    const QString to = someCustomerOf(business);
                    QJsonObject edit = serverCredit(
                        other, business, to, amount(5, 500), 0, pick(40) - 30, step + 1);
                    if (pick(4) == 0)
                        edit.insert("deleted_at", serverStamp(step + 1));
                    mergePage(QStringLiteral("credits"), business, { edit });
                }
                break;
            }
            case 5: { // the sync's pages of payments: a new one and one moved to another customer
                const QString id = someCustomer();
                mergePage(QStringLiteral("sales"), businessOf(id),
                    { serverPayment("srvp-" + tag, businessOf(id), id, amount(1, 300), step) });
                const QString other
                    = someRow(QStringLiteral("SELECT id FROM sales WHERE sale_type = 'payment'"));
                if (!other.isEmpty()) {
                    const QString business = scalar(
                        QStringLiteral("SELECT business_id FROM sales WHERE id = ?"), { other })
                                                 .toString();
                    QJsonObject moved = serverPayment(
                        other, business, someCustomerOf(business), amount(1, 300), step + 1);
                    if (pick(4) == 0)
                        moved.insert("deleted_at", serverStamp(step + 1));
                    mergePage(QStringLiteral("sales"), business, { moved });
                }
                break;
            }
            case 6: { // a deletion made elsewhere, of a credit or a payment
                const bool credit = pick(2) == 0;
                const QString id = someRow(credit
                        ? QStringLiteral("SELECT id FROM credits WHERE deleted_at IS NULL")
                        : QStringLiteral("SELECT id FROM sales WHERE sale_type = 'payment' AND "
                                         "deleted_at IS NULL"));
                if (!id.isEmpty())
                    run([&](SqliteConnection &c) {
                        db::inTransaction(c, [&] {
                            sync::applyRemoteDelete(c,
                                credit ? QStringLiteral("credits") : QStringLiteral("sales"), id,
                                clock.now(), clock.now(), clock.now());
                        });
                    });
                break;
            }
            case 7: { // a realtime row: a new credit, or a newer version of a payment
                const QString id = someCustomer();
                const QString of = businessOf(id);
                const bool credit = pick(2) == 0;
                const QString other
                    = someRow(QStringLiteral("SELECT id FROM sales WHERE sale_type = 'payment'"));
                const QJsonObject record = credit || other.isEmpty()
                    ? serverCredit("rt-" + tag, of, id, amount(5, 400), 0, pick(30) - 25, step)
                    : serverPayment(other, of, id, amount(1, 200), step);
                run([&](SqliteConnection &c) {
                    db::inTransaction(c, [&] {
                        sync::writeRemoteRow(c,
                            credit || other.isEmpty() ? QStringLiteral("credits")
                                                      : QStringLiteral("sales"),
                            record, of, clock.now());
                    });
                });
                break;
            }
            case 8: // a customer deleted (the list's soft delete) or restored
                if (pick(2) == 0)
                    awaitTask(customerRepo.deleteCustomer(someCustomer()));
                else
                    exec(QStringLiteral("UPDATE customers SET deleted_at = NULL, is_active = 1 "
                                        "WHERE id = ?"),
                        { someCustomer() });
                break;
            case 9: { // credits through the bulk inserter
                QList<QVariantList> rows;
                for (int i = 1 + pick(3); i > 0; --i) {
                    const QString id = someCustomer();
                    rows << QVariantList { QStringLiteral("bulk-%1-%2").arg(tag).arg(i),
                        QStringLiteral("u1"), businessOf(id), id, amount(5, 300),
                        pick(3) == 0 ? amount(0, 50) : 0.0, today() + qint64(pick(40) - 30) * 86400,
                        QStringLiteral("pending"), today() - 50 * 86400 };
                }
                run([&](SqliteConnection &c) {
                    db::inTransaction(c, [&] {
                        db::BulkInserter bulk(c, db::Credit::table(),
                            { "id", "user_id", "business_id", "customer_id", "total_amount",
                                "paid_amount", "due_date", "status", "created_at" });
                        for (const QVariantList &r : rows)
                            bulk.insert(r);
                    });
                });
                break;
            }
            case 10: { // a file import of customers
                const ImportParseResult file
                    = validateImportFile(QStringLiteral("ad,telefon\nİthal %1 A,0532%2\n")
                                             .arg(tag)
                                             .arg(serial, 7, 10, QLatin1Char('0')),
                        ImportKind::customers);
                ASSERT_TRUE(file.importable()) << file.errors.join(", ").toStdString();
                QStringList made;
                run([&](SqliteConnection &c) {
                    db::inTransaction(c, [&] {
                        writeImportRecords(c,
                            { kB1, QStringLiteral("u1"), ImportKind::customers, file.records,
                                clock.now(), [&] {
                                    made << QStringLiteral("imp-%1-%2").arg(tag).arg(made.size());
                                    return made.last();
                                } });
                    });
                });
                customers << made;
                break;
            }
            case 11: { // a sale's credit and payment moved to another customer
                const QString to = someCustomer();
                const QString credit = someRow(QStringLiteral("SELECT id FROM credits"));
                if (!credit.isEmpty())
                    exec(QStringLiteral("UPDATE credits SET customer_id = ?, business_id = ? "
                                        "WHERE id = ?"),
                        { to, businessOf(to), credit });
                const QString payment
                    = someRow(QStringLiteral("SELECT id FROM sales WHERE sale_type = 'payment'"));
                if (!payment.isEmpty())
                    exec(QStringLiteral("UPDATE sales SET customer_id = ? WHERE id = ?"),
                        { someCustomer(), payment });
                break;
            }
            case 12: // a credit moved to the other business
                exec(QStringLiteral("UPDATE credits SET business_id = CASE business_id WHEN 'b1' "
                                    "THEN 'b2' ELSE 'b1' END WHERE id = ?"),
                    { someRow(QStringLiteral("SELECT id FROM credits")) });
                break;
            case 13: { // hard deletes of a credit and a payment, a due date and an amount edited
                tryExec(QStringLiteral("DELETE FROM credits WHERE id = ?"),
                    { someRow(QStringLiteral("SELECT id FROM credits")) });
                tryExec(QStringLiteral("DELETE FROM sales WHERE id = ?"),
                    { someRow(
                        QStringLiteral("SELECT id FROM sales WHERE sale_type = 'payment'")) });
                exec(QStringLiteral("UPDATE credits SET due_date = due_date - 86400 * 20, "
                                    "paid_amount = paid_amount + 1 WHERE id = ?"),
                    { someRow(QStringLiteral("SELECT id FROM credits")) });
                exec(QStringLiteral("UPDATE credits SET status = 'paid' WHERE id = ?"),
                    { someRow(QStringLiteral("SELECT id FROM credits")) });
                break;
            }
            case 14: { // a payment written and rolled back with the write that failed
                const QString id = someCustomer();
                const QString of = businessOf(id);
                run([&](SqliteConnection &c) {
                    try {
                        db::inTransaction(c, [&] {
                            LedgerWriter(c, clock, ids)
                                .writePayment({ .businessId = of,
                                    .customerId = id,
                                    .paymentMethod = QStringLiteral("cash"),
                                    .userId = QStringLiteral("u1"),
                                    .amount = 10'000 });
                            throw std::runtime_error("the write was given up");
                        });
                    } catch (const std::runtime_error &) {
                    } catch (const AppException &) { // refused: a deleted customer
                    }
                });
                break;
            }
            case 15: // a payment turned into another kind of sale and back
                exec(QStringLiteral("UPDATE sales SET sale_type = CASE sale_type WHEN 'payment' "
                                    "THEN 'cash' ELSE 'payment' END WHERE id = ?"),
                    { someRow(QStringLiteral("SELECT id FROM sales")) });
                break;
            case 17: { // the last sale deleted and a payment inserted that takes its rowid
                const QString id = someCustomer();
                const QString of = businessOf(id);
                run([&](SqliteConnection &c) {
                    try {
                        db::inTransaction(c, [&] {
                            c.execute(QStringLiteral("DELETE FROM sales WHERE rowid = (SELECT "
                                                     "MAX(rowid) FROM sales)"));
                            c.execute(
                                QStringLiteral("INSERT INTO sales (id, user_id, business_id, "
                                               "customer_id, sale_number, sale_type, total_amount, "
                                               "status, sale_date) VALUES (?, 'u1', ?, ?, ?, "
                                               "'payment', ?, 'completed', 0)"),
                                { "last-" + tag, of, id, "ODM-" + tag, amount(1, 200) });
                        });
                    } catch (const db::DbError &) { // a sale still named by credits or items
                    }
                });
                break;
            }
            case 16: // the guest's rows taken over by an account: nothing the readings read
                exec(QStringLiteral("UPDATE credits SET user_id = 'u2' WHERE user_id = 'u1' AND "
                                    "rowid % 3 = 0"));
                break;
            }
            // Now and then the program starts again (nothing kept in memory), sometimes on a
            // later day: the reading kept on disk is brought up to date from the log.
            // (Drawn apart, so the writes are those of the seed.)
            const bool started = step % 3 == 2 && starts() % 3 == 0;
            if (started) {
                startAgain();
                if (starts() % 2 == 0)
                    clock.set(clock.now().addDays(1 + int(starts() % 3)));
            }
            if (step % 3 == 2) {
                const int jobs = expectUpToDate("step " + std::to_string(step));
                if (jobs == 1)
                    ++upToDate;
                if (started && jobs == 1)
                    ++fromDisk;
            }
            if (::testing::Test::HasFailure())
                return;
        }
        expectUpToDate("end");
        // Most readings were brought up to date in one job, not read whole (three ranges), some
        // of them after a start from the reading kept on disk.
        EXPECT_GT(upToDate, 15);
        EXPECT_GT(fromDisk, 1);
        std::printf(
            "seed %u: %d readings brought up to date, %d from disk\n", seed, upToDate, fromDisk);
        EXPECT_GT(count(QStringLiteral("credits")), 30) << "the ledger grew";
        EXPECT_GT(awaitTask(reference.overdueTotals(kB1)).value().customers, 5);
    }
}

TEST_F(OverdueUpToDateTest, AWriteWithoutItsTriggerLeavesTheReadingBehind)
{
    struct Case
    {
        const char *trigger;
        const char *write;
        QStringList sql;
    };
    const QString cashSale = QStringLiteral(
        "INSERT INTO sales (id, user_id, business_id, customer_id, sale_number, sale_type, "
        "total_amount, status, sale_date) VALUES ('cash1', 'u1', 'b1', NULL, 'NAK-1', 'cash', 5, "
        "'completed', 0)");
    const Case cases[] = {
        { "overdue_changes_credit_update", "a credit moved to another customer",
            { QStringLiteral("UPDATE credits SET customer_id = 'c02' WHERE id = 'k03'") } },
        { "overdue_changes_credit_update", "a credit's amount",
            { QStringLiteral(
                "UPDATE credits SET total_amount = total_amount + 9 WHERE id = 'k04'") } },
        { "overdue_changes_credit_delete", "a credit deleted",
            { QStringLiteral("DELETE FROM credits WHERE id = 'k06'") } },
        { "overdue_changes_payment_update", "a payment cancelled",
            { QStringLiteral("UPDATE sales SET status = 'cancelled' WHERE id = 'p08'") } },
        { "overdue_changes_sale_delete", "a payment deleted",
            { QStringLiteral("DELETE FROM sales WHERE id = 'p09'") } },
        // The last sale (one of goods) deleted after the reading and a payment inserted in its
        // rowid: only the logged rowid tells that the payment is new.
        { "overdue_changes_sale_delete", "a payment in the rowid of a deleted sale",
            { QStringLiteral("DELETE FROM sales WHERE id = 'cash1'"),
                QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, "
                               "sale_number, sale_type, total_amount, status, sale_date) VALUES "
                               "('p99', 'u1', 'b1', 'c07', 'ODM-99', 'payment', 25, "
                               "'completed', 0)") } },
        { "overdue_changes_customer_update", "a customer deleted",
            { QStringLiteral("UPDATE customers SET deleted_at = 1700000000 WHERE id = 'c10'") } },
    };
    run([&](SqliteConnection &c) {
        for (int i = 0; i < 12; ++i) {
            const QString customer = customers.at(i);
            insertCredit(
                c, QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')), kB1, customer, 100, -5);
            c.execute(QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, "
                                     "sale_number, sale_type, total_amount, status, sale_date) "
                                     "VALUES (?, 'u1', 'b1', ?, ?, 'payment', 30, 'completed', 0)"),
                { QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')), customer,
                    QStringLiteral("ODM-%1").arg(i) });
        }
    });
    const auto same = [&] {
        const auto [totals, jobs] = keptTotals(kB1);
        const auto expected = awaitTask(reference.overdueTotals(kB1)).value();
        const auto list = awaitTask(kept.overdueByCustomer(kB1)).value();
        const auto listExpected = awaitTask(reference.overdueByCustomer(kB1)).value();
        bool equal = totals.customers == expected.customers && totals.total == expected.total
            && list.size() == listExpected.size();
        for (qsizetype i = 0; equal && i < list.size(); ++i)
            equal = list[i].customer.id == listExpected[i].customer.id
                && list[i].totalOverdue == listExpected[i].totalOverdue;
        return std::pair(equal, jobs);
    };
    ASSERT_TRUE(same().first);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.write);
        if (k.sql.size() > 1) {
            // The sale of goods is the ledger's last row when the reading is kept.
            exec(cashSale);
            ASSERT_TRUE(same().first);
        }
        exec(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(k.trigger)));
        for (const QString &sql : k.sql)
            exec(sql);
        EXPECT_FALSE(same().first) << "written without " << k.trigger;
        // The next opening makes the log anew, of another generation: the next reading is
        // whole and right, and the log keeps it so.
        run([](SqliteConnection &c) { db::SchemaMigrator(c).selfHeal(); });
        EXPECT_TRUE(same().first);
    }
}

TEST_F(OverdueUpToDateTest, ANewDayATrimmedLogOrManyCustomersReadTheWholeBusiness)
{
    creditEveryCustomer(QStringLiteral("k"), [](int i) { return std::pair(50.0 + i, i % 3 - 2); });
    // Credits of the other business without a due date, to be edited many times over.
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                        "%1) INSERT INTO credits (id, user_id, business_id, customer_id, "
                        "total_amount, status) SELECT 'many' || i, 'u1', 'b2', 'c05', 1, "
                        "'pending' FROM n")
             .arg(db::kOverdueChangesKept + 1100));
    const int whole = keptTotals(kB1).second;
    ASSERT_GT(whole, 1);
    const auto pay = [&](const QString &customer, double amount) {
        run([&](SqliteConnection &c) { payInB1(c, customer, amount); });
    };
    const auto expectWhole = [&](const std::string &when, bool whole) {
        SCOPED_TRACE(when);
        const auto [totals, jobs] = keptTotals(kB1);
        const auto expected = awaitTask(reference.overdueTotals(kB1)).value();
        EXPECT_EQ(totals.customers, expected.customers);
        EXPECT_EQ(totals.total, expected.total);
        if (whole)
            EXPECT_GT(jobs, 1);
        else
            EXPECT_EQ(jobs, 1);
    };
    pay(customers.at(0), 30);
    expectWhole("one payment", false);

    // Midnight: the whole reading kept on disk gives the new day's debts (what a credit still
    // owes does not depend on the day); only the customer paid since it is read again.
    clock.set(clock.now().addDays(1));
    expectWhole("the next day", false);
    pay(customers.at(1), 20);
    expectWhole("a payment on the next day", false);

    // More customers written than a quarter of a range.
    for (int i = 0; i < kPerJob / 4 + 1; ++i)
        pay(customers.at(i * 2), 1);
    expectWhole("many customers written", true);

    // More credits inserted than the log keeps, of one customer: read whole, not row by row.
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                        "%1) INSERT INTO credits (id, user_id, business_id, customer_id, "
                        "total_amount, due_date, status) SELECT 'bulk' || i, 'u1', 'b1', 'c04', "
                        "0.5, %2, 'pending' FROM n")
             .arg(db::kOverdueChangesKept + 1)
             .arg(today() - 3 * 86400));
    expectWhole("many credits inserted", true);
    pay(customers.at(4), 1);
    expectWhole("a payment after them", false);

    // A payment, then more changes of the other business than the log keeps: the log is
    // trimmed past the kept reading, so the payment's customer is no longer named in it.
    pay(customers.at(2), 40);
    const db::OverdueChangeMark before
        = *run([](SqliteConnection &c) { return db::overdueChangeMark(c); });
    exec(
        QStringLiteral("UPDATE credits SET total_amount = total_amount + 1 WHERE id LIKE 'many%'"));
    const db::OverdueChangeMark after
        = *run([](SqliteConnection &c) { return db::overdueChangeMark(c); });
    EXPECT_GT(after.floor, before.last);
    EXPECT_LE(scalar(QStringLiteral("SELECT COUNT(*) FROM overdue_changes")).toLongLong(),
        db::kOverdueChangesKept + 1024);
    expectWhole("a trimmed log", true);
    pay(customers.at(3), 40);
    expectWhole("after the trimmed log", false);
}

TEST_F(OverdueUpToDateTest, TheReadingKeptOnDiskGivesTheFirstReadingAfterAStartOrAtMidnight)
{
    // Credits due from two days ago to three days ahead, so each new day lists others.
    creditEveryCustomer(QStringLiteral("k"), [](int i) { return std::pair(40.0 + i, i % 6 - 2); });
    creditEveryCustomer(
        QStringLiteral("j"), [](int i) { return std::pair(15.35, (i * 7) % 5 - 1); });
    const auto keptParts = [&] {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM overdue_kept_debts WHERE business_id "
                                     "= 'b1' AND part > 0"))
            .toInt();
    };
    const auto readWhole = [&] {
        startAgain();
        exec(QStringLiteral("DELETE FROM overdue_kept_debts"));
        const int jobs = keptTotals(kB1).second;
        EXPECT_GT(jobs, 1);
        // Kept on disk after it answered.
        awaitTask(ReceivablesRepository::readingsKeptOnDisk());
    };
    readWhole();
    // A part per range read, and the part that describes them.
    EXPECT_GE(keptParts(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(DISTINCT build) FROM overdue_kept_debts WHERE "
                                    "business_id = 'b1'"))
                  .toInt(),
        1);

    // A start two days later, after a payment, a deleted customer and a new credit: one job, the
    // figures and lists of a whole reading.
    startAgain();
    run([&](SqliteConnection &c) {
        payInB1(c, customers.at(3), 25);
        c.execute(QStringLiteral("UPDATE customers SET deleted_at = 1 WHERE id = ?"),
            { customers.at(7) });
        insertCredit(c, QStringLiteral("n1"), kB1, customers.at(8), 99.99, -1);
    });
    clock.set(clock.now().addDays(2));
    EXPECT_EQ(expectUpToDate("two days later"), 1);

    // A kept reading that cannot be trusted is read whole again, and written anew.
    const struct
    {
        const char *name;
        const char *sql;
    } untrusted[] = {
        { "a part cut short",
            "UPDATE overdue_kept_debts SET data = substr(data, 1, length(data) - 3) WHERE part = "
            "1" },
        { "a part of another build",
            "UPDATE overdue_kept_debts SET build = build + 1 WHERE part = (SELECT MAX(part) FROM "
            "overdue_kept_debts WHERE business_id = 'b1')" },
        { "a part missing", "DELETE FROM overdue_kept_debts WHERE part = 1" },
        { "a part after the last",
            "INSERT INTO overdue_kept_debts SELECT business_id, part + 1, build, data FROM "
            "overdue_kept_debts WHERE part = (SELECT MAX(part) FROM overdue_kept_debts WHERE "
            "business_id = 'b1')" },
        { "another format",
            "UPDATE overdue_kept_debts SET data = x'7f' || substr(data, 2) WHERE part = 0" },
        { "a log made anew", "UPDATE overdue_changes_state SET generation = generation + 1" },
    };
    for (const auto &change : untrusted) {
        SCOPED_TRACE(change.name);
        readWhole();
        startAgain();
        exec(QString::fromLatin1(change.sql));
        EXPECT_GT(expectUpToDate("untrusted"), 1);
        startAgain();
        EXPECT_EQ(expectUpToDate("written anew"), 1);
    }

    // The reference, which keeps nothing, writes nothing to disk either.
    exec(QStringLiteral("DELETE FROM overdue_kept_debts"));
    ASSERT_TRUE(awaitTask(reference.overdueTotals(kB1)).isSuccess());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM overdue_kept_debts")).toInt(), 0);
}

TEST_F(OverdueUpToDateTest, AReadingKeptOnDiskWhileTheLedgerChangesIsRightAtTheNextStart)
{
    creditEveryCustomer(QStringLiteral("k"), [](int i) { return std::pair(25.0 + i, i % 5 - 3); });
    QStringList b1Customers;
    for (const QString &customer : customers)
        if (businessOf(customer) == kB1)
            b1Customers << customer;
    startAgain();
    // The whole reading answers, then keeps itself on disk a range of two customers per job;
    // each write below lands between two of those jobs, in a range already kept or one still
    // to come.
    ReceivablesRepository small { accessor(), clock, kIstanbul, 2 };
    ASSERT_TRUE(awaitTask(small.overdueTotals(kB1)).isSuccess());
    const auto described = [&] {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM overdue_kept_debts WHERE business_id "
                                     "= 'b1' AND part = 0"))
            .toInt();
    };
    run([&](SqliteConnection &c) { payInB1(c, b1Customers.front(), 31.5); });
    run([&](SqliteConnection &c) {
        c.execute(QStringLiteral("UPDATE customers SET deleted_at = 1 WHERE id = ?"),
            { b1Customers.at(1) });
    });
    run([&](SqliteConnection &c) {
        insertCredit(c, QStringLiteral("late1"), kB1, b1Customers.at(2), 44.4, -2);
    });
    run([&](SqliteConnection &c) { payInB1(c, b1Customers.back(), 12.25); });
    EXPECT_EQ(described(), 0) << "the writes landed while the reading was being kept";
    awaitTask(ReceivablesRepository::readingsKeptOnDisk());
    EXPECT_EQ(described(), 1);
    // A start on a later day: taken from disk in one job, with every write above in it (the
    // four customers read again and kept as written since).
    startAgain();
    clock.set(clock.now().addDays(1));
    EXPECT_EQ(expectUpToDate("the next start"), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM overdue_kept_debts WHERE business_id = "
                                    "'b1' AND part = -1"))
                  .toInt(),
        1);
}

TEST_F(OverdueUpToDateTest, AKeepingOnDiskStopsWhenItsLedgerIsClosed)
{
    // A ledger of its own, closed while its reading is being kept a customer per job.
    auto other = std::make_unique<TestLedger>();
    other->sync([&](SqliteConnection &c) {
        db::SchemaMigrator(c).createQueryIndexes();
        db::AppDatabase::insertBusiness(c, db::BusinessesCompanion::insert(kB1, "u1", kB1));
        for (int i = 0; i < 30; ++i) {
            const QString id = QStringLiteral("o%1").arg(i, 2, 10, QLatin1Char('0'));
            db::AppDatabase::insertCustomer(
                c, db::CustomersCompanion::insert(id, "u1", kB1, QStringLiteral("Müşteri"), {}));
            insertCredit(c, "oc" + id, kB1, id, 10.0 + i, -1);
        }
    });
    ReceivablesRepository perCustomer { other->handle(), clock, kIstanbul, 1 };
    const auto totals = awaitTask(perCustomer.overdueTotals(kB1));
    ASSERT_TRUE(totals.isSuccess());
    EXPECT_EQ(totals.value().customers, 30);
    other.reset();
    // The keeping ends (it never reaches the ledger that went), and the test's own ledger is
    // read and kept as before.
    awaitTask(ReceivablesRepository::readingsKeptOnDisk());
    creditEveryCustomer(QStringLiteral("k"), [](int i) { return std::pair(12.0 + i, -1); });
    EXPECT_GT(expectUpToDate("after the other ledger went"), 1);
    startAgain();
    EXPECT_EQ(expectUpToDate("a start"), 1);
}

TEST_F(OverdueUpToDateTest, EachStartKeepsTheCustomersWrittenSinceSoTheNextReadsOnlyItsOwn)
{
    creditEveryCustomer(QStringLiteral("k"), [](int i) { return std::pair(30.0 + i, i % 4 - 3); });
    startAgain();
    ASSERT_GT(keptTotals(kB1).second, 1);
    QStringList b1Customers;
    for (const QString &customer : customers)
        if (businessOf(customer) == kB1)
            b1Customers << customer;
    // Four starts, each after writes of four customers of b1 (a reading brought up to date
    // takes five at most): sixteen since the whole reading, yet each start reads one job.
    for (int start = 0; start < 4; ++start) {
        SCOPED_TRACE(start);
        run([&](SqliteConnection &c) {
            for (int k = 0; k < 4; ++k) {
                const QString customer = b1Customers.at(start * 4 + k);
                if (k == 3) {
                    // A customer that owes nothing any more: its kept entry must go too.
                    c.execute(QStringLiteral("UPDATE credits SET deleted_at = 1 WHERE customer_id "
                                             "= ?"),
                        { customer });
                    continue;
                }
                payInB1(c, customer, 7.5 + k);
            }
        });
        startAgain();
        if (start % 2 == 1)
            clock.set(clock.now().addDays(1));
        EXPECT_EQ(expectUpToDate("a start"), 1);
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM overdue_kept_debts WHERE "
                                        "business_id = 'b1' AND part = -1"))
                      .toInt(),
            1);
    }
    // What is kept of them cannot be trusted: read whole, and kept anew without it.
    exec(QStringLiteral("UPDATE overdue_kept_debts SET build = build + 1 WHERE part = -1"));
    startAgain();
    EXPECT_GT(expectUpToDate("untrusted"), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM overdue_kept_debts WHERE part = -1 AND "
                                    "business_id = 'b1'"))
                  .toInt(),
        0);
    startAgain();
    EXPECT_EQ(expectUpToDate("kept anew"), 1);
}

TEST_F(OverdueUpToDateTest, ASecondCallerTakesPartInTheWholeReadingUnderWay)
{
    creditEveryCustomer(QStringLiteral("k"), [](int i) { return std::pair(20.0 + i, i % 3 - 2); });
    // Two customers a job: a whole reading of b1 takes about twenty jobs.
    ReceivablesRepository small { accessor(), clock, kIstanbul, 2 };
    const auto nothingKept = [&] {
        startAgain();
        exec(QStringLiteral("DELETE FROM overdue_kept_debts"));
    };
    nothingKept();
    int alone = 0;
    ASSERT_TRUE(awaitTask(small.overdueTotals(kB1, [&] { return ++alone > 0; })).isSuccess());
    ASSERT_GT(alone, 10);

    // The home's totals and the screen's first page asked at once (both started before either
    // is awaited): one reading between them, each with its own answer.
    nothingKept();
    int totalsJobs = 0;
    int pageJobs = 0;
    auto totals = small.overdueTotals(kB1, [&] { return ++totalsJobs > 0; });
    auto page = small.overduePage(kB1, std::nullopt, 4, [&] { return ++pageJobs > 0; });
    const auto totalsRead = awaitTask(std::move(totals));
    const auto pageRead = awaitTask(std::move(page));
    ASSERT_TRUE(totalsRead.isSuccess() && pageRead.isSuccess());
    EXPECT_LE(totalsJobs + pageJobs, alone + 2);
    const auto expected = awaitTask(reference.overdueTotals(kB1)).value();
    EXPECT_EQ(totalsRead.value().customers, expected.customers);
    EXPECT_EQ(totalsRead.value().total, expected.total);
    expectSameSummaries(
        pageRead.value().rows, awaitTask(reference.overduePage(kB1, std::nullopt, 4)).value().rows);
}

TEST_F(OverdueUpToDateTest, AnOpeningMakesTheLogOnceAndAfterwardsWritesNothing)
{
    const auto mark
        = [&] { return run([](SqliteConnection &c) { return db::overdueChangeMark(c); }); };
    const std::optional<db::OverdueChangeMark> made = mark();
    ASSERT_TRUE(made.has_value());
    // The first opening of a new ledger fills what else it keeps; the second writes nothing.
    run([](SqliteConnection &c) { db::SchemaMigrator(c).selfHeal(); });
    EXPECT_EQ(mark(), made);
    const int changes = run([](SqliteConnection &c) {
        const int before = sqlite3_total_changes(c.handle());
        db::SchemaMigrator(c).selfHeal();
        return sqlite3_total_changes(c.handle()) - before;
    });
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(mark(), made);
    // An earlier form of a trigger is made anew, with a log of its own generation.
    exec(QStringLiteral("DROP TRIGGER overdue_changes_payment_update"));
    exec(QStringLiteral("CREATE TRIGGER overdue_changes_payment_update AFTER UPDATE OF status ON "
                        "sales BEGIN SELECT 1; END"));
    run([](SqliteConnection &c) { db::SchemaMigrator(c).selfHeal(); });
    const std::optional<db::OverdueChangeMark> remade = mark();
    ASSERT_TRUE(remade.has_value());
    EXPECT_NE(remade->generation, made->generation);
    const QString stored = scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = "
                                                 "'overdue_changes_payment_update'"))
                               .toString();
    EXPECT_TRUE(stored.contains(QStringLiteral("total_amount"))) << stored.toStdString();
    // A sale of goods and a customer without credits log nothing; a customer with credits does.
    const qint64 last = remade->last;
    run([&](SqliteConnection &c) {
        db::inTransaction(c, [&] {
            LedgerWriter(c, clock, ids)
                .writeCashSale({ .businessId = kB1,
                    .lines = { { std::nullopt, QStringLiteral("Çay"), 1, 10 } },
                    .paymentMethod = QStringLiteral("cash"),
                    .userId = QStringLiteral("u1") });
        });
    });
    addCustomer(QStringLiteral("new1"), kB1);
    EXPECT_EQ(mark()->last, last);
    // A credit that came before its customer (foreign keys off, as a download may write them):
    // the credit is found by its rowid, the customer's insert is logged.
    exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    run([&](SqliteConnection &c) {
        insertCredit(c, QStringLiteral("early"), kB1, QStringLiteral("new2"), 5, -1);
    });
    addCustomer(QStringLiteral("new2"), kB1);
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(COALESCE(business_id, '*') || ':' || "
                                    "customer_id, ' ') FROM overdue_changes WHERE seq > ?"),
                  { last })
                  .toString(),
        QStringLiteral("*:new2"));
    const auto written = run(
        [&](SqliteConnection &c) { return db::overdueCustomersChangedSince(c, kB1, *remade, 10); });
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, QVector<QByteArray> { QByteArrayLiteral("new2") });
}

TEST(OverdueUpToDate, AWriteOfASecondConnectionIsSeen)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("defter.db"));
    TestLedger ledger({ .path = path });
    FakeClock clock { QDateTime(QDate(2025, 6, 15), QTime(14, 30), kIstanbul) };
    ledger.sync([](SqliteConnection &c) {
        c.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        db::SchemaMigrator(c).createQueryIndexes();
        c.exec(
            QStringLiteral("INSERT INTO businesses (id, user_id, name) VALUES ('b1', 'u1', 'b')"));
        c.exec(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name) VALUES "
                              "('c1', 'u1', 'b1', 'A'), ('c2', 'u1', 'b1', 'B')"));
        c.exec(QStringLiteral("INSERT INTO credits (id, user_id, business_id, customer_id, "
                              "total_amount, due_date, status) VALUES ('k1', 'u1', 'b1', 'c1', 80, "
                              "1700000000, 'pending'), ('k2', 'u1', 'b1', 'c2', 20, 1700000000, "
                              "'pending')"));
    });
    ReceivablesRepository repo { ledger.handle(), clock, kIstanbul, 1 };
    const auto first = awaitTask(repo.overdueTotals(QStringLiteral("b1")));
    ASSERT_TRUE(first.isSuccess());
    EXPECT_EQ(first.value().customers, 2);
    EXPECT_EQ(first.value().total, 100.0);
    {
        // Another process's connection to the same file, with the file's own triggers.
        SqliteConnection other(path);
        other.exec(QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, "
                                  "sale_number, sale_type, total_amount, status, sale_date) "
                                  "VALUES ('p1', 'u1', 'b1', 'c1', 'ODM-1', 'payment', 80, "
                                  "'completed', 0)"));
    }
    int jobs = 0;
    const auto second
        = awaitTask(repo.overdueTotals(QStringLiteral("b1"), [&] { return ++jobs > 0; }));
    ASSERT_TRUE(second.isSuccess());
    EXPECT_EQ(jobs, 1);
    EXPECT_EQ(second.value().customers, 1);
    EXPECT_EQ(second.value().total, 20.0);
}

} // namespace
} // namespace kp::test
