#pragma once

// The one writer of the supplier ledger: the `suppliers` rows and the `supplier_payments`
// entries ("debt": goods taken on credit; "payment": money paid) that the goods receipt, the
// finance screen and the suppliers screen write. Each of them calls these on its own
// connection, inside its own transaction, so a supplier's rows look the same whoever wrote
// them and the balance rule reads them all alike.
//
//   db::inTransaction(c, [&] {
//       SupplierLedgerWriter::insertEntry(c, { .id = ids.newId(), .userId = user,
//           .businessId = business, .supplierId = supplier, .amount = 120.5,
//           .entryType = SupplierLedgerWriter::debt, .date = now }, now);
//   });
//
// Every write names the business with the row's id: a row of another business is never
// touched, and a write that changes nothing raises "not_found". Amounts go through the money
// rule (rounded to the kuruş, refused at or above the limit); rows of the account-less user stay
// on this computer (needs_sync 0).

#include "core/clock.h"
#include "database/rows/records.h"
#include "database/sqlite_connection.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kp {

/// A supplier's contact fields as typed; each is trimmed, and an empty one is stored as none.
struct SupplierFields
{
    QString name {};
    QString phone {};
    QString address {};
    QString notes {};
};

/// One entry of a supplier's ledger.
struct SupplierEntryInput
{
    QString id {};
    QString userId {};
    QString businessId {};
    QString supplierId {};
    double amount = 0;
    QString entryType {};
    std::optional<QString> receiptNumber {};
    std::optional<QString> notes {};
    QDateTime date {};
};

class SupplierLedgerWriter
{
public:
    static inline const QString debt = QStringLiteral("debt");
    static inline const QString payment = QStringLiteral("payment");

    /// The form in which two supplier names are the same supplier: trimmed and folded with the
    /// Turkish letters ("  İzmir GIDA " and "izmir gıda" meet).
    static QString nameKey(const QString &name);
    /// Whether rows written by this user travel to the backend (every user but the
    /// account-less one).
    static bool writesNeedSync(const QString &userId);

    /// The first live supplier of the business with that name (by nameKey), or none.
    static std::optional<db::Supplier> findSupplierByName(
        db::SqliteConnection &c, const QString &businessId, const QString &name);
    /// The live supplier of the business with that id; raises "not_found" when there is none.
    static db::Supplier requireSupplier(
        db::SqliteConnection &c, const QString &businessId, const QString &supplierId);

    /// Inserts a supplier of the business. The name is trimmed and must not be empty then
    /// ("invalid_supplier_name"); email and tax number stay none.
    static void insertSupplier(db::SqliteConnection &c, const QString &id, const QString &userId,
        const QString &businessId, const SupplierFields &fields, const QDateTime &now);
    /// Writes the typed fields over the live supplier of the business (version one higher),
    /// the name checked as on insert; raises "not_found" when there is no such supplier.
    static void updateSupplier(db::SqliteConnection &c, const QString &businessId,
        const QString &id, const SupplierFields &fields, const QString &userId,
        const QDateTime &now);
    /// Marks the live supplier of the business deleted (deleted_at and updated_at now, version
    /// one higher). Its ledger entries stay. Raises "not_found" when there is no such supplier.
    static void deleteSupplier(db::SqliteConnection &c, const QString &businessId,
        const QString &id, const QString &userId, const QDateTime &now);

    /// Inserts one ledger entry for a live supplier of the business ("not_found" otherwise).
    /// The amount must be finite and above 0 ("invalid_amount") and below the money limit
    /// ("amount_too_large"); it is stored rounded to the kuruş. The payment method is "cash".
    static void insertEntry(
        db::SqliteConnection &c, const SupplierEntryInput &entry, const QDateTime &now);
};

} // namespace kp
