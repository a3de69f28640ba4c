#pragma once

// The only writer of ledger rows (credit sales, payments, their cancellation and deletion) and
// the reader of single sales and sale pages. Every operation is one job of the database
// thread: a write and the balance and stock changes that follow it commit together or not at
// all. Operations never throw; they answer a Result.

#include "core/clock.h"
#include "core/result.h"
#include "database/list_statements.h"
#include "features/ledger/ledger_writer.h"
#include "features/ledger/sale_line_input.h"

#include "database/app_database.h"
#include "database/database_handle.h"
#include "database/rows/records.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class LedgerEventSink;

/// A sale and its items that are not deleted.
struct SaleWithItems
{
    db::Sale sale;
    QVector<db::SaleItem> items;
};

/// A page of a business's live sales, newest sale date first.
struct SalesQuery
{
    QString businessId {};
    /// At most this many rows after skipping `offset`; none answers every matching row and
    /// ignores the offset.
    std::optional<int> limit = 20;
    int offset = 0;
    std::optional<QString> customerId {};
    /// "credit", "payment", "cash", or none for every kind.
    std::optional<QString> saleType {};
    /// Inclusive bounds on sale_date.
    std::optional<QDateTime> from {};
    std::optional<QDateTime> to {};
    /// An exclusive upper bound on sale_date (a day's sales end before the next day's start).
    std::optional<QDateTime> toExclusive {};
    /// Leaves cancelled sales out.
    bool excludeCancelled = false;
};

/// The ledger's figures over a time range, split by kind of row. Sales are the "credit" and
/// "cash" rows; payments the "payment" rows; any other kind counts nowhere.
struct PeriodTotals
{
    double salesAmount = 0;
    double creditAmount = 0;
    double paymentsAmount = 0;
    int salesCount = 0;
    int paymentsCount = 0;
    bool operator==(const PeriodTotals &) const = default;
};

class TransactionRepository
{
public:
    /// The signed-in backend user, none when nobody is; stock movements carry it.
    using SignedInUser = std::function<std::optional<QString>()>;

    /// Works on the database the handle names (the open gate's by default);
    /// reads the signed-in user from the process-wide backend client unless told otherwise.
    explicit TransactionRepository(db::DatabaseHandle database = {}, Clock &clock = Clock::system(),
        IdSource &ids = IdSource::system());

    /// The process-wide repository, sending its events to the analytics facade.
    static std::shared_ptr<TransactionRepository> instance();
    /// Replaces the process-wide repository (tests); none makes the next instance() anew.
    static void setInstance(std::shared_ptr<TransactionRepository> repository);

    /// The database now, or none while it is not open (the state holders watch its tables).
    db::AppDatabase *database() const { return m_database.database(); }

    /// Where first-use events and review moments go after a commit; none sends nothing.
    void setEventSink(LedgerEventSink *sink) { m_events = sink; }
    void setSignedInUser(SignedInUser user) { m_signedInUser = std::move(user); }

    // ---- writes ----

    /// Writes a credit sale (sale, credit, items, stock, balance) and answers its id. A sale id
    /// that exists already writes nothing and answers success with that id. Failure:
    /// "create_credit_sale_failed" with the reason (validation text, database error) as cause.
    QCoro::Task<Result<QString>> createCreditSale(CreditSaleInput input);
    /// Writes a cash or card sale ("NAK": sale, items, stock; no balance) and answers its id. A
    /// sale id that exists already writes nothing and answers success with that id. Failure:
    /// "create_cash_sale_failed" with the reason (validation text, database error) as cause.
    QCoro::Task<Result<QString>> createCashSale(CashSaleInput input);
    /// Writes a payment (an "ODM" sale) and lowers the balance; answers the new sale's id. The
    /// amount must be finite and above 0 and the customer a live one of this business.
    /// Failure: "create_payment_sale_failed".
    QCoro::Task<Result<QString>> createPaymentSale(PaymentInput input);
    /// Cancels a sale: stock returned, balance reversed. Failures: "not_found",
    /// "already_cancelled" (nothing written), "cancel_sale_failed".
    QCoro::Task<Result<>> cancelSale(QString saleId);
    /// Cancels the sale when it is not cancelled yet, then soft-deletes it with its items and
    /// credits, all in one transaction. Failures: "not_found", "delete_sale_failed".
    QCoro::Task<Result<>> deleteSale(QString saleId);
    /// Replaces the sale's note (the credit keeps its description). Failures: "not_found" for
    /// an unknown sale, "update_sale_failed".
    QCoro::Task<Result<>> updateSaleNote(QString saleId, std::optional<QString> note);

    // ---- reads ----

    /// The sale and its live items. Failures: "not_found", "get_sale_with_items_failed".
    QCoro::Task<Result<SaleWithItems>> getSaleWithItems(QString saleId);
    /// The sale, or none when there is none. Failure: "get_sale_failed".
    QCoro::Task<Result<std::optional<db::Sale>>> getSale(QString saleId);
    /// A page of live sales. Failure: "get_sales_failed".
    QCoro::Task<Result<QVector<db::Sale>>> getSales(SalesQuery query);
    /// The statement getSales runs (a list statement: see database/list_statements.h).
    static db::ListStatement salesStatement(const SalesQuery &query);
    /// The business's live, not cancelled rows dated from start to end (both inclusive),
    /// summed by SQL in one grouped query. Failure: "period_totals_failed".
    QCoro::Task<Result<PeriodTotals>> periodTotals(
        QString businessId, QDateTime start, QDateTime end);
    /// periodTotals on the caller's connection (database thread); raises on a database error.
    static PeriodTotals readPeriodTotals(db::SqliteConnection &c, const QString &businessId,
        const QDateTime &start, const QDateTime &end);

    /// "<prefix>-<ms>-<first 4 of the id>" (see LedgerWriter::makeRecordNumber).
    static QString makeRecordNumber(const QString &prefix, const QDateTime &time, const QString &id)
    {
        return LedgerWriter::makeRecordNumber(prefix, time, id);
    }
    /// True exactly when the stored method is "card"; a missing or unknown method is cash.
    static bool isCardPayment(const std::optional<QString> &method)
    {
        return method && LedgerWriter::normalizePaymentMethod(*method) == QLatin1String("card");
    }

private:
    void afterCommit(const QStringList &events, const QString &reviewMoment);

    db::DatabaseHandle m_database;
    Clock &m_clock;
    IdSource &m_ids;
    LedgerEventSink *m_events = nullptr;
    SignedInUser m_signedInUser;
};

} // namespace kp
