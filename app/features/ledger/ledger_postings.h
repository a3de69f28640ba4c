#pragma once

// The two ledger writes the credit screens make, in the engine's own input forms. The shell
// hands in the ledger engine behind this (tests a recording fake); each write is one
// transaction there, so a failure leaves nothing half written, and a credit sale whose id exists
// already is not written twice. The customer list's payments come here too, as payments.

#include "core/result.h"
#include "features/customers/customer_payments.h"
#include "features/ledger/ledger_writer.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <optional>

#include <qcoro/qcorotask.h>

namespace kp {

class LedgerPostings : public CustomerPayments
{
public:
    virtual ~LedgerPostings() = default;
    /// Writes the credit sale and answers its id. Failure: the engine's message.
    virtual QCoro::Task<Result<QString>> createCreditSale(CreditSaleInput request) = 0;
    /// Writes the payment and answers its sale id. Failure: the engine's message.
    virtual QCoro::Task<Result<QString>> createPayment(PaymentInput request) = 0;

    /// The customer list's payment, written as a payment without a note.
    QCoro::Task<Result<QString>> takePayment(CustomerPaymentRequest request) final
    {
        PaymentInput payment;
        payment.businessId = request.businessId;
        payment.customerId = request.customerId;
        payment.userId = request.userId;
        payment.amount = request.amount;
        payment.paymentMethod = request.paymentMethod;
        return createPayment(std::move(payment));
    }
};

} // namespace kp
