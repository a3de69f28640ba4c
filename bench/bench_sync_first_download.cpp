// A new computer's first download: 100,000 customers and 1,000,000 sales of one business come
// down through the app's download run (every table asked page by page, each page's JSON text
// read as the HTTP client reads a body, DownloadRun::bulkBatchRows rows merged in one
// transaction on the database thread) into an empty encrypted ledger, and at the end the
// history tables' indexes, the balances, the customers' search keys, their kept totals and the
// stock are built. The backend is in the process: it answers each
// page request with the page's JSON text, so the figure is the computer's own work, not the
// network's or the server's.
//
// Floor: the same rows, their values converted beforehand, bulk-inserted (db::BulkInserter)
// into the same kind of encrypted ledger with the same upkeep paused and as many rows to a
// transaction as the download merges in one, then the same keys and figures built
// (DownloadRun::buildAfterFirstDownload). Prints the download's wall time beside the floor's
// (target: the download at least half as fast) and the rows per second of the merge of new rows
// alone (target at least 20,000): the same pages, read from JSON beforehand, merged as the download
// merges them, only the merge's transactions timed. Run with ./dev bench.

#include "bench_support.h"
#include "bench_verdict.h"

#include "backend_client/backend_client.h"
#include "core/clock.h"
#include "database/bulk_inserter.h"
#include "database/database_handle.h"
#include "database/derived_row_upkeep.h"
#include "database/rows/customer.h"
#include "database/rows/sale.h"
#include "sync/download_run.h"
#include "sync/server_row_format.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace kp;

namespace {

// KP_BENCH_SCALE=10 runs a tenth of the rows (a quick look, not the figure).
const int kScale = std::max(1, qEnvironmentVariableIntValue("KP_BENCH_SCALE"));
const int kCustomers = 100'000 / kScale;
const int kSales = 1'000'000 / kScale;
constexpr int kPage = sync::DownloadRun::pageSize;
const QString kBusiness = QStringLiteral("B");

QString stampText(qint64 micros)
{
    return sync::serverMicrosText(
        QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch() * 1000 + micros);
}

QString customerId(int i)
{
    return QStringLiteral("c%1").arg(i, 6, 10, QLatin1Char('0'));
}

QJsonObject customerRow(int i)
{
    const QString stamp = stampText(i);
    return QJsonObject { { "id", customerId(i) }, { "user_id", "U" }, { "business_id", kBusiness },
        { "name", QStringLiteral("Müşteri %1 Yılmaz").arg(i) },
        { "phone", QStringLiteral("0532%1").arg(i, 7, 10, QLatin1Char('0')) },
        { "email", QJsonValue::Null }, { "address", "Atatürk Cad. No: 12" },
        { "customer_type", "individual" }, { "notes", QJsonValue::Null }, { "balance", 0.0 },
        { "opening_balance", 0.0 }, { "route_order", 0 }, { "is_active", true },
        { "is_favorite", false }, { "created_at", stamp }, { "updated_at", stamp },
        { "deleted_at", QJsonValue::Null }, { "server_updated_at", stamp },
        { "base_updated_at", QJsonValue::Null } };
}

QJsonObject saleRow(int i)
{
    const QString stamp = stampText(kCustomers + qint64(i));
    const bool payment = i % 4 == 3;
    const double amount = 10.0 + (i % 500) * 1.25;
    return QJsonObject { { "id", QStringLiteral("s%1").arg(i, 7, 10, QLatin1Char('0')) },
        { "user_id", "U" }, { "business_id", kBusiness },
        { "customer_id", customerId(i % kCustomers) },
        { "sale_number", QStringLiteral("S-%1").arg(i) },
        { "sale_type", payment ? "payment" : "credit" }, { "payment_method", "cash" },
        { "payment_status", payment ? "completed" : "pending" }, { "subtotal", amount },
        { "tax_amount", 0.0 }, { "discount_amount", 0.0 }, { "total_amount", amount },
        { "paid_amount", payment ? amount : 0.0 }, { "notes", QJsonValue::Null },
        { "image_url", QJsonValue::Null }, { "sale_date", stamp }, { "status", "completed" },
        { "created_at", stamp }, { "updated_at", stamp }, { "deleted_at", QJsonValue::Null },
        { "server_updated_at", stamp }, { "base_updated_at", QJsonValue::Null } };
}

/// Every page of one table as the server's JSON text.
std::vector<QByteArray> pagesOf(int count, QJsonObject (*row)(int))
{
    std::vector<QByteArray> pages;
    QJsonArray page;
    for (int i = 0; i < count; ++i) {
        page.append(row(i));
        if (page.size() == kPage || i == count - 1) {
            pages.push_back(QJsonDocument(page).toJson(QJsonDocument::Compact));
            page = QJsonArray();
        }
    }
    return pages;
}

/// A backend that answers the download's page requests in order, from the pages' JSON texts;
/// a first page request (no keyset group) starts its table again.
class PageTextBackend : public BackendClient
{
public:
    bool isConfigured() const override { return true; }
    std::optional<BackendSession> currentSession() const override
    {
        BackendSession session;
        session.userId = QStringLiteral("U");
        return session;
    }
    QCoro::Task<Result<QJsonValue>> rpc(QString, QJsonObject) override
    {
        co_return Failure(AppFailure(QStringLiteral("rpc yok")));
    }
    QCoro::Task<Result<QJsonValue>> rest(RestRequest request) override
    {
        if (request.table == QStringLiteral("businesses"))
            co_return Success(QJsonValue(QJsonArray {
                QJsonObject { { "id", kBusiness }, { "user_id", "U" }, { "name", "Ayşe Bakkal" },
                    { "updated_at", stampText(0) }, { "server_updated_at", stampText(0) } } }));
        const bool firstPage = std::none_of(request.filters.cbegin(), request.filters.cend(),
            [](const RestFilter &f) { return f.op == QStringLiteral("or"); });
        int &next = m_next[request.table];
        if (firstPage)
            next = 0;
        const auto pages = m_pages.constFind(request.table);
        if (pages == m_pages.constEnd() || next >= int(pages->size()))
            co_return Success(QJsonValue(QJsonArray()));
        // The body is read as the HTTP client reads one.
        const QJsonDocument body = QJsonDocument::fromJson(pages->at(next++));
        co_return Success(QJsonValue(body.array()));
    }

    QHash<QString, std::vector<QByteArray>> m_pages;
    QHash<QString, int> m_next;
};

/// One customer's and one sale's values as the floor writes them, converted before the timing.
struct CustomerValues
{
    QString id, name, phone, address;
    qint64 updatedAt;
};
struct SaleValues
{
    QString id, customer, number, type, paymentStatus;
    double total, paid;
    qint64 saleDate, updatedAt;
};

qint64 seconds(const QJsonObject &row, const char *key)
{
    return *sync::parseServerMicros(row.value(QLatin1String(key)).toString()) / 1'000'000;
}

/// The pages' rows as the floor writes them, whole pages to a batch of at most the download's
/// bulkBatchRows rows: the floor commits as often as the download does.
template <typename V>
std::vector<std::vector<V>> valuesOf(
    const std::vector<QByteArray> &pages, V (*convert)(const QJsonObject &))
{
    std::vector<std::vector<V>> out;
    for (const QByteArray &text : pages) {
        const QJsonArray rows = QJsonDocument::fromJson(text).array();
        if (out.empty() || out.back().size() + rows.size() > sync::DownloadRun::bulkBatchRows)
            out.emplace_back();
        for (const QJsonValue &v : rows)
            out.back().push_back(convert(v.toObject()));
    }
    return out;
}

CustomerValues customerValues(const QJsonObject &r)
{
    return { r.value("id").toString(), r.value("name").toString(), r.value("phone").toString(),
        r.value("address").toString(), seconds(r, "updated_at") };
}

SaleValues saleValues(const QJsonObject &r)
{
    return { r.value("id").toString(), r.value("customer_id").toString(),
        r.value("sale_number").toString(), r.value("sale_type").toString(),
        r.value("payment_status").toString(), r.value("total_amount").toDouble(),
        r.value("paid_amount").toDouble(), seconds(r, "sale_date"), seconds(r, "updated_at") };
}

/// The keys and figures a first download builds at its end, as it builds them; prints how
/// long it took.
void buildKeysAndFigures(db::SqliteConnection &c)
{
    QElapsedTimer part;
    part.start();
    db::inTransaction(c, [&] { sync::DownloadRun::buildAfterFirstDownload(c, kBusiness); });
    std::printf("  floor: indexes, balances, search keys, totals and stock %.2f s\n",
        double(part.nsecsElapsed()) / 1e9);
}

double floorSeconds(const std::vector<std::vector<CustomerValues>> &customers,
    const std::vector<std::vector<SaleValues>> &sales)
{
    bench::EncryptedLedger ledger(QStringLiteral("first-download-floor.db"));
    ledger.database->runSync([](db::SqliteConnection &c) {
        c.execute("INSERT INTO businesses (id, user_id, name) VALUES ('B', 'U', 'Ayşe Bakkal')");
        db::inTransaction(c, [&] { db::pauseDerivedRowUpkeep(c); });
    });
    QElapsedTimer timer;
    timer.start();
    for (const auto &page : customers)
        ledger.database->runSync([&](db::SqliteConnection &c) {
            db::inTransaction(c, [&] {
                db::BulkInserter insert(c, db::Customer::table(),
                    { "id", "user_id", "business_id", "name", "phone", "email", "address",
                        "customer_type", "notes", "balance", "opening_balance", "route_order",
                        "is_active", "is_favorite", "created_at", "updated_at", "needs_sync" });
                for (const CustomerValues &v : page)
                    insert.row(v.id, "U", kBusiness, v.name, v.phone, nullptr, v.address,
                        "individual", nullptr, 0.0, 0.0, 0, 1, 0, v.updatedAt, v.updatedAt, 0);
            });
        });
    for (const auto &page : sales)
        ledger.database->runSync([&](db::SqliteConnection &c) {
            db::inTransaction(c, [&] {
                db::BulkInserter insert(c, db::Sale::table(),
                    { "id", "user_id", "business_id", "customer_id", "sale_number", "sale_type",
                        "payment_method", "payment_status", "subtotal", "tax_amount",
                        "discount_amount", "total_amount", "paid_amount", "notes", "image_url",
                        "sale_date", "status", "created_at", "updated_at", "needs_sync" });
                for (const SaleValues &v : page)
                    insert.row(v.id, "U", kBusiness, v.customer, v.number, v.type, "cash",
                        v.paymentStatus, v.total, 0.0, 0.0, v.total, v.paid, nullptr, nullptr,
                        v.saleDate, "completed", v.updatedAt, v.updatedAt, 0);
            });
        });
    std::printf("  floor: bulk insert %.2f s\n", double(timer.nsecsElapsed()) / 1e9);
    ledger.database->runSync([](db::SqliteConnection &c) { buildKeysAndFigures(c); });
    return double(timer.nsecsElapsed()) / 1e9;
}

struct Download
{
    double seconds = 0;
    bool ok = false;
    qint64 keys = 0;
    double balances = 0;
};

Download downloadSeconds(PageTextBackend &backend)
{
    bench::EncryptedLedger ledger(QStringLiteral("first-download.db"));
    ledger.database->runSync([](db::SqliteConnection &c) {
        c.execute("INSERT INTO businesses (id, user_id, name) VALUES ('B', 'U', 'Ayşe Bakkal')");
    });
    sync::DownloadRun run(db::DatabaseHandle(ledger.database.get()), backend, Clock::system());
    QElapsedTimer timer;
    timer.start();
    const Result<sync::SyncReport> report = bench::await(run.downloadAll(kBusiness));
    Download d;
    d.seconds = double(timer.nsecsElapsed()) / 1e9;
    d.ok = report.isSuccess() && report.value().downloadedCount == kCustomers + kSales;
    if (report.isFailure())
        std::printf("  the download failed: %s\n", qPrintable(report.failure().toString()));
    ledger.database->runSync([&](db::SqliteConnection &c) {
        d.keys = c.scalar("SELECT COUNT(*) FROM customer_search_keys").toLongLong();
        d.balances = c.scalar("SELECT SUM(balance) FROM customers").toDouble();
    });
    return d;
}

/// The merge alone: the same pages, their JSON read beforehand (outside the timing), merged as
/// a first download merges them (upkeep paused, bulkBatchRows rows to a transaction on the
/// database thread). The seconds of the merge transactions, without the keys and figures built
/// after.
double mergeSeconds(const PageTextBackend &backend)
{
    bench::EncryptedLedger ledger(QStringLiteral("first-download-merge.db"));
    ledger.database->runSync([](db::SqliteConnection &c) {
        c.execute("INSERT INTO businesses (id, user_id, name) VALUES ('B', 'U', 'Ayşe Bakkal')");
        db::inTransaction(c, [&] { db::pauseDerivedRowUpkeep(c); });
    });
    sync::MergeContext context { kBusiness, QDateTime::currentDateTimeUtc() };
    context.bulk = true;
    qint64 nanos = 0;
    for (const QString &table : { QStringLiteral("customers"), QStringLiteral("sales") }) {
        const std::vector<QByteArray> &pages = *backend.m_pages.constFind(table);
        for (size_t first = 0; first < pages.size();) {
            QJsonArray batch;
            while (first < pages.size() && batch.size() < sync::DownloadRun::bulkBatchRows) {
                for (const QJsonValue &row : QJsonDocument::fromJson(pages[first]).array())
                    batch.append(row);
                ++first;
            }
            QElapsedTimer timer;
            timer.start();
            ledger.database->runSync([&](db::SqliteConnection &c) {
                db::inTransaction(
                    c, [&] { sync::mergeDownloadedPage(c, table, batch, context, 0); });
            });
            nanos += timer.nsecsElapsed();
        }
    }
    return double(nanos) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("preparing %d customers and %d sales as server pages of %d rows…\n", kCustomers,
        kSales, kPage);
    PageTextBackend backend;
    backend.m_pages.insert(QStringLiteral("customers"), pagesOf(kCustomers, customerRow));
    backend.m_pages.insert(QStringLiteral("sales"), pagesOf(kSales, saleRow));
    const auto customers
        = valuesOf(backend.m_pages.value(QStringLiteral("customers")), customerValues);
    const auto sales = valuesOf(backend.m_pages.value(QStringLiteral("sales")), saleValues);

    const double floor = floorSeconds(customers, sales);
    const Download download = downloadSeconds(backend);
    const double merge = mergeSeconds(backend);
    double expectedBalances = 0;
    for (int i = 0; i < kSales; ++i)
        expectedBalances += (i % 4 == 3 ? -1 : 1) * (10.0 + (i % 500) * 1.25);
    const int rows = kCustomers + kSales;
    const double rate = merge > 0 ? rows / merge : 0;
    const double ratio = download.seconds > 0 ? floor / download.seconds : 0;

    std::printf("\nfirst download of %d customers and %d sales into an encrypted ledger:\n",
        kCustomers, kSales);
    std::printf("  every row written, search keys %lld of %d, balances summing %.2f of %.2f %s\n",
        download.keys, kCustomers, download.balances, expectedBalances,
        bench::verdict(download.ok && download.keys == kCustomers
            && std::abs(download.balances - expectedBalances) < 0.5));
    std::printf("  download: %.2f s; floor (bulk insert, keys and figures built after): %.2f s\n",
        download.seconds, floor);
    std::printf("  speed against the floor: %.2fx (target >= 0.50x) %s\n", ratio,
        bench::verdict(ratio >= 0.5));
    std::printf(
        "  whole download: %.0f rows/s\n", download.seconds > 0 ? rows / download.seconds : 0);
    std::printf("  merge of new rows alone (JSON read before, keys built after): %.2f s, %.0f "
                "rows/s (target >= 20000 rows/s) %s\n",
        merge, rate, bench::verdict(rate >= 20000));
    bench::ledgers().clear();
    return bench::exitCode();
}
