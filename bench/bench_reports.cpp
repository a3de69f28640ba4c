// The reports screen's loads on a busy shop's ledger: 1,000,000 ledger rows (credit sales, cash
// sales and payments, one every 63 seconds, about two years back from now) with their sale
// items, 40,000 customers of whom most owe something, 2,000 products in 12 categories and 20,000
// expenses, on an encrypted ledger (raw 32-byte key, 4096-byte cipher pages, WAL).
//
//  - reports_load/monthly: ReportsProvider's monthly load (about 41,000 rows summed; the newest
//    5,000 listed with their items for the best sellers; the 30-day trend; stock, debts,
//    expenses), target < 200 ms.
//  - reports_load/yearly: the yearly load (about 500,000 rows summed), target < 200 ms.
//  - reports_load_start_shaped/weekly: the weekly load on ledgers shaped as the start
//    benchmark's 1M- and 10M-row ones (100,000 and 1,000,000 customers who nearly all owe),
//    the report the home read at start before the reports were read on first sight; reported
//    without a target.
//
// The ledger is built once per run with one prepared insert per table in one transaction
// (BulkInserter), in a temporary folder that goes away with the run. Run with ./dev bench.

#include "bench_support.h"
#include "bench_verdict.h"

#include "features/reports/reports_provider.h"

#include "database/bulk_inserter.h"
#include "database/migrations/schema_migrator.h"
#include "database/rows/records.h"

#include <QCoreApplication>
#include <QDateTime>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace kp;
using namespace kp::bench;
using kp::db::SqliteConnection;

namespace {

constexpr int kSales = 1'000'000;
constexpr int kCustomers = 40'000;
constexpr int kProducts = 2'000;
constexpr int kExpenses = 20'000;
const QString kBusiness = QStringLiteral("b1");

// The columns both ledgers write.
QStringList customerColumns()
{
    return { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
        QStringLiteral("name"), QStringLiteral("balance") };
}
QStringList saleColumns()
{
    return { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
        QStringLiteral("customer_id"), QStringLiteral("sale_number"), QStringLiteral("sale_type"),
        QStringLiteral("total_amount"), QStringLiteral("sale_date"), QStringLiteral("status") };
}
QStringList itemColumns()
{
    return { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
        QStringLiteral("sale_id"), QStringLiteral("product_name"), QStringLiteral("quantity"),
        QStringLiteral("unit_price"), QStringLiteral("total_amount") };
}

EncryptedLedger &reportLedger()
{
    auto &ledger = ledgers()[QStringLiteral("reports.db")];
    if (ledger)
        return *ledger;
    std::fprintf(stderr, "building an encrypted ledger with %d sales and their items...\n", kSales);
    ledger = std::make_unique<EncryptedLedger>(QStringLiteral("reports.db"));
    ledger->executor.runSync([](SqliteConnection &c) {
        db::inTransaction(c, [&] {
            c.execute(QStringLiteral(
                          "INSERT INTO businesses (id, user_id, name) VALUES (?, 'u1', 'Market')"),
                { kBusiness });
            db::BulkInserter categories(c, db::Category::table(),
                { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                    QStringLiteral("name") });
            for (int i = 0; i < 12; ++i)
                categories.row(QStringLiteral("k%1").arg(i), "u1", kBusiness,
                    QStringLiteral("Kategori %1").arg(i));
            db::BulkInserter products(c, db::Product::table(),
                { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                    QStringLiteral("name"), QStringLiteral("sale_price"),
                    QStringLiteral("stock_quantity"), QStringLiteral("min_stock_level"),
                    QStringLiteral("category_id") });
            for (int i = 0; i < kProducts; ++i)
                products.row(QStringLiteral("p%1").arg(i), "u1", kBusiness,
                    QStringLiteral("Ürün %1").arg(i), 5.0 + i % 40, double(i % 97), double(i % 13),
                    QStringLiteral("k%1").arg(i % 12));
            db::BulkInserter customers(c, db::Customer::table(), customerColumns());
            for (int i = 0; i < kCustomers; ++i)
                customers.row(QStringLiteral("c%1").arg(i), "u1", kBusiness,
                    QStringLiteral("Müşteri %1").arg(i), double(i % 997) - 50);
            db::BulkInserter sales(c, db::Sale::table(), saleColumns());
            db::BulkInserter items(c, db::SaleItem::table(), itemColumns());
            const qint64 newest = QDateTime::currentSecsSinceEpoch();
            const char *types[] = { "credit", "cash", "cash", "payment" };
            for (int i = 0; i < kSales; ++i) {
                const QString id = QStringLiteral("s%1").arg(i);
                const char *type = types[i % 4];
                const double amount = 20.0 + i % 180;
                sales.row(id, "u1", kBusiness, QStringLiteral("c%1").arg(i % kCustomers),
                    QStringLiteral("N-%1").arg(i), type, amount, newest - qint64(kSales - i) * 63,
                    i % 50 == 7 ? "cancelled" : "completed");
                if (type[0] == 'p')
                    continue;
                const int lines = 1 + i % 3;
                for (int l = 0; l < lines; ++l)
                    items.row(QStringLiteral("%1-%2").arg(id).arg(l), "u1", kBusiness, id,
                        QStringLiteral("Ürün %1").arg((i * 7 + l * 13) % kProducts), 1.0 + l,
                        amount / lines, amount / lines);
            }
            db::BulkInserter expenses(c, db::Expense::table(),
                { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                    QStringLiteral("amount"), QStringLiteral("category"),
                    QStringLiteral("expense_date") });
            for (int i = 0; i < kExpenses; ++i)
                expenses.row(QStringLiteral("e%1").arg(i), "u1", kBusiness, 10.0 + i % 500, "kira",
                    newest - qint64(i) * 3150);
        });
    });
    return *ledger;
}

void reportsLoad(benchmark::State &state)
{
    EncryptedLedger &ledger = reportLedger();
    ReportsProvider provider(db::DatabaseHandle(ledger.database.get()));
    provider.setBusinessId(kBusiness);
    provider.setReportPeriod(ReportPeriod(state.range(0)));
    for (auto _ : state) {
        QCoro::waitFor(provider.loadAsync());
        if (provider.state() != ReportsProvider::Loaded) {
            state.SkipWithError("the report did not load");
            break;
        }
    }
    const auto &totals = provider.totals();
    state.counters["sales_counted"] = totals ? double(totals->salesCount) : 0;
    state.counters["rows_listed"] = double(provider.figures().sales.size());
    state.counters["trend_days"] = double(provider.figures().trend.size());
}

/// A ledger shaped as the program's start benchmark prepares its big ones: a tenth of the rows
/// customers (almost all of them owing), the rest credit sales and their sale lines in equal
/// parts (the credit rows the report does not read are left out), one sale a minute from
/// September 2020 on.
EncryptedLedger &startShapedLedger(qint64 rows)
{
    const QString name = QStringLiteral("reports-start-%1.db").arg(rows);
    auto &ledger = ledgers()[name];
    if (ledger)
        return *ledger;
    const qint64 customerCount = rows / 10;
    const qint64 saleCount = (rows - customerCount) / 3;
    std::fprintf(stderr, "building an encrypted ledger shaped as a %lld-row start...\n", rows);
    ledger = std::make_unique<EncryptedLedger>(name);
    ledger->executor.runSync([&](SqliteConnection &c) {
        db::inTransaction(c, [&] {
            c.execute(QStringLiteral(
                          "INSERT INTO businesses (id, user_id, name) VALUES (?, 'u1', 'Market')"),
                { kBusiness });
            const qint64 start = 1'600'000'000;
            db::BulkInserter customers(c, db::Customer::table(), customerColumns());
            for (qint64 i = 0; i < customerCount; ++i)
                customers.row(QStringLiteral("c%1").arg(i), "u1", kBusiness,
                    QStringLiteral("Müşteri %1").arg(i), double(i % 997));
            db::BulkInserter sales(c, db::Sale::table(), saleColumns());
            db::BulkInserter items(c, db::SaleItem::table(), itemColumns());
            for (qint64 i = 0; i < saleCount; ++i) {
                const QString id = QStringLiteral("s%1").arg(i);
                sales.row(id, "u1", kBusiness, QStringLiteral("c%1").arg(i % customerCount),
                    QStringLiteral("SEED-%1").arg(i), "credit", 50.0, start + i * 60, "pending");
                items.row(
                    QStringLiteral("si%1").arg(i), "u1", kBusiness, id, "Ürün", 1.0, 50.0, 50.0);
            }
        });
        db::SchemaMigrator(c).createQueryIndexes();
    });
    return *ledger;
}

/// The weekly report the home's hidden money tab read at every start before the reports were
/// read on first sight, on a ledger shaped as the start benchmark's (range(0) rows). Reported
/// without a target: the start no longer waits for it, the reports screen does when opened.
void reportsLoadStartShaped(benchmark::State &state)
{
    EncryptedLedger &ledger = startShapedLedger(state.range(0));
    ReportsProvider provider(db::DatabaseHandle(ledger.database.get()));
    provider.setBusinessId(kBusiness);
    provider.setReportPeriod(ReportPeriod::weekly);
    for (auto _ : state) {
        QCoro::waitFor(provider.loadAsync());
        if (provider.state() != ReportsProvider::Loaded) {
            state.SkipWithError("the report did not load");
            break;
        }
    }
    state.counters["debtors"] = double(provider.figures().receivablesCount);
}

/// Prints each median beside its target after the runs.
class TargetReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_ms[run.run_name.function_name
                    + (run.run_name.function_name.rfind("reports_load_start_shaped", 0) == 0
                            ? "/" + run.run_name.args
                            : "")]
                    = run.GetAdjustedRealTime();
    }
    void printTargets() const
    {
        for (const auto &[name, ms] : m_ms)
            if (name.rfind("reports_load_start_shaped", 0) == 0)
                std::printf("  %-40s %8.2f ms\n", name.c_str(), ms);
        std::printf("\nmedians against their targets:\n");
        for (const char *name : { "reports_load/monthly", "reports_load/yearly" }) {
            const auto found = m_ms.find(name);
            if (found == m_ms.end()) {
                std::printf("  %-28s %s\n", name, notMeasured());
                continue;
            }
            std::printf("  %-28s %8.2f ms  (target < 200 ms) %s\n", name, found->second,
                verdict(found->second < 200.0));
        }
    }

private:
    std::map<std::string, double> m_ms;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("reports_load/monthly", reportsLoad)
        ->Arg(int(ReportPeriod::monthly))
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();
    benchmark::RegisterBenchmark("reports_load/yearly", reportsLoad)
        ->Arg(int(ReportPeriod::yearly))
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();
    for (const qint64 rows : { 1'000'000, 10'000'000 })
        benchmark::RegisterBenchmark("reports_load_start_shaped/weekly", reportsLoadStartShaped)
            ->Arg(rows)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTargets();
    benchmark::Shutdown();
    ledgers().clear();
    return kp::bench::exitCode();
}
