#pragma once

// The two ledger writes the credit screens make, in the engine's own input forms. The shell
// hands in the ledger engine behind this (tests a recording fake); each write is one transaction there, so a failure leaves
// nothing half written, and a credit sale whose id exists already is not written twice.

#include "features/ledger/ledger_writer.h"
#include "core/result.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <optional>

#include <qcoro/qcorotask.h>

namespace kp {

class LedgerPostings
{
public:
    virtual ~LedgerPostings() = default;
    /// Writes the credit sale and answers its id. Failure: the engine's message.
    virtual QCoro::Task<Result<QString>> createCreditSale(CreditSaleInput request) = 0;
    /// Writes the payment and answers its sale id. Failure: the engine's message.
    virtual QCoro::Task<Result<QString>> createPayment(PaymentInput request) = 0;
};

} // namespace kp
