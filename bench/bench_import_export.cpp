// The file work of a big ledger on an encrypted ledger (raw 32-byte key, 4096-byte cipher pages,
// WAL), each against its target:
//
//  - csv_export: the CSV file of 100,000 sales of one business, as the transaction list exports
//    it (transactionsCsv on the database thread), against its floor: the same rows, in the same
//    order, stepped through sqlite3_* with every column read, on the same connection in the
//    same run (target: at most 2x the floor).
//  - customer_import: 10,000 new customers written by the import (owner check, the match check
//    of every record against the business's customers, the rows) into a ledger that holds
//    1,000,000 customers of the business, in one transaction that is rolled back after each
//    run (target: under 2 s).
//
// The ledgers are built once per run through db::BulkInserter in one transaction each, in a
// temporary folder that goes away with the run. Run with ./dev bench.

#include "features/customers/import_writer.h"
#include "features/ledger/transaction_csv.h"

#include "bench_support.h"
#include "bench_verdict.h"

#include "database/bulk_inserter.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>

using namespace kp;
using namespace kp::bench;
using kp::db::SqliteConnection;

namespace {

// Times a CSV export and a customer import on large encrypted ledgers and prints the medians
// against fixed targets. The ledgers are built on first use and kept in the shared ledgers()
// store, so repetitions reuse them and the export and its floor read the same file. Database work
// is handed to the ledger's executor through runSync, which brings the result back to the
// benchmark. TargetReporter collects the medians by registered name, main prints them after the
// runs and then drops the ledgers.
constexpr int kExportSales = 100'000;
constexpr int kHeldCustomers = 1'000'000;
constexpr int kImported = 10'000;
// csvExportFloor binds the same id as a literal, so a new value here has to be repeated there.
const QString kBusiness = QStringLiteral("b1");

void addBusiness(SqliteConnection &c)
{
    // Run first inside each building transaction, so the business exists before the rows that name
    // it.
    c.execute(
        QStringLiteral("INSERT INTO businesses (id, user_id, name) VALUES (?, 'u1', 'Toptan')"),
        { kBusiness });
}

EncryptedLedger &salesLedger()
{
    // A reference to the slot in the store, empty on the first call. Building fills the slot, and
    // later calls, from another repetition or from the other export benchmark, return at the check
    // below.
    auto &ledger = ledgers()[QStringLiteral("export.db")];
    if (ledger)
        return *ledger;
    std::fprintf(stderr, "building an encrypted ledger with %d sales...\n", kExportSales);
    ledger = std::make_unique<EncryptedLedger>(QStringLiteral("export.db"));
    ledger->executor.runSync([](SqliteConnection &c) {
        db::inTransaction(c, [&] {
            addBusiness(c);
            db::BulkInserter rows(c, db::Sale::table(),
                { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                    QStringLiteral("sale_number"), QStringLiteral("sale_type"),
                    QStringLiteral("total_amount"), QStringLiteral("paid_amount"),
                    QStringLiteral("notes"), QStringLiteral("sale_date") });
            const qint64 newest = QDateTime::currentSecsSinceEpoch();
            // Dates lie ten minutes apart and rise with i: sale 0 is 60,000,000 seconds (about 694
            // days) before newest and the last one 600 seconds before it. Each third sale is a
            // payment. Each seventh carries a note and the rest pass an empty QVariant, so the
            // export meets rows with and without one.
            for (int i = 0; i < kExportSales; ++i)
                rows.row(QStringLiteral("s%1").arg(i), "u1", kBusiness,
                    QStringLiteral("N-%1").arg(i), i % 3 == 0 ? "payment" : "credit", 125.5, 20.0,
                    i % 7 == 0 ? QVariant(QStringLiteral("Hafta sonu ödeyecek")) : QVariant(),
                    newest - qint64(kExportSales - i) * 600);
        });
    });
    return *ledger;
}

EncryptedLedger &customerLedger()
{
    auto &ledger = ledgers()[QStringLiteral("import.db")];
    if (ledger)
        return *ledger;
    std::fprintf(stderr, "building an encrypted ledger with %d customers...\n", kHeldCustomers);
    ledger = std::make_unique<EncryptedLedger>(QStringLiteral("import.db"));
    ledger->executor.runSync([](SqliteConnection &c) {
        db::inTransaction(c, [&] {
            addBusiness(c);
            db::BulkInserter rows(c, db::Customer::table(),
                { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                    QStringLiteral("name"), QStringLiteral("phone") });
            // Phones are padded to seven digits, so customer 42 gets "0532 0000042". The import
            // uses another prefix and other names, which keeps its records apart from these.
            for (int i = 0; i < kHeldCustomers; ++i)
                rows.row(QStringLiteral("c%1").arg(i), "u1", kBusiness,
                    QStringLiteral("Müşteri %1").arg(i),
                    QStringLiteral("0532 %1").arg(i, 7, 10, QLatin1Char('0')));
        });
    });
    return *ledger;
}

void csvExport(benchmark::State &state)
{
    // Fetched before the loop, so building the ledger is never part of the measured time.
    EncryptedLedger &ledger = salesLedger();
    qsizetype bytes = 0;
    for (auto _ : state) {
        // Only the size leaves the lambda. The text itself is made and freed inside the call, so
        // freeing it is timed as well. The two empty optionals set no further limit next to the
        // business.
        bytes = ledger.executor.runSync([](SqliteConnection &c) {
            return transactionsCsv(
                c, { kBusiness, std::nullopt, std::nullopt }, QStringLiteral("tr"))
                .size();
        });
    }
    state.counters["bytes"] = double(bytes);
}

/// The rows of the file through sqlite3_* alone: every column of every row read, nothing made.
void csvExportFloor(benchmark::State &state)
{
    EncryptedLedger &ledger = salesLedger();
    qint64 read = 0;
    for (auto _ : state) {
        read = ledger.executor.runSync([](SqliteConnection &c) {
            sqlite3_stmt *st = nullptr;
            // Prepared and finalized inside each run, so the floor pays for compiling its query
            // too. The rowid settles the order of sales with equal dates.
            sqlite3_prepare_v2(c.handle(),
                "SELECT sale_date, sale_number, sale_type, total_amount, paid_amount, notes FROM "
                "sales WHERE business_id = ? AND deleted_at IS NULL ORDER BY sale_date DESC, "
                "rowid DESC",
                -1, &st, nullptr);
            // The text is a literal of two bytes that outlives the statement, so SQLite need not
            // copy it.
            sqlite3_bind_text(st, 1, "b1", 2, SQLITE_STATIC);
            qint64 total = 0;
            while (sqlite3_step(st) == SQLITE_ROW) {
                // The sum has no meaning of its own; it makes SQLite deliver each column. Sale 1
                // adds its date plus 3 (N-1), 6 (credit), 125, 20 and 0 for the missing note, so
                // the date plus 154. Two dates alone go past a 32-bit int, hence qint64.
                total += sqlite3_column_int64(st, 0) + sqlite3_column_bytes(st, 1)
                    + sqlite3_column_bytes(st, 2) + qint64(sqlite3_column_double(st, 3))
                    + qint64(sqlite3_column_double(st, 4)) + sqlite3_column_bytes(st, 5);
                benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
                benchmark::DoNotOptimize(sqlite3_column_text(st, 5));
            }
            sqlite3_finalize(st);
            return total;
        });
    }
    benchmark::DoNotOptimize(read);
}

void customerImport(benchmark::State &state)
{
    EncryptedLedger &ledger = customerLedger();
    // The request is built once before the loop, so making the 10,000 records is not timed.
    ImportWriteRequest request;
    request.businessId = kBusiness;
    request.userId = QStringLiteral("u1");
    request.now = QDateTime::currentDateTimeUtc();
    const QStringList columns { QStringLiteral("ad"), QStringLiteral("telefon") };
    // Names and phones differ from those of the held customers and from each other, so all 10,000
    // count as new. The check on the written count relies on that.
    for (int i = 0; i < kImported; ++i)
        request.records.append({ i + 2, columns,
            { QStringLiteral("Yeni Bayi %1").arg(i),
                QStringLiteral("0212 %1").arg(i, 7, 10, QLatin1Char('0')) } });
    int next = 0;
    // Holds a reference to next, which therefore has to outlive the runs below. A new repetition
    // starts again at new-0, which works because the rows of the one before were rolled back.
    request.newId = [&next] { return QStringLiteral("new-%1").arg(next++); };
    for (auto _ : state) {
        const bool written = ledger.executor.runSync([&](SqliteConnection &c) {
            // The rollback puts the ledger back to its 1,000,000 customers; if the rows stayed,
            // the next repetition would meet its own records as existing customers.
            // writeImportRecords has to work within this transaction, since SQLite does not nest
            // BEGIN. Begin and rollback are timed, a commit is not.
            c.exec(QStringLiteral("BEGIN IMMEDIATE"));
            const int n = writeImportRecords(c, request);
            c.exec(QStringLiteral("ROLLBACK"));
            return n == kImported;
        });
        // SkipWithError does not leave the loop by itself, so the break is needed. A run marked
        // this way stays out of the median.
        if (!written) {
            state.SkipWithError("the import did not write every record");
            break;
        }
    }
}

class TargetReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // The map is keyed by the name given at registration, without the repetition and timing
        // suffixes the library adds to the full name.
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_ms[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }

    void printTargets() const
    {
        std::printf("\nmedians against their targets:\n");
        const auto exported = m_ms.find("csv_export/100000_sales");
        const auto floor = m_ms.find("csv_export_floor/100000_sales");
        if (exported != m_ms.end() && floor != m_ms.end() && floor->second > 0) {
            // 240 ms against a floor of 150 ms gives 1.60x and meets the target. Exactly 2.0 still
            // passes, while the import below has to stay under 2000 ms, so exactly 2000 fails.
            const double ratio = exported->second / floor->second;
            std::printf("  CSV export of %d sales: %.1f ms, floor %.1f ms = %.2fx (target <= "
                        "2x) %s\n",
                kExportSales, exported->second, floor->second, ratio, verdict(ratio <= 2.0));
        } else {
            std::printf("  CSV export against its floor: %s\n", notMeasured());
        }
        const auto imported = m_ms.find("customer_import/10000_into_1000000");
        if (imported != m_ms.end())
            std::printf("  import of %d customers into %d: %.0f ms (target < 2000 ms) %s\n",
                kImported, kHeldCustomers, imported->second, verdict(imported->second < 2000));
        else
            std::printf("  import of %d customers: %s\n", kImported, notMeasured());
    }

private:
    // Medians in milliseconds, the unit set at registration.
    std::map<std::string, double> m_ms;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    struct Workload
    {
        const char *name;
        void (*run)(benchmark::State &);
    };
    // printTargets looks these names up literally, and they spell out the row counts, so a changed
    // constant means a changed name in both places. The floor comes first and so builds the sales
    // ledger that csv_export reuses.
    const Workload workloads[] = { { "csv_export_floor/100000_sales", csvExportFloor },
        { "csv_export/100000_sales", csvExport },
        { "customer_import/10000_into_1000000", customerImport } };
    // One iteration in each of five repetitions: the work runs five times per benchmark and the
    // median is taken over those.
    for (const Workload &w : workloads)
        benchmark::RegisterBenchmark(w.name, w.run)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->Iterations(1)
            ->ReportAggregatesOnly(true)
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTargets();
    benchmark::Shutdown();
    // Ends the ledgers while app still exists, rather than leaving them to be destroyed after main
    // returns.
    ledgers().clear();
    return kp::bench::exitCode();
}
