// The merge of downloaded rows into an encrypted ledger, as the download run does it: 50,000
// server rows in pages of 250, each page one transaction on the database thread, through the
// same page body the run uses (the page's local rows read at once, then insert or overwrite,
// stamps). Two workloads: rows new to this device (a first download), and newer server versions
// of rows it holds (each overwrite records a conflict where a change waited for upload, and
// drops the row's queued uploads). Prints rows per second of each (target at least 20,000),
// and two floors: for the first download, the same rows bulk-inserted into the same encrypted
// ledger with one prepared statement in the same page transactions, their values converted
// beforehand (target: the merge at least half as fast); for an overwrite, the same transactions
// with a bare prepared lookup and UPDATE by id. Run with ./dev bench.

#include "bench_support.h"
#include "bench_verdict.h"

#include "database/bulk_inserter.h"
#include "database/rows/customer.h"
#include "sync/downloaded_row_merge.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

using namespace kp;

namespace {

constexpr int kRows = 50'000;
constexpr int kPage = 250;

QString stampText(qint64 micros)
{
    return sync::serverMicrosText(
        QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch() * 1000 + micros);
}

/// The pages of kRows customers as the server sends them; `version` moves updated_at on.
std::vector<QJsonArray> customerPages(int version)
{
    std::vector<QJsonArray> pages;
    QJsonArray page;
    for (int i = 0; i < kRows; ++i) {
        page.append(QJsonObject { { "id", QStringLiteral("c%1").arg(i, 6, 10, QLatin1Char('0')) },
            { "user_id", "U" }, { "business_id", "B" },
            { "name", QStringLiteral("Müşteri %1").arg(i) }, { "phone", "05321234567" },
            { "address", "Atatürk Cad. No: 12" }, { "balance", 125.5 }, { "opening_balance", 10.0 },
            { "customer_type", "individual" }, { "is_active", true }, { "is_favorite", false },
            { "route_order", i % 40 }, { "notes", QStringLiteral("sürüm %1").arg(version) },
            { "updated_at", stampText(qint64(version) * 3'600'000'000 + i) },
            { "created_at", stampText(0) },
            { "server_updated_at", stampText(qint64(version) * 3'600'000'000 + i) } });
        if (page.size() == kPage) {
            pages.push_back(page);
            page = QJsonArray();
        }
    }
    return pages;
}

struct Figures
{
    double insertRate = 0;
    double overwriteRate = 0;
    double floorRate = 0;
    double bulkInsertRate = 0;
} figures;

/// One customer's values as the merge's insert writes them, converted before the timing.
struct InsertValues
{
    QString id, user, business, name, phone, address, notes, type;
    double balance, opening;
    qint64 routeOrder, updatedAt;
};

std::vector<std::vector<InsertValues>> insertValues(const std::vector<QJsonArray> &pages)
{
    std::vector<std::vector<InsertValues>> out;
    for (const QJsonArray &page : pages) {
        std::vector<InsertValues> rows;
        for (const QJsonValue &value : page) {
            const QJsonObject r = value.toObject();
            rows.push_back({ r.value("id").toString(), r.value("user_id").toString(),
                r.value("business_id").toString(), r.value("name").toString(),
                r.value("phone").toString(), r.value("address").toString(),
                r.value("notes").toString(), r.value("customer_type").toString(),
                r.value("balance").toDouble(), r.value("opening_balance").toDouble(),
                r.value("route_order").toInteger(),
                *sync::parseServerMicros(r.value("updated_at").toString()) / 1'000'000 });
        }
        out.push_back(std::move(rows));
    }
    return out;
}

/// The floor of a first download: the same rows, values ready, written by one prepared INSERT
/// of every column the merge's insert names, in the same page transactions.
void bulkInsertPages(
    bench::EncryptedLedger &ledger, const std::vector<std::vector<InsertValues>> &pages)
{
    const QStringList columns { "id", "user_id", "business_id", "name", "phone", "email", "address",
        "tax_number", "tax_office", "company_name", "notes", "share_token",
        "share_token_created_at", "visit_days", "assigned_user_id", "latitude", "longitude",
        "customer_type", "balance", "opening_balance", "route_order", "is_active", "is_favorite",
        "updated_at", "needs_sync" };
    for (const std::vector<InsertValues> &page : pages) {
        ledger.database->runSync([&](db::SqliteConnection &c) {
            db::inTransaction(c, [&] {
                db::BulkInserter insert(c, db::Customer::table(), columns);
                for (const InsertValues &v : page)
                    insert.row(v.id, v.user, v.business, v.name, v.phone, nullptr, v.address,
                        nullptr, nullptr, nullptr, v.notes, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, v.type, v.balance, v.opening, v.routeOrder, 1, 0,
                        v.updatedAt, 0);
            });
        });
    }
}

/// The floor of the overwrite: the same page transactions with one bare prepared lookup and
/// one UPDATE by id per row (OR FAIL, as the merge writes it: no statement journal), no server
/// row read at all.
void bareUpdatePages(bench::EncryptedLedger &ledger, const std::vector<QJsonArray> &pages)
{
    for (const QJsonArray &page : pages) {
        ledger.database->runSync([&](db::SqliteConnection &c) {
            db::inTransaction(c, [&] {
                db::Statement look(
                    c, QStringLiteral("SELECT updated_at, needs_sync FROM customers WHERE id = ?"));
                db::Statement update(c,
                    QStringLiteral("UPDATE OR FAIL customers SET notes = ?, updated_at = ?, "
                                   "needs_sync = 0 WHERE id = ?"));
                for (const QJsonValue &value : page) {
                    const QJsonObject row = value.toObject();
                    const QString id = row.value(QStringLiteral("id")).toString();
                    look.bindText(1, id);
                    look.step();
                    look.reset();
                    update.bindText(1, row.value(QStringLiteral("notes")).toString());
                    update.bindInt64(2, QDateTime::currentSecsSinceEpoch());
                    update.bindText(3, id);
                    update.step();
                    update.reset();
                }
            });
        });
    }
}

void mergePages(bench::EncryptedLedger &ledger, const std::vector<QJsonArray> &pages)
{
    const sync::MergeContext context { "B", QDateTime::currentDateTimeUtc() };
    for (const QJsonArray &page : pages) {
        ledger.database->runSync([&](db::SqliteConnection &c) {
            db::inTransaction(
                c, [&] { sync::mergeDownloadedPage(c, "customers", page, context, 0); });
        });
    }
}

enum class Workload { NewRows, NewerVersions, BareUpdates, BulkInserts };

void mergeWorkload(benchmark::State &state, Workload workload)
{
    const bool overwrite = workload == Workload::NewerVersions || workload == Workload::BareUpdates;
    const std::vector<QJsonArray> first = customerPages(1);
    const std::vector<QJsonArray> second = customerPages(2);
    const auto prepared = workload == Workload::BulkInserts
        ? insertValues(first)
        : std::vector<std::vector<InsertValues>> {};
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ledger = std::make_unique<bench::EncryptedLedger>(
            QStringLiteral("merge-%1-%2.db").arg(int(workload)).arg(++run));
        ledger->database->runSync([](db::SqliteConnection &c) {
            c.execute("INSERT INTO businesses (id, user_id, name) VALUES ('B', 'U', 'Dükkan')");
        });
        if (overwrite) {
            mergePages(*ledger, first);
            // A tenth of the rows wait for upload, so those overwrites record conflicts.
            ledger->database->runSync([](db::SqliteConnection &c) {
                c.execute("UPDATE customers SET needs_sync = 1 WHERE rowid % 10 = 0");
            });
        }
        state.ResumeTiming();
        if (workload == Workload::BareUpdates)
            bareUpdatePages(*ledger, second);
        else if (workload == Workload::BulkInserts)
            bulkInsertPages(*ledger, prepared);
        else
            mergePages(*ledger, overwrite ? second : first);
        state.PauseTiming();
        ledger.reset();
        state.ResumeTiming();
    }
    state.counters["rows_per_s"] = benchmark::Counter(
        double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void insertNew(benchmark::State &state)
{
    mergeWorkload(state, Workload::NewRows);
}

void overwriteNewer(benchmark::State &state)
{
    mergeWorkload(state, Workload::NewerVersions);
}

void bareUpdates(benchmark::State &state)
{
    mergeWorkload(state, Workload::BareUpdates);
}

void bulkInserts(benchmark::State &state)
{
    mergeWorkload(state, Workload::BulkInserts);
}

class RateReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            const auto it = r.counters.find("rows_per_s");
            if (it == r.counters.end())
                continue;
            const std::string name = r.benchmark_name();
            if (name.find("merge_new_rows") != std::string::npos)
                figures.insertRate = it->second;
            else if (name.find("merge_newer_versions") != std::string::npos)
                figures.overwriteRate = it->second;
            else if (name.find("bare_updates") != std::string::npos)
                figures.floorRate = it->second;
            else if (name.find("bulk_inserts") != std::string::npos)
                figures.bulkInsertRate = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("merge_new_rows/50000", insertNew)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();
    benchmark::RegisterBenchmark("merge_newer_versions/50000", overwriteNewer)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();
    benchmark::RegisterBenchmark("bare_updates/50000", bareUpdates)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();
    benchmark::RegisterBenchmark("bulk_inserts/50000", bulkInserts)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "\nmerge of %d downloaded rows into an encrypted ledger (target >= 20000 rows/s):\n",
        kRows);
    std::printf("  new rows:        %.0f rows/s %s\n", figures.insertRate,
        bench::verdict(figures.insertRate >= 20000));
    std::printf("  newer versions:  %.0f rows/s %s\n", figures.overwriteRate,
        bench::verdict(figures.overwriteRate >= 20000));
    std::printf(
        "  floor of an overwrite (bare lookup and UPDATE by id): %.0f rows/s\n", figures.floorRate);
    const double ratio
        = figures.bulkInsertRate > 0 ? figures.insertRate / figures.bulkInsertRate : 0;
    std::printf("first download of %d rows: %.0f rows/s, floor (bulk insert of the same rows) "
                "%.0f rows/s: %.2fx (target >= 0.50x) %s\n",
        kRows, figures.insertRate, figures.bulkInsertRate, ratio, bench::verdict(ratio >= 0.5));
    bench::ledgers().clear();
    benchmark::Shutdown();
    return kp::bench::exitCode();
}
