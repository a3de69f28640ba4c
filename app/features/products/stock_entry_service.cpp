/*
 * Books goods receipts and reads stock history back. createStockEntryFromInvoice settles the
 * invoice id and the time, then runs book as one database job, which checks the lines, finds or
 * creates the supplier and writes invoice, stock and debt in a transaction. Each line finds its
 * product through productOfLine, by id or by the tolerant search in findProductByName. The history
 * methods load movements newest first and use receiptSources to name where the goods of each
 * receipt came from.
 */
#include "features/products/stock_entry_service.h"

#include "core/money.h"
#include "core/translation_service.h"
#include "database/database_handle.h"
#include "features/products/product_repository.h"
#include "features/products/supplier_ledger_writer.h"
#include "features/products/unit_conversion.h"

#include <QSet>

#include <cmath>

namespace kp {

using db::Invoice;
using db::Product;
using db::SqliteConnection;
using db::StockMovement;

namespace {

/// The refusals of a goods receipt that reach the caller as they stand: each names what to fix.
const QStringList kStockEntryRefusals { QStringLiteral("invalid_stock_line"),
    QStringLiteral("amount_too_large"), QStringLiteral("supplier_required_for_debt"),
    QStringLiteral("cost_required_for_debt"), QStringLiteral("invoice_not_found"),
    QStringLiteral("unmatched_stock_line") };

/// What the booking job hands back to the caller's thread.
struct Booking
{
    Invoice invoice;
    /// The stored invoice of an earlier booking with the same entry id.
    bool alreadyBooked = false;
};

/// The refusal of a receipt with lines no product of the business matches, naming each of
/// them: a line that cannot be booked is never dropped while the rest is booked and the
/// invoice and the supplier's debt carry its amount.
AppFailure unmatchedLinesRefusal(const QStringList &names)
{
    // Two names come out as «Süt», «Ekmek».
    QStringList quoted;
    for (const QString &name : names)
        quoted << QStringLiteral("«%1»").arg(name.trimmed());
    return AppFailure(
        translate(QStringLiteral("{0} adlı ürün bulunamadı: önce ürünü ekleyin ya da satırı "
                                 "eşleştirin"),
            { quoted.join(QStringLiteral(", ")) }),
        QStringLiteral("unmatched_stock_line"));
}

/// Refuses the receipt when a line matches no product of the business, before anything is
/// written (the supplier included).
void requireMatchedLines(SqliteConnection &c, const StockEntry &entry)
{
    // All unmatched names are gathered before throwing, so the user can put them right in one go.
    QStringList unmatched;
    for (const StockEntryLine &line : entry.lines)
        if (!StockEntryService::productOfLine(c, entry.businessId, line))
            unmatched << line.name;
    if (!unmatched.isEmpty())
        throw unmatchedLinesRefusal(unmatched);
}

/// A line that would write a non-finite or backwards quantity, or a negative price, is refused
/// before anything is written; so is a price, line amount or total at or above the money limit.
void requireSoundLines(const QVector<StockEntryLine> &lines)
{
    double total = 0;
    for (const StockEntryLine &line : lines) {
        // A price of 0 is allowed: goods can be received without a known cost, as long as no debt
        // is to be written.
        if (!std::isfinite(line.quantity) || line.quantity <= 0 || !std::isfinite(line.unitPrice)
            || line.unitPrice < 0) {
            throw AppFailure(translate(QStringLiteral("Ürün miktarı ve fiyatını kontrol edin")),
                QStringLiteral("invalid_stock_line"));
        }
        // Price and amount are tested separately, since a quantity below 1 can bring an excessive
        // price back under the limit.
        const double amount = line.quantity * line.unitPrice;
        if (!isMoneyWithinLimit(line.unitPrice) || !isMoneyWithinLimit(amount))
            throw AppFailure(moneyLimitError(), QStringLiteral("amount_too_large"));
        total += amount;
    }
    // Lines that each stay within the limit can still exceed it together.
    if (!isMoneyWithinLimit(total))
        throw AppFailure(moneyLimitError(), QStringLiteral("amount_too_large"));
}

std::optional<QString> resolveSupplier(
    SqliteConnection &c, const StockEntry &entry, const QDateTime &now, IdSource &ids)
{
    // A receipt without a supplier is valid; requireDebtCanBeWritten refuses it only when a debt
    // is asked for.
    if (!entry.supplierName || entry.supplierName->trimmed().isEmpty())
        return std::nullopt;
    if (auto found
        = SupplierLedgerWriter::findSupplierByName(c, entry.businessId, *entry.supplierName))
        return found->id;
    // No supplier matches the name, so one is created with the name alone. This happens outside
    // the receipt's transaction and stays even if the receipt is refused afterwards.
    const QString id = ids.newId();
    SupplierLedgerWriter::insertSupplier(
        c, id, entry.userId, entry.businessId, { .name = *entry.supplierName }, now);
    return id;
}

// An empty note is stored as no note at all.
std::optional<QString> noteOrNone(const QString &note)
{
    return note.isEmpty() ? std::nullopt : std::optional<QString>(note);
}

/// The receipt's total as money: what the invoice and the supplier's debt both carry.
double totalOf(const QVector<StockEntryLine> &lines)
{
    double total = 0;
    for (const StockEntryLine &line : lines)
        total += line.quantity * line.unitPrice;
    // Rounded once, after adding up: three lines of 0.1 × 0.33 make 0.099 and so 0.10, where
    // rounding each line first would give 0.09.
    return roundToKurus(total);
}

// Lets every receipt without a debt pass. For the others it guarantees a supplier, which book
// relies on when it dereferences the id.
void requireDebtCanBeWritten(
    const StockEntry &entry, const std::optional<QString> &supplierId, double total)
{
    if (!entry.writeDebt)
        return;
    if (!supplierId) {
        throw AppFailure(translate(QStringLiteral("Borç yazmak için toptancı seçilmeli")),
            QStringLiteral("supplier_required_for_debt"));
    }
    // The total is already rounded, so an amount such as 0.004 counts as no cost.
    if (!(total > 0)) {
        throw AppFailure(
            translate(QStringLiteral("Alış fiyatı girilmeden toptancı borcu yazılamaz")),
            QStringLiteral("cost_required_for_debt"));
    }
}

void insertPurchaseInvoice(SqliteConnection &c, const StockEntry &entry, const QString &invoiceId,
    const std::optional<QString> &supplierId, double total, const QDateTime &now)
{
    // The invoice bears the date of the receipt, while the created and updated stamps bear the
    // time of booking.
    db::AppDatabase::insertInvoice(c,
        db::InvoicesCompanion { .id = invoiceId,
            .userId = entry.userId,
            .businessId = entry.businessId,
            .supplierId = supplierId,
            .invoiceType = QStringLiteral("purchase"),
            .totalAmount = total,
            .invoiceDate = entry.date,
            .notes = noteOrNone(entry.note),
            .status = QStringLiteral("completed"),
            .createdAt = now,
            .updatedAt = now,
            .needsSync = true });
}

void insertSupplierDebt(SqliteConnection &c, const StockEntry &entry, const QString &supplierId,
    double total, const QDateTime &now, IdSource &ids)
{
    // Amount, note and date are those of the invoice, so the supplier's ledger and the invoice
    // agree.
    SupplierLedgerWriter::insertEntry(c,
        { .id = ids.newId(),
            .userId = entry.userId,
            .businessId = entry.businessId,
            .supplierId = supplierId,
            .amount = total,
            .entryType = SupplierLedgerWriter::debt,
            .receiptNumber = std::nullopt,
            .notes = noteOrNone(entry.note),
            .date = entry.date },
        now);
}

/// The whole booking as one job: the checks of the lines (each sound and each matching a
/// product), the retry guard, the supplier (committed on its own, so a name typed once is
/// kept), the debt's checks, then invoice, lines and debt in one transaction.
Booking book(SqliteConnection &c, const StockEntry &entry, const QString &invoiceId,
    const QDateTime &now, IdSource &ids)
{
    requireSoundLines(entry.lines);
    // Only an id supplied by the caller can have been booked before. Answering here, ahead of the
    // product check, lets a repeated submission succeed even if one of its products has been
    // removed in the meantime.
    if (entry.invoiceId) {
        const auto stored = db::findRecordById<Invoice>(c, invoiceId);
        if (stored && stored->businessId == entry.businessId)
            return { *stored, true };
    }
    requireMatchedLines(c, entry);
    const std::optional<QString> supplierId = resolveSupplier(c, entry, now, ids);
    const double total = totalOf(entry.lines);
    // Comes after the supplier is resolved, because a name typed for the first time has no id
    // until then.
    requireDebtCanBeWritten(entry, supplierId, total);

    db::inTransaction(c, [&] {
        // The invoice goes in first, since the movements refer to its id. An exception from any
        // step leaves the lambda and takes back the invoice, the stock and the movements written
        // so far.
        insertPurchaseInvoice(c, entry, invoiceId, supplierId, total, now);
        // A product removed since the check above undoes the whole receipt.
        for (const StockEntryLine &line : entry.lines)
            if (!StockEntryService::bookLine(
                    c, entry.businessId, invoiceId, line, entry.userId, now, ids))
                throw unmatchedLinesRefusal({ line.name });
        // The dereference holds because requireDebtCanBeWritten has refused a debt without a
        // supplier.
        if (entry.writeDebt)
            insertSupplierDebt(c, entry, *supplierId, total, now, ids);
    });
    // Read back so that the caller gets the row as the database holds it.
    const auto invoice = db::findRecordById<Invoice>(c, invoiceId);
    if (!invoice) {
        throw AppFailure(translate(QStringLiteral("Fatura kaydı oluşturulamadı")),
            QStringLiteral("invoice_not_found"));
    }
    return { *invoice, false };
}

/// "?, ?, ?" for the ids, which are appended to the arguments.
QString idMarks(const QSet<QString> &ids, QVariantList &args)
{
    // Marks and arguments grow together, so args must already hold the values for placeholders
    // that stand earlier in the clause. With the business id in it and two ids to add, it ends
    // with three values for "business_id = ? AND id IN (?, ?)".
    QStringList marks;
    for (const QString &id : ids) {
        args << id;
        marks << QStringLiteral("?");
    }
    return marks.join(QStringLiteral(", "));
}

/// The source of each goods receipt the movements came from, by invoice id: the supplier's name
/// when the invoice names a supplier of the business, else the invoice's number. A receipt
/// that names neither has no entry.
QHash<QString, QString> receiptSources(
    SqliteConnection &c, const QString &businessId, const QVector<StockMovement> &rows)
{
    // Collected as a set: a receipt of twenty lines has twenty movements but one invoice. Invoices
    // and suppliers are then fetched with one query each instead of one per movement.
    QSet<QString> invoiceIds;
    for (const StockMovement &m : rows)
        if (m.referenceType.value_or(QString()) == QLatin1String("invoice") && m.referenceId
            && !m.referenceId->isEmpty())
            invoiceIds.insert(*m.referenceId);
    QHash<QString, QString> sources;
    if (invoiceIds.isEmpty())
        return sources;
    QVariantList args { businessId };
    // idMarks also appends the ids to args, so the clause has to be built before the query is run
    // with them.
    const QString invoiceWhere
        = QStringLiteral("business_id = ? AND id IN (%1)").arg(idMarks(invoiceIds, args));
    const QVector<Invoice> invoices = db::selectRecords<Invoice>(c, invoiceWhere, args);
    QSet<QString> supplierIds;
    for (const Invoice &invoice : invoices)
        if (invoice.supplierId && !invoice.supplierId->isEmpty())
            supplierIds.insert(*invoice.supplierId);
    // Left empty when no invoice names a supplier, which saves the second query.
    QHash<QString, QString> supplierNames;
    if (!supplierIds.isEmpty()) {
        QVariantList supplierArgs { businessId };
        const QString supplierWhere = QStringLiteral("business_id = ? AND id IN (%1)")
                                          .arg(idMarks(supplierIds, supplierArgs));
        for (const db::Supplier &supplier :
            db::selectRecords<db::Supplier>(c, supplierWhere, supplierArgs))
            supplierNames.insert(supplier.id, supplier.name);
    }
    for (const Invoice &invoice : invoices) {
        // An invoice without a supplier looks up the empty id, which was never collected, and so
        // falls through to its number. So does a supplier whose name is blank.
        QString source = supplierNames.value(invoice.supplierId.value_or(QString())).trimmed();
        if (source.isEmpty())
            source = invoice.invoiceNumber.value_or(QString()).trimmed();
        // Leaving out blank sources is enough, as a lookup that finds nothing also yields an empty
        // text.
        if (!source.isEmpty())
            sources.insert(invoice.id, source);
    }
    return sources;
}

/// The movements with their receipts' sources.
QVector<StockHistoryItem> withReceiptSources(SqliteConnection &c, const QString &businessId,
    const QVector<StockMovement> &rows, const QHash<QString, Product> &products)
{
    const QHash<QString, QString> sources = receiptSources(c, businessId, rows);
    QVector<StockHistoryItem> items;
    for (const StockMovement &m : rows) {
        // The product stays none when the map has no row for it; the movement itself is still
        // listed, in the order it was read.
        const auto found = products.constFind(m.productId);
        const bool fromReceipt = m.referenceType.value_or(QString()) == QLatin1String("invoice");
        items.append({ m, found == products.cend() ? std::nullopt : std::optional<Product>(*found),
            fromReceipt ? sources.value(m.referenceId.value_or(QString())) : QString() });
    }
    return items;
}

/// The form in which names are matched: trimmed, Turkish letters folded.
QString matchForm(const QString &name)
{
    // findProductByName compares this with tr_fold(trim(name)) computed in SQL, so both sides have
    // to fold names in the same way.
    return db::turkishFold(name.trimmed());
}

} // namespace

// Clock and id source are held by reference and must outlive the service and its running jobs.
StockEntryService::StockEntryService(db::DatabaseHandle database, Clock &clock, IdSource &ids)
    : m_database(std::move(database))
    , m_clock(clock)
    , m_ids(ids)
{ }

StockEntryService::StockEntryService(db::AppDatabase *database, Clock &clock, IdSource &ids)
    : StockEntryService(db::DatabaseHandle(database), clock, ids)
{ }

QCoro::Task<Result<Invoice>> StockEntryService::createStockEntryFromInvoice(StockEntry entry)
{
    // Settled before the job starts. A caller that wants to be able to send a receipt again must
    // supply the id; without one, each call gets a new id and books anew.
    const QString invoiceId = entry.invoiceId ? *entry.invoiceId : m_ids.newId();
    // One reading of the clock serves the whole receipt, so its invoice and movements share a
    // stamp.
    auto job = [entry, invoiceId, now = m_clock.now(), ids = &m_ids](
                   SqliteConnection &c) { return book(c, entry, invoiceId, now, *ids); };
    // The general failure has no text yet; it is worded below, where the actual cause is known.
    auto task = m_database.job(std::move(job),
        { AppFailure(QString(), QStringLiteral("stock_entry_failed")), kStockEntryRefusals });
    const Result<Booking> result = co_await task;
    if (result.isFailure()) {
        // A refusal with its own code already tells the user what to correct and goes through
        // unchanged. Only the general failure is reworded, with the text of the error put in and
        // the cause kept.
        const AppException &failure = result.failure();
        if (!failure.hasCode(QStringLiteral("stock_entry_failed")))
            co_return Failure(failure);
        co_return Failure(AppFailure(
            translate(QStringLiteral("Stok girişi yapılamadı: {0}"), { db::failureText(failure) }),
            QStringLiteral("stock_entry_failed"), failure.cause()));
    }
    co_return Success(result.value().invoice);
}

QCoro::Task<Result<QVector<StockHistoryItem>>> StockEntryService::stockHistory(QString businessId)
{
    auto job = [businessId](SqliteConnection &c) {
        const QVector<StockMovement> rows = latestStockMovements(c, businessId);
        // Many movements can concern the same product, so the ids are gathered first and the
        // products read with one query.
        QSet<QString> productIds;
        for (const StockMovement &m : rows)
            productIds.insert(m.productId);
        QHash<QString, Product> products;
        if (!productIds.isEmpty()) {
            QVariantList args { businessId };
            // There is no condition on deletion here, so a product deleted by its mark still gives
            // its name to old movements.
            const QString where
                = QStringLiteral("business_id = ? AND id IN (%1)").arg(idMarks(productIds, args));
            for (const Product &p : db::selectRecords<Product>(c, where, args))
                products.insert(p.id, p);
        }
        return withReceiptSources(c, businessId, rows, products);
    };
    auto task = m_database.job(std::move(job),
        { AppFailure(translate(QStringLiteral("Stok geçmişi yüklenemedi")),
            QStringLiteral("stock_history_failed")) });
    co_return co_await task;
}

QCoro::Task<Result<QVector<StockMovement>>> StockEntryService::productMovements(
    QString businessId, QString productId)
{
    auto job = [businessId, productId](SqliteConnection &c) {
        // Movements of one receipt share the same movement_date; rowid then puts the one written
        // last on top.
        return db::selectRecords<StockMovement>(c,
            QStringLiteral("business_id = ? AND product_id = ? AND deleted_at IS NULL"),
            { businessId, productId }, QStringLiteral("movement_date DESC, rowid DESC"));
    };
    auto task = m_database.job(std::move(job),
        { AppFailure(translate(QStringLiteral("Stok geçmişi yüklenemedi")),
            QStringLiteral("stock_history_failed")) });
    co_return co_await task;
}

QCoro::Task<Result<QVector<StockHistoryItem>>> StockEntryService::productHistory(
    QString businessId, QString productId)
{
    auto job = [businessId, productId](SqliteConnection &c) {
        const QVector<StockMovement> rows = db::selectRecords<StockMovement>(c,
            QStringLiteral("business_id = ? AND product_id = ? AND deleted_at IS NULL"),
            { businessId, productId }, QStringLiteral("movement_date DESC, rowid DESC"));
        // The caller already knows the product it asked about, so the map is empty and the items
        // carry no product.
        return withReceiptSources(c, businessId, rows, {});
    };
    auto task = m_database.job(std::move(job),
        { AppFailure(translate(QStringLiteral("Stok geçmişi yüklenemedi")),
            QStringLiteral("stock_history_failed")) });
    co_return co_await task;
}

// ---- on the caller's connection ----

std::optional<Product> StockEntryService::productOfLine(
    SqliteConnection &c, const QString &businessId, const StockEntryLine &line)
{
    // An id given on the line decides alone: if it finds nothing, the name is not tried.
    std::optional<Product> product = line.productId
        ? ProductRepository::findProductById(c, *line.productId)
        : findProductByName(c, businessId, line.name);
    // A receipt of one business never changes another business's stock.
    if (product && product->businessId != businessId)
        return std::nullopt;
    return product;
}

bool StockEntryService::bookLine(SqliteConnection &c, const QString &businessId,
    const QString &invoiceId, const StockEntryLine &line, const QString &userId,
    const QDateTime &now, IdSource &ids)
{
    // Read afresh for each line, so two lines for the same product add up: 10 in stock, then 15
    // after a line of 5, then 18 after a line of 3.
    const std::optional<Product> product = productOfLine(c, businessId, line);
    // Nothing has been written for this line at this point. What false means for the rest of the
    // receipt is up to the caller; book abandons all of it.
    if (!product)
        return false;
    const double converted = receivedQuantity(*product, line);
    // The stored purchase price is per unit of the product. Two boxes at 120 with 12 pieces each
    // convert to 24, and 120 × 2 / 24 gives 10 a piece. A line without a price leaves the stored
    // price alone, and the test on converted keeps the division from meeting 0.
    db::ProductsCompanion extra;
    if (line.unitPrice > 0 && converted > 0)
        extra.purchasePrice = line.unitPrice * line.quantity / converted;
    // Keeps the quantity, unit and price as they stand on the receipt beside the converted
    // quantity. The reference type "invoice" together with the id is what receiptSources later
    // looks for.
    const db::StockMovementsCompanion movement { .id = ids.newId(),
        .userId = movementUserId(userId, *product),
        .businessId = businessId,
        .productId = product->id,
        .invoiceId = std::optional<QString>(invoiceId),
        .movementType = QStringLiteral("IN"),
        .quantity = line.quantity,
        .unit = line.unit,
        .convertedQuantity = converted,
        .unitPrice = std::optional<double>(line.unitPrice),
        .referenceType = std::optional<QString>(QStringLiteral("invoice")),
        .referenceId = std::optional<QString>(invoiceId),
        .notes = std::optional<QString>(),
        .movementDate = now,
        .needsSync = true,
        .createdAt = now,
        .updatedAt = now };
    // Takes the new total rather than the difference, so it depends on the product having been
    // read within this same booking.
    ProductRepository::writeStockAndMovement(
        c, product->id, product->stockQuantity + converted, extra, movement, now);
    return true;
}

double StockEntryService::toBaseQuantity(const QString &unit, qint64 unitsPerBox, double quantity)
{
    // With 12 units per box, 2 cases become 24; 2 dozen become 24 whatever the box size; a
    // quantity in another unit is returned unchanged.
    const QString u = normalizeUnit(unit);
    if (isCaseUnit(u))
        return quantity * double(unitsPerBox);
    if (isDozenUnit(u))
        return quantity * 12;
    return quantity;
}

double StockEntryService::receivedQuantity(const Product &product, const StockEntryLine &line)
{
    try {
        // Converts between the line's unit and the product's. Where that pair cannot be converted,
        // the fallback looks at the line's unit alone, so 3 cases of 12 still count as 36.
        return convertUnitQuantity(product.unit, line.unit, product.unitsPerBox, line.quantity);
    } catch (const UnitFormatError &) {
        return toBaseQuantity(line.unit, product.unitsPerBox, line.quantity);
    }
}

std::optional<Product> StockEntryService::findProductByName(
    SqliteConnection &c, const QString &businessId, const QString &name)
{
    const QString q = matchForm(name);
    // A blank name would otherwise be contained in every product name.
    if (q.isEmpty())
        return std::nullopt;
    const QString live = QStringLiteral("business_id = ? AND is_active = 1 AND deleted_at IS NULL");
    // An exact match wins over a partial one and spares reading the whole product list.
    const QVector<Product> exact = db::selectRecords<Product>(
        c, live + QStringLiteral(" AND tr_fold(trim(name)) = ? LIMIT 1"), { businessId, q });
    if (!exact.isEmpty())
        return exact.first();
    // Very short texts turn up inside unrelated names, as "su" does in "sucuk", so they match
    // exactly or not at all.
    if (q.size() < 3)
        return std::nullopt;

    std::optional<Product> containing;
    std::optional<Product> contained;
    qsizetype containingLength = 0;
    qsizetype containedLength = 0;
    for (const Product &p : db::selectRecords<Product>(c, live, { businessId })) {
        const QString n = matchForm(p.name);
        if (n.isEmpty())
            continue;
        // Among names that contain the text, the shortest is the closest: "süt" picks "Süt 1L"
        // over "Süt Dilimi". On equal length the first one read stays.
        if (n.contains(q) && (!containing || n.size() < containingLength)) {
            containing = p;
            containingLength = n.size();
        }
        // The other way round, the longest name found inside the text says most: "tam yağlı süt
        // 1l" picks "Yağlı Süt" over "Süt". Names under three letters are left out for the same
        // reason as above.
        if (n.size() >= 3 && q.contains(n) && (!contained || n.size() > containedLength)) {
            contained = p;
            containedLength = n.size();
        }
    }
    // A product whose name contains the whole text is preferred to one that covers just part of
    // it.
    return containing ? containing : contained;
}

std::optional<db::Supplier> StockEntryService::findSupplierByName(
    SqliteConnection &c, const QString &businessId, const QString &name)
{
    return SupplierLedgerWriter::findSupplierByName(c, businessId, name);
}

QVector<StockMovement> StockEntryService::latestStockMovements(
    SqliteConnection &c, const QString &businessId)
{
    // The limit travels at the end of the ordering text, so the newest rows are the ones kept.
    return db::selectRecords<StockMovement>(c,
        QStringLiteral("business_id = ? AND deleted_at IS NULL"), { businessId },
        QStringLiteral("movement_date DESC, rowid DESC LIMIT %1").arg(historyLimit));
}

} // namespace kp
