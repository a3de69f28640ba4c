/*
 * Turns each ledger operation into a job for the database handle, paired with a translated
 * fallback failure and, where needed, the failure codes that may reach the caller unchanged. Most
 * writes go through writerJob, which builds a LedgerWriter inside the transaction; the note update
 * writes its row directly. The three create operations then call afterCommit, so events follow
 * only a write that succeeded. Sale pages get their SQL from salesStatement, which also supplies
 * the sample statements of the list family, so both have the same text and index choice.
 */
#include "features/ledger/transaction_repository.h"

#include "database/list_statements.h"

#include "backend_client/backend_client.h"
#include "core/ledger_event_sink.h"
#include "core/process_wide.h"
#include "core/translation_service.h"
#include "database/database_handle.h"

#include "database/record_statements.h"

namespace kp {

using db::SqliteConnection;

namespace {

// Listed beside a fallback, this code passes through to the caller; it has to equal the code
// AppFailure::notFound carries, or a missing row would be answered with the general failure
// instead.
const QString kNotFound = QStringLiteral("not_found");

// The constructor stores this function, not its answer, so the session is looked up again for each
// ledger write and a later sign-in or sign-out is noticed.
std::optional<QString> backendUserId()
{
    const auto session = BackendClient::instance().currentSession();
    return session ? std::optional<QString>(session->userId) : std::nullopt;
}

/// A job that runs body(writer) with a ledger writer on the job's connection.
template <typename Body>
auto writerJob(Clock &clock, IdSource &ids, std::optional<QString> signedInUser, Body body)
{
    // The user is captured by value and so is fixed when the operation is called, not when the job
    // runs. The clock and the id source are captured as pointers and must outlive the queued job.
    return [body = std::move(body), clock = &clock, ids = &ids, user = std::move(signedInUser)](
               SqliteConnection &c) {
        LedgerWriter writer(c, *clock, *ids, user);
        return body(writer);
    };
}

} // namespace

TransactionRepository::TransactionRepository(
    db::DatabaseHandle database, Clock &clock, IdSource &ids)
    : m_database(std::move(database))
    , m_clock(clock)
    , m_ids(ids)
    , m_signedInUser(backendUserId)
{ }

std::shared_ptr<TransactionRepository> TransactionRepository::instance()
{
    // Only the repository built here gets the analytics sink; one constructed directly sends
    // nothing until setEventSink is called.
    return processWide<TransactionRepository>([] {
        auto made = std::make_shared<TransactionRepository>();
        made->setEventSink(&LedgerEventSink::analytics());
        return made;
    });
}

void TransactionRepository::setInstance(std::shared_ptr<TransactionRepository> repository)
{
    // Code that already holds the earlier repository keeps using it through its own shared
    // pointer; only later instance() calls see the new one.
    processWideSlot<TransactionRepository>() = std::move(repository);
}

// Call it only after the transaction has answered success, since an event cannot be taken back
// when a write rolls back. The sink is a plain pointer that this class does not own, so it must
// stay alive as long as it is set.
void TransactionRepository::afterCommit(const QStringList &events, const QString &reviewMoment)
{
    if (!m_events)
        return;
    for (const QString &event : events)
        m_events->logEventOnce(event);
    m_events->recordReviewTrigger(reviewMoment);
}

// ---- writes ----

QCoro::Task<Result<QString>> TransactionRepository::createCreditSale(CreditSaleInput input)
{
    auto job = writerJob(m_clock, m_ids, m_signedInUser(),
        [input = std::move(input)](LedgerWriter &writer) { return writer.writeCreditSale(input); });
    auto task = m_database.transaction(std::move(job),
        { AppFailure(translate(QStringLiteral("Veresiye satışı oluşturulamadı")),
            QStringLiteral("create_credit_sale_failed")) });
    // The coroutine may suspend here and reads m_events afterwards, so the repository must stay
    // alive until the task has finished.
    auto written = co_await task;
    if (written.isFailure())
        co_return Failure(written.failure());
    // A retry that wrote nothing is no new record moment.
    if (written.value().wrote)
        afterCommit({ QStringLiteral("ilk_veresiye"), QStringLiteral("ilk_islem") },
            QStringLiteral("kayit"));
    // The id is answered whether or not a row was written, so a caller repeating a request with
    // the same sale id sees the same success.
    co_return Success(written.value().saleId);
}

QCoro::Task<Result<QString>> TransactionRepository::createCashSale(CashSaleInput input)
{
    auto job = writerJob(m_clock, m_ids, m_signedInUser(),
        [input = std::move(input)](LedgerWriter &writer) { return writer.writeCashSale(input); });
    auto task = m_database.transaction(std::move(job),
        { AppFailure(translate(QStringLiteral("Nakit satış oluşturulamadı")),
            QStringLiteral("create_cash_sale_failed")) });
    auto written = co_await task;
    if (written.isFailure())
        co_return Failure(written.failure());
    // As with credit sales, a repeated sale id succeeds with wrote false and raises no event.
    if (written.value().wrote)
        afterCommit({ QStringLiteral("ilk_islem") }, QStringLiteral("kayit"));
    co_return Success(written.value().saleId);
}

QCoro::Task<Result<QString>> TransactionRepository::createPaymentSale(PaymentInput input)
{
    auto job = writerJob(m_clock, m_ids, m_signedInUser(),
        [input = std::move(input)](LedgerWriter &writer) { return writer.writePayment(input); });
    auto task = m_database.transaction(std::move(job),
        { AppFailure(translate(QStringLiteral("Ödeme kaydı oluşturulamadı")),
            QStringLiteral("create_payment_sale_failed")) });
    auto result = co_await task;
    // The payment answer is the bare id without a wrote flag, so every success counts as a new
    // record here.
    if (result.isSuccess())
        afterCommit({ QStringLiteral("ilk_islem") }, QStringLiteral("tahsilat"));
    co_return result;
}

QCoro::Task<Result<>> TransactionRepository::cancelSale(QString saleId)
{
    auto job = writerJob(m_clock, m_ids, m_signedInUser(),
        [saleId](LedgerWriter &writer) { writer.cancelSale(saleId); });
    // Two codes keep their own meaning for the caller, an unknown sale and one cancelled before;
    // any other error becomes cancel_sale_failed.
    auto task = m_database.transaction(std::move(job),
        { AppFailure(translate(QStringLiteral("Satış iptal edilemedi")),
              QStringLiteral("cancel_sale_failed")),
            { kNotFound, QStringLiteral("already_cancelled") } });
    auto result = co_await task;
    co_return result;
}

QCoro::Task<Result<>> TransactionRepository::deleteSale(QString saleId)
{
    auto job = writerJob(m_clock, m_ids, m_signedInUser(),
        [saleId](LedgerWriter &writer) { writer.deleteSale(saleId); });
    auto task = m_database.transaction(std::move(job),
        { AppFailure(
              translate(QStringLiteral("Satış silinemedi")), QStringLiteral("delete_sale_failed")),
            { kNotFound } });
    auto result = co_await task;
    co_return result;
}

QCoro::Task<Result<>> TransactionRepository::updateSaleNote(
    QString saleId, std::optional<QString> note)
{
    // The time is taken when the call is made, so updatedAt does not include any wait in the
    // database queue.
    auto job = [saleId, note, now = m_clock.now()](SqliteConnection &c) {
        const int changed = db::updateRecordById(
            c, saleId, db::SalesCompanion { .notes = note, .needsSync = true, .updatedAt = now });
        // No changed row means the id is unknown. Throwing inside the transaction ends it as a
        // failure, and the listed code lets not_found through.
        if (changed == 0)
            throw AppFailure::notFound(translate(QStringLiteral("Satış")));
    };
    auto task = m_database.transaction(std::move(job),
        { AppFailure(translate(QStringLiteral("Satış güncellenemedi")),
              QStringLiteral("update_sale_failed")),
            { kNotFound } });
    auto result = co_await task;
    co_return result;
}

// ---- reads ----

QCoro::Task<Result<SaleWithItems>> TransactionRepository::getSaleWithItems(QString saleId)
{
    auto job = [saleId](SqliteConnection &c) {
        const auto sale = db::findRecordById<db::Sale>(c, saleId);
        if (!sale)
            throw AppFailure::notFound(translate(QStringLiteral("Satış")));
        // Both reads run in one transaction, so the items belong to the same state as the sale.
        // Rowid order keeps the items in a stable order, and a sale without live items gives an
        // empty list.
        return SaleWithItems { *sale,
            db::selectRecords<db::SaleItem>(c, QStringLiteral("sale_id = ? AND deleted_at IS NULL"),
                { saleId }, QStringLiteral("rowid")) };
    };
    auto task = m_database.transaction(std::move(job),
        { AppFailure(translate(QStringLiteral("Satış detayları getirilemedi")),
              QStringLiteral("get_sale_with_items_failed")),
            { kNotFound } });
    auto result = co_await task;
    co_return result;
}

QCoro::Task<Result<std::optional<db::Sale>>> TransactionRepository::getSale(QString saleId)
{
    // Unlike getSaleWithItems, a missing sale is a success holding none; only a database error is
    // a failure.
    auto job = [saleId](SqliteConnection &c) { return db::findRecordById<db::Sale>(c, saleId); };
    auto task = m_database.transaction(std::move(job),
        { AppFailure(
            translate(QStringLiteral("Satış getirilemedi")), QStringLiteral("get_sale_failed")) });
    auto found = co_await task;
    co_return found;
}

// Conditions and arguments are appended in pairs because the placeholders are positional. For
// business "b", customer "c", kind "payment", limit 20 and offset 40, the arguments are b, c,
// payment, 20, 40.
db::ListStatement TransactionRepository::salesStatement(const SalesQuery &q)
{
    QStringList where { QStringLiteral("business_id = ?"), QStringLiteral("deleted_at IS NULL") };
    QVariantList args { q.businessId };
    if (q.customerId) {
        where << QStringLiteral("customer_id = ?");
        args << *q.customerId;
    }
    if (q.saleType) {
        where << QStringLiteral("sale_type = ?");
        args << *q.saleType;
    }
    if (q.from) {
        where << QStringLiteral("sale_date >= ?");
        // Dates are compared in whole seconds since the epoch, so the milliseconds of a bound have
        // no effect.
        args << q.from->toSecsSinceEpoch();
    }
    if (q.to) {
        where << QStringLiteral("sale_date <= ?");
        args << q.to->toSecsSinceEpoch();
    }
    if (q.toExclusive) {
        where << QStringLiteral("sale_date < ?");
        // With a bound of 1'700'000'000, a sale at 1'699'999'999 is included and one at
        // 1'700'000'000 is not. If `to` is set as well, both conditions apply.
        args << q.toExclusive->toSecsSinceEpoch();
    }
    if (q.excludeCancelled)
        where << QStringLiteral("status <> 'cancelled'");
    // Each page names the index that serves its filter and the date order, newest first (ties
    // by rowid, which every index carries last): the planner, had the ledger statistics of its
    // first days, would take a wider index and sort the rows.
    const QString index = q.customerId
        ? (q.saleType ? QStringLiteral("idx_sales_customer_type_date")
                      : QStringLiteral("idx_sales_customer_date"))
        : (q.saleType ? QStringLiteral("idx_sales_type_date")
                      : QStringLiteral("idx_sales_business_date"));
    // SQLite refuses a statement whose INDEXED BY index is missing or unusable, so renaming or
    // dropping one of these four indexes makes the matching pages fail rather than run slowly.
    QString sql = QStringLiteral("SELECT ") + db::Sale::table().selectList()
        + QStringLiteral(" FROM sales INDEXED BY ") + index + QStringLiteral(" WHERE ")
        + where.join(QStringLiteral(" AND "))
        + QStringLiteral(" ORDER BY sale_date DESC, rowid DESC");
    // These two arguments must come last, after those of the WHERE clause.
    if (q.limit) {
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
        args << *q.limit << q.offset;
    }
    // The name stays empty here; the list family below fills it in for its samples.
    return { {}, sql, args };
}

QCoro::Task<Result<QVector<db::Sale>>> TransactionRepository::getSales(SalesQuery q)
{
    // The statement is built before the job is queued, so the job carries only its own SQL and
    // arguments.
    auto job = [statement = salesStatement(q)](SqliteConnection &c) {
        return db::mapRows<db::Sale>(c.query(statement.sql, statement.args));
    };
    auto task = m_database.transaction(std::move(job),
        { AppFailure(translate(QStringLiteral("Satışlar getirilemedi")),
            QStringLiteral("get_sales_failed")) });
    auto result = co_await task;
    co_return result;
}

namespace {

// The transaction list's pages: the whole ledger, one kind, one customer (of one kind), a range
// of days.
const db::ListStatementFamily kSalesListStatements(QStringLiteral("ledger.sales"), [] {
    const auto form = [](const QString &name, SalesQuery q) {
        q.businessId = QStringLiteral("b");
        // With the default limit of 20, offset 40 is the third page, so the samples include the
        // paging clause. Together the six forms use each of the four indexes at least once.
        q.offset = 40;
        db::ListStatement s = TransactionRepository::salesStatement(q);
        s.name = name;
        return s;
    };
    const QDateTime day = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    return QVector<db::ListStatement> {
        form(QStringLiteral("all"), {}),
        form(QStringLiteral("credit"), { .saleType = QStringLiteral("credit") }),
        form(QStringLiteral("customer"), { .customerId = QStringLiteral("c") }),
        form(QStringLiteral("customer payment"),
            { .customerId = QStringLiteral("c"), .saleType = QStringLiteral("payment") }),
        form(QStringLiteral("range"),
            { .from = day, .toExclusive = day.addDays(1), .excludeCancelled = true }),
        form(QStringLiteral("customer range"),
            { .customerId = QStringLiteral("c"), .from = day, .to = day.addDays(30) }),
    };
});

} // namespace

PeriodTotals TransactionRepository::readPeriodTotals(
    SqliteConnection &c, const QString &businessId, const QDateTime &start, const QDateTime &end)
{
    // Only the kinds that count, so each is one range of the report index (a year of a busy
    // shop is half a million rows), read in the index's order without sorting.
    const auto groups = c.query(
        QStringLiteral("SELECT sale_type, SUM(total_amount), COUNT(*) FROM sales "
                       "WHERE business_id = ? AND sale_type IN ('credit', 'cash', 'payment') "
                       "AND sale_date >= ? AND sale_date <= ? "
                       "AND deleted_at IS NULL AND status <> 'cancelled' GROUP BY sale_type"),
        { businessId, start.toSecsSinceEpoch(), end.toSecsSinceEpoch() });
    PeriodTotals totals;
    // A kind without rows yields no group and leaves its figures at 0. Credit sales of 100 and 50,
    // a cash sale of 30 and a payment of 80 give salesCount 3, salesAmount 180, creditAmount 150,
    // paymentsCount 1 and paymentsAmount 80.
    for (const db::Row &g : groups) {
        const QString type = g.at(0).toString();
        const double sum = g.at(1).toDouble();
        const int count = g.at(2).toInt();
        if (type == QLatin1String("credit") || type == QLatin1String("cash")) {
            totals.salesCount += count;
            totals.salesAmount += sum;
            // Credit is a part of the sales amount, not an addition to it; cash sales are the
            // difference between the two.
            if (type == QLatin1String("credit"))
                totals.creditAmount += sum;
        } else if (type == QLatin1String("payment")) {
            totals.paymentsCount += count;
            totals.paymentsAmount += sum;
        }
    }
    return totals;
}

QCoro::Task<Result<PeriodTotals>> TransactionRepository::periodTotals(
    QString businessId, QDateTime start, QDateTime end)
{
    // The arguments are copied into the job because it runs on the database thread.
    auto job = [businessId, start, end](
                   SqliteConnection &c) { return readPeriodTotals(c, businessId, start, end); };
    auto task = m_database.job(std::move(job),
        { AppFailure(translate(QStringLiteral("Dönem toplamları hesaplanamadı")),
            QStringLiteral("period_totals_failed")) });
    auto result = co_await task;
    co_return result;
}

} // namespace kp
