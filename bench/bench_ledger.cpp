// The credit ledger's hot paths on an encrypted ledger (raw 32-byte key, 4096-byte cipher
// pages, WAL), as the shop meets them:
//
//  - credit_sale: createCreditSale with five stock-tracked product lines on a ledger that
//    already holds 0, 100k and 1M sales, through the repository (one awaited job of the
//    database thread), against the same statements issued raw in one transaction on the same
//    thread, in the same run. The ratio repository/raw is printed at the end (target ≤ 1.5).
//
// The big ledgers are built once per run with raw inserts in one transaction each, in a
// temporary folder that goes away with the run. Run with ./dev bench.

#include "features/ledger/transaction_repository.h"

#include "database/app_database.h"
#include "database/encrypted_ledger_opener.h"
#include "database/migrations/schema_migrator.h"
#include "database/sqlite_connection.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>

using namespace kp;
using kp::db::SqliteConnection;
using kp::db::Statement;

namespace {

constexpr int kCustomers = 2000;
constexpr int kProducts = 50;
constexpr int kLinesPerSale = 5;
const QString kBusiness = QStringLiteral("b1");

QTemporaryDir &runFolder()
{
    static QTemporaryDir dir;
    return dir;
}

QByteArray randomKey()
{
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(key.begin(), key.end());
    return key;
}

QString customerId(int i)
{
    return QStringLiteral("c%1").arg(i % kCustomers, 5, 10, QLatin1Char('0'));
}
QString productId(int i)
{
    return QStringLiteral("p%1").arg(i % kProducts, 3, 10, QLatin1Char('0'));
}

/// Runs a task to its end (Result has no default value, which waitFor wants).
template <typename T> T await(QCoro::Task<T> task)
{
    auto wrapped = [](QCoro::Task<T> t) -> QCoro::Task<std::optional<T>> {
        co_return std::optional<T>(co_await t);
    };
    return *QCoro::waitFor(wrapped(std::move(task)));
}

/// One encrypted ledger file with its database thread.
struct EncryptedLedger
{
    QString path;
    QByteArray key = randomKey();
    db::DatabaseExecutor executor;
    std::unique_ptr<db::AppDatabase> database;

    explicit EncryptedLedger(const QString &name)
        : path(runFolder().filePath(name))
    {
        executor
            .open([path = path, key = key] {
                auto c = std::make_unique<SqliteConnection>(path);
                c->applyKey(key);
                c->exec(QStringLiteral("PRAGMA cipher_page_size = 4096"));
                // The app's own connection settings: WAL, synchronous NORMAL, a 64 MB page
                // cache, foreign keys.
                for (const QString &pragma : db::EncryptedLedgerOpener::tuningPragmas)
                    c->scalar(pragma);
                db::migrateToCurrent(*c);
                return c;
            })
            .waitForFinished();
        database = std::make_unique<db::AppDatabase>(executor);
    }
};

/// Runs one prepared insert for i = 0 … count − 1; rows whose values are none are skipped.
void insertAll(SqliteConnection &c, const QString &sql, int count,
    const std::function<std::optional<QVariantList>(int)> &values)
{
    Statement st(c.handle(), sql);
    for (int i = 0; i < count; ++i) {
        const std::optional<QVariantList> row = values(i);
        if (!row)
            continue;
        st.bindAll(*row);
        st.step();
        st.reset();
    }
}

/// The business, its customers and products, and `sales` sales (four credit sales with their
/// credit rows to each payment), in one transaction.
void seedSales(SqliteConnection &c, int sales)
{
    db::inTransaction(c, [&] {
        c.execute(
            QStringLiteral("INSERT INTO businesses (id, user_id, name) VALUES (?, 'u1', 'Bakkal')"),
            { kBusiness });
        insertAll(c,
            QStringLiteral(
                "INSERT INTO customers (id, user_id, business_id, name) VALUES (?, 'u1', ?, ?)"),
            kCustomers, [](int i) -> std::optional<QVariantList> {
                return QVariantList { customerId(i), kBusiness,
                    QStringLiteral("Müşteri %1").arg(i) };
            });
        insertAll(c,
            QStringLiteral("INSERT INTO products (id, user_id, business_id, name, sale_price, "
                           "stock_quantity) VALUES (?, 'u1', ?, ?, 12.5, 1000000000)"),
            kProducts, [](int i) -> std::optional<QVariantList> {
                return QVariantList { productId(i), kBusiness, QStringLiteral("Ürün %1").arg(i) };
            });
        const qint64 start = 1'600'000'000;
        insertAll(c,
            QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, sale_number, "
                           "sale_type, total_amount, paid_amount, sale_date, status, created_at, "
                           "updated_at) VALUES (?, 'u1', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            sales, [start](int i) -> std::optional<QVariantList> {
                const bool payment = i % 5 == 4;
                const qint64 when = start + qint64(i) * 60;
                return QVariantList { QStringLiteral("s%1").arg(i), kBusiness, customerId(i),
                    QStringLiteral("SEED-%1").arg(i), payment ? "payment" : "credit", 50.0,
                    payment ? 50.0 : 0.0, when, payment ? "completed" : "pending", when, when };
            });
        insertAll(c,
            QStringLiteral("INSERT INTO credits (id, user_id, business_id, customer_id, sale_id, "
                           "total_amount, status, created_at, updated_at) "
                           "VALUES (?, 'u1', ?, ?, ?, 50, 'pending', ?, ?)"),
            sales, [start](int i) -> std::optional<QVariantList> {
                if (i % 5 == 4)
                    return std::nullopt; // a payment has no credit
                const qint64 when = start + qint64(i) * 60;
                return QVariantList { QStringLiteral("cr%1").arg(i), kBusiness, customerId(i),
                    QStringLiteral("s%1").arg(i), when, when };
            });
    });
}

/// The ledgers of this run by name; closed before the application object goes.
std::map<QString, std::unique_ptr<EncryptedLedger>> &ledgers()
{
    static std::map<QString, std::unique_ptr<EncryptedLedger>> all;
    return all;
}

EncryptedLedger &ledgerWithSales(int sales)
{
    auto &slot = ledgers()[QStringLiteral("sales-%1.db").arg(sales)];
    if (!slot) {
        std::fprintf(stderr, "building an encrypted ledger with %d sales...\n", sales);
        slot = std::make_unique<EncryptedLedger>(QStringLiteral("sales-%1.db").arg(sales));
        slot->executor.runSync([sales](SqliteConnection &c) { seedSales(c, sales); });
    }
    return *slot;
}

CreditSaleInput saleInput(int n)
{
    CreditSaleInput in;
    in.businessId = kBusiness;
    in.customerId = customerId(n * 7);
    in.userId = QStringLiteral("u1");
    in.saleId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    in.note = QStringLiteral("Hafta sonu ödeyecek");
    for (int l = 0; l < kLinesPerSale; ++l) {
        in.lines.append({ productId(n * kLinesPerSale + l), QStringLiteral("Ürün"), 2.0 + l, 12.5,
            l == 4 ? std::optional<QString>(QStringLiteral("düzine")) : std::nullopt });
    }
    return in;
}

/// The statements the repository issues for one credit sale, written by hand.
void rawCreditSale(SqliteConnection &c, const CreditSaleInput &in)
{
    const QString id = *in.saleId;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    c.scalar(QStringLiteral("SELECT 1 FROM sales WHERE id = ?"), { id });
    c.scalar(QStringLiteral("SELECT 1 FROM customers WHERE id = ? AND business_id = ? AND "
                            "deleted_at IS NULL"),
        { in.customerId, in.businessId });
    double total = 0;
    for (const SaleLineInput &line : in.lines) {
        c.scalar(QStringLiteral("SELECT 1 FROM products WHERE id = ? AND business_id = ? AND "
                                "deleted_at IS NULL"),
            { *line.productId, in.businessId });
        total += line.total();
    }
    c.execute(QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, "
                             "sale_number, sale_type, total_amount, notes, sale_date, status, "
                             "needs_sync, created_at, updated_at) "
                             "VALUES (?, ?, ?, ?, ?, 'credit', ?, ?, ?, 'pending', 1, ?, ?)"),
        { id, in.userId, in.businessId, in.customerId,
            QStringLiteral("VRS-%1-%2").arg(nowMs).arg(id.left(4)), total, *in.note, now, now,
            now });
    c.execute(QStringLiteral("INSERT INTO credits (id, user_id, business_id, customer_id, sale_id, "
                             "total_amount, description, status, version, needs_sync, "
                             "created_at, updated_at) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, 'pending', 1, 1, ?, ?)"),
        { QUuid::createUuid().toString(QUuid::WithoutBraces), in.userId, in.businessId,
            in.customerId, id, total, *in.note, now, now });
    for (const SaleLineInput &line : in.lines) {
        c.execute(QStringLiteral("INSERT INTO sale_items (id, user_id, business_id, sale_id, "
                                 "product_id, product_name, quantity, unit, unit_price, "
                                 "total_amount, needs_sync, created_at, updated_at) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)"),
            { QUuid::createUuid().toString(QUuid::WithoutBraces), in.userId, in.businessId, id,
                *line.productId, line.productName, line.quantity,
                line.unit.value_or(QStringLiteral("adet")), line.unitPrice, line.total(), now,
                now });
        const auto product
            = c.query(QStringLiteral("SELECT * FROM products WHERE id = ?"), { *line.productId });
        const double change = -line.quantity * (line.unit ? 12 : 1);
        c.execute(QStringLiteral("UPDATE products SET stock_quantity = ?, needs_sync = 1, "
                                 "updated_at = ? WHERE id = ?"),
            { product[0].value(QStringLiteral("stock_quantity")).toDouble() + change, now,
                *line.productId });
        c.execute(QStringLiteral("INSERT INTO stock_movements (id, user_id, business_id, "
                                 "product_id, movement_type, quantity, unit, converted_quantity, "
                                 "unit_price, reference_type, reference_id, notes, movement_date, "
                                 "needs_sync, created_at, updated_at) "
                                 "VALUES (?, ?, ?, ?, 'OUT', ?, 'adet', ?, ?, 'sale', ?, 'Satış', "
                                 "?, 1, ?, ?)"),
            { QUuid::createUuid().toString(QUuid::WithoutBraces), in.userId, in.businessId,
                *line.productId, -change, -change, 12.5, id, now, now, now });
    }
    const double balance
        = c.scalar(QStringLiteral("SELECT balance FROM customers WHERE id = ?"), { in.customerId })
              .toDouble();
    c.execute(QStringLiteral(
                  "UPDATE customers SET balance = ?, needs_sync = 1, updated_at = ? WHERE id = ?"),
        { balance + total, now, in.customerId });
}

void creditSaleThroughRepository(benchmark::State &state)
{
    EncryptedLedger &ledger = ledgerWithSales(int(state.range(0)));
    TransactionRepository repo(db::DatabaseHandle(ledger.database.get()));
    repo.setSignedInUser([] { return std::optional<QString>(); });
    int n = 0;
    for (auto _ : state) {
        const Result<QString> written = await(repo.createCreditSale(saleInput(n++)));
        if (written.isFailure()) {
            state.SkipWithError(written.failure().toString().toStdString().c_str());
            break;
        }
    }
}

void creditSaleRaw(benchmark::State &state)
{
    EncryptedLedger &ledger = ledgerWithSales(int(state.range(0)));
    int n = 100'000'000;
    for (auto _ : state) {
        const CreditSaleInput in = saleInput(n++);
        ledger.executor.runSync(
            [&in](SqliteConnection &c) { db::inTransaction(c, [&] { rawCreditSale(c, in); }); });
    }
}

/// The writer on the connection without the repository's hop to the database thread and back:
/// the repository's own cost is the difference to credit_sale/repository.
void creditSaleWriter(benchmark::State &state)
{
    EncryptedLedger &ledger = ledgerWithSales(int(state.range(0)));
    int n = 200'000'000;
    for (auto _ : state) {
        const CreditSaleInput in = saleInput(n++);
        ledger.executor.runSync([&in](SqliteConnection &c) {
            LedgerWriter w(c, Clock::system(), IdSource::system());
            db::inTransaction(c, [&] { w.writeCreditSale(in); });
        });
    }
}

/// Prints the repository/raw ratio of each ledger size after the runs, from the medians of the
/// repetitions (the machine's other work makes single runs wander).
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_seconds[run.run_name.function_name + "/" + run.run_name.args]
                    = run.GetAdjustedRealTime();
        }
    }

    void printRatios(const std::vector<int> &sizes) const
    {
        std::printf("\ncreateCreditSale repository/raw time ratio, medians (target <= 1.50):\n");
        for (int size : sizes) {
            const auto repo = m_seconds.find(name("repository", size));
            const auto raw = m_seconds.find(name("raw", size));
            if (repo == m_seconds.end() || raw == m_seconds.end() || raw->second <= 0)
                continue;
            std::printf("  %8d sales  %.2f\n", size, repo->second / raw->second);
        }
    }

    static std::string name(const char *variant, int size)
    {
        return std::string("credit_sale/") + variant + "/" + std::to_string(size);
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::vector<int> sizes { 0, 100'000, 1'000'000 };
    for (int size : sizes) {
        benchmark::RegisterBenchmark("credit_sale/repository", creditSaleThroughRepository)
            ->Arg(size)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->UseRealTime();
        benchmark::RegisterBenchmark("credit_sale/writer", creditSaleWriter)
            ->Arg(size)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->UseRealTime();
        benchmark::RegisterBenchmark("credit_sale/raw", creditSaleRaw)
            ->Arg(size)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(sizes);
    benchmark::Shutdown();
    ledgers().clear();
    return 0;
}
