// What encryption costs the ledger: the same bulk insert, indexed reads and cold open on an
// encrypted file (raw 32-byte key, 4096-byte cipher pages, WAL) and on a plain SQLite file,
// both with the ledger's own schema, in one run, followed by the encrypted/plain ratio of
// each. Run with ./dev bench.

#include "database/migrations/schema_migrator.h"
#include "database/sqlite_connection.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

using kp::db::SqliteConnection;

namespace {

constexpr int kBulkRows = 1000;
constexpr int kReadRows = 20000;
constexpr int kBusinesses = 50;
constexpr int kCustomers = 997;

enum class Mode { Plain, Encrypted };

const char *modeName(Mode m)
{
    return m == Mode::Plain ? "plain" : "encrypted";
}

QByteArray randomKey()
{
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(key.begin(), key.end());
    return key;
}

// One ledger file of a mode, with the key it was made with.
struct Ledger
{
    QTemporaryDir dir;
    QString path;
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
    return QStringLiteral("business-%1").arg(i % kBusinesses);
}
QString customerId(int i)
{
    return QStringLiteral("customer-%1").arg(i % kCustomers);
}

// The businesses and customers the sales point to (foreign keys are on).
void insertOwners(SqliteConnection &c)
{
    kp::db::inTransaction(c, [&] {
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
    Ledger ledger(mode);
    auto c = ledger.open();
    insertOwners(*c);
    for (auto _ : state) {
        state.PauseTiming();
        c->exec(QStringLiteral("DELETE FROM sales WHERE 1"));
        c->scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        state.ResumeTiming();
        insertSales(*c, 0, kBulkRows);
    }
    state.SetItemsProcessed(state.iterations() * kBulkRows);
}

void indexedReads(benchmark::State &state, Mode mode)
{
    Ledger ledger(mode);
    auto c = ledger.open();
    insertOwners(*c);
    insertSales(*c, 0, kReadRows);
    int business = 0;
    for (auto _ : state) {
        const auto rows = c->query(
            QStringLiteral("SELECT * FROM sales WHERE business_id = ? AND deleted_at IS NULL"
                           " ORDER BY sale_date DESC LIMIT 100"),
            { QStringLiteral("business-%1").arg(business++ % kBusinesses) });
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
        auto c = ledger.open();
        insertOwners(*c);
        insertSales(*c, 0, kReadRows);
    }
    for (auto _ : state) {
        auto c = ledger.open();
        benchmark::DoNotOptimize(
            c->scalar(QStringLiteral("SELECT SUM(total_amount) FROM sales WHERE business_id = ?"),
                { QStringLiteral("business-7") }));
    }
}

// Keeps the time per iteration of every run, so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_seconds[workloadAndMode(run.benchmark_name())] = run.GetAdjustedRealTime();
        }
    }

    void printRatios(const std::vector<std::string> &workloads) const
    {
        std::printf("\nencrypted/plain time ratio (1.00 = no cost):\n");
        for (const std::string &w : workloads) {
            const auto plain = m_seconds.find(w + "/plain");
            const auto encrypted = m_seconds.find(w + "/encrypted");
            if (plain == m_seconds.end() || encrypted == m_seconds.end() || plain->second <= 0)
                continue;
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

    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::pair<std::string, void (*)(benchmark::State &, Mode)>> workloads = {
        { "bulk_insert_1000", bulkInsert },
        { "indexed_reads", indexedReads },
        { "cold_open_and_scan", coldOpenAndScan },
    };
    std::vector<std::string> names;
    for (const auto &[name, fn] : workloads) {
        names.push_back(name);
        for (Mode mode : { Mode::Plain, Mode::Encrypted }) {
            benchmark::RegisterBenchmark((name + "/" + modeName(mode)).c_str(), fn, mode)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(names);
    benchmark::Shutdown();
    return 0;
}
