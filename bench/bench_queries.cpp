// The ledger's read paths at scale on an encrypted ledger (raw 32-byte key, 4096-byte cipher
// pages, WAL), each against its target:
//
//  - overdue_list: overdueByCustomer over 200k credits of 4000 customers (target < 100 ms).
//  - customer_list: the customer list's first page (20 rows) at 100k customers, by name, by
//    balance and newest first, through CustomerRepository (target < 20 ms each).
//
// The ledgers are built once per run with one cached prepared insert per table in one
// transaction, in a temporary folder that goes away with the run. Run with ./dev bench.

#include "features/customers/customer_repository.h"
#include "features/ledger/receivables_repository.h"

#include "bench_support.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstdio>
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
    return *ledger;
}

void overdueList(benchmark::State &state)
{
    EncryptedLedger &ledger = receivablesLedger();
    ReceivablesRepository repo(db::DatabaseHandle(ledger.database.get()));
    qsizetype customers = 0;
    for (auto _ : state) {
        const auto summaries = await(repo.overdueByCustomer(kBusiness));
        if (summaries.isFailure()) {
            state.SkipWithError(summaries.failure().message().toStdString().c_str());
            break;
        }
        customers = summaries.value().size();
    }
    state.counters["customers"] = double(customers);
}

/// 100k customers of one business with Turkish names, balances from −500 to 5000 and creation
/// times spread over three years; every tenth one deleted.
EncryptedLedger &customerLedger()
{
    auto &ledger = ledgers()[QStringLiteral("customers.db")];
    if (ledger)
        return *ledger;
    std::fprintf(stderr, "building an encrypted ledger with %d customers...\n", kListCustomers);
    ledger = std::make_unique<EncryptedLedger>(QStringLiteral("customers.db"));
    ledger->executor.runSync([](SqliteConnection &c) {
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
                kListCustomers, [&](int i) -> std::optional<QVariantList> {
                    const bool deleted = i % 10 == 9;
                    const qint64 created = now - qint64(random.bounded(3 * 365 * 86400));
                    return QVariantList { QStringLiteral("m%1").arg(i), kBusiness,
                        first[random.bounded(first.size())] + QStringLiteral(" %1").arg(i),
                        double(random.bounded(-50000, 500000)) / 100.0, deleted ? 0 : 1,
                        deleted ? QVariant(now) : QVariant(), created, created };
                });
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
            const double target = name.rfind("overdue_list", 0) == 0 ? 100.0 : 20.0;
            std::printf("  %-40s %8.2f ms  (target < %.0f ms) %s\n", name.c_str(), ms, target,
                ms < target ? "ok" : "OVER");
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
    for (const CustomerSortOption sort : { CustomerSortOption::nameAsc,
             CustomerSortOption::balanceDesc, CustomerSortOption::newest })
        benchmark::RegisterBenchmark("customer_list/100000_customers", customerListFirstPage)
            ->Arg(int(sort))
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
    return 0;
}
