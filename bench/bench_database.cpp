// What encryption costs the ledger: the same bulk insert, indexed reads and cold open on an
// encrypted file (raw 32-byte key, 4096-byte cipher pages, WAL) and on a plain SQLite file,
// both with the ledger's own schema, in one run, followed by the encrypted/plain ratio of
// each. Then the project's bulk path (BulkInserter) against its floor, a C loop of one cached
// prepared statement (sqlite3_* directly) writing the same rows to the same encrypted ledger:
// rows per second of both and their ratio (target >= 0.75). Run with ./dev bench.

#include "bench_support.h"
#include "bench_verdict.h"

#include "database/bulk_inserter.h"
#include "database/migrations/schema_migrator.h"
#include "database/rows/records.h"
#include "database/sqlite_connection.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using kp::bench::randomKey;
using kp::db::SqliteConnection;

namespace {

// Times the same SQLite work on a plain and an encrypted ledger file, and a bulk insert through
// BulkInserter against a hand-written sqlite3 loop. Each benchmark function makes its own Ledger
// in a temporary folder, opens a connection, fills what it needs outside the timed loop and then
// repeats the measured step. main registers the functions under names built from workload and mode
// or path, and RatioReporter stores the finished times under those same names. The two print
// methods look them up again once the runs are over, so a renamed benchmark has to be renamed in
// both places.
constexpr int kBulkRows = 1000;
constexpr int kReadRows = 20000;
constexpr int kBusinesses = 50;
constexpr int kCustomers = 997;

enum class Mode { Plain, Encrypted };

// The returned word becomes the second half of a benchmark name, as in "indexed_reads/plain".
// printRatios looks up "/plain" and "/encrypted" literally, so changing a word here loses its
// ratio line.
const char *modeName(Mode m)
{
    return m == Mode::Plain ? "plain" : "encrypted";
}

// One ledger file of a mode, with the key it was made with.
struct Ledger
{
    // Declared before path because path is initialised from it. The folder is deleted with the
    // Ledger, so connections have to be gone by then; the benchmark functions get this by
    // declaring the connection after the ledger, which destroys it first.
    QTemporaryDir dir;
    QString path;
    // Stays empty in plain mode, where open() does not use it. It is kept for the Ledger's whole
    // life because coldOpenAndScan opens the same file many times.
    QByteArray key;
    Mode mode;

    explicit Ledger(Mode m)
        : path(dir.filePath(QStringLiteral("ledger.db")))
        , mode(m)
    {
        if (m == Mode::Encrypted)
            key = randomKey();
    }

    std::unique_ptr<SqliteConnection> open() const
    {
        // The key and the cipher page size come before the journal_mode statement, the first one
        // here that has to read the file: an encrypted file cannot be read until both are set. The
        // migrator runs last, on a connection that is fully configured.
        auto c = std::make_unique<SqliteConnection>(path);
        if (mode == Mode::Encrypted) {
            c->applyKey(key);
            c->exec(QStringLiteral("PRAGMA cipher_page_size = 4096"));
        }
        c->scalar(QStringLiteral("PRAGMA journal_mode = WAL"));
        c->exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        kp::db::migrateToCurrent(*c);
        return c;
    }
};

QString businessId(int i)
{
    // Wraps around, so any non-negative index names an existing business: 53 gives business-3.
    return QStringLiteral("business-%1").arg(i % kBusinesses);
}
QString customerId(int i)
{
    // Wraps at 997, so sale 1000 goes to customer-3.
    return QStringLiteral("customer-%1").arg(i % kCustomers);
}

// The businesses and customers the sales point to (foreign keys are on).
void insertOwners(SqliteConnection &c)
{
    kp::db::inTransaction(c, [&] {
        // Businesses go in first because the customer rows name them. Customer k gets business k %
        // 50, the rule insertSales has to repeat for its own rows.
        for (int b = 0; b < kBusinesses; ++b)
            c.execute(
                QStringLiteral("INSERT INTO businesses (id, user_id, name) VALUES (?, 'u', ?)"),
                { businessId(b), businessId(b) });
        for (int k = 0; k < kCustomers; ++k)
            c.execute(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name) "
                                     "VALUES (?, 'u', ?, ?)"),
                { customerId(k), businessId(k), QStringLiteral("Müşteri %1").arg(k) });
    });
}

// A customer's sales belong to the customer's business.
void insertSales(SqliteConnection &c, int first, int count)
{
    kp::db::inTransaction(c, [&] {
        for (int i = first; i < first + count; ++i) {
            // The customer index is reduced before the business is taken from it. Sale 1000
            // belongs to customer-3, and 1000 % 997 = 3 gives business-3, that customer's own;
            // businessId(1000) would give business-0 instead. Ids are padded to eight digits
            // (sale-00001000), the form indexedReads builds for its lookups. Dates rise by a
            // minute per sale, so no two are equal.
            c.execute(QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, "
                                     "sale_number, sale_type, total_amount, notes, sale_date) "
                                     "VALUES (?, 'u', ?, ?, ?, 'credit', ?, ?, ?)"),
                { QStringLiteral("sale-%1").arg(i, 8, 10, QLatin1Char('0')),
                    businessId(i % kCustomers), customerId(i), QString::number(i), 12.5 * (i % 40),
                    QStringLiteral("Çay, şeker ve peynir"), 1700000000 + i * 60 });
        }
    });
}

void bulkInsert(benchmark::State &state, Mode mode)
{
    // Opening the ledger and inserting the owners happen before the loop and are not timed.
    Ledger ledger(mode);
    auto c = ledger.open();
    insertOwners(*c);
    for (auto _ : state) {
        // Each round writes the same ids again, so the rows of the round before have to go first.
        // The checkpoint then moves the WAL into the database and cuts it to zero length, so no
        // round pays for the log left by the delete. Both steps stay outside the measured time.
        state.PauseTiming();
        c->exec(QStringLiteral("DELETE FROM sales WHERE 1"));
        c->scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        state.ResumeTiming();
        insertSales(*c, 0, kBulkRows);
    }
    // Turns the time into rows per second in the console output.
    state.SetItemsProcessed(state.iterations() * kBulkRows);
}

void indexedReads(benchmark::State &state, Mode mode)
{
    Ledger ledger(mode);
    auto c = ledger.open();
    insertOwners(*c);
    insertSales(*c, 0, kReadRows);
    // Moves on by one per iteration and wraps at 50, so successive list queries ask for different
    // businesses.
    int business = 0;
    for (auto _ : state) {
        // One iteration is this list query plus the 100 single lookups below. A business has at
        // least 380 of the 20000 sales (19 customers with 20 sales each), so the LIMIT is always
        // reached and both modes return 100 rows.
        const auto rows = c->query(
            QStringLiteral("SELECT * FROM sales WHERE business_id = ? AND deleted_at IS NULL"
                           " ORDER BY sale_date DESC LIMIT 100"),
            { QStringLiteral("business-%1").arg(business++ % kBusinesses) });
        // The step of 197 spreads the lookups over the table: ids 0, 197, 394 and so on up to 99 *
        // 197 = 19503. That stays below 20000, so the 100 ids are all different, and they are the
        // same in each iteration.
        for (int i = 0; i < 100; ++i) {
            benchmark::DoNotOptimize(c->scalar(
                QStringLiteral("SELECT total_amount FROM sales WHERE id = ?"),
                { QStringLiteral("sale-%1").arg((i * 197) % kReadRows, 8, 10, QLatin1Char('0')) }));
        }
        benchmark::DoNotOptimize(rows);
    }
}

// Opening decrypts every page it touches, and every opening runs the migrator's checks: the
// first screen after start pays this.
void coldOpenAndScan(benchmark::State &state, Mode mode)
{
    Ledger ledger(mode);
    {
        // The filling connection lives only in this block, so it is gone before the first timed
        // opening and the loop does not share the file with it.
        auto c = ledger.open();
        insertOwners(*c);
        insertSales(*c, 0, kReadRows);
    }
    for (auto _ : state) {
        // Cold means a new connection with an empty page cache; the operating system may still
        // hold the file in memory. The connection is destroyed at the end of the loop body, so
        // closing it is part of the measured time too.
        auto c = ledger.open();
        benchmark::DoNotOptimize(
            c->scalar(QStringLiteral("SELECT SUM(total_amount) FROM sales WHERE business_id = ?"),
                { QStringLiteral("business-7") }));
    }
}

// Also the divisor for the rows per second in printBulkFloor, and spelled out in the benchmark
// names "bulk_insert_20000/...".
constexpr int kFloorRows = 20000;

// The rows both bulk paths write, made before timing: the project's path takes them as the
// program holds text (QString), the floor as UTF-8 bytes.
struct SaleRows
{
    // All the vectors run in parallel: index i in each of them describes the same sale. The floor
    // binds pointers into the UTF-8 strings without copying, so a SaleRows must stay alive and
    // unchanged while an insert runs.
    std::vector<QString> ids, businesses, customers, numbers;
    std::vector<std::string> idsUtf8, businessesUtf8, customersUtf8, numbersUtf8;
    std::vector<double> totals;
    std::vector<qint64> dates;
    QString note = QStringLiteral("Çay, şeker ve peynir");
    // Initialised from note, so it has to be declared after it.
    std::string noteUtf8 = note.toStdString();

    explicit SaleRows(int count)
    {
        for (int i = 0; i < count; ++i) {
            ids.push_back(QStringLiteral("bulk-%1").arg(i, 8, 10, QLatin1Char('0')));
            businesses.push_back(businessId(i % kCustomers));
            customers.push_back(customerId(i));
            numbers.push_back(QString::number(i));
            idsUtf8.push_back(ids.back().toStdString());
            businessesUtf8.push_back(businesses.back().toStdString());
            customersUtf8.push_back(customers.back().toStdString());
            numbersUtf8.push_back(numbers.back().toStdString());
            totals.push_back(12.5 * (i % 40));
            dates.push_back(1700000000 + qint64(i) * 60);
        }
    }
};

// The order is shared by both paths. The floor's statement is built from this list and floorInsert
// binds parameters 1 to 9 in this order, id first and sale_date last; projectInsert passes its
// nine values the same way. A column added or moved here has to change in both.
const QStringList kSaleColumns
    = { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
          QStringLiteral("customer_id"), QStringLiteral("sale_number"), QStringLiteral("sale_type"),
          QStringLiteral("total_amount"), QStringLiteral("notes"), QStringLiteral("sale_date") };

void checkRc(int rc, sqlite3 *db)
{
    // Three codes count as success because the function checks different calls: exec and prepare
    // give SQLITE_OK, a finished insert step gives SQLITE_DONE. Anything else ends the program, so
    // a failed write cannot be timed as a fast one.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// The floor: sqlite3_* directly, one statement prepared once, in one transaction.
void floorInsert(sqlite3 *db, sqlite3_stmt *st, const SaleRows &r)
{
    // IMMEDIATE takes the write lock at once rather than at the first insert.
    checkRc(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    for (size_t i = 0; i < r.ids.size(); ++i) {
        // SQLITE_STATIC tells SQLite not to copy the text. That holds because the strings live in
        // r, or are literals, until after the step, and it keeps copying out of the floor's time.
        sqlite3_bind_text(st, 1, r.idsUtf8[i].data(), int(r.idsUtf8[i].size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, "u", 1, SQLITE_STATIC);
        sqlite3_bind_text(
            st, 3, r.businessesUtf8[i].data(), int(r.businessesUtf8[i].size()), SQLITE_STATIC);
        sqlite3_bind_text(
            st, 4, r.customersUtf8[i].data(), int(r.customersUtf8[i].size()), SQLITE_STATIC);
        sqlite3_bind_text(
            st, 5, r.numbersUtf8[i].data(), int(r.numbersUtf8[i].size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 6, "credit", 6, SQLITE_STATIC);
        sqlite3_bind_double(st, 7, r.totals[i]);
        sqlite3_bind_text(st, 8, r.noteUtf8.data(), int(r.noteUtf8.size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 9, r.dates[i]);
        checkRc(sqlite3_step(st), db);
        // A stepped statement takes no new bindings until it is reset, so this has to come before
        // the next row's binds.
        sqlite3_reset(st);
    }
    checkRc(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
}

// The project's path: BulkInserter inside inTransaction.
void projectInsert(SqliteConnection &c, const SaleRows &r)
{
    kp::db::inTransaction(c, [&] {
        // The inserter is made inside the transaction body and so anew in each iteration, within
        // the measured time. The floor's statement is prepared once, before the loop.
        kp::db::BulkInserter sales(c, kp::db::Sale::table(), kSaleColumns);
        for (size_t i = 0; i < r.ids.size(); ++i) {
            sales.row(r.ids[i], "u", r.businesses[i], r.customers[i], r.numbers[i], "credit",
                r.totals[i], r.note, r.dates[i]);
        }
    });
}

enum class BulkPath { Floor, Project };

void bulkPath(benchmark::State &state, BulkPath path)
{
    Ledger ledger(Mode::Encrypted);
    auto c = ledger.open();
    insertOwners(*c);
    const SaleRows rows(kFloorRows);
    sqlite3_stmt *st = nullptr;
    // The floor runs SQL from BulkInserter's own generator over the same column list, so the
    // comparison is about how rows are fed in and not about a differently written statement.
    const QByteArray sql = kp::db::BulkInserter::insertSql(
        QStringLiteral("sales"), kSaleColumns, kp::db::BulkInserter::OnConflict::Fail)
                               .toUtf8();
    // Prepared on the connection's own handle, so both paths write through the same connection
    // settings.
    checkRc(sqlite3_prepare_v2(c->handle(), sql.constData(), -1, &st, nullptr), c->handle());
    for (auto _ : state) {
        state.PauseTiming();
        c->exec(QStringLiteral("DELETE FROM sales WHERE 1"));
        c->scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        state.ResumeTiming();
        if (path == BulkPath::Floor)
            floorInsert(c->handle(), st, rows);
        else
            projectInsert(*c, rows);
    }
    // Has to come before c is destroyed at the end of the function, because a statement belongs to
    // its open connection.
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations() * kFloorRows);
}

// Keeps the time per iteration of every run, so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // The base class prints the usual console table; the loop only adds the bookkeeping.
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // Plain and encrypted workloads arrive as iteration runs, and a later run of the same
            // name replaces the earlier one. The bulk paths ask for aggregates only, so they reach
            // the reporter as mean, median and so on, of which the median is kept.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_seconds[workloadAndMode(run.benchmark_name())] = run.GetAdjustedRealTime();
            // Repeated runs (the bulk paths) count by their median: this machine's other work
            // makes single runs wander.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }

    void printBulkFloor() const
    {
        const auto floor = m_medians.find("bulk_insert_20000/floor");
        const auto project = m_medians.find("bulk_insert_20000/project");
        // Either path can be absent, for example when a benchmark filter leaves it out; then no
        // rate is worked out. The check on project also keeps the division below from a zero time.
        if (floor == m_medians.end() || project == m_medians.end() || project->second <= 0) {
            std::printf("\nbulk insert against its floor: %s\n", kp::bench::notMeasured());
            return;
        }
        // Times are in the runs' unit, milliseconds.
        const double floorRate = kFloorRows / (floor->second / 1000);
        // With medians of 80 ms for the floor and 100 ms for the project, the rates are 250000 and
        // 200000 rows/s. The ratio is 0.80, above the 0.75 target.
        const double projectRate = kFloorRows / (project->second / 1000);
        std::printf("\nbulk insert on the encrypted ledger, rows/s (target >= 0.75x the floor):\n"
                    "  project %.0f   floor %.0f   ratio %.2fx (medians of 5) %s\n",
            projectRate, floorRate, projectRate / floorRate,
            kp::bench::verdict(projectRate >= 0.75 * floorRate));
    }

    void printRatios(const std::vector<std::string> &workloads) const
    {
        std::printf("\nencrypted/plain time ratio (1.00 = no cost):\n");
        for (const std::string &w : workloads) {
            const auto plain = m_seconds.find(w + "/plain");
            const auto encrypted = m_seconds.find(w + "/encrypted");
            if (plain == m_seconds.end() || encrypted == m_seconds.end() || plain->second <= 0)
                continue;
            // These are times, so more than 1 means slower: 10 ms plain and 12.5 ms encrypted
            // print 1.25. A workload missing one of its halves is left out of the list.
            std::printf("  %-22s %.2f\n", w.c_str(), encrypted->second / plain->second);
        }
    }

private:
    // "bulk_insert_1000/plain/real_time" → "bulk_insert_1000/plain"
    static std::string workloadAndMode(const std::string &name)
    {
        const std::string suffix = "/real_time";
        if (name.size() > suffix.size() && name.ends_with(suffix))
            return name.substr(0, name.size() - suffix.size());
        return name;
    }

    // Holds milliseconds, the unit set at registration, under keys such as "indexed_reads/plain".
    // The unit cancels out in the ratios.
    std::map<std::string, double> m_seconds;
    std::map<std::string, double> m_medians;
};

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::pair<std::string, void (*)(benchmark::State &, Mode)>> workloads = {
        { "bulk_insert_1000", bulkInsert },
        { "indexed_reads", indexedReads },
        { "cold_open_and_scan", coldOpenAndScan },
    };
    // Hands printRatios the bare workload names, in the order of registration.
    std::vector<std::string> names;
    for (const auto &[name, fn] : workloads) {
        names.push_back(name);
        for (Mode mode : { Mode::Plain, Mode::Encrypted }) {
            benchmark::RegisterBenchmark((name + "/" + modeName(mode)).c_str(), fn, mode)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    // printBulkFloor searches for these two names literally.
    for (const auto &[name, path] : { std::pair { "bulk_insert_20000/floor", BulkPath::Floor },
             std::pair { "bulk_insert_20000/project", BulkPath::Project } }) {
        // The five repetitions are what the median is taken over; the printed "medians of 5" is
        // fixed text and has to follow a change here.
        benchmark::RegisterBenchmark(name, bulkPath, path)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // Blocks until the selected benchmarks are done and fills the reporter's maps, so both print
    // calls have to come after it.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(names);
    reporter.printBulkFloor();
    benchmark::Shutdown();
    return kp::bench::exitCode();
}
