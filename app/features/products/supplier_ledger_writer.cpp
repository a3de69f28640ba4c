/*
 * Checks and normalises what callers pass in, then reads or writes supplier rows and ledger
 * entries through static functions that hold no state. Changing or deleting a supplier first reads
 * the live row through requireSupplier, then writes under the same id, business and not-deleted
 * condition and checks how many rows changed. A ledger entry passes the amount checks before its
 * supplier is looked up. No transaction is opened here, so the read and the write hold together
 * only inside the caller's.
 */
#include "features/products/supplier_ledger_writer.h"

#include "core/money.h"
#include "core/result.h"
#include "core/translation_service.h"
#include "features/auth/guest_mode_service.h"

#include "database/record_statements.h"

#include <cmath>

namespace kp {

using db::SqliteConnection;

namespace {

// Shared by the lookup and by both updates, so they agree on which row is meant. The values must
// be bound as id first, business second.
const QString kLiveOfBusiness
    = QStringLiteral("\"id\" = ? AND business_id = ? AND deleted_at IS NULL");

// Text of blanks only counts as empty, so "  " is stored as null and never as an empty string.
std::optional<QString> noneWhenEmpty(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Throws while the companion is still being built, so a blank name stops an insert or update
// before its statement runs.
QString requireName(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        throw AppFailure(translate(QStringLiteral("Tedarikçi adı boş olamaz")),
            QStringLiteral("invalid_supplier_name"));
    }
    return trimmed;
}

AppFailure supplierNotFound()
{
    return AppFailure::notFound(translate(QStringLiteral("Tedarikçi")));
}

} // namespace

// findSupplierByName compares this key with tr_fold(trim(name)) in SQL. The two foldings must give
// the same text, or an existing supplier would not be found.
QString SupplierLedgerWriter::nameKey(const QString &name)
{
    return db::turkishFold(name.trimmed());
}

bool SupplierLedgerWriter::writesNeedSync(const QString &userId)
{
    return userId != GuestModeService::guestUserId;
}

// insertSupplier does not look for an equal name, so a caller that wants one supplier per name has
// to ask here first.
std::optional<db::Supplier> SupplierLedgerWriter::findSupplierByName(
    SqliteConnection &c, const QString &businessId, const QString &name)
{
    const QVector<db::Supplier> rows = db::selectRecords<db::Supplier>(c,
        QStringLiteral(
            "business_id = ? AND deleted_at IS NULL AND tr_fold(trim(name)) = ? LIMIT 1"),
        { businessId, nameKey(name) });
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

db::Supplier SupplierLedgerWriter::requireSupplier(
    SqliteConnection &c, const QString &businessId, const QString &supplierId)
{
    const QVector<db::Supplier> rows
        = db::selectRecords<db::Supplier>(c, kLiveOfBusiness, { supplierId, businessId });
    if (rows.isEmpty())
        throw supplierNotFound();
    return rows.first();
}

void SupplierLedgerWriter::insertSupplier(SqliteConnection &c, const QString &id,
    const QString &userId, const QString &businessId, const SupplierFields &fields,
    const QDateTime &now)
{
    db::AppDatabase::insertSupplier(c,
        db::SuppliersCompanion { .id = id,
            .userId = userId,
            .businessId = businessId,
            .name = requireName(fields.name),
            .phone = noneWhenEmpty(fields.phone),
            .email = std::optional<QString>(),
            .address = noneWhenEmpty(fields.address),
            .taxNumber = std::optional<QString>(),
            .notes = noneWhenEmpty(fields.notes),
            .createdAt = now,
            .updatedAt = now,
            .needsSync = writesNeedSync(userId) });
}

void SupplierLedgerWriter::updateSupplier(SqliteConnection &c, const QString &businessId,
    const QString &id, const SupplierFields &fields, const QString &userId, const QDateTime &now)
{
    // Read first because the new version is counted from the stored one (4 becomes 5). It also
    // means that an unknown supplier is reported before a blank name is.
    const db::Supplier found = requireSupplier(c, businessId, id);
    const int changed = db::updateRecords(c,
        db::SuppliersCompanion { .name = requireName(fields.name),
            .phone = noneWhenEmpty(fields.phone),
            .address = noneWhenEmpty(fields.address),
            .notes = noneWhenEmpty(fields.notes),
            .updatedAt = now,
            .version = found.version + 1,
            .needsSync = writesNeedSync(userId) },
        kLiveOfBusiness, { id, businessId });
    // The condition is tested again by the update itself, so a row that no longer meets it is
    // reported and not silently skipped.
    if (changed == 0)
        throw supplierNotFound();
}

// The row is kept and only marked. Once deleted_at is set, kLiveOfBusiness no longer matches it,
// so deleting the same supplier twice raises "not_found" the second time. Raising the sync flag
// lets the deletion travel like any other change.
void SupplierLedgerWriter::deleteSupplier(SqliteConnection &c, const QString &businessId,
    const QString &id, const QString &userId, const QDateTime &now)
{
    const db::Supplier found = requireSupplier(c, businessId, id);
    const int changed = db::updateRecords(c,
        db::SuppliersCompanion { .updatedAt = now,
            .deletedAt = now,
            .version = found.version + 1,
            .needsSync = writesNeedSync(userId) },
        kLiveOfBusiness, { id, businessId });
    if (changed == 0)
        throw supplierNotFound();
}

void SupplierLedgerWriter::insertEntry(
    SqliteConnection &c, const SupplierEntryInput &entry, const QDateTime &now)
{
    // Tested as written: 0,004 is ₺0,00, no payment at all.
    const double amount = std::isfinite(entry.amount) ? roundToKurus(entry.amount) : entry.amount;
    // A non-finite amount skipped the rounding and is refused here. A negative one is refused too:
    // the direction of an entry lies in entryType, which is stored as given, and not in the sign.
    if (!std::isfinite(amount) || !(amount > 0)) {
        throw AppFailure(
            translate(QStringLiteral("Bir tutar yazın")), QStringLiteral("invalid_amount"));
    }
    if (!isMoneyWithinLimit(amount))
        throw AppFailure(moneyLimitError(), QStringLiteral("amount_too_large"));
    // Called for its exception only; the row it returns is not needed.
    requireSupplier(c, entry.businessId, entry.supplierId);
    db::AppDatabase::insertSupplierPayment(c,
        db::SupplierPaymentsCompanion { .id = entry.id,
            .userId = entry.userId,
            .businessId = entry.businessId,
            .supplierId = entry.supplierId,
            .amount = amount,
            .entryType = entry.entryType,
            .paymentMethod = QStringLiteral("cash"),
            .receiptNumber = entry.receiptNumber,
            .notes = entry.notes,
            .paymentDate = entry.date,
            .needsSync = writesNeedSync(entry.userId),
            .createdAt = now,
            .updatedAt = now });
}

} // namespace kp
