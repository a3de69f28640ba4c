#pragma once

// The customer directory over the local database: the list pages, totals, reads and writes go
// through the customer repository; the whole-business searches of the pickers and the
// duplicate checks run here, one job of the database thread each, matching text in C++ on that
// thread (Turkish-aware folding, no LIKE wildcards from input). Nothing throws.

#include "features/customers/customer_directory.h"

namespace kp {

class Clock;
class IdSource;

namespace db {
class AppDatabase;
}

class DatabaseCustomerDirectory : public CustomerDirectory
{
public:
    DatabaseCustomerDirectory(db::AppDatabase &db, Clock &clock, IdSource &ids);

    QCoro::Task<Result<QVector<db::Customer>>> page(CustomerPageQuery query) override;
    QCoro::Task<Result<CustomerSummary>> summary(CustomerPageQuery query) override;
    QCoro::Task<Result<CustomerSearchResult>> search(CustomerSearch query) override;
    QCoro::Task<Result<QVector<db::Customer>>> recent(QString businessId, int limit) override;
    QCoro::Task<Result<db::Customer>> customer(QString id) override;
    QCoro::Task<Result<CustomerDuplicates>> duplicates(
        QString businessId, QString name, QString phone) override;
    QCoro::Task<Result<int>> guestCustomerCount(QString businessId) override;
    QCoro::Task<Result<QString>> create(NewCustomer customer) override;

private:
    db::AppDatabase &m_db;
    CustomerRepository m_repository;
};

} // namespace kp
