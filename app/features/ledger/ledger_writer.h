#pragma once

// The ledger's writes on one connection, inside a transaction the caller holds. Every rule that
// decides what a customer owes lives here once: the rows of a credit sale and of a payment, the
// balance change that goes with them, the stock they move, and their reversal on cancellation.
// TransactionRepository runs these as one job of the database thread; writers of other
// subsystems (order delivery, the cash register) call them inside their own transaction so
// that their rows and the ledger's commit together.
//
//   inTransaction(conn, [&] { return LedgerWriter(conn, clock, ids).writeCreditSale(input); });
//
// Every method raises on failure, and the caller's transaction then rolls back everything.
// Stock moves through the products code's one stock write (ProductRepository::applyStockChange),
// which converts the line's unit into the product's and writes the movement with it.

#include "core/clock.h"
#include "features/ledger/sale_line_input.h"

#include "database/rows/records.h"
#include "database/sqlite_connection.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <optional>

namespace kp {

/// A credit sale as a caller asks for it.
struct CreditSaleInput
{
    QString businessId {};
    QString customerId {};
    QVector<SaleLineInput> lines {};
    /// The writing user; GuestModeService::guestUserId for the account-less user.
    QString userId {};
    /// False writes no stock change (an order delivery moves van stock itself).
    bool trackStock = true;
    /// The caller's id for this sale; a retry with the same id writes nothing.
    std::optional<QString> saleId {};
    std::optional<QString> note {};
    std::optional<QDateTime> dueDate {};
};

/// A cash or card sale as a caller asks for it. A customer named on it is only recorded on the
/// sale: a cash sale never changes a balance.
struct CashSaleInput
{
    QString businessId {};
    std::optional<QString> customerId {};
    QVector<SaleLineInput> lines {};
    QString paymentMethod {}; // "cash" or "card"
    QString userId {};
    bool trackStock = true;
    std::optional<QString> saleId {}; // a retry with the same id writes nothing
    std::optional<QString> note {};
};

/// A customer's payment as a caller asks for it.
struct PaymentInput
{
    QString businessId {};
    QString customerId {};
    std::optional<QString> note {};
    /// "cash" or "card"; anything else is stored as "cash".
    QString paymentMethod {};
    QString userId {};
    double amount = 0;
};

class LedgerWriter
{
public:
    /// `signedInUserId` is the backend user, none when nobody is signed in; stock movements
    /// carry it, or the product's own user id without one.
    LedgerWriter(db::SqliteConnection &connection, Clock &clock, IdSource &ids,
        std::optional<QString> signedInUserId = std::nullopt);

    /// "<prefix>-<ms since the epoch>-<first 4 characters of the id>": "VRS" credit sale,
    /// "ODM" payment, "NAK" cash sale.
    static QString makeRecordNumber(
        const QString &prefix, const QDateTime &time, const QString &id);
    /// "cash" or "card" as given; anything else is "cash".
    static QString normalizePaymentMethod(const QString &method);

    struct Written
    {
        QString saleId;
        /// False when the sale id existed already and nothing was written.
        bool wrote = true;
    };
    /// The sale, its credit, its items, the stock of tracked lines and the balance. A sale id
    /// that exists already (in any business, in any state) writes nothing.
    Written writeCreditSale(const CreditSaleInput &input);
    /// One "cash" sale with its "NAK" number, its items and the stock of tracked lines; never
    /// touches a customer's balance. Raises on failure (the caller's transaction rolls back).
    Written writeCashSale(const CashSaleInput &input);
    /// A payment sale and the lowered balance; answers the new sale's id.
    QString writePayment(const PaymentInput &input);

    /// Marks the sale cancelled, returns the stock its own movements took out (none for a sale
    /// written without stock tracking), puts back into the van what a sale from a van took
    /// out of it (SaleVanStock) and reverses its balance. Raises AppFailure
    /// "not_found" for an unknown id and "already_cancelled" for a cancelled sale, before any
    /// write.
    void cancelSale(const QString &saleId);
    /// Cancels the sale unless it is cancelled already, then soft-deletes it with its items and
    /// credits and rebuilds the balance. Raises "not_found" for an unknown id.
    void deleteSale(const QString &saleId);

    /// Raises ValidationFailure unless there is a line, the customer (when given) lives in this
    /// business and is not deleted, and every line has a finite quantity above 0, a finite
    /// price of 0 or more, a finite total and (when it names one) a live product of this
    /// business. A unit price, line total or sale total at or above the money limit raises
    /// moneyLimitError().
    void validateSaleInput(const QString &businessId, const std::optional<QString> &customerId,
        const QVector<SaleLineInput> &lines);

    enum class OnBadBalance {
        /// A missing customer or a non-finite result raises: the write rolls back.
        Raise,
        /// Only logged, the balance stays (a cancellation rebuilds the balance anyway).
        LogOnly
    };
    /// balance = roundToKurus(balance + change), marked for upload. A result at or above the
    /// money limit counts as a bad balance.
    void adjustCustomerBalance(const QString &customerId, double change, OnBadBalance onBad);
    /// The ledger rule of customer_balance_rule.h (opening_balance + live credit sales − live
    /// payments, rounded to the kuruş). Sets only `balance` (no upload mark).
    void recomputeCustomerBalance(const QString &customerId);

private:
    /// A sale paid in full when it is written: a cash sale or a customer's payment.
    struct PaidSale
    {
        QString id;
        QString numberPrefix;
        QString saleType;
        double amount = 0;
        QString userId;
        QString businessId;
        std::optional<QString> customerId;
        QString paymentMethod;
        std::optional<QString> note;
    };
    void insertPaidSale(const PaidSale &sale, const QDateTime &now);
    bool saleExists(const QString &saleId);
    /// True (and logged) when the caller's sale id exists already: a retry writes nothing.
    bool isRetry(const std::optional<QString> &saleId, const QString &what);
    /// The item rows of a sale and the stock of its tracked lines.
    void writeItems(const QString &saleId, const QString &userId, const QString &businessId,
        const QVector<SaleLineInput> &lines, bool trackStock, bool upload, const QDateTime &now);
    db::Sale requireSale(const QString &saleId);
    void requireCustomerOfBusiness(const QString &businessId, const QString &customerId);
    void requireValidLine(const QString &businessId, const SaleLineInput &line);
    /// The sum of the line totals, rounded to the kuruş.
    static double saleTotal(const QVector<SaleLineInput> &lines);
    void reverseSale(const db::Sale &sale);
    void returnStockOf(const db::Sale &sale);
    void moveStock(const QString &productId, double change, const std::optional<QString> &unit,
        const QString &note, const QString &referenceId, const QString &referenceType);

    db::SqliteConnection &m_c;
    Clock &m_clock;
    IdSource &m_ids;
    std::optional<QString> m_signedInUserId;
};

} // namespace kp
