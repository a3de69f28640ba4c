#pragma once

// What the customer and ledger screens read and write of the customers of a business. Every
// search here runs over the whole business in the database, never over a page a list
// happened to load: a picker finds the 21st customer, and a duplicate warning knows every
// name and phone on the books.

#include "features/customers/customer_repository.h"

#include "core/result.h"
#include "database/rows/customer.h"

#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace kp {

/// The orders of the customer list.
using CustomerOrder = CustomerSortOption;

/// One page of the customer list.
struct CustomerPageQuery
{
    QString businessId;
    /// Matched by the customer search rule (customer_search.h); blank for all.
    QString search;
    /// "individual", "corporate" or empty for all.
    QString typeFilter;
    CustomerOrder order = CustomerOrder::nameAsc;
    int limit = 20;
    int offset = 0;
    /// The summary of a search counts at most this many matches (0: every one) and answers
    /// more as capped, so a search that finds a hundred thousand answers at once.
    int countCap = 0;
    /// Asked between the parts an exact summary of a search is read in; false stops it (the
    /// search it was for is no longer shown). None: always wanted.
    std::function<bool()> stillWanted {};
    /// The capped summary of this search that an exact one goes on from: the matches it read
    /// are not read again. None: the exact summary counts from the start.
    std::optional<CustomerSummary> goOnFrom {};
};

/// A picker's search over every active customer of a business, in name order.
struct CustomerSearch
{
    QString businessId;
    /// Matched by the customer search rule (customer_search.h); blank gives every customer (up
    /// to the limit).
    QString text;
    int limit = 50;
};

/// A picker's answer: the matches and whether the typed text, as a whole name, is the name of
/// a customer already on the books (the same-name rule of the duplicate check).
struct CustomerSearchResult
{
    QVector<db::Customer> customers;
    bool exactNameExists = false;
};

/// What a new customer would clash with among the business's active customers.
struct CustomerDuplicates
{
    /// Customers whose name is the new one with case, Turkish letters and spacing aside.
    int sameName = 0;
    /// A customer's phone is the same number, whatever its prefix and separators.
    bool samePhone = false;
};

/// A new customer as the forms hand it over; absent fields stay NULL.
struct NewCustomer
{
    QString businessId;
    QString userId;
    /// What the form filled in, in the repository's own form.
    CustomerFields fields;
};

class CustomerDirectory
{
public:
    virtual ~CustomerDirectory() = default;

    /// A page of active customers. Failure: "get_customers_failed".
    virtual QCoro::Task<Result<QVector<db::Customer>>> page(CustomerPageQuery query) = 0;
    /// The totals over every match of the page query's filters, or a capped count as its
    /// countCap asks. Failures: "summary_failed", "summary_superseded" (stillWanted said no).
    virtual QCoro::Task<Result<CustomerSummary>> summary(CustomerPageQuery query) = 0;
    /// A picker search over the whole business. Failure: "get_customers_failed".
    virtual QCoro::Task<Result<CustomerSearchResult>> search(CustomerSearch query) = 0;
    /// Active customers, favourites first, then the most recently changed.
    virtual QCoro::Task<Result<QVector<db::Customer>>> recent(QString businessId, int limit) = 0;
    /// The customer row (deleted ones included), or none when there is no such row.
    virtual QCoro::Task<Result<std::optional<db::Customer>>> customer(QString id) = 0;
    /// Clashes of a new customer's name and phone with every active customer.
    virtual QCoro::Task<Result<CustomerDuplicates>> duplicates(
        QString businessId, QString name, QString phone)
        = 0;
    /// The business's customers written without an account and not deleted.
    virtual QCoro::Task<Result<int>> guestCustomerCount(QString businessId) = 0;
    /// Writes the customer and answers its id. Failure: "create_customer_failed".
    virtual QCoro::Task<Result<QString>> create(NewCustomer customer) = 0;
    /// The reads and writes of one customer (its page, its history, its edit form) over the
    /// same database; kept alive by whoever awaits one of its calls.
    virtual std::shared_ptr<CustomerRepository> repository() const = 0;
};

} // namespace kp
