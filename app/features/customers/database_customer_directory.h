#pragma once

// The customer directory over the local database: the list pages, totals, reads and writes go
// through the customer repository, the account-less count through the guest mode service; the
// whole-business searches of the pickers and the duplicate checks run here, one read-only job
// of the database thread each, with the conditions of the one customer search rule
// (customer_search.h) that the list uses too. Nothing throws.

#include "database/database_handle.h"
#include "features/customers/customer_directory.h"

#include <functional>
#include <memory>

namespace kp {

class DatabaseCustomerDirectory : public CustomerDirectory
{
public:
    /// How many search keys (by number) one job of a search's exact summary reads where every
    /// key carries its customer's figures (each key tested by itself, nothing else read): some
    /// milliseconds, so a keystroke's page waits no longer behind it. Where the keys do not carry
    /// them yet, each match's customer row is read too, and a job reads a fifth as many.
    static constexpr qint64 kSummaryKeysPerJob = 50'000;
    /// How many matches one job reads off the gram index at most, where the keys carry the
    /// figures (each a look at its key by its place); a fifth as many with each match's
    /// customer row, and never more than the keys per job.
    static constexpr qint64 kSummaryMatchesPerJob = 10'000;
    /// How much more a part reads off the keys alone than with each match's customer row.
    static constexpr qint64 kKeysAloneShare = 5;
    /// Up to this many jobs' worth of keys, a capped count that meets more matches than its
    /// cap counts them all in its own job (a walk of the keys alone, some tens of milliseconds
    /// at most): the list's first look then brings its exact count, with no further jobs and no
    /// second look.
    static constexpr qint64 kWholeCountJobs = 3;
    /// A match read off the gram index costs about as much as this many keys walked (in the
    /// window at 100,000 customers: 4–10 µs a match, the matches spread over the file, beside
    /// about 1 µs a key): a text whose candidates are fewer than a tenth of the keys is counted
    /// off the index, any other by a walk.
    static constexpr qint64 kKeysPerIndexedMatch = 10;

    /// Counts the account-less user's live customers of a business.
    using GuestCustomerCounter = std::function<QCoro::Task<int>(QString businessId)>;

    /// Reads and writes through the repository; searches the database the handle names at
    /// each call; counts guests through the counter; reads a search's exact summary this many
    /// search keys per job.
    DatabaseCustomerDirectory(db::DatabaseHandle database,
        std::shared_ptr<CustomerRepository> repository, GuestCustomerCounter countGuests,
        qint64 keysPerSummaryJob = kSummaryKeysPerJob);
    /// The app's directory: the open gate's database, the process-wide customer repository
    /// and GuestModeService::countGuestCustomers.
    static std::unique_ptr<DatabaseCustomerDirectory> createDefault();

    QCoro::Task<Result<QVector<db::Customer>>> page(CustomerPageQuery query) override;
    QCoro::Task<Result<CustomerSummary>> summary(CustomerPageQuery query) override;
    QCoro::Task<Result<CustomerSearchResult>> search(CustomerSearch query) override;
    QCoro::Task<Result<QVector<db::Customer>>> recent(QString businessId, int limit) override;
    QCoro::Task<Result<std::optional<db::Customer>>> customer(QString id) override;
    QCoro::Task<Result<CustomerDuplicates>> duplicates(
        QString businessId, QString name, QString phone) override;
    QCoro::Task<Result<int>> guestCustomerCount(QString businessId) override;
    QCoro::Task<Result<QString>> create(NewCustomer customer) override;
    std::shared_ptr<CustomerRepository> repository() const override { return m_repository; }

private:
    db::DatabaseHandle m_database;
    std::shared_ptr<CustomerRepository> m_repository;
    GuestCustomerCounter m_countGuests;
    qint64 m_keysPerSummaryJob;
};

} // namespace kp
