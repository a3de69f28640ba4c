// The database side of the program's start: what opening a big ledger costs before the first
// screen can show, against an empty ledger in the same run (at most 1.2× the empty one), and
// the memory the database side holds after opening the big ledger and reading the customer
// list's first page (under 150 MB). bench_app_start measures the whole program, from its launch
// to its drawn home; this one tells how much of that the ledger is.
//
// One opening is what the program does with the ledger before its home shows: a new
// connection on the encrypted file, the key, the connection settings, the migration plan with
// its repairs of every opening, the open gate's probe, the check that chooses whether a
// business needs its first download, and the customer list's first page. The big ledger holds
// 1,000,000 rows (customers, sales, credits, sale lines), written with one cached prepared insert
// per table in one transaction. Run with ./dev bench.

#include "bench_verdict.h"
#include "features/customers/customer_repository.h"

#include "bench_support.h"

#include "database/migrations/overdue_figures.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using namespace kp;
using namespace kp::bench;
using kp::db::SqliteConnection;

namespace {

const QString kBusiness = QStringLiteral("b1");
constexpr int kCustomers = 40'000;
constexpr int kSales = 320'000;
constexpr int kCredits = 320'000;
constexpr int kLines = 320'000;

/// The one key of both ledgers of this run (each is opened many times).
QByteArray &ledgerKey()
{
    static QByteArray key = randomKey();
    return key;
}

/// Opens the ledger file as the program does, up to the open gate's probe.
std::unique_ptr<SqliteConnection> openLedger(const QString &path)
{
    auto c = std::make_unique<SqliteConnection>(path);
    c->applyKey(ledgerKey());
    c->exec(QStringLiteral("PRAGMA cipher_page_size = 4096"));
    for (const QString &pragma : db::EncryptedLedgerOpener::tuningPragmas)
        c->scalar(pragma);
    db::migrateToCurrent(*c);
    c->query(QStringLiteral("SELECT count(*) AS n FROM sqlite_master"));
    return c;
}

/// What runs on the opened ledger before the home and the customer list show.
qsizetype firstScreens(SqliteConnection &c)
{
    c.scalar(QStringLiteral("SELECT 1 FROM customers WHERE business_id = ? AND is_active = 1 AND "
                            "deleted_at IS NULL LIMIT 1"),
        { kBusiness });
    const SqlCondition page
        = CustomerRepository::listStatement({ .businessId = kBusiness, .limit = 20 });
    return c.query(page.sql, page.args).size();
}

/// The ledger file of this run: empty (only its business) or with 1,000,000 rows.
QString ledgerFile(bool big)
{
    return runFolder().filePath(big ? QStringLiteral("big.db") : QStringLiteral("empty.db"));
}

void buildLedger(bool big)
{
    const QString path = ledgerFile(big);
    auto c = openLedger(path);
    db::inTransaction(*c, [&] {
        c->execute(
            QStringLiteral("INSERT INTO businesses (id, user_id, name) VALUES (?, 'u1', 'Bakkal')"),
            { kBusiness });
        if (!big)
            return;
        // A whole ledger written at once: its overdue figures are built after it, once each.
        db::markOverdueFiguresUnbuilt(*c);
        std::fprintf(stderr, "building an encrypted ledger with %d rows...\n",
            kCustomers + kSales + kCredits + kLines);
        const qint64 start = 1'600'000'000;
        insertAll(*c,
            QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, balance, "
                           "created_at, updated_at) VALUES (?, 'u1', ?, ?, ?, ?, ?)"),
            kCustomers, [start](int i) {
                return QVariantList { QStringLiteral("c%1").arg(i), kBusiness,
                    QStringLiteral("Müşteri %1").arg(i), double(i % 997), start + i, start + i };
            });
        insertAll(*c,
            QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, sale_number, "
                           "sale_type, total_amount, sale_date, status, created_at, updated_at) "
                           "VALUES (?, 'u1', ?, ?, ?, 'credit', 50, ?, 'pending', ?, ?)"),
            kSales, [start](int i) {
                const qint64 when = start + qint64(i) * 60;
                return QVariantList { QStringLiteral("s%1").arg(i), kBusiness,
                    QStringLiteral("c%1").arg(i % kCustomers), QStringLiteral("SEED-%1").arg(i),
                    when, when, when };
            });
        insertAll(*c,
            QStringLiteral("INSERT INTO credits (id, user_id, business_id, customer_id, sale_id, "
                           "total_amount, due_date, status, created_at, updated_at) "
                           "VALUES (?, 'u1', ?, ?, ?, 50, ?, 'pending', ?, ?)"),
            kCredits, [start](int i) {
                const qint64 when = start + qint64(i) * 60;
                return QVariantList { QStringLiteral("cr%1").arg(i), kBusiness,
                    QStringLiteral("c%1").arg(i % kCustomers), QStringLiteral("s%1").arg(i),
                    when + 30 * 86400, when, when };
            });
        insertAll(*c,
            QStringLiteral("INSERT INTO sale_items (id, user_id, business_id, sale_id, "
                           "product_name, quantity, unit_price, total_amount, created_at, "
                           "updated_at) VALUES (?, 'u1', ?, ?, 'Ürün', 1, 50, 50, ?, ?)"),
            kLines, [start](int i) {
                return QVariantList { QStringLiteral("si%1").arg(i), kBusiness,
                    QStringLiteral("s%1").arg(i), start, start };
            });
    });
    db::inTransaction(*c, [&] { db::buildOverdueFigures(*c, std::numeric_limits<int>::max()); });
    c->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

/// Builds both ledgers in a child process, so the memory the building takes is never counted
/// in this process's resident figure.
bool buildLedgersApart()
{
    runFolder();
    ledgerKey();
    const pid_t child = fork();
    if (child == 0) {
        buildLedger(false);
        buildLedger(true);
        std::fflush(stderr);
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
        && WEXITSTATUS(status) == 0;
}

void openToFirstScreens(benchmark::State &state)
{
    const QString path = ledgerFile(state.range(0) != 0);
    for (auto _ : state) {
        auto c = openLedger(path);
        benchmark::DoNotOptimize(firstScreens(*c));
    }
}

/// Resident memory of the process in kB (VmRSS of /proc/self/status), 0 when unreadable.
double residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

/// Opens the big ledger and shows the customer list's first page; the memory the process then
/// holds is the counter (the benchmark's own time is not the figure).
void residentAfterOpening(benchmark::State &state)
{
    const QString path = ledgerFile(true);
    double kb = 0;
    for (auto _ : state) {
        auto c = openLedger(path);
        benchmark::DoNotOptimize(firstScreens(*c));
        kb = residentKb();
    }
    state.counters["resident_MB"] = kb / 1024.0;
}

class StartReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            m_seconds[run.run_name.args] = run.GetAdjustedRealTime();
        }
        for (const Run &run : runs) {
            if (const auto rss = run.counters.find("resident_MB"); rss != run.counters.end())
                m_residentMb = rss->second.value;
        }
    }
    void printTargets() const
    {
        const auto empty = m_seconds.find("0");
        const auto big = m_seconds.find("1000000");
        std::printf("\n");
        if (empty != m_seconds.end() && big != m_seconds.end() && empty->second > 0) {
            const double ratio = big->second / empty->second;
            std::printf("opening to the first screens, 1M rows / empty: %.2f ms / %.2f ms = "
                        "%.2fx (target <= 1.20x) %s\n",
                big->second, empty->second, ratio, kp::bench::verdict(ratio <= 1.2));
        } else {
            std::printf("opening to the first screens: %s\n", kp::bench::notMeasured());
        }
        std::printf(
            "resident memory after opening 1M rows and the customer list: %.1f MB (target < 150 "
            "MB) %s\n",
            m_residentMb, kp::bench::verdict(m_residentMb > 0 && m_residentMb < 150));
    }

private:
    std::map<std::string, double> m_seconds;
    double m_residentMb = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!buildLedgersApart()) {
        std::fprintf(stderr, "the ledgers could not be built\n");
        return 1;
    }
    // The memory figure is taken first, before other ledgers of the run have been opened.
    benchmark::RegisterBenchmark("resident_after_opening/1000000", residentAfterOpening)
        ->Iterations(1)
        ->Repetitions(1)
        ->Unit(benchmark::kMillisecond);
    for (const int rows : { 0, 1'000'000 })
        benchmark::RegisterBenchmark("open_to_first_screens", openToFirstScreens)
            ->Arg(rows)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    StartReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTargets();
    benchmark::Shutdown();
    return kp::bench::exitCode();
}
