/*
 * Forwards the two ledger writes to the transaction repository, moving each request in and handing
 * its result or failure back unchanged.
 */
#include "features/ledger/repository_ledger_postings.h"

#include "features/ledger/transaction_repository.h"

namespace kp {

QCoro::Task<Result<QString>> RepositoryLedgerPostings::createCreditSale(CreditSaleInput request)
{
    auto task = m_repository->createCreditSale(std::move(request));
    co_return co_await task;
}

QCoro::Task<Result<QString>> RepositoryLedgerPostings::createPayment(PaymentInput request)
{
    auto task = m_repository->createPaymentSale(std::move(request));
    co_return co_await task;
}

} // namespace kp
