#pragma once

// The customer directory over the local database. Every operation is one job of the database
// thread and answers a Result; database errors never reach a caller as exceptions. Text
// matching runs in C++ on that thread (Turkish-aware folding, no LIKE wildcards from input).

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
    Clock &m_clock;
    IdSource &m_ids;
};

} // namespace kp
