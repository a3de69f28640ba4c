/*
 * Decides from plain values what the detail page offers for a sale and how its status reads and is
 * coloured. The functions keep no state and read no database, so the caller has to ask again
 * whenever the sale, the customer or the role changes.
 */
#include "features/ledger/transaction_detail_rules.h"

#include "core/money.h"
#include "core/translation_service.h"

namespace kp {

TransactionActions transactionActions(const TransactionActionContext &c)
{
    const bool cancelled = c.status == QLatin1String("cancelled");
    const bool live = !cancelled;
    TransactionActions a;
    // A completed credit sale whose customer owes 50 offers a payment. The same sale cancelled
    // makes `live` false, which leaves sharing and, for an owner or admin, deleting.
    a.takePayment = live && c.hasCustomer && c.saleType != QLatin1String("payment")
        && balanceSign(c.customerBalance) > 0;
    a.repeat = live && c.membershipKnown
        && (c.saleType == QLatin1String("credit") || c.saleType == QLatin1String("cash"));
    a.share = true;
    a.editNote = live;
    a.cancel = live;
    a.remove = c.ownerOrAdmin;
    return a;
}

QString transactionStatusLabel(const QString &status)
{
    if (status == QLatin1String("pending"))
        return translate(QStringLiteral("Bekliyor"));
    if (status == QLatin1String("completed"))
        return translate(QStringLiteral("Tamamlandı"));
    if (status == QLatin1String("cancelled"))
        return translate(QStringLiteral("İptal Edildi"));
    // An unknown status stays readable as stored, and transactionStatusTone() gives it the neutral
    // colour.
    return status;
}

QString transactionStatusTone(const QString &status)
{
    if (status == QLatin1String("pending"))
        return QStringLiteral("warning");
    if (status == QLatin1String("completed"))
        return QStringLiteral("success");
    if (status == QLatin1String("cancelled"))
        return QStringLiteral("danger");
    return QStringLiteral("neutral");
}

} // namespace kp
