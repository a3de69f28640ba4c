// The overdue figures kept by the writers: after any mix of the program's writers (the ledger
// writer, the bulk inserter, an import, the sync's page merge with moves and deletions, remote
// deletes, realtime rows, customers deleted and restored, a sale moved to another customer or
// business, hard deletes, a rolled-back write, a write of a second connection) every row of the
// figures equals the rule applied to the whole ledger afresh, to the kuruş, and the lists and
// totals read from them equal the whole reading's; a missing trigger makes them differ and the
// next opening builds them again; a ledger that gets them builds them in the background with its
// progress known, and writes meanwhile stay right.

#include "features/ledger/ledger_fixture.h"
#include "features/ledger/receivable_summaries.h"

#include "database/bulk_inserter.h"
#include "database/migrations/overdue_figures.h"
#include "database/migrations/schema_migrator.h"
#include "features/customers/customer_repository.h"
#include "features/customers/import_file_rules.h"
#include "features/customers/import_writer.h"
#include "features/ledger/ledger_writer.h"
#include "features/ledger/receivables_repository.h"
#include "features/ledger/receivables_summary_service.h"
#include "support/temp_dir.h"
#include "sync/downloaded_row_merge.h"
#include "sync/realtime_row_writers.h"

#include <QJsonArray>
#include <QJsonObject>

#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <map>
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

/// One overdue customer as the whole reading gives it: total in kuruş, credits, first due.
struct WholeDebt
{
    QString customer;
    qint64 kurus = 0;
    int count = 0;
    qint64 firstDue = 0;
};

class OverdueFiguresTest : public LedgerFixture
{
protected:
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

    /// Whether every row of the figures is the rule's over the whole ledger.
    bool figuresAreWhole()
    {
        return run([](SqliteConnection &c) {
            const db::OverdueFigureRows kept = db::keptOverdueFigures(c);
            const db::OverdueFigureRows whole = db::wholeOverdueFigures(c);
            return kept.credits == whole.credits && kept.customers == whole.customers
                && kept.days == whole.days && kept.spans == whole.spans
                && kept.payments == whole.payments;
        });
    }

    /// The overdue customers of the business from the whole reading, in the list's order
    /// (first due date, then id).
    std::vector<WholeDebt> wholeDebts(const db::OverdueFigureRows &whole, const QString &business)
    {
        std::map<QString, WholeDebt> byCustomer;
        for (const auto &credit : whole.credits) {
            if (credit.business != business || credit.due >= today())
                continue;
            WholeDebt &debt = byCustomer[credit.customer];
            debt.customer = credit.customer;
            debt.kurus += credit.kurus;
            debt.count += 1;
            debt.firstDue = debt.count == 1 ? credit.due : std::min(debt.firstDue, credit.due);
        }
        std::vector<WholeDebt> debts;
        for (const auto &[customer, debt] : byCustomer)
            debts.push_back(debt);
        std::sort(debts.begin(), debts.end(), [](const WholeDebt &a, const WholeDebt &b) {
            return std::pair(a.firstDue, a.customer.toUtf8())
                < std::pair(b.firstDue, b.customer.toUtf8());
        });
        return debts;
    }

    static void expectSameDebts(
        const QVector<ReceivableSummary> &found, const std::vector<WholeDebt> &expected)
    {
        ASSERT_EQ(size_t(found.size()), expected.size());
        for (qsizetype i = 0; i < found.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(found[i].customer.id, expected[size_t(i)].customer);
            EXPECT_EQ(found[i].totalOverdue, double(expected[size_t(i)].kurus) / 100.0);
            EXPECT_EQ(found[i].creditCount, expected[size_t(i)].count);
            EXPECT_EQ(found[i].oldestDueDate.toSecsSinceEpoch(), expected[size_t(i)].firstDue);
        }
    }

    /// Every row of the figures equals the whole reading's, and the totals, the first page, the
    /// next page and the whole list read from them equal what the whole reading adds up to, for
    /// both businesses; the month's late collections too.
    void expectUpToDate(const std::string &when)
    {
        SCOPED_TRACE(when);
        const db::OverdueFigureRows whole
            = run([](SqliteConnection &c) { return db::wholeOverdueFigures(c); });
        const db::OverdueFigureRows kept
            = run([](SqliteConnection &c) { return db::keptOverdueFigures(c); });
        EXPECT_EQ(kept.credits, whole.credits);
        EXPECT_EQ(kept.customers, whole.customers);
        EXPECT_EQ(kept.days, whole.days);
        EXPECT_EQ(kept.spans, whole.spans);
        EXPECT_EQ(kept.payments, whole.payments);
        for (const QString &business : { kB1, kB2 }) {
            SCOPED_TRACE(business.toStdString());
            const std::vector<WholeDebt> debts = wholeDebts(whole, business);
            qint64 kurus = 0;
            for (const WholeDebt &debt : debts)
                kurus += debt.kurus;
            const auto totals = awaitTask(repo.overdueTotals(business));
            ASSERT_TRUE(totals.isSuccess());
            EXPECT_FALSE(totals.value().building.has_value());
            EXPECT_EQ(totals.value().customers, int(debts.size()));
            EXPECT_EQ(totals.value().total, double(kurus) / 100.0);

            const auto first = awaitTask(repo.overduePage(business, std::nullopt, 4));
            ASSERT_TRUE(first.isSuccess());
            expectSameDebts(first.value().rows,
                std::vector<WholeDebt>(
                    debts.begin(), debts.begin() + std::min<size_t>(4, debts.size())));
            EXPECT_EQ(first.value().next.has_value(), debts.size() > 4);
            if (first.value().next) {
                const auto more = awaitTask(repo.overduePage(business, first.value().next, 4));
                ASSERT_TRUE(more.isSuccess());
                expectSameDebts(more.value().rows,
                    std::vector<WholeDebt>(
                        debts.begin() + 4, debts.begin() + std::min<size_t>(8, debts.size())));
            }
            // The whole list: most overdue first, customers as overdue by id.
            const auto all = awaitTask(repo.overdueByCustomer(business));
            ASSERT_TRUE(all.isSuccess());
            std::vector<WholeDebt> byDays = debts;
            const QDate day = clock.now().toTimeZone(kIstanbul).date();
            const auto daysOf = [&](qint64 due) {
                return QDateTime::fromSecsSinceEpoch(due, kIstanbul).date().daysTo(day);
            };
            std::stable_sort(
                byDays.begin(), byDays.end(), [&](const WholeDebt &a, const WholeDebt &b) {
                    if (daysOf(a.firstDue) != daysOf(b.firstDue))
                        return daysOf(a.firstDue) > daysOf(b.firstDue);
                    return a.customer.toUtf8() < b.customer.toUtf8();
                });
            expectSameDebts(all.value(), byDays);

            // The month's late collections: the whole reading's late parts of the month.
            const QDate today = clock.now().toTimeZone(kIstanbul).date();
            const QDateTime monthStart(
                QDate(today.year(), today.month(), 1), QTime(0, 0), kIstanbul);
            const QDateTime nextMonth = monthStart.addMonths(1);
            std::map<QString, qint64> late;
            for (const auto &payment : whole.payments)
                if (payment.business == business && payment.paidAt >= monthStart.toSecsSinceEpoch()
                    && payment.paidAt < nextMonth.toSecsSinceEpoch())
                    late[payment.customer] += payment.lateKurus;
            qint64 lateKurus = 0;
            int payers = 0;
            for (const auto &[customer, k] : late)
                if (k != 0) {
                    lateKurus += k;
                    ++payers;
                }
            const CollectionSummary month = run([&](SqliteConnection &c) {
                return ReceivablesSummaryService::summarize(c, business, monthStart, nextMonth);
            });
            EXPECT_EQ(month.lateCollectedAmount, double(lateKurus) / 100.0);
            EXPECT_EQ(month.customerCount, payers);
        }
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

    /// The file as a release before the spans leaves it: its days alone.
    void dropSpans()
    {
        for (const char *trigger : { "overdue_span_totals_day_insert",
                 "overdue_span_totals_day_update", "overdue_span_totals_day_delete" })
            exec(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(trigger)));
        exec(QStringLiteral("DROP TABLE overdue_span_totals"));
        exec(QStringLiteral("DROP TABLE overdue_span_fill"));
    }

    /// The days of b1 added up over [from, bound), straight from the day figures.
    std::array<qint64, 3> daysSum(std::optional<qint64> from, qint64 bound)
    {
        const db::Row r = run([&](SqliteConnection &c) {
            return c
                .query(QStringLiteral("SELECT COALESCE(SUM(kurus), 0), COALESCE(SUM(credits), 0), "
                                      "COALESCE(SUM(first_customers), 0) FROM "
                                      "overdue_day_figures WHERE business_id = 'b1' AND due >= ? "
                                      "AND due < ?"),
                    { from.value_or(std::numeric_limits<qint64>::min()), bound })
                .first();
        });
        return { r.at(0).toLongLong(), r.at(1).toLongLong(), r.at(2).toLongLong() };
    }

    /// What overdueDueSums answers for b1 over [from, bound).
    std::array<qint64, 3> dueSums(std::optional<qint64> from, qint64 bound)
    {
        const db::OverdueDueSums sums
            = run([&](SqliteConnection &c) { return db::overdueDueSums(c, kB1, from, bound); });
        return { sums.kurus, sums.credits, sums.firstCustomers };
    }

    /// The spans as the day figures add them up now, by business and span.
    std::vector<db::OverdueFigureRows::Span> spansOfTheDays()
    {
        std::map<std::pair<QString, qint64>, db::OverdueFigureRows::Span> spans;
        for (const db::OverdueFigureRows::Day &day :
            run([](SqliteConnection &c) { return db::keptOverdueFigures(c).days; })) {
            const qint64 span = day.due >= 0 ? day.due / db::kOverdueSpanSeconds
                                             : -((-day.due - 1) / db::kOverdueSpanSeconds) - 1;
            auto &sum = spans[{ day.business, span }];
            sum.business = day.business;
            sum.span = span;
            sum.kurus += day.kurus;
            sum.credits += day.credits;
            sum.firstCustomers += day.firstCustomers;
        }
        std::vector<db::OverdueFigureRows::Span> rows;
        for (const auto &[key, span] : spans)
            rows.push_back(span);
        return rows;
    }

    /// Credits of customers of both businesses due at moments spread over eleven days around
    /// today, some before 1970 (negative due dates have spans of their own).
    void creditsOverManyDays()
    {
        QStringList of;
        for (const QString &customer : customers)
            of << businessOf(customer);
        run([&](SqliteConnection &c) {
            for (int i = 0; i < 60; ++i)
                insertCredit(c, QStringLiteral("w%1").arg(i), of.at(i % 48), customers.at(i % 48),
                    10.0 + i, i % 11 - 6);
            c.execute(QStringLiteral("INSERT INTO credits (id, user_id, business_id, customer_id, "
                                     "total_amount, due_date, status, created_at) VALUES ('old1', "
                                     "'u1', 'b1', 'c01', 7.25, -86399, 'pending', -90000), "
                                     "('old2', 'u1', 'b1', 'c02', 3.5, -86401, 'pending', "
                                     "-90000)"));
        });
    }

    QStringList customers;
    ReceivablesRepository repo { accessor(), clock, kIstanbul, 3 };
    CustomerRepository customerRepo { accessor(), clock, ids };
};

TEST_F(OverdueFiguresTest, EveryWriterKeepsTheFiguresEqualToAWholeReading)
{
    int latePayments = 0;
    for (const unsigned seed : { 3u, 45u, 2026u }) {
        SCOPED_TRACE(seed);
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
            // Now and then a later day: the figures do not depend on the day, the lists do.
            if (step % 3 == 2 && starts() % 5 == 0)
                clock.set(clock.now().addDays(1 + int(starts() % 3)));
            if (step % 3 == 2)
                expectUpToDate("step " + std::to_string(step));
            if (::testing::Test::HasFailure())
                return;
        }
        expectUpToDate("end");
        EXPECT_GT(count(QStringLiteral("credits")), 30) << "the ledger grew";
        EXPECT_GT(awaitTask(repo.overdueTotals(kB1)).value().customers, 5);
        latePayments
            += scalar(QStringLiteral("SELECT COUNT(*) FROM overdue_payment_figures")).toInt();
    }
    EXPECT_GT(latePayments, 0) << "some payments went to overdue credit sales";
}

TEST_F(OverdueFiguresTest, AWriteWithoutItsTriggerLeavesTheFiguresBehindUntilTheyAreBuiltAgain)
{
    struct Case
    {
        const char *trigger;
        const char *write;
        QStringList sql;
    };
    const Case cases[] = {
        { "overdue_figures_credit_insert", "a credit written",
            { QStringLiteral("INSERT INTO credits (id, user_id, business_id, customer_id, "
                             "total_amount, due_date, status) VALUES ('k90', 'u1', 'b1', 'c01', "
                             "70, 1700000000, 'pending')") } },
        { "overdue_figures_credit_update", "a credit moved to another customer",
            { QStringLiteral("UPDATE credits SET customer_id = 'c02' WHERE id = 'k03'") } },
        { "overdue_figures_credit_update", "a credit's amount",
            { QStringLiteral(
                "UPDATE credits SET total_amount = total_amount + 9 WHERE id = 'k04'") } },
        { "overdue_figures_credit_delete", "a credit deleted",
            { QStringLiteral("DELETE FROM credits WHERE id = 'k06'") } },
        { "overdue_figures_sale_insert", "a payment written",
            { QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, "
                             "sale_number, sale_type, total_amount, status, sale_date) VALUES "
                             "('p90', 'u1', 'b1', 'c07', 'ODM-90', 'payment', 25, 'completed', "
                             "1750000000)") } },
        { "overdue_figures_sale_update", "a payment cancelled",
            { QStringLiteral("UPDATE sales SET status = 'cancelled' WHERE id = 'p08'") } },
        { "overdue_figures_sale_delete", "a payment deleted",
            { QStringLiteral("DELETE FROM sales WHERE id = 'p09'") } },
        { "overdue_figures_customer_update", "a customer deleted",
            { QStringLiteral("UPDATE customers SET deleted_at = 1700000000 WHERE id = 'c10'") } },
        // A credit that came before its customer (foreign keys off, as a download may write
        // them): listed once the customer's row arrives.
        { "overdue_figures_customer_insert", "a customer after its credit",
            { QStringLiteral("PRAGMA foreign_keys = OFF"),
                QStringLiteral("INSERT INTO credits (id, user_id, business_id, customer_id, "
                               "total_amount, due_date, status) VALUES ('early', 'u1', 'b1', "
                               "'new1', 5, 1700000000, 'pending')"),
                QStringLiteral("DROP TRIGGER overdue_figures_customer_insert"),
                QStringLiteral("INSERT INTO customers (id, user_id, business_id, name) VALUES "
                               "('new1', 'u1', 'b1', 'Yeni')"),
                QStringLiteral("PRAGMA foreign_keys = ON") } },
    };
    run([&](SqliteConnection &c) {
        for (int i = 0; i < 12; ++i) {
            const QString customer = customers.at(i);
            insertCredit(
                c, QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')), kB1, customer, 100, -5);
            c.execute(QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, "
                                     "sale_number, sale_type, total_amount, status, sale_date) "
                                     "VALUES (?, 'u1', 'b1', ?, ?, 'payment', 30, 'completed', ?)"),
                { QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')), customer,
                    QStringLiteral("ODM-%1").arg(i), today() });
        }
    });
    ASSERT_TRUE(figuresAreWhole());
    for (const Case &k : cases) {
        SCOPED_TRACE(k.write);
        ASSERT_TRUE(figuresAreWhole());
        if (k.sql.size() == 1)
            exec(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(k.trigger)));
        for (const QString &sql : k.sql)
            exec(sql);
        EXPECT_FALSE(figuresAreWhole()) << "written without " << k.trigger;
        // The next opening makes the figures anew and unbuilt: nothing is read from them until
        // they are built again, and then they are whole.
        run([](SqliteConnection &c) { db::SchemaMigrator(c).selfHeal(); });
        const auto building = awaitTask(repo.overdueTotals(kB1));
        ASSERT_TRUE(building.isSuccess());
        EXPECT_TRUE(building.value().building.has_value());
        const auto built = awaitTask(repo.buildFigures());
        ASSERT_TRUE(built.isSuccess());
        EXPECT_TRUE(built.value().complete);
        EXPECT_TRUE(figuresAreWhole());
    }
}

TEST_F(OverdueFiguresTest, ALedgerThatGetsTheFiguresBuildsThemInRangesWithItsProgressKnown)
{
    QStringList of;
    for (const QString &customer : customers)
        of << businessOf(customer);
    run([&](SqliteConnection &c) {
        for (int i = 0; i < int(customers.size()); ++i)
            insertCredit(
                c, QStringLiteral("k%1").arg(i), of.at(i), customers.at(i), 40.0 + i, i % 5 - 3);
    });
    // A ledger of the release before: the change log and the debts kept on disk, no figures.
    exec(QStringLiteral("DROP TABLE overdue_figures_state"));
    exec(QStringLiteral("CREATE TABLE overdue_changes (seq INTEGER PRIMARY KEY)"));
    exec(QStringLiteral("CREATE TABLE overdue_kept_debts (business_id TEXT)"));
    exec(QStringLiteral("CREATE TRIGGER overdue_changes_credit_delete AFTER DELETE ON credits "
                        "BEGIN INSERT INTO overdue_changes (seq) VALUES (NULL); END"));
    run([](SqliteConnection &c) { db::SchemaMigrator(c).selfHeal(); });
    EXPECT_FALSE(scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name LIKE "
                                       "'overdue_changes%' OR name = 'overdue_kept_debts'"))
                     .isValid());

    // A range of the build first (the readings below start the build in the background too).
    const db::OverdueFiguresProgress first
        = run([](SqliteConnection &c) { return db::buildOverdueFigures(c, 10); });
    EXPECT_EQ(first.built, 10);
    EXPECT_EQ(first.total, 48);
    EXPECT_FALSE(first.complete);
    // Nothing is known yet: the totals tell how far the build has come, the lists refuse.
    const auto part = awaitTask(repo.overdueTotals(kB1));
    ASSERT_TRUE(part.isSuccess());
    ASSERT_TRUE(part.value().building.has_value());
    EXPECT_DOUBLE_EQ(*part.value().building, 10.0 / 48.0);
    const auto page = awaitTask(repo.overduePage(kB1, std::nullopt, 4));
    if (page.isFailure()) { // unless the build in the background came through meanwhile
        EXPECT_TRUE(page.failure().hasCode(QStringLiteral("overdue_figures_building")));
    }

    // Writes meanwhile, of a customer the build passed and of one it has not reached, and a
    // customer new to the ledger before the build's place.
    run([&](SqliteConnection &c) {
        payInB1(c, customers.at(2), 15);
        payInB1(c, customers.at(40), 25);
    });
    addCustomer(QStringLiteral("a-new"), kB1);
    run([&](SqliteConnection &c) {
        insertCredit(c, QStringLiteral("k-new"), kB1, QStringLiteral("a-new"), 12, -2);
    });

    // The home's late collections wait for the build and answer once it is through.
    ReceivablesSummaryService summary(accessor(), clock, kIstanbul);
    const auto month = awaitTask(summary.computeReceivablesSummary(kB1));
    ASSERT_TRUE(month.isSuccess());
    EXPECT_FALSE(month.value().building.has_value());
    const auto done = awaitTask(repo.overdueTotals(kB1));
    ASSERT_TRUE(done.isSuccess());
    EXPECT_FALSE(done.value().building.has_value());
    expectUpToDate("built");

    // Built, an opening writes nothing of the figures.
    run([](SqliteConnection &c) { db::SchemaMigrator(c).selfHeal(); });
    const int changes = run([](SqliteConnection &c) {
        const int before = sqlite3_total_changes(c.handle());
        db::SchemaMigrator(c).selfHeal();
        return sqlite3_total_changes(c.handle()) - before;
    });
    EXPECT_EQ(changes, 0);
}

TEST_F(OverdueFiguresTest, TheFiguresAreKeptInTheWritesOwnTransaction)
{
    const auto keptCredits = [](SqliteConnection &c) {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM overdue_credit_figures")).toInt();
    };
    // Inside the writing transaction the figures already stand as its writes left them.
    const int inside = run([&](SqliteConnection &c) {
        return db::inTransaction(c, [&] {
            for (int i = 0; i < 20; ++i)
                insertCredit(c, QStringLiteral("m%1").arg(i), kB1, customers.at(1), 10, -i);
            return keptCredits(c);
        });
    });
    EXPECT_EQ(inside, 20);
    EXPECT_TRUE(figuresAreWhole());
    // A transaction given up takes its figures with it.
    const int given = run([&](SqliteConnection &c) {
        int during = 0;
        try {
            db::inTransaction(c, [&] {
                payInB1(c, customers.at(1), 500);
                during = keptCredits(c);
                throw std::runtime_error("given up");
            });
        } catch (const std::runtime_error &) { }
        return during;
    });
    EXPECT_EQ(given, 0) << "the payment settled every credit inside its transaction";
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM overdue_credit_figures")).toInt(), 20);
    EXPECT_TRUE(figuresAreWhole());
}

TEST_F(OverdueFiguresTest, ABulkWriteOfAWholeLedgerLeavesItsRowsToTheBuild)
{
    run([&](SqliteConnection &c) {
        db::inTransaction(c, [&] {
            db::markOverdueFiguresUnbuilt(c);
            db::BulkInserter bulk(c, db::Credit::table(),
                { "id", "user_id", "business_id", "customer_id", "total_amount", "due_date",
                    "status", "created_at" });
            for (int i = 0; i < 40; ++i)
                bulk.insert(QVariantList { QStringLiteral("bulk%1").arg(i), QStringLiteral("u1"),
                    kB1, customers.at(i % 10), 25.5, today() - 86400 * (i % 7),
                    QStringLiteral("pending"), today() - 50 * 86400 });
        });
    });
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM overdue_credit_figures")).toInt(), 0);
    EXPECT_TRUE(awaitTask(repo.overdueTotals(kB1)).value().building.has_value());
    ASSERT_TRUE(awaitTask(repo.buildFigures()).isSuccess());
    expectUpToDate("built after the bulk write");
    EXPECT_EQ(awaitTask(repo.overdueTotals(kB1)).value().customers, 10);
}

TEST_F(OverdueFiguresTest, SumsOverDueDatesEqualTheDaysThoughTheyReadWholeSpans)
{
    // Credits due at moments spread over five days around today (a few hours and seconds
    // apart, as downloaded due dates may be), of customers of b1 (every sixth is of b2), some
    // overdue, some not.
    run([&](SqliteConnection &c) {
        for (int i = 0; i < 60; ++i)
            c.execute(QStringLiteral("INSERT INTO credits (id, user_id, business_id, customer_id, "
                                     "total_amount, due_date, status, created_at) VALUES (?, "
                                     "'u1', 'b1', ?, ?, ?, 'pending', ?)"),
                { QStringLiteral("s%1").arg(i), customers.at((i % 8) * 6 + i % 5), 10.0 + i,
                    today() + (i - 30) * 7'919, today() - 40 * 86400 });
    });
    ASSERT_TRUE(figuresAreWhole());
    const qint64 spanStart = (today() / db::kOverdueSpanSeconds) * db::kOverdueSpanSeconds;
    struct Case
    {
        const char *what;
        std::optional<qint64> from;
        qint64 bound;
    };
    const Case cases[] = {
        { "overdue: everything before today", std::nullopt, today() },
        { "before a span's start", std::nullopt, spanStart },
        { "before every due date", std::nullopt, today() - 10 * 86400 },
        { "the week ahead", today(), today() + 7 * 86400 + 1 },
        { "a few hours within one span", spanStart + 3 * 3600, spanStart + 9 * 3600 },
        { "exactly one span", spanStart, spanStart + db::kOverdueSpanSeconds },
        { "two cut spans and the whole ones between", today() - 2 * 86400 + 1,
            today() + 86400 - 1 },
        { "nothing", today(), today() },
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(dueSums(k.from, k.bound), daysSum(k.from, k.bound));
    }
    // Due moments a few hours apart: the spans hold a row per day, fewer than the due dates.
    EXPECT_LT(scalar(QStringLiteral("SELECT COUNT(*) FROM overdue_span_totals")).toInt(),
        scalar(QStringLiteral("SELECT COUNT(*) FROM overdue_day_figures")).toInt() / 4);

    // A file of the release before the spans: its figures stand, its spans are added up from
    // its days at the opening, and nothing is built again.
    dropSpans();
    run([](SqliteConnection &c) { db::SchemaMigrator(c).selfHeal(); });
    const auto totals = awaitTask(repo.overdueTotals(kB1));
    ASSERT_TRUE(totals.isSuccess());
    EXPECT_FALSE(totals.value().building.has_value());
    expectUpToDate("spans added up at the opening");
}

TEST_F(OverdueFiguresTest, DayFiguresWrittenWithoutTheProgramsStepKeepTheirSpans)
{
    creditsOverManyDays();
    ASSERT_TRUE(figuresAreWhole());
    const qint64 span = today() / db::kOverdueSpanSeconds;
    const auto dayAt = [&](qint64 offset) { return QVariant(today() + offset); };
    // What the step of a release that keeps only the days writes, statement by statement.
    struct Case
    {
        const char *write;
        QString sql;
        QVariantList args;
    };
    const Case cases[] = {
        { "a day's figures grow",
            QStringLiteral("UPDATE overdue_day_figures SET kurus = kurus + 1250, credits = "
                           "credits + 1 WHERE business_id = 'b1' AND due = (SELECT MIN(due) FROM "
                           "overdue_day_figures WHERE business_id = 'b1' AND due >= ?)"),
            { dayAt(0) } },
        { "a new due moment in a span that has days",
            QStringLiteral("INSERT INTO overdue_day_figures (business_id, due, kurus, credits, "
                           "first_customers) VALUES ('b1', ?, 990, 1, 1)"),
            { dayAt(3 * 3600 + 17) } },
        { "a new due moment in a span of its own",
            QStringLiteral("INSERT INTO overdue_day_figures (business_id, due, kurus, credits, "
                           "first_customers) VALUES ('b2', ?, 4000, 2, 1)"),
            { dayAt(-40 * 86400) } },
        { "a day's first customer leaves it",
            QStringLiteral("UPDATE overdue_day_figures SET first_customers = first_customers - 1 "
                           "WHERE business_id = 'b1' AND due = ?"),
            { dayAt(3 * 3600 + 17) } },
        { "a day moved to another span and business",
            QStringLiteral("UPDATE overdue_day_figures SET due = due + 2 * 86400, business_id = "
                           "'b2' WHERE business_id = 'b1' AND due = ?"),
            { dayAt(3 * 3600 + 17) } },
        { "the only day of a span emptied",
            QStringLiteral("DELETE FROM overdue_day_figures WHERE business_id = 'b2' AND due = ?"),
            { dayAt(-40 * 86400) } },
        { "a day before 1970 goes",
            QStringLiteral("DELETE FROM overdue_day_figures WHERE due = -86399"), {} },
        { "every day of a span goes at once",
            QStringLiteral("DELETE FROM overdue_day_figures WHERE business_id = 'b1' AND due >= ? "
                           "AND due < ?"),
            { span * db::kOverdueSpanSeconds - 86400, span * db::kOverdueSpanSeconds } },
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.write);
        const int before = scalar(QStringLiteral("SELECT total_changes()")).toInt();
        exec(k.sql, k.args);
        ASSERT_GT(scalar(QStringLiteral("SELECT total_changes()")).toInt(), before)
            << "the write changed no day";
        EXPECT_EQ(run([](SqliteConnection &c) { return db::keptOverdueFigures(c).spans; }),
            spansOfTheDays());
        for (const auto &[from, bound] :
            { std::pair<std::optional<qint64>, qint64> { std::nullopt, today() },
                { today(), today() + 7 * 86400 + 1 }, { std::nullopt, today() + 30 * 86400 } })
            EXPECT_EQ(dueSums(from, bound), daysSum(from, bound));
    }

    // The days are the rule's again once built anew.
    run([](SqliteConnection &c) {
        db::inTransaction(c, [&] { db::markOverdueFiguresUnbuilt(c); });
    });
    ASSERT_TRUE(awaitTask(repo.buildFigures()).isSuccess());
    ASSERT_TRUE(figuresAreWhole());

    // The release before this one kept its spans beside the days with a step of its own, in a
    // table nothing here keeps: its writes do not count twice, and the next opening drops it
    // (that release adds its spans up again when it finds none).
    exec(QStringLiteral("CREATE TABLE overdue_span_figures (business_id TEXT NOT NULL, span "
                        "INTEGER NOT NULL, kurus INTEGER NOT NULL, credits INTEGER NOT NULL, "
                        "first_customers INTEGER NOT NULL, PRIMARY KEY (business_id, span))"));
    exec(QStringLiteral("INSERT INTO overdue_span_figures SELECT * FROM overdue_span_totals"));
    run([&](SqliteConnection &c) { payInB1(c, customers.at(3), 44.5); });
    run([](SqliteConnection &c) { db::SchemaMigrator(c).selfHeal(); });
    EXPECT_FALSE(
        scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'overdue_span_figures'"))
            .isValid());
    expectUpToDate("a payment of this release and an opening");
}

TEST_F(OverdueFiguresTest, AnOpeningFindsSpansOutOfStepAndAddsThemUpAgain)
{
    creditsOverManyDays();
    struct Case
    {
        const char *what;
        std::function<void()> leave;
        /// Whether the spans are left to be read (and differ from the days).
        bool readable;
    };
    const Case cases[] = {
        { "a writer without the spans' triggers",
            [&] {
                exec(QStringLiteral("DROP TRIGGER overdue_span_totals_day_update"));
                run([&](SqliteConnection &c) { payInB1(c, customers.at(4), 31); });
            },
            true },
        { "the spans emptied alone",
            [&] { exec(QStringLiteral("DELETE FROM overdue_span_totals")); }, true },
        { "a file of the release before the spans", [&] { dropSpans(); }, false },
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(figuresAreWhole());
        k.leave();
        if (k.readable) {
            EXPECT_FALSE(figuresAreWhole());
        }
        // Few days: the opening adds them up at once; nothing else is built again.
        run([](SqliteConnection &c) { db::SchemaMigrator(c).selfHeal(); });
        EXPECT_FALSE(run([](SqliteConnection &c) { return db::overdueSpansFilling(c); }));
        EXPECT_FALSE(awaitTask(repo.overdueTotals(kB1)).value().building.has_value());
        expectUpToDate(k.what);
    }
}

TEST_F(OverdueFiguresTest, SpansAddedUpInTheBackgroundReadRightAtEveryStep)
{
    creditsOverManyDays();
    run([](SqliteConnection &c) { db::inTransaction(c, [&] { db::beginOverdueSpanFill(c); }); });
    const auto sumsAreTheDays = [&] {
        for (const auto &[from, bound] :
            { std::pair<std::optional<qint64>, qint64> { std::nullopt, today() },
                { today(), today() + 7 * 86400 + 1 }, { today() - 3 * 86400 + 5, today() + 1 } })
            EXPECT_EQ(dueSums(from, bound), daysSum(from, bound));
    };
    // A few days a job, with writes between the jobs, before and after the fill's place: the
    // sums read right all along, and the spans are whole at the end.
    int jobs = 0;
    for (bool done = false; !done; ++jobs) {
        ASSERT_LT(jobs, 200) << "the fill does not come through";
        sumsAreTheDays();
        run([&](SqliteConnection &c) {
            if (jobs % 2 == 0)
                payInB1(c, customers.at(jobs % 30), 6.5);
            else
                insertCredit(c, QStringLiteral("f%1").arg(jobs), jobs % 3 ? kB1 : kB2,
                    customers.at(jobs % 3 ? 1 : 5), 12, jobs % 9 - 5);
        });
        done = run([](SqliteConnection &c) {
            return db::inTransaction(c, [&] { return db::fillOverdueSpans(c, 3); });
        });
    }
    EXPECT_GT(jobs, 5);
    sumsAreTheDays();
    expectUpToDate("filled a few days a job");

    // The program's own path: the totals start the fill in the background and read right
    // meanwhile.
    run([](SqliteConnection &c) { db::inTransaction(c, [&] { db::beginOverdueSpanFill(c); }); });
    const auto during = awaitTask(repo.overdueTotals(kB1));
    ASSERT_TRUE(during.isSuccess());
    EXPECT_FALSE(during.value().building.has_value());
    EXPECT_EQ(qint64(std::llround(during.value().total * 100)), daysSum(std::nullopt, today())[0]);
    ASSERT_TRUE(eventually(
        [&] { return !run([](SqliteConnection &c) { return db::overdueSpansFilling(c); }); }));
    expectUpToDate("filled in the background");
}

TEST(OverdueFigures, AConnectionWithoutTheKeepingCannotWriteTheLedger)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("defter.db"));
    TestLedger ledger({ .path = path });
    ledger.sync([](SqliteConnection &c) {
        c.exec(
            QStringLiteral("INSERT INTO businesses (id, user_id, name) VALUES ('b1', 'u1', 'b')"));
        c.exec(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name) VALUES "
                              "('c1', 'u1', 'b1', 'A')"));
    });
    // A plain SQLite connection (a tool, an older program) has no overdue_touch: its write of
    // a credit fails instead of leaving the figures behind.
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
    const int rc = sqlite3_exec(raw,
        "INSERT INTO credits (id, user_id, business_id, customer_id, total_amount, due_date, "
        "status) VALUES ('k1', 'u1', 'b1', 'c1', 80, 1700000000, 'pending')",
        nullptr, nullptr, nullptr);
    const std::string message = sqlite3_errmsg(raw);
    sqlite3_close(raw);
    EXPECT_NE(rc, SQLITE_OK);
    EXPECT_NE(message.find("overdue_touch"), std::string::npos) << message;
    EXPECT_EQ(ledger.scalar(QStringLiteral("SELECT COUNT(*) FROM credits")).toInt(), 0);
}

TEST(OverdueFigures, AWriteOfASecondConnectionKeepsTheFigures)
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
        // Another connection to the same file: the file's triggers keep the figures in its own
        // write.
        SqliteConnection other(path);
        other.exec(QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, "
                                  "sale_number, sale_type, total_amount, status, sale_date) "
                                  "VALUES ('p1', 'u1', 'b1', 'c1', 'ODM-1', 'payment', 80, "
                                  "'completed', 0)"));
    }
    const auto second = awaitTask(repo.overdueTotals(QStringLiteral("b1")));
    ASSERT_TRUE(second.isSuccess());
    EXPECT_EQ(second.value().customers, 1);
    EXPECT_EQ(second.value().total, 20.0);
}

} // namespace
} // namespace kp::test
