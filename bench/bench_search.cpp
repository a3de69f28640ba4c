// The global search's keystroke on an encrypted ledger of 100,000 customers, 20,000 products
// and 1,000,000 sales of one business: SearchProvider::searchAll as the search screen runs it
// after a pause in typing (customers through the customer list's own search, products and sales
// through SearchQueries), for a text that finds many ("ah"), one ("müşteri 4711") and none
// ("zzqx"). Target: each keystroke's answer within 50 ms (median). The query plans of the product,
// sale and customer reads are printed (EXPLAIN QUERY PLAN) so the index use can be read off the
// run, and the median of each part alone.
//
// The ledger is built once per run with one cached prepared insert per table in one
// transaction, in a temporary folder that goes away with the run. Run with ./dev bench.

#include "bench_verdict.h"
#include "database/customer_search_keys.h"
#include "features/customers/customer_repository.h"
#include "features/customers/customer_search.h"
#include "features/customers/database_customer_directory.h"
#include "features/search/search_provider.h"

#include "bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <vector>

using namespace kp;
using namespace kp::bench;
using kp::db::SqliteConnection;

namespace {

constexpr int kCustomers = 100'000;
constexpr int kProducts = 20'000;
constexpr int kSales = 1'000'000;
const QString kBusiness = QStringLiteral("b1");
const char *const kTexts[] = { "ah", "müşteri 4711", "zzqx" };

EncryptedLedger &searchLedger()
{
    auto &ledger = ledgers()[QStringLiteral("search.db")];
    if (ledger)
        return *ledger;
    std::fprintf(stderr, "building an encrypted ledger of %d customers, %d products, %d sales...\n",
        kCustomers, kProducts, kSales);
    ledger = std::make_unique<EncryptedLedger>(QStringLiteral("search.db"));
    ledger->executor.runSync([](SqliteConnection &c) {
        db::inTransaction(c, [&] {
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            c.execute(QStringLiteral(
                          "INSERT INTO businesses (id, user_id, name) VALUES (?, 'u1', 'Bakkal')"),
                { kBusiness });
            const QStringList first { QStringLiteral("Şahin"), QStringLiteral("Ayşe"),
                QStringLiteral("Çağlar"), QStringLiteral("Müşteri"), QStringLiteral("Gökhan") };
            insertAll(c,
                QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, phone) "
                               "VALUES (?, 'u1', ?, ?, ?)"),
                kCustomers, [&](int i) -> std::optional<QVariantList> {
                    return QVariantList { QStringLiteral("c%1").arg(i), kBusiness,
                        QStringLiteral("%1 %2").arg(first[i % first.size()]).arg(i),
                        QStringLiteral("0532 %1").arg(1000000 + i) };
                });
            insertAll(c,
                QStringLiteral("INSERT INTO products (id, user_id, business_id, name, barcode, "
                               "sale_price) VALUES (?, 'u1', ?, ?, ?, 10)"),
                kProducts, [](int i) -> std::optional<QVariantList> {
                    return QVariantList { QStringLiteral("p%1").arg(i), kBusiness,
                        QStringLiteral("Ürün Çeşit %1").arg(i),
                        QStringLiteral("869%1").arg(1000000000 + i) };
                });
            insertAll(c,
                QStringLiteral("INSERT INTO sales (id, user_id, business_id, sale_number, "
                               "sale_type, total_amount, notes, sale_date) "
                               "VALUES (?, 'u1', ?, ?, 'cash', 25, ?, ?)"),
                kSales, [now](int i) -> std::optional<QVariantList> {
                    return QVariantList { QStringLiteral("s%1").arg(i), kBusiness,
                        QStringLiteral("NAK-%1").arg(i),
                        i % 10 == 0 ? QVariant(QStringLiteral("Şahin'e teslim")) : QVariant(),
                        now - qint64(kSales - i) * 30 };
                });
        });
    });
    return *ledger;
}

void printPlans(EncryptedLedger &ledger)
{
    ledger.executor.runSync([](SqliteConnection &c) {
        const QStringList reads {
            QStringLiteral("SELECT * FROM products WHERE business_id = 'b1' AND is_active = 1 AND "
                           "deleted_at IS NULL AND (((instr(name, 'h') > 0 OR instr(name, 'H') > "
                           "0) AND name GLOB '*[aA][hH]*') OR ((instr(barcode, 'h') > 0 OR "
                           "instr(barcode, 'H') > 0) AND barcode GLOB '*[aA][hH]*')) ORDER BY name "
                           "LIMIT 20"),
            QStringLiteral(
                "SELECT * FROM sales WHERE business_id = 'b1' AND deleted_at IS NULL AND "
                "sale_number IN ('ah', 'AH') ORDER BY sale_date DESC LIMIT 30"),
            QStringLiteral("SELECT * FROM (SELECT * FROM sales WHERE business_id = 'b1' AND "
                           "deleted_at IS NULL ORDER BY sale_date DESC, rowid DESC LIMIT 10000) "
                           "WHERE (sale_number GLOB '*[aA][hH]*' OR notes GLOB '*[aA][hH]*') "
                           "LIMIT 30"),
        };
        for (const QString &sql : reads) {
            std::printf("EXPLAIN QUERY PLAN %s\n", qPrintable(sql.left(90)));
            for (const auto &row : c.query(QStringLiteral("EXPLAIN QUERY PLAN ") + sql))
                std::printf("    %s\n", qPrintable(row.at(row.size() - 1).toString()));
        }
        // The customers' first page for a text that finds many ("ah": every "Şahin", who come
        // last in name order): read off the gram index in the order of the keys' places (its
        // three reads), and, for other orders than by name, the window of the order's first
        // customers and the walk of the order against the gathered matches.
        const CustomerQuery q {
            .businessId = kBusiness, .search = QStringLiteral("ah"), .limit = 20
        };
        std::vector<std::pair<QString, SqlCondition>> statements {
            { QStringLiteral("customers, window"),
                CustomerRepository::windowStatement(q, CustomerRepository::kSearchWindow) },
            { QStringLiteral("customers, gathered"), CustomerRepository::gatheredWalkStatement(q) }
        };
        for (const SqlCondition &read : customerSearchPageStatements(q.search.value(), kBusiness,
                 { QStringLiteral("+business_id = ? AND +is_active = 1"), { kBusiness } }))
            statements.push_back({ QStringLiteral("customers, in name order"), read });
        for (const auto &[what, statement] : statements) {
            std::printf("EXPLAIN QUERY PLAN (%s)\n", qPrintable(what));
            for (const auto &row :
                c.query(QStringLiteral("EXPLAIN QUERY PLAN ") + statement.sql, statement.args))
                std::printf("    %s\n", qPrintable(row.at(row.size() - 1).toString()));
        }
    });
}

/// The median of five timings of `part`, in milliseconds.
template <typename F> double medianMs(F &&part)
{
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        part();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[2];
}

/// What an upgrade from keys without sort keys and places costs: the opening's share (in the
/// opening's transaction), then every key's sort key written, every key placed and the gram
/// index made under the places a batch per transaction, as the background catch-up does after
/// the home (at 100,000 customers), with the longest batch, which is what a screen may wait for.
void printSortKeyFill(EncryptedLedger &ledger)
{
    ledger.executor.runSync([](SqliteConnection &c) {
        db::inTransaction(c, [&] {
            db::catchUpCustomerSearchGrams(c, std::numeric_limits<qint64>::max());
            c.exec(QStringLiteral("UPDATE customer_search_keys SET sort_key = NULL, place = NULL"));
            c.exec(QStringLiteral("UPDATE customer_search_sorted_upto SET upto = 0"));
        });
    });
    QElapsedTimer t;
    t.start();
    double opening = 0;
    double longest = 0;
    int batches = 0;
    ledger.executor.runSync([&](SqliteConnection &c) {
        db::inTransaction(c, [&] { db::ensureCustomerSearchKeys(c); });
        opening = double(t.nsecsElapsed()) / 1e6;
        for (;;) {
            QElapsedTimer one;
            one.start();
            const qint64 behind
                = db::inTransaction(c, [&] { return db::catchUpCustomerSearchGrams(c).behind; });
            longest = std::max(longest, double(one.nsecsElapsed()) / 1e6);
            ++batches;
            if (behind == 0)
                break;
        }
    });
    std::printf("  the sort keys and places of %d customers and the gram index after an upgrade: "
                "the opening %.0f ms, then %d batches in %.0f ms (longest %.1f ms)\n",
        kCustomers, opening, batches, double(t.nsecsElapsed()) / 1e6 - opening, longest);
}

/// Where a keystroke's time goes: each read alone, once, for each text.
void printParts(EncryptedLedger &ledger)
{
    const db::DatabaseHandle handle(ledger.database.get());
    DatabaseCustomerDirectory directory(handle, std::make_shared<CustomerRepository>(handle),
        [](QString) -> QCoro::Task<int> { co_return 0; });
    for (const char *typed : kTexts) {
        const QString text = QString::fromUtf8(typed);
        const double products = medianMs([&] {
            ledger.executor.runSync([&](SqliteConnection &c) {
                return SearchQueries::searchProducts(c, kBusiness, text, 20).size();
            });
        });
        const double sales = medianMs([&] {
            ledger.executor.runSync([&](SqliteConnection &c) {
                return SearchQueries::searchSales(c, kBusiness, text, 30).size();
            });
        });
        const double customers = medianMs([&] {
            await(directory.page({ .businessId = kBusiness,
                .search = text,
                .typeFilter = QString(),
                .order = CustomerOrder::nameAsc,
                .limit = 20,
                .offset = 0 }));
        });
        // The customers' page in name order, read off the gram index, beside the window of the
        // order's first customers that other orders take.
        const CustomerQuery q { .businessId = kBusiness, .search = text, .limit = 20 };
        const double window = medianMs([&] {
            ledger.executor.runSync([&](SqliteConnection &c) {
                const SqlCondition w
                    = CustomerRepository::windowStatement(q, CustomerRepository::kSearchWindow);
                return c.query(w.sql, w.args).size();
            });
        });
        const double inNameOrder = medianMs([&] {
            ledger.executor.runSync([&](SqliteConnection &c) {
                return customerSearchPageInNameOrder(c, text, kBusiness,
                    { QStringLiteral("+business_id = ? AND +is_active = 1"), { kBusiness } }, 20, 0)
                    .value_or(QVector<qint64>())
                    .size();
            });
        });
        std::printf("  \"%s\" (median of 5): products %.1f ms, sales %.1f ms, customers %.1f ms "
                    "(window %.1f ms, in name order %.1f ms)\n",
            typed, products, sales, customers, window, inNameOrder);
    }
}

void keystroke(benchmark::State &state)
{
    EncryptedLedger &ledger = searchLedger();
    const db::DatabaseHandle handle(ledger.database.get());
    auto directory = std::make_shared<DatabaseCustomerDirectory>(handle,
        std::make_shared<CustomerRepository>(handle),
        [](QString) -> QCoro::Task<int> { co_return 0; });
    SearchProvider provider(handle, directory);
    provider.setBusinessId(kBusiness);
    const QString text = QString::fromUtf8(kTexts[state.range(0)]);
    for (auto _ : state)
        QCoro::waitFor(provider.searchAll(text));
    state.counters["hits"] = double(provider.results().size());
}

class TargetReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_ms[run.run_name.function_name + "/" + run.run_name.args]
                    = run.GetAdjustedRealTime();
    }
    void printTargets() const
    {
        std::printf("\nmedians against their targets:\n");
        for (const auto &[name, ms] : m_ms)
            std::printf(
                "  %-40s %8.2f ms  (target < 50 ms) %s\n", name.c_str(), ms, verdict(ms < 50));
    }

private:
    std::map<std::string, double> m_ms;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (int text = 0; text < 3; ++text)
        benchmark::RegisterBenchmark("search_keystroke", keystroke)
            ->Arg(text)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    printPlans(searchLedger());
    printSortKeyFill(searchLedger());
    printParts(searchLedger());
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTargets();
    ledgers().clear();
    return exitCode();
}
