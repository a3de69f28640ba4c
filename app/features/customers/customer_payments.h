#pragma once

// A payment taken from a row of the customer list. A payment is a ledger record, and the
// ledger sits above the customers, so the customers own this small interface and the ledger
// answers it: the session hands the customer screens the ledger's postings behind it (tests a
// recording fake). Each payment is one transaction there; a failure leaves nothing written.

#include "core/result.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace kp {

/// One payment as the customer list takes it.
struct CustomerPaymentRequest
{
    QString businessId;
    QString customerId;
    /// The writer of the row: the signed-in user, or the account-less user.
    QString userId;
    double amount = 0;
    /// "cash" or "card".
    QString paymentMethod;
};

class CustomerPayments
{
public:
    virtual ~CustomerPayments() = default;
    /// Writes the payment and answers its sale id. Failure: the ledger's message.
    virtual QCoro::Task<Result<QString>> takePayment(CustomerPaymentRequest request) = 0;
};

} // namespace kp
