/*
 * Writes credit sales, cash sales and customer payments, and cancels or soft-deletes them, keeping
 * sale rows, stock and customer balances in step. A new write checks its input before the first
 * insert, then adds the sale row, its items with their stock moves, and the balance change where
 * one applies. A reversal starts from the stored sale row, marks it cancelled, brings back the
 * goods and rebuilds the balance from the ledger. The methods open no transaction and undo nothing
 * themselves, so a failure halfway relies on the transaction the caller holds.
 */
#include "features/ledger/ledger_writer.h"

#include "core/log.h"
#include "core/money.h"
#include "core/result.h"
#include "core/translation_service.h"
#include "features/auth/guest_mode_service.h"
#include "features/ledger/customer_balance_rule.h"
#include "features/ledger/sale_van_stock.h"
#include "features/products/product_repository.h"

#include "database/app_database.h"
#include "database/record_statements.h"

#include <cmath>

namespace kp {

using db::AppDatabase;

namespace {

const QString kCancelled = QStringLiteral("cancelled");

// Seventeen significant digits identify a double exactly, so the log shows the value as it was
// held: 0.1 prints as 0.10000000000000001.
QString amountText(double v)
{
    return QString::number(v, 'g', 17);
}

} // namespace

// The connection, clock and id source are kept by reference and must outlive the writer.
LedgerWriter::LedgerWriter(db::SqliteConnection &connection, Clock &clock, IdSource &ids,
    std::optional<QString> signedInUserId)
    : m_c(connection)
    , m_clock(clock)
    , m_ids(ids)
    , m_signedInUserId(std::move(signedInUserId))
{ }

// With prefix "VRS", time 1700000000000 and id "9f3a12" this gives "VRS-1700000000000-9f3a". An id
// shorter than four characters is used whole.
QString LedgerWriter::makeRecordNumber(
    const QString &prefix, const QDateTime &time, const QString &id)
{
    return prefix + QLatin1Char('-') + QString::number(time.toMSecsSinceEpoch()) + QLatin1Char('-')
        + id.left(4);
}

// The comparison is exact, so "Card" or an empty method is stored as "cash".
QString LedgerWriter::normalizePaymentMethod(const QString &method)
{
    return method == QLatin1String("card") ? method : QStringLiteral("cash");
}

// ---- credit sale and payment ----

LedgerWriter::Written LedgerWriter::writeCreditSale(const CreditSaleInput &in)
{
    // The retry check comes before validation, so repeating a sale that was already written
    // succeeds even if its customer or a product has been deleted since.
    if (isRetry(in.saleId, QStringLiteral("Veresiye")))
        return { *in.saleId, false };
    validateSaleInput(in.businessId, in.customerId, in.lines);

    // The argument of value_or is evaluated either way, so one id is drawn from the source even
    // when the caller supplied its own.
    const QString id = in.saleId.value_or(m_ids.newId());
    // Read once, so that the sale, its credit and its items carry the same time. The stock
    // movements read the clock again in moveStock.
    const QDateTime now = m_clock.now();
    // The account-less user's sale, credit and items are written without the upload mark.
    const bool upload = in.userId != GuestModeService::guestUserId;
    // This one rounded figure goes into the sale, the credit and the balance, so the three agree.
    const double total = saleTotal(in.lines);

    AppDatabase::insertSale(m_c,
        db::SalesCompanion::insert(id, in.userId, in.businessId,
            makeRecordNumber(QStringLiteral("VRS"), now, id), QStringLiteral("credit"), total,
            { .customerId = in.customerId,
                .notes = in.note,
                .saleDate = now,
                .status = QStringLiteral("pending"),
                .needsSync = upload,
                .createdAt = now,
                .updatedAt = now }));
    // The credit stores the sale's id, and reverseSale and deleteSale find it again by that
    // column.
    AppDatabase::insertCredit(m_c,
        db::CreditsCompanion::insert(m_ids.newId(), in.userId, in.businessId, in.customerId, total,
            { .saleId = id,
                .description = in.note,
                .dueDate = in.dueDate,
                .status = QStringLiteral("pending"),
                .version = 1,
                .needsSync = upload,
                .createdAt = now,
                .updatedAt = now }));

    writeItems(id, in.userId, in.businessId, in.lines, in.trackStock, upload, now);
    // A positive change raises what the customer owes: a balance of 100.00 and a sale of 50.00
    // give 150.00. If the balance cannot be changed this raises, and the rows inserted above must
    // be rolled back with it.
    adjustCustomerBalance(in.customerId, total, OnBadBalance::Raise);
    return { id, true };
}

LedgerWriter::Written LedgerWriter::writeCashSale(const CashSaleInput &in)
{
    if (isRetry(in.saleId, QStringLiteral("Nakit satış")))
        return { *in.saleId, false };
    validateSaleInput(in.businessId, in.customerId, in.lines);

    const QString id = in.saleId.value_or(m_ids.newId());
    const QDateTime now = m_clock.now();
    const double total = saleTotal(in.lines);
    // The total is also stored as the paid amount, so nothing stays open, and no credit row or
    // balance change follows.
    insertPaidSale({ id, QStringLiteral("NAK"), QStringLiteral("cash"), total, in.userId,
                       in.businessId, in.customerId, in.paymentMethod, in.note },
        now);
    // Item rows always go up: a guest's items wait for the account the sale moves into.
    writeItems(id, in.userId, in.businessId, in.lines, in.trackStock, true, now);
    return { id, true };
}

// Shared by cash sales and payments, which differ here only in number prefix, sale type and
// amount. The row is "completed" from the start, with the paid amount equal to the total.
void LedgerWriter::insertPaidSale(const PaidSale &sale, const QDateTime &now)
{
    AppDatabase::insertSale(m_c,
        db::SalesCompanion::insert(sale.id, sale.userId, sale.businessId,
            makeRecordNumber(sale.numberPrefix, now, sale.id), sale.saleType, sale.amount,
            { .customerId = sale.customerId,
                .paymentMethod = normalizePaymentMethod(sale.paymentMethod),
                .paidAmount = sale.amount,
                .notes = sale.note,
                .saleDate = now,
                .status = QStringLiteral("completed"),
                .needsSync = sale.userId != GuestModeService::guestUserId,
                .createdAt = now,
                .updatedAt = now }));
}

void LedgerWriter::writeItems(const QString &saleId, const QString &userId,
    const QString &businessId, const QVector<SaleLineInput> &lines, bool trackStock, bool upload,
    const QDateTime &now)
{
    const QString stockNote = translate(QStringLiteral("Satış"));
    for (const SaleLineInput &line : lines) {
        // The item row falls back to "adet" when the line has no unit, while the stock move below
        // receives the line's unit as given, possibly none.
        AppDatabase::insertSaleItem(m_c,
            db::SaleItemsCompanion::insert(m_ids.newId(), userId, businessId, saleId,
                line.productName, line.quantity, roundToKurus(line.unitPrice), line.total(),
                { .productId = line.productId,
                    .unit = line.unit.value_or(QStringLiteral("adet")),
                    .needsSync = upload,
                    .createdAt = now,
                    .updatedAt = now }));
        // A line without a product id is recorded as an item but moves no stock. Selling 3 passes
        // a change of -3. The sale id and the type "sale" are what returnStockOf later searches
        // for, so changing either here would stop a cancellation from finding the goods.
        if (trackStock && line.productId) {
            moveStock(*line.productId, -line.quantity, line.unit, stockNote, saleId,
                QStringLiteral("sale"));
        }
    }
}

QString LedgerWriter::writePayment(const PaymentInput &in)
{
    // Rounding comes before the checks, so an amount of 0.004 becomes 0 and is refused instead of
    // being stored as an empty payment.
    const double amount = roundToKurus(in.amount);
    // Only finite amounts get the limit message; NaN and infinity fall through to the next check
    // and its message.
    if (std::isfinite(amount) && !isMoneyWithinLimit(amount))
        throw ValidationFailure(moneyLimitError());
    if (!std::isfinite(amount) || !(amount > 0))
        throw ValidationFailure(translate(QStringLiteral("Ödeme tutarı sıfırdan büyük olmalı")));
    requireCustomerOfBusiness(in.businessId, in.customerId);

    // A payment input carries no sale id, so there is no retry check as for sales, and each
    // successful call writes a new payment.
    const QString id = m_ids.newId();
    const QDateTime now = m_clock.now();
    insertPaidSale({ id, QStringLiteral("ODM"), QStringLiteral("payment"), amount, in.userId,
                       in.businessId, in.customerId, in.paymentMethod, in.note },
        now);
    // The sign is negative because a payment lowers the debt: 150.00 owed and 50.00 paid leaves
    // 100.00.
    adjustCustomerBalance(in.customerId, -amount, OnBadBalance::Raise);
    return id;
}

// ---- validation ----

void LedgerWriter::validateSaleInput(const QString &businessId,
    const std::optional<QString> &customerId, const QVector<SaleLineInput> &lines)
{
    if (lines.isEmpty())
        throw ValidationFailure(translate(QStringLiteral("Satışta en az bir ürün olmalı")));
    if (customerId)
        requireCustomerOfBusiness(businessId, *customerId);
    // Lines are checked one by one before the sum, so the total below is built only from finite
    // line totals.
    for (const SaleLineInput &line : lines)
        requireValidLine(businessId, line);
    // The total needs its own check, since lines that are each within the limit can exceed it
    // together.
    if (!isMoneyWithinLimit(saleTotal(lines)))
        throw ValidationFailure(moneyLimitError());
}

double LedgerWriter::saleTotal(const QVector<SaleLineInput> &lines)
{
    double total = 0;
    for (const SaleLineInput &line : lines)
        total += line.total();
    // Rounding once after the sum removes binary drift: 0.1 + 0.2 adds up to 0.30000000000000004
    // and is returned as 0.3.
    return roundToKurus(total);
}

void LedgerWriter::requireCustomerOfBusiness(const QString &businessId, const QString &customerId)
{
    const QVariant found = m_c.scalar(QStringLiteral("SELECT 1 FROM customers WHERE id = ? AND "
                                                     "business_id = ? AND deleted_at IS NULL"),
        { customerId, businessId });
    // An unknown id, a customer of another business and a deleted customer all give the same
    // message.
    if (!found.isValid())
        throw ValidationFailure(translate(QStringLiteral("Müşteri bu işletmede bulunamadı")));
}

void LedgerWriter::requireValidLine(const QString &businessId, const SaleLineInput &line)
{
    // A price of 0 is accepted, a quantity of 0 is not. The total is tested as well because two
    // finite factors can still overflow when multiplied.
    const bool sound = std::isfinite(line.quantity) && line.quantity > 0
        && std::isfinite(line.unitPrice) && line.unitPrice >= 0 && std::isfinite(line.total());
    if (!sound)
        throw ValidationFailure(translate(QStringLiteral("Ürün miktarı ve fiyatını kontrol edin")));
    if (!isMoneyWithinLimit(line.unitPrice) || !isMoneyWithinLimit(line.total()))
        throw ValidationFailure(moneyLimitError());
    // A line may name no product, for example a typed-in amount, and then there is nothing to look
    // up.
    if (!line.productId)
        return;
    const QVariant found = m_c.scalar(QStringLiteral("SELECT 1 FROM products WHERE id = ? AND "
                                                     "business_id = ? AND deleted_at IS NULL"),
        { *line.productId, businessId });
    if (!found.isValid())
        throw ValidationFailure(translate(QStringLiteral("Ürün bu işletmede bulunamadı")));
}

// ---- balance ----

void LedgerWriter::adjustCustomerBalance(
    const QString &customerId, double change, OnBadBalance onBad)
{
    // This lookup has no deleted filter, so the balance of a soft-deleted customer can still be
    // adjusted when an old sale is cancelled.
    const QVariant stored
        = m_c.scalar(QStringLiteral("SELECT balance FROM customers WHERE id = ?"), { customerId });
    if (!stored.isValid()) {
        // Logged in both modes and before the raise, so the customer and the amount are on record
        // even when the caller rolls back.
        logError(QStringLiteral("Bakiye güncellenemedi: müşteri bulunamadı (customerId=")
            + customerId + QStringLiteral(", değişim=") + amountText(change)
            + QStringLiteral(")."));
        if (onBad == OnBadBalance::Raise)
            throw ValidationFailure(translate(QStringLiteral("Müşteri bu işletmede bulunamadı")));
        return;
    }
    const double old = stored.toDouble();
    // The change is signed and the result is rounded again, so 10.10 with a change of -0.20 is
    // stored as 9.90 without a binary remainder.
    const double next = roundToKurus(old + change);
    if (!isMoneyWithinLimit(next)) {
        logError(QStringLiteral("Bakiye güncellemesi reddedildi: geçersiz sonuç (customerId=")
            + customerId + QStringLiteral(", mevcut=") + amountText(old)
            + QStringLiteral(", değişim=") + amountText(change) + QStringLiteral(")."));
        // A finite result was too large and gets the limit message; a non-finite one could not be
        // calculated. In LogOnly mode the old balance stays.
        if (onBad == OnBadBalance::Raise)
            throw ValidationFailure(std::isfinite(next)
                    ? moneyLimitError()
                    : translate(QStringLiteral("Bakiye hesaplanamadı")));
        return;
    }
    // The balance is derived from the customer's sales: it is not an edit of the customer, so
    // the row keeps its version and its upload mark (a stale copy of the row must never become
    // the newest through a sale made on another device).
    db::updateRecordById(m_c, customerId, db::CustomersCompanion { .balance = next });
}

void LedgerWriter::recomputeCustomerBalance(const QString &customerId)
{
    // The kp:: prefix is needed to reach the free function, because inside the class the bare name
    // finds this method.
    kp::recomputeCustomerBalance(m_c, customerId);
}

// ---- stock ----

void LedgerWriter::moveStock(const QString &productId, double change,
    const std::optional<QString> &unit, const QString &note, const QString &referenceId,
    const QString &referenceType)
{
    // The change is counted in the given unit, negative for goods going out. An empty user id
    // stands for nobody signed in.
    ProductRepository::applyStockChange(m_c,
        { .productId = productId,
            .change = change,
            .unit = unit,
            .note = note,
            .referenceType = referenceType,
            .referenceId = referenceId,
            .userId = m_signedInUserId.value_or(QString()) },
        m_clock.now(), m_ids);
}

// ---- cancellation and deletion ----

bool LedgerWriter::saleExists(const QString &saleId)
{
    return m_c.scalar(QStringLiteral("SELECT 1 FROM sales WHERE id = ?"), { saleId }).isValid();
}

bool LedgerWriter::isRetry(const std::optional<QString> &saleId, const QString &what)
{
    // A sale without a caller's id can never be a retry; it receives a fresh id.
    if (!saleId || !saleExists(*saleId))
        return false;
    logLine(what + QStringLiteral(" yinelenen çağrı; yazma atlandı (saleId=") + *saleId
        + QStringLiteral(")."));
    return true;
}

db::Sale LedgerWriter::requireSale(const QString &saleId)
{
    auto sale = db::findRecordById<db::Sale>(m_c, saleId);
    if (!sale)
        throw AppFailure::notFound(translate(QStringLiteral("Satış")));
    return *sale;
}

void LedgerWriter::cancelSale(const QString &saleId)
{
    const db::Sale sale = requireSale(saleId);
    // Checked before any write, because reversing the same sale a second time would bring its
    // goods back into stock twice.
    if (sale.status == kCancelled) {
        throw AppFailure(translate(QStringLiteral("Bu satış zaten iptal edilmiş")),
            QStringLiteral("already_cancelled"));
    }
    reverseSale(sale);
}

void LedgerWriter::deleteSale(const QString &saleId)
{
    const db::Sale sale = requireSale(saleId);
    // A sale that was cancelled earlier has already returned its goods, so only the deletion marks
    // remain to be written.
    if (sale.status != kCancelled)
        reverseSale(sale);
    const QDateTime now = m_clock.now();
    const QString bySale = QStringLiteral("sale_id = ?");
    // The rows stay in the table with a deletion time, and the upload mark lets the deletion
    // travel like any other edit.
    db::updateRecords(m_c,
        db::SaleItemsCompanion { .needsSync = true, .updatedAt = now, .deletedAt = now }, bySale,
        { saleId });
    db::updateRecords(m_c,
        db::CreditsCompanion { .needsSync = true, .updatedAt = now, .deletedAt = now }, bySale,
        { saleId });
    db::updateRecordById(m_c, saleId,
        db::SalesCompanion {
            .status = kCancelled, .needsSync = true, .updatedAt = now, .deletedAt = now });
    // Runs last, after the sale is marked deleted, so the rebuilt balance reads the final state.
    // It is needed even for a sale cancelled earlier, since reverseSale was skipped for it.
    if (sale.customerId)
        recomputeCustomerBalance(*sale.customerId);
}

// Expects a sale that is not cancelled yet; both callers check that. The passed row is a copy read
// before the update, so its type, amount and customer still describe the sale as it was.
void LedgerWriter::reverseSale(const db::Sale &sale)
{
    const QDateTime now = m_clock.now();
    // The status changes first, because the rebuild at the end works from the stored rows and must
    // find this sale cancelled.
    db::updateRecordById(m_c, sale.id,
        db::SalesCompanion { .status = kCancelled, .needsSync = true, .updatedAt = now });
    db::updateRecords(m_c,
        db::CreditsCompanion { .status = kCancelled, .needsSync = true, .updatedAt = now },
        QStringLiteral("sale_id = ?"), { sale.id });
    returnStockOf(sale);
    // A sale from a van moved no shop stock; its goods go back into the van instead.
    if (const std::shared_ptr<SaleVanStock> van = SaleVanStock::instance())
        van->returnCancelledSale(m_c, sale, m_signedInUserId);
    if (!sale.customerId)
        return;
    // The signs mirror the original writes: a credit sale of 200.00 changes the balance by
    // -200.00, a payment of 50.00 by +50.00, and a cash sale changes nothing.
    if (sale.saleType == QLatin1String("credit"))
        adjustCustomerBalance(*sale.customerId, -sale.totalAmount, OnBadBalance::LogOnly);
    else if (sale.saleType == QLatin1String("payment"))
        adjustCustomerBalance(*sale.customerId, sale.totalAmount, OnBadBalance::LogOnly);
    // The rebuild has the last word on the balance, which is why the adjustments above may log a
    // problem instead of raising.
    recomputeCustomerBalance(*sale.customerId);
}

void LedgerWriter::returnStockOf(const db::Sale &sale)
{
    // The type 'sale' keeps out the "sale_cancel" movements that share the same reference id.
    // Goods come back in the order in which they were taken out.
    const auto movements
        = m_c.query(QStringLiteral("SELECT product_id, converted_quantity FROM stock_movements "
                                   "WHERE reference_id = ? AND reference_type = 'sale' AND "
                                   "movement_type = 'OUT' AND deleted_at IS NULL ORDER BY rowid"),
            { sale.id });
    // Only what the sale itself took out comes back. A sale written without stock tracking (a
    // quick entry amount, a delivered order whose van stock moved separately) has no movements
    // and returns nothing, however old it is.
    for (const db::Row &m : movements) {
        // The converted quantity is returned with no unit, so it is not converted a second time:
        // if 2 boxes of 12 were recorded as 24, then 24 goes back.
        moveStock(m.at(0).toString(), m.at(1).toDouble(), std::nullopt,
            translate(QStringLiteral("Satış iptali — mal geri geldi")), sale.id,
            QStringLiteral("sale_cancel"));
    }
}

} // namespace kp
