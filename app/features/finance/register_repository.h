#pragma once

// What the counter reads and writes in the ledger: the live products of a barcode, and a cart
// recorded as one sale. A sale re-reads its goods and customer inside its own transaction, so a
// product taken off sale or a customer who left the business while the cart was filled is
// refused instead of written.

#include "core/clock.h"
#include "core/result.h"
#include "database/database_handle.h"
#include "database/rows/records.h"
#include "features/ledger/sale_line_input.h"

#include <QDate>
#include <QString>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kp {

/// The failure code of a refusal the counter shows as it stands.
inline const QString kRegisterRefused = QStringLiteral("register_refused");

/// One cart as the counter records it.
struct RegisterSale
{
    QString businessId;
    QString userId;
    /// The backend user the stock movements carry; none in account-less use.
    std::optional<QString> movementUserId;
    /// Each line names its product.
    QVector<SaleLineInput> lines;
    bool isCredit = false;
    std::optional<QString> customerId;
    std::optional<QDate> dueDate;
    QString paymentMethod;
    /// Sold from the user's open van day: the shop's stock does not move and the goods leave
    /// the van in the sale's transaction (RegisterVanStock).
    bool fromVan = false;
};

class RegisterRepository
{
public:
    RegisterRepository(db::DatabaseHandle database, Clock &clock, IdSource &ids);

    /// The live products of the business with this barcode, at most two (two mean the code is
    /// ambiguous).
    QCoro::Task<Result<QVector<db::Product>>> productsWithBarcode(
        QString businessId, QString code) const;

    /// Records the cart in one transaction; its sale id. Refused (code "register_refused",
    /// message the reason) when a product is no longer for sale ("{0} artık satışa açık değil")
    /// or the customer left the business; a writer's failure is refused as "Satış
    /// kaydedilemedi" (its reason logged).
    /// A sale from the van is refused with "Araç günü kapalı; satış dükkân stoğundan
    /// yapılacak, tekrar deneyin." when the user's van day closed meanwhile: the seller chose the
    /// van, so the shop's stock is not taken silently.
    QCoro::Task<Result<QString>> recordSale(RegisterSale sale) const;
    /// Whether the user has an open van day in the business (false without van stock).
    QCoro::Task<Result<bool>> hasOpenVanDay(QString businessId, QString userId) const;

private:
    db::DatabaseHandle m_database;
    Clock &m_clock;
    IdSource &m_ids;
};

} // namespace kp
