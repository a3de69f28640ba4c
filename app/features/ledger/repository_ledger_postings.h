#pragma once

// The credit screens' two ledger writes carried out by the ledger engine, the transaction
// repository: each is one transaction there (sale, credit, items, stock and balance together).

#include "features/ledger/ledger_postings.h"

#include <memory>

namespace kp {

class TransactionRepository;

class RepositoryLedgerPostings : public LedgerPostings
{
public:
    explicit RepositoryLedgerPostings(std::shared_ptr<TransactionRepository> repository)
        : m_repository(std::move(repository))
    { }

    QCoro::Task<Result<QString>> createCreditSale(CreditSaleInput request) override;
    QCoro::Task<Result<QString>> createPayment(PaymentInput request) override;

private:
    std::shared_ptr<TransactionRepository> m_repository;
};

} // namespace kp
