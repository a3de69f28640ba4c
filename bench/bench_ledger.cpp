// The credit ledger's hot paths on an encrypted ledger (raw 32-byte key, 4096-byte cipher
// pages, WAL), as the shop meets them:
//
//  - credit_sale: createCreditSale with five stock-tracked product lines on a ledger that
//    already holds 0, 100k and 1M sales, through the repository (one awaited job of the
//    database thread), against its floor: the same statements issued through sqlite3_*
//    directly from statements prepared once, in one transaction on the same thread, in the same
//    run. The ratio repository/floor is printed at the end (target ≤ 1.2).
//
//    The floor issues what the writer needs and nothing else: BEGIN IMMEDIATE; the duplicate
//    check on the sale id; the customer check; one product check per line; the sale and credit
//    inserts; per line the sale line insert, the product read, the stock update and the stock
//    movement insert; the balance read and update; COMMIT. Like the writer, it opens no
//    savepoint per line: inside the sale's transaction a stock write is already all or
//    nothing.
//
// The big ledgers are built once per run through db::BulkInserter in one transaction each, in
// a temporary folder that goes away with the run. Run with ./dev bench.

#include "bench_verdict.h"
#include "features/ledger/transaction_repository.h"

#include "bench_support.h"

#include "database/bulk_inserter.h"
#include "database/migrations/overdue_figures.h"

#include <QCoreApplication>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>

using namespace kp;
using namespace kp::bench;
using kp::db::SqliteConnection;

namespace {

// Times the same credit sale by three routes: through the repository, through the ledger writer
// inside one database job, and through raw prepared statements. Each route asks ledgerWithSales
// for the ledger of its size, which is seeded on first request and then shared, so sales written
// by earlier runs stay in it for later ones. saleInput gives all three the same shape of sale.
// RatioReporter collects the medians while the benchmarks run, and main prints the ratios only
// afterwards, then drops the ledgers before it returns.
constexpr int kCustomers = 2000;
constexpr int kProducts = 50;
// kProducts is a multiple of this, so sale n takes five different products and sale n + 10 takes
// the same five again. saleInput gives a unit to the line with index 4 only, so fewer than five
// lines would take the unit conversion out of the measured work.
constexpr int kLinesPerSale = 5;
const QString kBusiness = QStringLiteral("b1");

// Wraps round the seeded customers, so a large number still names an existing row: 2003 gives
// "c00003". The number must not be negative, since the remainder would be negative too and match
// no seeded id.
QString customerId(int i)
{
    return QStringLiteral("c%1").arg(i % kCustomers, 5, 10, QLatin1Char('0'));
}
// The same wrapping over the products: 53 gives "p003".
QString productId(int i)
{
    return QStringLiteral("p%1").arg(i % kProducts, 3, 10, QLatin1Char('0'));
}

/// The business, its customers and products, and `sales` sales (four credit sales with their
/// credit rows to each payment), in one transaction.
void seedSales(SqliteConnection &c, int sales)
{
    db::inTransaction(c, [&] {
        // A whole ledger written at once: its overdue figures are built after it, once each.
        db::markOverdueFiguresUnbuilt(c);
        c.execute(
            QStringLiteral("INSERT INTO businesses (id, user_id, name) VALUES (?, 'u1', 'Bakkal')"),
            { kBusiness });
        // The values of each row() call below follow the order of this column list, so a column
        // added or moved here has to be added or moved there too.
        db::BulkInserter customers(c, db::Customer::table(),
            { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                QStringLiteral("name") });
        for (int i = 0; i < kCustomers; ++i)
            customers.row(customerId(i), "u1", kBusiness, QStringLiteral("Müşteri %1").arg(i));
        db::BulkInserter products(c, db::Product::table(),
            { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                QStringLiteral("name"), QStringLiteral("sale_price"),
                QStringLiteral("stock_quantity") });
        // The stock is large enough to outlast the runs: the most one sale takes from a product is
        // 72 pieces (six dozen, on its last line).
        for (int i = 0; i < kProducts; ++i)
            products.row(productId(i), "u1", kBusiness, QStringLiteral("Ürün %1").arg(i), 12.5,
                1'000'000'000.0);
        const qint64 start = 1'600'000'000;
        db::BulkInserter saleRows(c, db::Sale::table(),
            { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                QStringLiteral("customer_id"), QStringLiteral("sale_number"),
                QStringLiteral("sale_type"), QStringLiteral("total_amount"),
                QStringLiteral("paid_amount"), QStringLiteral("sale_date"),
                QStringLiteral("status"), QStringLiteral("created_at"),
                QStringLiteral("updated_at") });
        // A credit points at its sale through sale_id, which is why the loop writes the sale row
        // first and reuses its id buffer for the credit.
        db::BulkInserter credits(c, db::Credit::table(),
            { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                QStringLiteral("customer_id"), QStringLiteral("sale_id"),
                QStringLiteral("total_amount"), QStringLiteral("status"),
                QStringLiteral("created_at"), QStringLiteral("updated_at") });
        // 32 bytes hold the longest text, "SEED-" with an int and the terminator, so the lengths
        // snprintf returns are the lengths really written. The buffers are reused by every
        // iteration, so a view into them is good only until the next one.
        char id[32];
        char number[32];
        char creditId[32];
        for (int i = 0; i < sales; ++i) {
            // Indexes 4, 9, 14 and so on are payments: 100,000 sales give 20,000 payments and
            // 80,000 credits.
            const bool payment = i % 5 == 4;
            // Sales lie a minute apart in index order, so 1,000,000 of them span about 694 days.
            const qint64 when = start + qint64(i) * 60;
            const int idLength = std::snprintf(id, sizeof id, "s%d", i);
            const int numberLength = std::snprintf(number, sizeof number, "SEED-%d", i);
            // 2000 is a multiple of 5, so payments keep falling on the customers whose number ends
            // in 4 or 9, and credits on the others.
            const QString customer = customerId(i);
            saleRows.row(QByteArrayView(id, idLength), "u1", kBusiness, customer,
                QByteArrayView(number, numberLength), payment ? "payment" : "credit", 50.0,
                payment ? 50.0 : 0.0, when, payment ? "completed" : "pending", when, when);
            if (payment)
                continue; // a payment has no credit
            const int creditLength = std::snprintf(creditId, sizeof creditId, "cr%d", i);
            credits.row(QByteArrayView(creditId, creditLength), "u1", kBusiness, customer,
                QByteArrayView(id, idLength), 50.0, "pending", when, when);
        }
    });
    // Runs in a second transaction, after the one that wrote the rows and marked the figures
    // unbuilt. It belongs to the seeding: left out, the measured sales would meet a ledger still
    // marked that way.
    db::inTransaction(c, [&] { db::buildOverdueFigures(c, std::numeric_limits<int>::max()); });
}

// Callers take the ledger before their timed loop, so the seeding is not counted. The reference
// stays good until main clears ledgers().
EncryptedLedger &ledgerWithSales(int sales)
{
    // A reference into the shared map: filling the slot below is what lets the next benchmark of
    // this size find the ledger already built.
    auto &slot = ledgers()[QStringLiteral("sales-%1.db").arg(sales)];
    if (!slot) {
        std::fprintf(stderr, "building an encrypted ledger with %d sales...\n", sales);
        slot = std::make_unique<EncryptedLedger>(QStringLiteral("sales-%1.db").arg(sales));
        slot->executor.runSync([sales](SqliteConnection &c) { seedSales(c, sales); });
    }
    return *slot;
}

// Sale 0 is for c00000 with p000 to p004, sale 1 for c00007 with p005 to p009. The step of 7
// shares no factor with 2000, so every customer has a turn before one repeats. n * 7 must fit an
// int, which holds up to about 306 million.
CreditSaleInput saleInput(int n)
{
    CreditSaleInput in;
    in.businessId = kBusiness;
    in.customerId = customerId(n * 7);
    in.userId = QStringLiteral("u1");
    // A fresh id for each call, so the duplicate check finds no earlier sale even though the
    // benchmarks restart their counters each time they are called.
    in.saleId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    in.note = QStringLiteral("Hafta sonu ödeyecek");
    for (int l = 0; l < kLinesPerSale; ++l) {
        // Quantities run from 2 to 6. The last line is sold by the dozen and the others have no
        // unit, so both the plain and the converted stock change are exercised.
        in.lines.append({ productId(n * kLinesPerSale + l), QStringLiteral("Ürün"), 2.0 + l, 12.5,
            l == 4 ? std::optional<QString>(QStringLiteral("düzine")) : std::nullopt });
    }
    return in;
}

/// The statements the writer issues for one credit sale, prepared once on the connection and
/// run through sqlite3_* directly: the floor the repository is measured against.
class CreditSaleFloor
{
public:
    explicit CreditSaleFloor(sqlite3 *db)
        : m_db(db)
    {
        // The order must match enum Index: each statement is pushed to m_st in turn and later
        // found by its position there. A text inserted in one place only would make every later
        // index run the wrong statement.
        const char *texts[] = {
            "BEGIN IMMEDIATE",
            "COMMIT",
            "SELECT 1 FROM sales WHERE id = ?",
            "SELECT 1 FROM customers WHERE id = ? AND business_id = ? AND deleted_at IS NULL",
            "SELECT 1 FROM products WHERE id = ? AND business_id = ? AND deleted_at IS NULL",
            "INSERT INTO sales (id, user_id, business_id, customer_id, sale_number, sale_type, "
            "total_amount, notes, sale_date, status, needs_sync, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, ?, 'credit', ?, ?, ?, 'pending', 1, ?, ?)",
            "INSERT INTO credits (id, user_id, business_id, customer_id, sale_id, total_amount, "
            "description, status, version, needs_sync, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, 'pending', 1, 1, ?, ?)",
            "INSERT INTO sale_items (id, user_id, business_id, sale_id, product_id, "
            "product_name, quantity, unit, unit_price, total_amount, needs_sync, created_at, "
            "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)",
            "SELECT * FROM products WHERE id = ?",
            "UPDATE products SET stock_quantity = ?, needs_sync = 1, updated_at = ? WHERE id = ?",
            "INSERT INTO stock_movements (id, user_id, business_id, product_id, movement_type, "
            "quantity, unit, converted_quantity, unit_price, reference_type, reference_id, notes, "
            "movement_date, needs_sync, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, 'OUT', ?, 'adet', ?, ?, 'sale', ?, 'Satış', ?, 1, ?, ?)",
            "SELECT balance FROM customers WHERE id = ?",
            "UPDATE customers SET balance = ?, needs_sync = 1, updated_at = ? WHERE id = ?",
        };
        for (const char *sql : texts) {
            sqlite3_stmt *st = nullptr;
            check(sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr));
            m_st.push_back(st);
        }
        // The statement selects every column, so the position of the stock depends on the table.
        // It is looked up by name once here, to keep the search out of the timed runs.
        for (int i = 0; i < sqlite3_column_count(m_st[Product]); ++i) {
            if (std::strcmp(sqlite3_column_name(m_st[Product], i), "stock_quantity") == 0)
                m_stockColumn = i;
        }
    }
    // The statements have to be finalized before their connection closes, and on the thread that
    // uses it; creditSaleFloor does this in a job of its own.
    ~CreditSaleFloor()
    {
        for (sqlite3_stmt *st : m_st)
            sqlite3_finalize(st);
    }

    // Writes one whole sale in its own transaction, so the connection must not be inside one
    // already: BEGIN would fail and check() would abort. The sale id, the note and each line's
    // product id are read without a test and must be set.
    void run(const CreditSaleInput &in)
    {
        const QByteArray id = in.saleId->toUtf8();
        const QByteArray user = in.userId.toUtf8();
        const QByteArray business = in.businessId.toUtf8();
        const QByteArray customer = in.customerId.toUtf8();
        const QByteArray note = in.note->toUtf8();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
        QVector<QByteArray> products;
        for (const SaleLineInput &line : in.lines)
            products << line.productId->toUtf8();

        // IMMEDIATE takes the write lock at once, so the stock and balance read below cannot be
        // changed by another writer before they are written back.
        go(Begin);
        // The three kinds of check are run for their cost: a row and no row both pass check(), and
        // the answer is not used.
        go(SaleExists, { id });
        go(CustomerOk, { customer, business });
        // The total is summed in the product check loop because the sale row, written before its
        // lines, already needs it.
        double total = 0;
        for (int l = 0; l < in.lines.size(); ++l) {
            go(ProductOk, { products[l], business });
            total += in.lines[l].total();
        }
        const QByteArray number
            = QStringLiteral("VRS-%1-%2").arg(nowMs).arg(in.saleId->left(4)).toUtf8();
        // Fills placeholders 1 to 5. The type, status and sync flag are literals in the SQL and
        // take no number, so the total is 6, the note 7, and the three times 8 to 10.
        bindTexts(InsertSale, { id, user, business, customer, number });
        sqlite3_bind_double(m_st[InsertSale], 6, total);
        bindText(InsertSale, 7, note);
        for (int i : { 8, 9, 10 })
            sqlite3_bind_int64(m_st[InsertSale], i, now);
        step(InsertSale);
        const QByteArray creditId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
        // The fifth text is the sale's id, which ties the credit to the sale just inserted.
        bindTexts(InsertCredit, { creditId, user, business, customer, id });
        sqlite3_bind_double(m_st[InsertCredit], 6, total);
        bindText(InsertCredit, 7, note);
        sqlite3_bind_int64(m_st[InsertCredit], 8, now);
        sqlite3_bind_int64(m_st[InsertCredit], 9, now);
        step(InsertCredit);
        for (int l = 0; l < in.lines.size(); ++l) {
            const SaleLineInput &line = in.lines[l];
            // A reset keeps the bindings, so after an iteration the statements still point at its
            // locals. That holds only because every text is bound again before the next step.
            const QByteArray itemId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
            const QByteArray name = line.productName.toUtf8();
            const QByteArray unit = line.unit.value_or(QStringLiteral("adet")).toUtf8();
            bindTexts(InsertItem, { itemId, user, business, id, products[l], name });
            sqlite3_bind_double(m_st[InsertItem], 7, line.quantity);
            bindText(InsertItem, 8, unit);
            sqlite3_bind_double(m_st[InsertItem], 9, line.unitPrice);
            sqlite3_bind_double(m_st[InsertItem], 10, line.total());
            sqlite3_bind_int64(m_st[InsertItem], 11, now);
            sqlite3_bind_int64(m_st[InsertItem], 12, now);
            step(InsertItem);

            // Stepped by hand rather than through step(), which resets the statement before a
            // column could be read.
            bindText(Product, 1, products[l]);
            double stock = 0;
            if (sqlite3_step(m_st[Product]) == SQLITE_ROW)
                stock = sqlite3_column_double(m_st[Product], m_stockColumn);
            sqlite3_reset(m_st[Product]);
            // A line with a unit counts as dozens here, whatever the unit's text: six of them
            // change the stock by -72, while two without a unit change it by -2.
            const double change = -line.quantity * (line.unit ? 12 : 1);
            sqlite3_bind_double(m_st[UpdateProduct], 1, stock + change);
            sqlite3_bind_int64(m_st[UpdateProduct], 2, now);
            bindText(UpdateProduct, 3, products[l]);
            step(UpdateProduct);

            const QByteArray movementId
                = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
            bindTexts(InsertMovement, { movementId, user, business, products[l] });
            // The movement holds the amount as a positive number, its direction being the literal
            // 'OUT'. Quantity and converted quantity are both in pieces, so the dozen line writes
            // 72 twice.
            sqlite3_bind_double(m_st[InsertMovement], 5, -change);
            sqlite3_bind_double(m_st[InsertMovement], 6, -change);
            // The same price saleInput gives each line; the two have to change together.
            sqlite3_bind_double(m_st[InsertMovement], 7, 12.5);
            bindText(InsertMovement, 8, id);
            for (int i : { 9, 10, 11 })
                sqlite3_bind_int64(m_st[InsertMovement], i, now);
            step(InsertMovement);
        }
        // The balance is read and written once for the whole sale, after its lines, and not once
        // per line.
        bindText(Balance, 1, customer);
        double balance = 0;
        if (sqlite3_step(m_st[Balance]) == SQLITE_ROW)
            balance = sqlite3_column_double(m_st[Balance], 0);
        sqlite3_reset(m_st[Balance]);
        sqlite3_bind_double(m_st[UpdateCustomer], 1, balance + total);
        sqlite3_bind_int64(m_st[UpdateCustomer], 2, now);
        bindText(UpdateCustomer, 3, customer);
        step(UpdateCustomer);
        go(Commit);
    }

private:
    enum Index {
        Begin,
        Commit,
        SaleExists,
        CustomerOk,
        ProductOk,
        InsertSale,
        InsertCredit,
        InsertItem,
        Product,
        UpdateProduct,
        InsertMovement,
        Balance,
        UpdateCustomer
    };

    // Accepts the codes of a finished statement and of a waiting row as well as plain success.
    // Anything else ends the whole program, since timings of a half-written sale would mean
    // nothing.
    void check(int rc)
    {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
            std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(m_db));
            std::abort();
        }
    }
    // Columns count from 1 here, as SQLite's placeholders do, while result columns count from 0.
    void bindText(Index i, int column, const QByteArray &utf8)
    {
        sqlite3_bind_text(m_st[i], column, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    }
    // Every text handed in is a named local of run() (the list shares its bytes), alive past
    // the step: SQLite reads it in place.
    void bindTexts(Index i, std::initializer_list<QByteArray> texts)
    {
        // Raised before each use, so the first text goes to placeholder 1 and the rest follow
        // without gaps. Numbers must therefore come after the texts in the SQL, or be bound
        // separately.
        int column = 0;
        for (const QByteArray &t : texts)
            sqlite3_bind_text(m_st[i], ++column, t.constData(), int(t.size()), SQLITE_STATIC);
    }
    // One step completes a write; of a query it fetches the first row at most. The reset is needed
    // before the statement can be bound again, and comes after check() so that the error text is
    // still the step's own.
    void step(Index i)
    {
        check(sqlite3_step(m_st[i]));
        sqlite3_reset(m_st[i]);
    }
    // For statements whose placeholders are all texts. With no list it binds nothing, which is how
    // BEGIN and COMMIT run.
    void go(Index i, std::initializer_list<QByteArray> texts = {})
    {
        bindTexts(i, texts);
        step(i);
    }

    sqlite3 *m_db;
    std::vector<sqlite3_stmt *> m_st;
    int m_stockColumn = 0;
};

void creditSaleThroughRepository(benchmark::State &state)
{
    EncryptedLedger &ledger = ledgerWithSales(int(state.range(0)));
    TransactionRepository repo(db::DatabaseHandle(ledger.database.get()));
    repo.setSignedInUser([] { return std::optional<QString>(); });
    int n = 0;
    for (auto _ : state) {
        // The input is built inside the timed loop in all three benchmarks, so its cost weighs on
        // each alike.
        const Result<QString> written = await(repo.createCreditSale(saleInput(n++)));
        if (written.isFailure()) {
            // Marks the run as failed; the loop has to be left by hand afterwards.
            state.SkipWithError(written.failure().toString().toStdString().c_str());
            break;
        }
    }
}

void creditSaleFloor(benchmark::State &state)
{
    EncryptedLedger &ledger = ledgerWithSales(int(state.range(0)));
    // Created, used and destroyed in jobs of the ledger's executor, so the statements are only
    // touched where the connection lives. Capturing it by reference works because runSync returns
    // after the job is done.
    std::unique_ptr<CreditSaleFloor> floor;
    ledger.executor.runSync(
        [&floor](SqliteConnection &c) { floor = std::make_unique<CreditSaleFloor>(c.handle()); });
    // Starts elsewhere than the other counters but yields the same customers and products:
    // 100,000,000 * 7 is a multiple of 2000 and 100,000,000 * 5 one of 50, so the first sale is
    // again c00000 with p000 to p004.
    int n = 100'000'000;
    for (auto _ : state) {
        const CreditSaleInput in = saleInput(n++);
        // One job per sale, so the floor includes a trip to the database thread too.
        ledger.executor.runSync([&in, &floor](SqliteConnection &) { floor->run(in); });
    }
    ledger.executor.runSync([&floor](SqliteConnection &) { floor.reset(); });
}

/// The writer on the connection without the repository's hop to the database thread and back:
/// the repository's own cost is the difference to credit_sale/repository.
void creditSaleWriter(benchmark::State &state)
{
    EncryptedLedger &ledger = ledgerWithSales(int(state.range(0)));
    // 200,000,000 * 7 is 1.4 billion, still within an int, and the sequence again begins at
    // c00000.
    int n = 200'000'000;
    for (auto _ : state) {
        const CreditSaleInput in = saleInput(n++);
        ledger.executor.runSync([&in](SqliteConnection &c) {
            LedgerWriter w(c, Clock::system(), IdSource::system());
            db::inTransaction(c, [&] { w.writeCreditSale(in); });
        });
    }
}

/// Prints the repository/floor ratio of each ledger size after the runs, from the medians of the
/// repetitions (the machine's other work makes single runs wander).
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // The base class is called first to keep the usual console table. Of the aggregates only the
    // median is kept, under a key such as "credit_sale/floor/100000".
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
        std::printf("\ncreateCreditSale with %d stock-tracked lines, medians (target <= 1.20x the "
                    "floor):\n",
            kLinesPerSale);
        for (int size : sizes) {
            const auto repo = m_seconds.find(name("repository", size));
            const auto floor = m_seconds.find(name("floor", size));
            // A size without both medians, as when a filter on the command line left one out, is
            // passed over; the test of the floor also guards the division.
            if (repo == m_seconds.end() || floor == m_seconds.end() || floor->second <= 0)
                continue;
            // A repository median of 660 against a floor of 600 gives 1.10 and meets the target;
            // 750 gives 1.25 and misses it.
            const double ratio = repo->second / floor->second;
            std::printf("  %8d sales  repository %.0f us   floor %.0f us   ratio %.2fx %s\n", size,
                repo->second, floor->second, ratio, verdict(ratio <= 1.2));
        }
    }

    // Must produce the keys ReportRuns builds from the registered name and its argument, or
    // printRatios finds nothing.
    static std::string name(const char *variant, int size)
    {
        return std::string("credit_sale/") + variant + "/" + std::to_string(size);
    }

private:
    // Medians in the unit each benchmark was registered with, microseconds for those in main,
    // which is why printRatios prints them unconverted.
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::vector<int> sizes { 0, 100'000, 1'000'000 };
    for (int size : sizes) {
        // The argument reaches the function as state.range(0) and ends the run's name. The
        // repetitions are what produce a median at all. Real time is needed because the work
        // happens on the database thread, which the calling thread's CPU time would miss.
        benchmark::RegisterBenchmark("credit_sale/repository", creditSaleThroughRepository)
            ->Arg(size)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->UseRealTime();
        // Shown in the console table only; printRatios compares the other two.
        benchmark::RegisterBenchmark("credit_sale/writer", creditSaleWriter)
            ->Arg(size)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->UseRealTime();
        benchmark::RegisterBenchmark("credit_sale/floor", creditSaleFloor)
            ->Arg(size)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->UseRealTime();
    }
    // Takes the library's own flags, such as a filter, out of the arguments, and so must come
    // before the run.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(sizes);
    benchmark::Shutdown();
    // Destroys the ledgers while the application object still exists, not during static
    // destruction after main.
    ledgers().clear();
    return kp::bench::exitCode();
}
