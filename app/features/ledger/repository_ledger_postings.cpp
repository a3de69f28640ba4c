#include "features/ledger/repository_ledger_postings.h"

#include "features/ledger/transaction_repository.h"

namespace kp {

QCoro::Task<Result<QString>> RepositoryLedgerPostings::createCreditSale(CreditSaleRequest request)
{
    CreditSaleInput input;
    input.businessId = request.businessId;
    input.customerId = request.customerId;
    input.userId = request.userId;
    input.trackStock = request.trackStock;
    input.saleId = request.saleId;
    input.note = request.note;
    input.dueDate = request.dueDate;
    for (const auto &l : request.lines)
        input.lines.append(
            SaleLineInput { l.productId, l.productName, l.quantity, l.unitPrice, l.unit });
    auto task = m_repository->createCreditSale(input);
    co_return co_await task;
}

QCoro::Task<Result<QString>> RepositoryLedgerPostings::createPayment(PaymentRequest request)
{
    PaymentInput input;
    input.businessId = request.businessId;
    input.customerId = request.customerId;
    input.userId = request.userId;
    input.note = request.note;
    input.paymentMethod = request.method;
    input.amount = request.amount;
    auto task = m_repository->createPaymentSale(input);
    co_return co_await task;
}

} // namespace kp
