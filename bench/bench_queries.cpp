// The ledger's read paths at scale on an encrypted ledger (raw 32-byte key, 4096-byte cipher
// pages, WAL), each against its target:
//
//  - overdue_list: overdueByCustomer over 200k credits of 4000 customers (target < 100 ms);
//    overdue_first_page: the list as its screen opens, its totals and its first page of 50
//    (target < 100 ms), both read from the overdue figures the writers keep.
//  - customer_list: the customer list's first page (20 rows) at 100k customers, by name, by
//    balance and newest first, through CustomerRepository (target < 20 ms each).
//  - customer_search: a search keystroke's database work as the list makes it (first page in
//    name order, count and total, the count capped at the list's 1,000) at 100k and 1M
//    customers, for the hard cases: one letter, two, a text whose matches sort last, texts no
//    name holds, one with more than 5,000 matches, one that finds a single customer (target
//    <= 20 ms at 100k, <= 50 ms at 1M); customer_search_every_match: the exact count and total
//    that go on from the capped count, off the keystroke, with its longest job (reported
//    without a target).
//  - collection_screen_opens: the collection screen's opening as it reads it (the overdue
//    totals, the overdue tab's first page of 50, the upcoming tab's first 200 credits and their
//    count) right after a payment of one customer, at 2.5M credits (833,334 customers) and 10M
//    (3,333,334), each credit due at a moment of its own within its day: its database work,
//    target <= 50 ms, with the totals summed over every due moment beside it (reported);
//    _first: the same opening with the
//    connection's page cache emptied first, as the first opening after a start (target the
//    same). overdue_next_page: a "load more" from the end of the first page (target 50 ms).
//    overdue_whole_list: the reminder batch's whole list, a range of 500 debtors per job,
//    with its longest job (reported, the longest job under 250 ms).
//  - overdue_writer_cost: what a writer pays for the figures, at 2.5M credits: a credit sale
//    and a payment through the ledger writer for a customer with three credits, each in its
//    own transaction, and the keeping of that customer's figures alone (reported beside the
//    figure measured from outside: about 0.43 ms). overdue_span_fill: the spans of those
//    credits' days added up again in the background (a file whose spans were not kept), its
//    longest job (target < 250 ms) and the totals read before it is through (reported). The
//    figures' first build of each ledger is
//    printed as it is built (the migration a ledger of an earlier release runs in the
//    background).
//  - transaction_list: a page (20 rows, the first and the 50th) of the business's ledger in
//    date order through TransactionRepository at 32k, 320k, 3.2M and 10M sales (target < 20 ms
//    at any size); and the home's figures (counts, totals, recent rows, the first page of 40,000
//    debtors) on the same ledgers, reported without a target. Each size up to 3.2M runs first
//    without the date and debtor indexes (the plans of earlier releases), then with them.
//
// The ledgers are built once per run with one cached prepared insert per table in one
// transaction, in a temporary folder that goes away with the run. Run with ./dev bench.

#include "bench_verdict.h"
#include "features/customers/customer_list_screen_state.h"
#include "features/customers/customer_repository.h"
#include "features/customers/database_customer_directory.h"
#include "features/customers/whatsapp_messages.h"
#include "features/home/dashboard_repository.h"
#include "features/ledger/ledger_writer.h"
#include "features/ledger/receivables_repository.h"
#include "features/ledger/transaction_repository.h"

#include "bench_support.h"
#include "support/earlier_search_keys.h"

#include "database/bulk_inserter.h"
#include "database/customer_search_keys.h"
#include "database/migrations/overdue_figures.h"
#include "database/migrations/schema_migrator.h"
#include "database/wal_checkpoints.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <optional>

using namespace kp;
using namespace kp::bench;
using kp::db::SqliteConnection;

namespace {

constexpr int kOverdueCustomers = 4000;
constexpr int kCreditsPerCustomer = 50;
constexpr int kListCustomers = 100'000;
const QString kBusiness = QStringLiteral("b1");

/// Builds the ledger's overdue figures, as a ledger of an earlier release does in the background
/// at its first opening, and prints how long it took.
void buildFigures(EncryptedLedger &ledger)
{
    QElapsedTimer building;
    building.start();
    ReceivablesRepository repo(db::DatabaseHandle(ledger.database.get()));
    const auto built = await(repo.buildFigures());
    std::fprintf(stderr, "the overdue figures of %s took %lld ms to build%s\n",
        qPrintable(QFileInfo(ledger.path).fileName()), building.elapsed(),
        built.isSuccess() ? "" : " (failed)");
}

/// 200k credits of 4000 customers, due from 200 days ago to 40 days ahead, each customer having
/// paid about a third of what it owes.
EncryptedLedger &receivablesLedger()
{
    auto &ledger = ledgers()[QStringLiteral("receivables.db")];
    if (ledger)
        return *ledger;
    std::fprintf(stderr, "building an encrypted ledger with %d credits...\n",
        kOverdueCustomers * kCreditsPerCustomer);
    ledger = std::make_unique<EncryptedLedger>(QStringLiteral("receivables.db"));
    ledger->executor.runSync([](SqliteConnection &c) {
        db::inTransaction(c, [&] {
            // A whole ledger written at once: its figures are built after it, once each.
            db::markOverdueFiguresUnbuilt(c);
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            c.execute(QStringLiteral(
                          "INSERT INTO businesses (id, user_id, name) VALUES (?, 'u1', 'Toptan')"),
                { kBusiness });
            insertAll(c,
                QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, phone) "
                               "VALUES (?, 'u1', ?, ?, '0532 000 00 00')"),
                kOverdueCustomers, [](int i) -> std::optional<QVariantList> {
                    return QVariantList { QStringLiteral("k%1").arg(i), kBusiness,
                        QStringLiteral("Bayi %1").arg(i) };
                });
            insertAll(c,
                QStringLiteral("INSERT INTO credits (id, user_id, business_id, customer_id, "
                               "total_amount, due_date, status, created_at, updated_at) "
                               "VALUES (?, 'u1', ?, ?, 100, ?, 'pending', ?, ?)"),
                kOverdueCustomers * kCreditsPerCustomer,
                [now](int i) -> std::optional<QVariantList> {
                    const qint64 due = now + qint64((i * 7919) % 240 - 200) * 86400;
                    return QVariantList { QStringLiteral("r%1").arg(i), kBusiness,
                        QStringLiteral("k%1").arg(i % kOverdueCustomers), due, due - 30 * 86400,
                        due - 30 * 86400 };
                });
            insertAll(c,
                QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, "
                               "sale_number, sale_type, total_amount, paid_amount, sale_date) "
                               "VALUES (?, 'u1', ?, ?, ?, 'payment', 1700, 1700, ?)"),
                kOverdueCustomers, [now](int i) -> std::optional<QVariantList> {
                    return QVariantList { QStringLiteral("pay%1").arg(i), kBusiness,
                        QStringLiteral("k%1").arg(i), QStringLiteral("ODM-%1").arg(i), now };
                });
        });
    });
    buildFigures(*ledger);
    return *ledger;
}

/// A payment of one debtor (another each time, of the ids `pattern` gives below `customers`),
/// outside the timing: the screen that opens next must show it.
void writeOnePayment(
    benchmark::State &state, EncryptedLedger &ledger, const QString &pattern, int customers)
{
    state.PauseTiming();
    static int serial = 0;
    const int n = ++serial;
    ledger.executor.runSync([n, pattern, customers](SqliteConnection &c) {
        c.execute(QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, "
                                 "sale_number, sale_type, total_amount, paid_amount, sale_date) "
                                 "VALUES (?, 'u1', ?, ?, ?, 'payment', 5, 5, ?)"),
            { QStringLiteral("bench-pay-%1").arg(n), kBusiness,
                pattern.arg(qint64(n) * 7919 % customers), QStringLiteral("BNC-%1").arg(n),
                QDateTime::currentSecsSinceEpoch() });
    });
    state.ResumeTiming();
}

void overdueList(benchmark::State &state)
{
    EncryptedLedger &ledger = receivablesLedger();
    ReceivablesRepository repo(db::DatabaseHandle(ledger.database.get()));
    qsizetype customers = 0;
    for (auto _ : state) {
        writeOnePayment(state, ledger, QStringLiteral("k%1"), kOverdueCustomers);
        const auto summaries = await(repo.overdueByCustomer(kBusiness));
        if (summaries.isFailure()) {
            state.SkipWithError(summaries.failure().message().toStdString().c_str());
            break;
        }
        customers = summaries.value().size();
    }
    state.counters["customers"] = double(customers);
}

/// The overdue list as its screen opens: the totals of its header, then its first page.
void overdueFirstPage(benchmark::State &state)
{
    EncryptedLedger &ledger = receivablesLedger();
    ReceivablesRepository repo(db::DatabaseHandle(ledger.database.get()));
    qsizetype rows = 0;
    for (auto _ : state) {
        writeOnePayment(state, ledger, QStringLiteral("k%1"), kOverdueCustomers);
        const auto totals = await(repo.overdueTotals(kBusiness));
        const auto page = await(repo.overduePage(kBusiness, std::nullopt, 50));
        if (totals.isFailure() || page.isFailure()) {
            state.SkipWithError("the overdue list could not be read");
            break;
        }
        rows = page.value().rows.size();
    }
    state.counters["rows"] = double(rows);
}

/// 100k customers of one business with Turkish names, balances from −500 to 5000 and creation
/// times spread over three years; every tenth one deleted.
EncryptedLedger &customerLedger(int count = kListCustomers)
{
    const QString name = QStringLiteral("customers-%1.db").arg(count);
    auto &ledger = ledgers()[name];
    if (ledger)
        return *ledger;
    std::fprintf(stderr, "building an encrypted ledger with %d customers...\n", count);
    ledger = std::make_unique<EncryptedLedger>(name);
    ledger->executor.runSync([count](SqliteConnection &c) {
        db::inTransaction(c, [&] {
            c.execute(QStringLiteral(
                          "INSERT INTO businesses (id, user_id, name) VALUES (?, 'u1', 'Market')"),
                { kBusiness });
            const QStringList first { QStringLiteral("Ayşe"), QStringLiteral("Çağrı"),
                QStringLiteral("İsmail"), QStringLiteral("Ömer"), QStringLiteral("Şule"),
                QStringLiteral("Ümit"), QStringLiteral("Irmak"), QStringLiteral("Zeynep") };
            QRandomGenerator random(16);
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            insertAll(c,
                QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, balance, "
                               "is_active, deleted_at, created_at, updated_at) "
                               "VALUES (?, 'u1', ?, ?, ?, ?, ?, ?, ?)"),
                count, [&](int i) -> std::optional<QVariantList> {
                    const bool deleted = i % 10 == 9;
                    const qint64 created = now - qint64(random.bounded(3 * 365 * 86400));
                    return QVariantList { QStringLiteral("m%1").arg(i), kBusiness,
                        first[random.bounded(first.size())] + QStringLiteral(" %1").arg(i),
                        double(random.bounded(-50000, 500000)) / 100.0, deleted ? 0 : 1,
                        deleted ? QVariant(now) : QVariant(), created, created };
                });
            // The whole index, as the opening and the catch-up after the home leave it.
            QElapsedTimer indexing;
            indexing.start();
            db::catchUpCustomerSearchGrams(c, std::numeric_limits<qint64>::max());
            std::fprintf(
                stderr, "the gram index of %d customers took %lld ms\n", count, indexing.elapsed());
        });
    });
    return *ledger;
}

void customerListFirstPage(benchmark::State &state)
{
    EncryptedLedger &ledger = customerLedger();
    CustomerRepository repo(db::DatabaseHandle(ledger.database.get()));
    const auto sort = CustomerSortOption(state.range(0));
    qsizetype rows = 0;
    for (auto _ : state) {
        const auto page
            = await(repo.listCustomers({ .businessId = kBusiness, .limit = 20, .sort = sort }));
        if (page.isFailure()) {
            state.SkipWithError(page.failure().message().toStdString().c_str());
            break;
        }
        rows = page.value().size();
    }
    state.counters["rows"] = double(rows);
    state.SetLabel(customerSortOptionText(sort).toStdString());
}

constexpr int kLedgerCustomers = 40'000;

/// The indexes the ledger list and the home read by; dropped for the runs that measure the
/// plans without them.
const QStringList &listIndexes()
{
    static const QStringList names { QStringLiteral("idx_sales_business_date"),
        QStringLiteral("idx_sales_customer_date"), QStringLiteral("idx_sales_type_date"),
        QStringLiteral("idx_customers_debtors") };
    return names;
}

/// `sales` ledger rows of one business (credit sales, cash sales and payments, a minute apart,
/// newest today) over 40,000 customers who all owe something.
EncryptedLedger &salesLedger(int sales)
{
    const QString name = QStringLiteral("ledger-%1.db").arg(sales);
    auto &ledger = ledgers()[name];
    if (ledger)
        return *ledger;
    std::fprintf(stderr, "building an encrypted ledger with %d sales...\n", sales);
    ledger = std::make_unique<EncryptedLedger>(name);
    ledger->executor.runSync([sales](SqliteConnection &c) {
        db::inTransaction(c, [&] {
            c.execute(QStringLiteral(
                          "INSERT INTO businesses (id, user_id, name) VALUES (?, 'u1', 'Toptan')"),
                { kBusiness });
            db::BulkInserter customers(c, db::Customer::table(),
                { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                    QStringLiteral("name"), QStringLiteral("balance") });
            for (int i = 0; i < kLedgerCustomers; ++i)
                customers.row(QStringLiteral("c%1").arg(i), "u1", kBusiness,
                    QStringLiteral("Müşteri %1").arg(i), 1.0 + i % 997);
            db::BulkInserter rows(c, db::Sale::table(),
                { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                    QStringLiteral("customer_id"), QStringLiteral("sale_number"),
                    QStringLiteral("sale_type"), QStringLiteral("total_amount"),
                    QStringLiteral("sale_date"), QStringLiteral("status") });
            const qint64 newest = QDateTime::currentSecsSinceEpoch();
            const char *types[] = { "credit", "credit", "cash", "payment" };
            for (int i = 0; i < sales; ++i) {
                const qint64 when = newest - qint64(sales - i) * 60;
                rows.row(QStringLiteral("s%1").arg(i), "u1", kBusiness,
                    QStringLiteral("c%1").arg(i % kLedgerCustomers), QStringLiteral("N-%1").arg(i),
                    types[i % 4], 50.0, when, "completed");
            }
        });
    });
    return *ledger;
}

/// Drops the list indexes (indexed = false) or builds them again (true), outside the timing.
void useListIndexes(EncryptedLedger &ledger, bool indexed)
{
    ledger.executor.runSync([indexed](SqliteConnection &c) {
        if (indexed) {
            db::SchemaMigrator(c).createQueryIndexes();
            return;
        }
        for (const QString &index : listIndexes())
            c.exec(QStringLiteral("DROP INDEX IF EXISTS ") + index);
    });
}

void transactionListPage(benchmark::State &state)
{
    EncryptedLedger &ledger = salesLedger(int(state.range(0)));
    useListIndexes(ledger, state.range(1) != 0);
    TransactionRepository repo(db::DatabaseHandle(ledger.database.get()));
    const int offset = int(state.range(2));
    qsizetype rows = 0;
    for (auto _ : state) {
        const auto page = await(repo.getSales({ .businessId = kBusiness, .offset = offset }));
        if (page.isFailure()) {
            state.SkipWithError(page.failure().message().toStdString().c_str());
            break;
        }
        rows = page.value().size();
    }
    state.counters["rows"] = double(rows);
    state.SetLabel(state.range(1) ? "indexed" : "without the list indexes");
}

void homeFigures(benchmark::State &state)
{
    EncryptedLedger &ledger = salesLedger(int(state.range(0)));
    useListIndexes(ledger, state.range(1) != 0);
    db::DatabaseHandle handle(ledger.database.get());
    const QDateTime startOfToday(QDate::currentDate(), QTime(0, 0));
    qsizetype debtors = 0;
    for (auto _ : state) {
        auto reading = handle.job([startOfToday](SqliteConnection &c) {
            return dashboard_sql::readDashboard(c, kBusiness, true, startOfToday);
        });
        const auto figures = await(std::move(reading));
        if (figures.isFailure()) {
            state.SkipWithError(figures.failure().message().toStdString().c_str());
            break;
        }
        debtors = figures.value().debtors.size();
    }
    state.counters["debtor_rows"] = double(debtors);
    state.SetLabel(state.range(1) ? "indexed" : "without the list indexes");
}

/// The texts of the customer searches, the hard cases of a list in name order: one letter most
/// names hold ("a"), two letters an eighth hold ("me", every "Ömer"), three letters whose
/// matches all sort last ("zey", every "Zeynep"), three letters and two letters no name holds
/// ("qwx", "xq"), a text an eighth hold (more than 5,000 matches from 100,000 customers:
/// "ayse"), and one that finds one customer (by its number).
QString customerSearchText(int text, int customers)
{
    const QString texts[] = { QStringLiteral("a"), QStringLiteral("me"), QStringLiteral("zey"),
        QStringLiteral("qwx"), QStringLiteral("xq"), QStringLiteral("ayse"),
        QStringLiteral(" %1").arg(customers - 12) };
    return texts[text];
}

constexpr int kSearchTexts = 7;

/// One search as the customer list makes it after the typing pause: the first page and the
/// count and total of the matches, the count capped as the list asks it (kCountCap: a text
/// that finds more shows "1.000+" until every match is counted off the keystroke).
void customerSearch(benchmark::State &state)
{
    const int count = int(state.range(0));
    EncryptedLedger &ledger = customerLedger(count);
    CustomerRepository repo(db::DatabaseHandle(ledger.database.get()));
    const QString text = customerSearchText(int(state.range(1)), count);
    state.SetLabel(("\"" + text + "\"").toStdString());
    qsizetype rows = 0;
    int matches = 0;
    for (auto _ : state) {
        auto listing = repo.listCustomers({ .businessId = kBusiness, .search = text, .limit = 20 });
        auto summing = repo.loadSummary(
            kBusiness, std::nullopt, text, { .countCap = CustomerListScreenState::kCountCap });
        const auto page = await(std::move(listing));
        const auto summary = await(std::move(summing));
        if (page.isFailure() || summary.isFailure()) {
            state.SkipWithError("the search failed");
            break;
        }
        rows = page.value().size();
        matches = summary.value().capped ? -summary.value().count : summary.value().count;
    }
    state.counters["rows"] = double(rows);
    // A capped count is reported as its negative.
    state.counters["matches"] = matches;
}

/// The count and total of every match that goes on from a capped count, off the keystroke, as
/// the list reads it: a range of search keys per job, so the next keystroke's page waits for
/// one job at most. Reported (the capped count before it untimed) with the longest job,
/// without a target.
void customerSearchEveryMatch(benchmark::State &state)
{
    const int count = int(state.range(0));
    EncryptedLedger &ledger = customerLedger(count);
    const db::DatabaseHandle handle(ledger.database.get());
    DatabaseCustomerDirectory directory(handle, std::make_shared<CustomerRepository>(handle),
        [](QString) -> QCoro::Task<int> { co_return 0; });
    const QString text = customerSearchText(5, count);
    int matches = 0;
    double longestJobMs = 0;
    for (auto _ : state) {
        CustomerPageQuery q;
        q.businessId = kBusiness;
        q.search = text;
        q.countCap = CustomerListScreenState::kCountCap;
        state.PauseTiming();
        const auto capped = await(directory.summary(q));
        state.ResumeTiming();
        if (capped.isFailure()) {
            state.SkipWithError("the count failed");
            break;
        }
        q.countCap = 0;
        q.goOnFrom = capped.value();
        QElapsedTimer sinceAsked;
        sinceAsked.start();
        // Between two jobs: the time since the last is the longest the database thread was held.
        q.stillWanted = [&] {
            longestJobMs = std::max(longestJobMs, double(sinceAsked.nsecsElapsed()) / 1e6);
            sinceAsked.restart();
            return true;
        };
        const auto summary = await(directory.summary(q));
        longestJobMs = std::max(longestJobMs, double(sinceAsked.nsecsElapsed()) / 1e6);
        if (summary.isFailure()) {
            state.SkipWithError("the count failed");
            break;
        }
        matches = summary.value().count;
    }
    state.counters["matches"] = matches;
    state.counters["longest_job_ms"] = longestJobMs;
}

/// What the catch-up of a ledger of the release before the keys' places took, once: the
/// opening's share, the batches after it (with the longest, which is what a screen may wait
/// behind), and the search keystrokes made meanwhile (database work, the slowest).
struct SearchCatchUpFigures
{
    double openingMs = -1;
    double wholeMs = 0;
    double longestBatchMs = 0;
    int batches = 0;
    /// The merge jobs of the gram index beside the batches, and the longest of them.
    double longestMergeMs = 0;
    /// The longest work of a merge job before its commit (the commit writes the pages to the
    /// ledger's log, and every thousand pages copies them into the file).
    double longestMergeWorkMs = 0;
    int merges = 0;
    /// The log's checkpoints taken between the jobs, and the longest of them.
    double longestCheckpointMs = 0;
    int checkpoints = 0;
    double slowestKeystrokeMs = 0;
    int keystrokes = 0;
};
SearchCatchUpFigures g_searchCatchUp;

/// The 1M customers' keys turned back into those of the release before the places (no place
/// column, the name order's wider index; the full gram index stands for that release's, a
/// ledger's worth of grams the catch-up has to empty), then opened as that ledger's first
/// opening does and caught up a batch per job, as after the home, with a keystroke ("ayse",
/// "a", "qwx" in turn: its page and capped count) every 200 batches. It leaves the ledger as
/// every other run finds it: every key placed.
void customerSearchCatchUpAfterUpgrade(benchmark::State &state)
{
    const int count = int(state.range(0));
    EncryptedLedger &ledger = customerLedger(count);
    CustomerRepository repo(db::DatabaseHandle(ledger.database.get()));
    for (auto _ : state) {
        state.PauseTiming();
        ledger.executor.runSync(
            [](SqliteConnection &c) { test::putSearchKeysInTheirEarlierShape(c); });
        state.ResumeTiming();
        SearchCatchUpFigures f;
        QElapsedTimer whole;
        whole.start();
        ledger.executor.runSync([](SqliteConnection &c) {
            db::inTransaction(c, [&] { db::ensureCustomerSearchKeys(c); });
        });
        f.openingMs = double(whole.nsecsElapsed()) / 1e6;
        const QString texts[]
            = { QStringLiteral("ayse"), QStringLiteral("a"), QStringLiteral("qwx") };
        // As the program's catch-up does: the commits leave the log to a checkpoint in a job of
        // its own between the jobs.
        ledger.executor.runSync([](SqliteConnection &c) { db::deferWalCheckpoints(c); });
        const auto checkpoint = [&] {
            QElapsedTimer between;
            between.start();
            if (ledger.executor.runSync(
                    [](SqliteConnection &c) { return db::checkpointWalBetweenJobs(c); })) {
                f.longestCheckpointMs
                    = std::max(f.longestCheckpointMs, double(between.nsecsElapsed()) / 1e6);
                ++f.checkpoints;
            }
        };
        for (qint64 behind = 1; behind > 0;) {
            QElapsedTimer one;
            one.start();
            double workMs = 0;
            behind = ledger.executor.runSync([&](SqliteConnection &c) {
                return db::inTransaction(c, [&] {
                    QElapsedTimer work;
                    work.start();
                    const qint64 left = db::catchUpCustomerSearchGrams(c).behind;
                    workMs = double(work.nsecsElapsed()) / 1e6;
                    return left;
                });
            });
            const double batchMs = double(one.nsecsElapsed()) / 1e6;
            // The commit is where the gram index writes its pending grams and merges segments.
            if (batchMs > 100)
                std::fprintf(stderr,
                    "  catch-up batch %d: %.0f ms, %.0f of it before the commit (%lld behind "
                    "after it)\n",
                    f.batches + 1, batchMs, workMs, behind);
            f.longestBatchMs = std::max(f.longestBatchMs, batchMs);
            checkpoint();
            // As the program's catch-up does: the gram index's segments merged in jobs of
            // bounded steps, as many as fit in a job's time, after each batch as far as merging
            // is due.
            for (bool due = true; due;) {
                QElapsedTimer merging;
                merging.start();
                double workMs = 0;
                due = ledger.executor.runSync([&](SqliteConnection &c) {
                    return db::inTransaction(c, [&] {
                        QElapsedTimer work;
                        work.start();
                        const bool more = db::mergeCustomerSearchGrams(
                            c, db::kCustomerSearchMergePages, db::kCustomerSearchMergeJobMs);
                        workMs = double(work.nsecsElapsed()) / 1e6;
                        return more;
                    });
                });
                const double mergeMs = double(merging.nsecsElapsed()) / 1e6;
                if (mergeMs > 100)
                    std::fprintf(stderr,
                        "  merge after batch %d: %.0f ms, %.0f of it before the commit\n",
                        f.batches + 1, mergeMs, workMs);
                f.longestMergeMs = std::max(f.longestMergeMs, mergeMs);
                f.longestMergeWorkMs = std::max(f.longestMergeWorkMs, workMs);
                ++f.merges;
                checkpoint();
            }
            if (++f.batches % 200 == 0) {
                const QString &text = texts[f.keystrokes++ % 3];
                QElapsedTimer keystroke;
                keystroke.start();
                auto listing
                    = repo.listCustomers({ .businessId = kBusiness, .search = text, .limit = 20 });
                auto summing = repo.loadSummary(kBusiness, std::nullopt, text,
                    { .countCap = CustomerListScreenState::kCountCap });
                const bool ok = await(std::move(listing)).isSuccess()
                    && await(std::move(summing)).isSuccess();
                const double keystrokeMs = double(keystroke.nsecsElapsed()) / 1e6;
                if (keystrokeMs > 100)
                    std::fprintf(stderr, "  keystroke \"%s\" after batch %d: %.0f ms\n",
                        qPrintable(text), f.batches, keystrokeMs);
                f.slowestKeystrokeMs = std::max(f.slowestKeystrokeMs, keystrokeMs);
                if (!ok) {
                    state.SkipWithError("a search during the catch-up failed");
                    return;
                }
            }
        }
        ledger.executor.runSync([](SqliteConnection &c) { db::resumeWalCheckpoints(c); });
        f.wholeMs = double(whole.nsecsElapsed()) / 1e6;
        g_searchCatchUp = f;
    }
}

/// `credits` credits of one business, three per customer (one due within 45 days, two overdue,
/// every tenth customer's marked paid with an open amount left; the last customer may have
/// fewer) and a payment from every other customer: at 3M credits (1M customers) the credit
/// ledger of a 10M-row shop.
constexpr int kBigCredits = 3'000'000;
EncryptedLedger &bigReceivablesLedger(int credits = kBigCredits)
{
    const QString name = QStringLiteral("receivables-%1.db").arg(credits);
    auto &ledger = ledgers()[name];
    if (ledger)
        return *ledger;
    const int customers = (credits + 2) / 3;
    std::fprintf(stderr, "building an encrypted ledger with %d customers' %d credits...\n",
        customers, credits);
    ledger = std::make_unique<EncryptedLedger>(name);
    ledger->executor.runSync([customers, credits](SqliteConnection &c) {
        db::inTransaction(c, [&] {
            db::markOverdueFiguresUnbuilt(c);
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            c.execute(QStringLiteral(
                          "INSERT INTO businesses (id, user_id, name) VALUES (?, 'u1', 'Toptan')"),
                { kBusiness });
            insertAll(c,
                QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, phone) "
                               "VALUES (?, 'u1', ?, ?, ?)"),
                customers, [](int i) -> std::optional<QVariantList> {
                    // Every fifth customer without a number the reminder batch can use.
                    return QVariantList { QStringLiteral("m%1").arg(i), kBusiness,
                        QStringLiteral("Bayi %1").arg(i),
                        i % 5 == 4 ? QStringLiteral("12")
                                   : QStringLiteral("0532 %1").arg(i, 7, 10, QLatin1Char('0')) };
                });
            insertAll(c,
                QStringLiteral("INSERT INTO credits (id, user_id, business_id, customer_id, "
                               "total_amount, paid_amount, due_date, status, created_at, "
                               "updated_at) VALUES (?, 'u1', ?, ?, 120, ?, ?, ?, ?, ?)"),
                credits, [now](int i) -> std::optional<QVariantList> {
                    const int customer = i / 3;
                    // The credit not yet due falls due within 45 days, within a week for about
                    // one customer in six (the upcoming tab's hard case). Each due date has a
                    // moment of its own within its day (as downloaded ones may): the figures
                    // then hold a row per credit and due moment, not per day.
                    const qint64 due = now
                        + qint64(i % 3 == 0 ? customer % 45 : -((i * 7919) % 200) - 1) * 86400
                        - (qint64(i) * 7919) % 86400;
                    const bool paid = customer % 10 == 0;
                    return QVariantList { QStringLiteral("q%1").arg(i), kBusiness,
                        QStringLiteral("m%1").arg(customer), paid ? 20 : 0, due,
                        paid ? QStringLiteral("paid") : QStringLiteral("pending"), due - 30 * 86400,
                        due - 30 * 86400 };
                });
            insertAll(c,
                QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, "
                               "sale_number, sale_type, total_amount, paid_amount, sale_date) "
                               "VALUES (?, 'u1', ?, ?, ?, 'payment', 150, 150, ?)"),
                customers / 2, [now](int i) -> std::optional<QVariantList> {
                    return QVariantList { QStringLiteral("mp%1").arg(i), kBusiness,
                        QStringLiteral("m%1").arg(i * 2), QStringLiteral("ODM-%1").arg(i), now };
                });
        });
        db::SchemaMigrator(c).createQueryIndexes();
    });
    buildFigures(*ledger);
    return *ledger;
}

/// The longest job of the whole overdue list, over every run.
double g_overdueLongestJobMs = -1;

/// What a benchmark of the figures reads: the collection screen's opening, the same as the
/// first after a start, a "load more", the reminder batch's whole list.
enum class OverdueRead { screenOpens, screenOpensFirst, nextPage, wholeList };

/// A reading of the figures of the ledger of `credits` credits (range 0), right after a payment
/// of one customer, with the longest job it held the database thread for.
void overdueFigures(benchmark::State &state)
{
    const int credits = int(state.range(0));
    EncryptedLedger &ledger = bigReceivablesLedger(credits);
    const auto kind = OverdueRead(state.range(1));
    ReceivablesRepository repo(db::DatabaseHandle(ledger.database.get()));
    std::optional<OverdueCursor> cursor;
    if (kind == OverdueRead::nextPage) {
        const auto first = await(repo.overduePage(kBusiness, std::nullopt, 50));
        if (first.isFailure() || !first.value().next) {
            state.SkipWithError("the first overdue page could not be read");
            return;
        }
        cursor = first.value().next;
    }
    double longestJobMs = 0;
    qsizetype found = 0;
    for (auto _ : state) {
        writeOnePayment(state, ledger, QStringLiteral("m%1"), (credits + 2) / 3);
        if (kind == OverdueRead::screenOpensFirst) {
            state.PauseTiming();
            ledger.executor.runSync(
                [](SqliteConnection &c) { c.exec(QStringLiteral("PRAGMA shrink_memory")); });
            state.ResumeTiming();
        }
        QElapsedTimer sinceAsked;
        sinceAsked.start();
        bool first = true;
        const auto between = [&] {
            if (!first)
                longestJobMs = std::max(longestJobMs, double(sinceAsked.nsecsElapsed()) / 1e6);
            first = false;
            sinceAsked.restart();
            return true;
        };
        bool ok = true;
        switch (kind) {
        case OverdueRead::screenOpens:
        case OverdueRead::screenOpensFirst: {
            // As ReceivablesState::load reads it.
            const auto totals = await(repo.overdueTotals(kBusiness));
            const auto page = await(repo.overduePage(kBusiness, std::nullopt, 50));
            const auto upcoming = await(repo.upcomingList(kBusiness, 200));
            ok = totals.isSuccess() && page.isSuccess() && upcoming.isSuccess()
                && !totals.value().building;
            found = ok ? page.value().rows.size() + upcoming.value().rows.size() : 0;
            break;
        }
        case OverdueRead::nextPage: {
            const auto page = await(repo.overduePage(kBusiness, cursor, 50));
            ok = page.isSuccess();
            found = ok ? page.value().rows.size() : 0;
            break;
        }
        case OverdueRead::wholeList: {
            const auto list = await(repo.overdueByCustomer(kBusiness, between));
            longestJobMs = std::max(longestJobMs, double(sinceAsked.nsecsElapsed()) / 1e6);
            ok = list.isSuccess();
            found = ok ? list.value().size() : 0;
            break;
        }
        }
        if (!ok) {
            state.SkipWithError("the overdue reading failed");
            break;
        }
    }
    if (kind == OverdueRead::wholeList)
        g_overdueLongestJobMs = std::max(g_overdueLongestJobMs, longestJobMs);
    if (kind == OverdueRead::screenOpens) {
        // Beside it, for the record: the overdue totals added up over every due moment's row,
        // as they were read before the figures per day.
        QElapsedTimer days;
        days.start();
        ledger.executor.runSync([](SqliteConnection &c) {
            c.scalar(QStringLiteral("SELECT SUM(first_customers) + SUM(kurus) FROM "
                                    "overdue_day_figures WHERE business_id = ? AND due < ?"),
                { kBusiness, QDateTime::currentSecsSinceEpoch() });
        });
        state.counters["totals_over_every_due_ms"] = double(days.nsecsElapsed()) / 1e6;
    }
    state.counters["found"] = double(found);
    state.counters["longest_job_ms"] = longestJobMs;
}

/// What a writer pays for the figures at 2.5M credits (range 0: 0 a credit sale, 1 a payment
/// through the ledger writer, 2 the keeping of one customer's figures alone), for customers
/// with three credits, another each time.
void overdueWriterCost(benchmark::State &state)
{
    EncryptedLedger &ledger = bigReceivablesLedger(2'500'000);
    const int kind = int(state.range(0));
    static int serial = 0;
    for (auto _ : state) {
        const QString customer
            = QStringLiteral("m%1").arg(qint64(++serial) * 104'729 % 833'000 + 1);
        ledger.executor.runSync([kind, customer](SqliteConnection &c) {
            if (kind == 2) {
                db::inTransaction(c, [&] { db::keepOverdueFiguresOf(c, customer.toUtf8()); });
                return;
            }
            db::inTransaction(c, [&] {
                LedgerWriter writer(c, Clock::system(), IdSource::system());
                if (kind == 0)
                    writer.writeCreditSale({ .businessId = kBusiness,
                        .customerId = customer,
                        .lines = { { std::nullopt, QStringLiteral("Çay"), 2, 45 } },
                        .userId = QStringLiteral("u1"),
                        .dueDate = QDateTime::currentDateTime().addDays(20) });
                else
                    writer.writePayment({ .businessId = kBusiness,
                        .customerId = customer,
                        .paymentMethod = QStringLiteral("cash"),
                        .userId = QStringLiteral("u1"),
                        .amount = 30 });
            });
        });
    }
}

/// The longest job of the spans' fill, over every run.
double g_spanFillLongestJobMs = -1;

/// The spans of the 2.5M credits' days added up again in the background, as the first opening
/// of a file whose spans were not kept does: the overdue totals read meanwhile (every day read,
/// the spans not known yet), each job of the fill, the whole fill, and the totals after it.
void overdueSpanFill(benchmark::State &state)
{
    EncryptedLedger &ledger = bigReceivablesLedger(2'500'000);
    ReceivablesRepository repo(db::DatabaseHandle(ledger.database.get()));
    double longestJobMs = 0;
    double unfilledTotalsMs = 0;
    int jobs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ledger.executor.runSync([](SqliteConnection &c) {
            db::inTransaction(c, [&] { db::beginOverdueSpanFill(c); });
        });
        QElapsedTimer unfilled;
        unfilled.start();
        const auto before = await(repo.overdueTotals(kBusiness));
        unfilledTotalsMs = double(unfilled.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
        for (bool done = false; !done; ++jobs) {
            QElapsedTimer job;
            job.start();
            done = ledger.executor.runSync([](SqliteConnection &c) {
                return db::inTransaction(c, [&] { return db::fillOverdueSpans(c); });
            });
            longestJobMs = std::max(longestJobMs, double(job.nsecsElapsed()) / 1e6);
        }
        state.PauseTiming();
        const auto after = await(repo.overdueTotals(kBusiness));
        if (before.isFailure() || after.isFailure()
            || before.value().total != after.value().total) {
            state.SkipWithError("the totals differ once the spans are added up");
            break;
        }
        state.ResumeTiming();
    }
    g_spanFillLongestJobMs = std::max(g_spanFillLongestJobMs, longestJobMs);
    state.counters["jobs"] = jobs;
    state.counters["longest_job_ms"] = longestJobMs;
    state.counters["totals_before_filled_ms"] = unfilledTotalsMs;
}

/// The reminder batch at 833,334 customers as the UI thread takes it over once its whole list is
/// read: the timed part is what the screen now does (takes the list of debtors with a number,
/// picked on the database thread, as its queue). Beside it, as counters: the UI thread's part
/// as it was (every debtor's number checked there and the batch's list copied out of the
/// whole list, then the whole list dropped), and the cost of freeing the queue when the batch
/// ends, which the screen now leaves to a worker thread.
void reminderBatchHandOff(benchmark::State &state)
{
    EncryptedLedger &ledger = bigReceivablesLedger(2'500'000);
    ReceivablesRepository repo(db::DatabaseHandle(ledger.database.get()));
    const auto hasNumber
        = [](const ReceivableCustomer &c) { return whatsappPhone(c.phone).has_value(); };
    double beforeMs = 0;
    double dropMs = 0;
    qsizetype queued = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Result<QVector<ReceivableSummary>> whole = await(repo.overdueByCustomer(kBusiness));
        Result<QVector<ReceivableSummary>> picked
            = await(repo.overdueByCustomer(kBusiness, {}, hasNumber));
        if (whole.isFailure() || picked.isFailure()) {
            state.SkipWithError("the overdue list could not be read");
            break;
        }
        QElapsedTimer before;
        before.start();
        {
            QVector<ReceivableSummary> all = whole.takeValue();
            QVector<ReceivableSummary> targets;
            for (const ReceivableSummary &s : all)
                if (whatsappPhone(s.customer.phone))
                    targets.append(s);
            std::optional<QVector<ReceivableSummary>> queue = targets;
            benchmark::DoNotOptimize(queue);
            queue.reset();
        }
        beforeMs = double(before.nsecsElapsed()) / 1e6;
        state.ResumeTiming();

        std::optional<QVector<ReceivableSummary>> queue;
        QVector<ReceivableSummary> targets = picked.takeValue();
        queue = std::move(targets);
        benchmark::DoNotOptimize(queue);

        state.PauseTiming();
        queued = queue->size();
        QElapsedTimer drop;
        drop.start();
        queue.reset();
        dropMs = double(drop.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    state.counters["queued"] = double(queued);
    state.counters["ui_before_ms"] = beforeMs;
    state.counters["queue_drop_ms"] = dropMs;
}

/// Prints each median beside its target after the runs.
class TargetReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_ms[run.run_name.function_name + "/" + run.run_name.args]
                    = run.GetAdjustedRealTime();
        }
    }

    void printTargets() const
    {
        std::printf("\nmedians against their targets:\n");
        for (const auto &[name, ms] : m_ms) {
            // The home's figures and the runs of the plans without the list indexes are
            // measured for comparison only.
            if (name.rfind("home_figures", 0) == 0 || name.rfind("customer_search_every", 0) == 0
                || name.rfind("reminder_batch", 0) == 0 || name.rfind("overdue_writer", 0) == 0
                || name.rfind("overdue_whole_list", 0) == 0 || name.rfind("search_catch_up", 0) == 0
                || name.find("/0/") != std::string::npos) {
                std::printf("  %-40s %8.2f ms\n", name.c_str(), ms);
                continue;
            }
            double target = name.rfind("overdue_", 0) == 0 ? 100.0 : 20.0;
            if (name.rfind("collection_screen_opens", 0) == 0
                || name.rfind("overdue_next_page", 0) == 0)
                target = 50.0;
            if (name.rfind("customer_search", 0) == 0)
                target = name.find("/1000000/") != std::string::npos ? 50.0 : 20.0;
            std::printf("  %-40s %8.2f ms  (target < %.0f ms) %s\n", name.c_str(), ms, target,
                verdict(ms < target));
        }
    }

private:
    std::map<std::string, double> m_ms;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("overdue_list/200000_credits", overdueList)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();
    benchmark::RegisterBenchmark("overdue_first_page/200000_credits", overdueFirstPage)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();
    for (const CustomerSortOption sort : { CustomerSortOption::nameAsc,
             CustomerSortOption::balanceDesc, CustomerSortOption::newest })
        benchmark::RegisterBenchmark("customer_list/100000_customers", customerListFirstPage)
            ->Arg(int(sort))
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->UseRealTime();
    for (const int customers : { 100'000, 1'000'000 })
        for (int text = 0; text < kSearchTexts; ++text)
            benchmark::RegisterBenchmark("customer_search", customerSearch)
                ->Args({ customers, text })
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true)
                ->UseRealTime();
    for (const int customers : { 100'000, 1'000'000 })
        benchmark::RegisterBenchmark("customer_search_every_match", customerSearchEveryMatch)
            ->Arg(customers)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(3)
            ->Iterations(1)
            ->ReportAggregatesOnly(true)
            ->UseRealTime();
    benchmark::RegisterBenchmark("search_catch_up_after_upgrade", customerSearchCatchUpAfterUpgrade)
        ->Arg(1'000'000)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(1)
        ->Iterations(1)
        ->UseRealTime();
    for (const int sales : { 32'000, 320'000, 3'200'000, 10'000'000 }) {
        for (const int indexed : { 0, 1 }) {
            // Without the indexes every page sorts all ten million (seconds each): the plan
            // of earlier releases is shown up to 3.2M.
            if (sales > 3'200'000 && !indexed)
                continue;
            for (const int offset : { 0, 980 })
                benchmark::RegisterBenchmark("transaction_list", transactionListPage)
                    ->Args({ sales, indexed, offset })
                    ->Unit(benchmark::kMillisecond)
                    ->Repetitions(5)
                    ->ReportAggregatesOnly(true)
                    ->UseRealTime();
            benchmark::RegisterBenchmark("home_figures", homeFigures)
                ->Args({ sales, indexed })
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true)
                ->UseRealTime();
        }
    }
    const struct
    {
        const char *name;
        OverdueRead kind;
    } overdueReads[] = {
        { "collection_screen_opens", OverdueRead::screenOpens },
        { "collection_screen_opens_first", OverdueRead::screenOpensFirst },
        { "overdue_next_page", OverdueRead::nextPage },
        { "overdue_whole_list", OverdueRead::wholeList },
    };
    for (const int credits : { 2'500'000, 10'000'000 })
        for (const auto &read : overdueReads) {
            // The reminder batch's list is read at 2.5M only (hundreds of thousands of debtors
            // either way; its jobs are what is measured).
            if (read.kind == OverdueRead::wholeList && credits > 2'500'000)
                continue;
            benchmark::RegisterBenchmark(
                (std::string(read.name) + "/" + std::to_string(credits) + "_credits").c_str(),
                overdueFigures)
                ->Args({ credits, int(read.kind) })
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(5)
                ->Iterations(read.kind == OverdueRead::wholeList ? 1 : 5)
                ->ReportAggregatesOnly(true)
                ->UseRealTime();
        }
    for (const char *writer : { "credit_sale", "payment", "keeping_alone" })
        benchmark::RegisterBenchmark(
            (std::string("overdue_writer_cost/2500000_credits/") + writer).c_str(),
            overdueWriterCost)
            ->Arg(std::string(writer) == "credit_sale" ? 0
                    : std::string(writer) == "payment" ? 1
                                                       : 2)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->Iterations(50)
            ->ReportAggregatesOnly(true)
            ->UseRealTime();
    benchmark::RegisterBenchmark("overdue_span_fill/2500000_credits", overdueSpanFill)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(1)
        ->Iterations(1)
        ->UseRealTime();
    benchmark::RegisterBenchmark("reminder_batch_handoff/833334_customers", reminderBatchHandOff)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3)
        ->Iterations(1)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTargets();
    if (g_overdueLongestJobMs >= 0)
        std::printf("  %-40s %8.2f ms  (target < 250 ms) %s\n",
            "the whole overdue list, longest job", g_overdueLongestJobMs,
            verdict(g_overdueLongestJobMs < 250.0));
    if (g_spanFillLongestJobMs >= 0)
        std::printf("  %-40s %8.2f ms  (target < 250 ms) %s\n",
            "the overdue spans' fill, longest job", g_spanFillLongestJobMs,
            verdict(g_spanFillLongestJobMs < 250.0));
    if (g_searchCatchUp.openingMs >= 0) {
        const SearchCatchUpFigures &f = g_searchCatchUp;
        std::printf("  %-40s %8.2f ms\n", "search catch-up after an upgrade, opening", f.openingMs);
        std::printf(
            "  %-40s %8.2f ms  (%d batches)\n", "  then the whole catch-up", f.wholeMs, f.batches);
        std::printf("  %-40s %8.2f ms  (target < 250 ms) %s\n", "  its longest batch",
            f.longestBatchMs, verdict(f.longestBatchMs < 250.0));
        std::printf("  %-40s %8.2f ms  (%d merge jobs; target < 250 ms) %s\n",
            "  its longest merge job", f.longestMergeMs, f.merges,
            verdict(f.longestMergeMs < 250.0));
        std::printf("  %-40s %8.2f ms\n", "    the longest merge work before a commit",
            f.longestMergeWorkMs);
        std::printf("  %-40s %8.2f ms  (%d checkpoints between the jobs)\n",
            "  its longest checkpoint of the log", f.longestCheckpointMs, f.checkpoints);
        std::printf("  %-40s %8.2f ms  (%d keystrokes meanwhile)\n",
            "  a keystroke meanwhile, the slowest", f.slowestKeystrokeMs, f.keystrokes);
    }
    benchmark::Shutdown();
    ledgers().clear();
    return kp::bench::exitCode();
}
