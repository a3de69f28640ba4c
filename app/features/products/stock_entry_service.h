#pragma once

// Goods receipts ("Mal girişi") and the stock history. A receipt becomes one purchase invoice,
// one incoming movement per product found, raised stock with the new purchase price and, when
// asked, one debt entry towards the supplier; all of it but a newly named supplier is one
// transaction. A receipt is booked once per entry id, so a screen may send it again after a
// failure or a double press without booking the goods twice.

#include "core/clock.h"
#include "core/result.h"
#include "database/app_database.h"
#include "database/database_handle.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kp {

/// One received line.
struct StockEntryLine
{
    /// None: the product is looked up by name in the receipt's business.
    std::optional<QString> productId {};
    /// The product name as entered or read from the document.
    QString name {};
    /// Only named in the log line of a skipped line.
    std::optional<QString> barcode {};
    /// The received quantity, counted in `unit`.
    double quantity = 0;
    /// The unit word of the line ("adet", "koli", "kg", ...).
    QString unit = QStringLiteral("adet");
    /// The purchase price of one `unit`; 0 when none was given.
    double unitPrice = 0;
};

/// One goods receipt.
struct StockEntry
{
    QString businessId {};
    /// The invoice date and the debt's payment date.
    QDateTime date {};
    /// The caller's id for this receipt (the invoice id); none: a new one, and no retry guard.
    std::optional<QString> invoiceId {};
    QVector<StockEntryLine> lines {};
    QString note {};
    /// An existing supplier of the business by name, or a new one of that name.
    std::optional<QString> supplierName {};
    /// Also write what is owed to the supplier (needs a supplier and a total above 0).
    bool writeDebt = false;
    QString userId {};
};

/// One row of the stock history: a movement and its product (none when the row is gone).
struct StockHistoryItem
{
    db::StockMovement movement {};
    std::optional<db::Product> product {};
    /// Who a goods receipt came from: its supplier's name, else its invoice number; empty for
    /// other movements and for a receipt that names neither.
    QString receiptSource {};
};

class StockEntryService
{
public:
    /// The number of movements in the stock history.
    static constexpr int historyLimit = 50;

    /// Works on the database the handle names (the open gate's by default).
    explicit StockEntryService(db::DatabaseHandle database = {}, Clock &clock = Clock::system(),
        IdSource &ids = IdSource::system());
    /// Works on the given database (none: every call fails with "not_initialized" as cause).
    StockEntryService(db::AppDatabase *database, Clock &clock, IdSource &ids);

    /// Books a goods receipt and answers its invoice row; an entry id already booked answers
    /// the stored invoice and writes nothing. A receipt with a line no product of the business
    /// matches writes nothing at all and fails "unmatched_stock_line", naming each such line.
    /// Other failures: "invalid_stock_line", "supplier_required_for_debt",
    /// "cost_required_for_debt", "invoice_not_found", "stock_entry_failed" ("Stok girişi
    /// yapılamadı: {0}").
    QCoro::Task<Result<db::Invoice>> createStockEntryFromInvoice(StockEntry entry);
    /// The business's latest live movements, newest first, each with its product.
    QCoro::Task<Result<QVector<StockHistoryItem>>> stockHistory(QString businessId);
    /// Every live movement of the product within the business, newest first.
    QCoro::Task<Result<QVector<db::StockMovement>>> productMovements(
        QString businessId, QString productId);
    /// The product's movements as productMovements reads them, each with its receipt's source
    /// (the product itself is left out: the caller has it).
    QCoro::Task<Result<QVector<StockHistoryItem>>> productHistory(
        QString businessId, QString productId);

    // ---- on the caller's connection ----

    /// The product of the business a line books against: the one of its id (live or not),
    /// else the one its name finds (findProductByName); none when neither is the business's.
    static std::optional<db::Product> productOfLine(
        db::SqliteConnection &c, const QString &businessId, const StockEntryLine &line);
    /// Books one line inside the caller's transaction: an "IN" movement in the line's unit, the
    /// stock raised by the quantity in the product's unit and, when the line has a price, the
    /// product's purchase price per unit of its own. False (nothing written) when no product of
    /// the business matches the line.
    static bool bookLine(db::SqliteConnection &c, const QString &businessId,
        const QString &invoiceId, const StockEntryLine &line, const QString &userId,
        const QDateTime &now, IdSource &ids);

    /// The lenient rule for receipts: a case unit counts unitsPerBox, a dozen 12, any other
    /// unit one product unit.
    static double toBaseQuantity(const QString &unit, qint64 unitsPerBox, double quantity);
    /// The received quantity in the product's unit: convertUnitQuantity where it can (500 "gr"
    /// on a "kg" product is 0.5), else toBaseQuantity.
    static double receivedQuantity(const db::Product &product, const StockEntryLine &line);

    /// A live, active product of the business by name: the exact name (Turkish letters
    /// folded), else for 3 letters or more the shortest name containing it, else the longest
    /// name (3 letters or more) that it contains.
    static std::optional<db::Product> findProductByName(
        db::SqliteConnection &c, const QString &businessId, const QString &name);
    /// A live supplier of the business with this name (trimmed, Turkish letters folded).
    static std::optional<db::Supplier> findSupplierByName(
        db::SqliteConnection &c, const QString &businessId, const QString &name);
    /// The business's live movements, newest first, at most historyLimit.
    static QVector<db::StockMovement> latestStockMovements(
        db::SqliteConnection &c, const QString &businessId);

private:
    db::DatabaseHandle m_database;
    Clock &m_clock;
    IdSource &m_ids;
};

} // namespace kp
