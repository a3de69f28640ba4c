#pragma once

// The credit screens' two ledger writes carried out by the ledger engine, the transaction
// repository: each is one transaction there (sale, credit, items, stock and balance together).

#include "features/ledger/ledger_postings.h"

namespace kp {

class TransactionRepository;

class RepositoryLedgerPostings : public LedgerPostings
{
public:
    explicit RepositoryLedgerPostings(TransactionRepository &repository) : m_repository(repository) { }

    QCoro::Task<Result<QString>> createCreditSale(CreditSaleRequest request) override;
    QCoro::Task<Result<QString>> createPayment(PaymentRequest request) override;

private:
    TransactionRepository &m_repository;
};

} // namespace kp
