#pragma once

// What the transaction detail offers for one sale, by its kind, its state, its customer and the
// user's role: a cancelled sale can still be shared and (by an owner or admin) deleted, but no
// longer edited or cancelled again; a payment is never "paid" or repeated; staff never delete.

#include <QString>

namespace kp {

/// Who looks at the sale and what is known about its customer.
struct TransactionActionContext
{
    QString saleType;
    QString status;
    /// The sale has a customer.
    bool hasCustomer = false;
    /// The customer's balance (0 when the customer could not be read).
    double customerBalance = 0;
    /// The user's role in the business is known (the repeat form needs a writer).
    bool membershipKnown = false;
    /// The user is the business's owner or an admin (unknown counts as staff).
    bool ownerOrAdmin = false;
};

struct TransactionActions
{
    /// "Ödeme Al": a customer who still owes, on a live sale that is not itself a payment.
    bool takePayment = false;
    /// "Tekrarla": a live credit or cash sale, once the membership is known.
    bool repeat = false;
    /// "Paylaş", "Fiş Paylaş" and the printer: always.
    bool share = true;
    /// "Notu Düzenle" and "İptal Et": a live sale.
    bool editNote = false;
    bool cancel = false;
    /// "Sil": owners and admins, also on a cancelled sale.
    bool remove = false;

    bool operator==(const TransactionActions &) const = default;
};

TransactionActions transactionActions(const TransactionActionContext &context);

/// "Bekliyor", "Tamamlandı", "İptal Edildi"; any other status as stored.
QString transactionStatusLabel(const QString &status);
/// The status's colour role: "warning", "success", "danger" or "neutral".
QString transactionStatusTone(const QString &status);

} // namespace kp
