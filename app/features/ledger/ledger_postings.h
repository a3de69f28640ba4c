#pragma once

// The two ledger writes the credit screens make: a credit sale and a payment. The shell hands
// in the ledger engine behind this; each write is one transaction there, so a failure leaves
// nothing half written, and a credit sale whose id exists already is not written twice.

#include "shared/result.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <optional>

#include <qcoro/qcorotask.h>

namespace kp {

/// One line of a credit sale; a line without product id is a free line that moves no stock.
struct PostingLine
{
    std::optional<QString> productId;
    QString productName;
    double quantity = 1;
    double unitPrice = 0;
    /// None is stored as "adet".
    std::optional<QString> unit;
};

struct CreditSaleRequest
{
    QString businessId;
    QString customerId;
    QString userId;
    /// The form's id for this sale; a repeated write with it writes nothing new.
    std::optional<QString> saleId;
    QVector<PostingLine> lines;
    std::optional<QString> note;
    std::optional<QDateTime> dueDate;
    bool trackStock = true;
};

struct PaymentRequest
{
    QString businessId;
    QString customerId;
    QString userId;
    double amount = 0;
    /// "cash" or "card".
    QString method = QStringLiteral("cash");
    std::optional<QString> note;
};

class LedgerPostings
{
public:
    virtual ~LedgerPostings() = default;
    /// Writes the credit sale and answers its id. Failure: the engine's message.
    virtual QCoro::Task<Result<QString>> createCreditSale(CreditSaleRequest request) = 0;
    /// Writes the payment and answers its sale id. Failure: the engine's message.
    virtual QCoro::Task<Result<QString>> createPayment(PaymentRequest request) = 0;
};

} // namespace kp
