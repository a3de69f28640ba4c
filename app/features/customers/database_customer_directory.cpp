#include "features/customers/database_customer_directory.h"

#include "features/auth/guest_mode_service.h"
#include "features/customers/customer_form_rules.h"
#include "features/ledger/database_job.h"
#include "features/ledger/quick_customer_picker_rules.h"

#include "database/app_database.h"
#include "database/sqlite_connection.h"

#include <algorithm>

namespace kp {

namespace {

using db::Customer;
using db::SqliteConnection;

const QString kLoadFailed = QStringLiteral("Müşteriler yüklenirken bir hata oluştu");
const QString kLoadCode = QStringLiteral("get_customers_failed");

QVector<Customer> toCustomers(const QVector<db::Row> &rows)
{
    QVector<Customer> out;
    out.reserve(rows.size());
    for (const auto &row : rows)
        out.append(Customer::fromRow(row));
    return out;
}

/// Every active customer of the business, in name order.
QVector<Customer> activeCustomers(SqliteConnection &c, const QString &businessId)
{
    return toCustomers(c.query(QStringLiteral("SELECT * FROM customers WHERE business_id = ? AND "
                                              "is_active = 1 AND deleted_at IS NULL ORDER BY name COLLATE TURKCE, "
                                              "rowid"),
        { businessId }));
}

bool matchesPicker(const Customer &cu, const CustomerSearch &q)
{
    if (q.match == CustomerMatch::foldedName)
        return foldedNameMatches(cu.name, q.text);
    const QString lowered = q.text.toLower();
    return cu.name.toLower().contains(lowered)
        || cu.phone.value_or(QString()).toLower().contains(lowered);
}

} // namespace

DatabaseCustomerDirectory::DatabaseCustomerDirectory(DatabaseAccessor database,
    std::shared_ptr<CustomerRepository> repository, GuestCustomerCounter countGuests)
    : m_database(std::move(database))
    , m_repository(std::move(repository))
    , m_countGuests(std::move(countGuests))
{ }

std::unique_ptr<DatabaseCustomerDirectory> DatabaseCustomerDirectory::createDefault()
{
    return std::make_unique<DatabaseCustomerDirectory>(
        gateDatabase(), CustomerRepository::instance(), [](QString businessId) {
            return GuestModeService::instance().countGuestCustomers(businessId);
        });
}

namespace {

std::optional<QString> noneWhenEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

QCoro::Task<Result<QVector<Customer>>> DatabaseCustomerDirectory::page(CustomerPageQuery query)
{
    CustomerQuery q;
    q.businessId = query.businessId;
    q.search = noneWhenEmpty(query.search);
    q.typeFilter = noneWhenEmpty(query.typeFilter);
    q.sort = query.order;
    q.limit = query.limit;
    q.offset = query.offset;
    auto task = m_repository->listCustomers(q);
    co_return co_await task;
}

QCoro::Task<Result<CustomerSummary>> DatabaseCustomerDirectory::summary(CustomerPageQuery query)
{
    auto task = m_repository->loadSummary(
        query.businessId, noneWhenEmpty(query.typeFilter), noneWhenEmpty(query.search));
    co_return co_await task;
}

QCoro::Task<Result<CustomerSearchResult>> DatabaseCustomerDirectory::search(CustomerSearch query)
{
    auto job = runDatabaseJob(
        m_database,
        [query](SqliteConnection &c) {
            CustomerSearchResult result;
            for (const auto &cu : activeCustomers(c, query.businessId)) {
                if (!query.text.trimmed().isEmpty() && sameFoldedName(cu.name, query.text))
                    result.exactNameExists = true;
                if (result.customers.size() < query.limit && matchesPicker(cu, query))
                    result.customers.append(cu);
            }
            return result;
        },
        failureWithCause(kLoadFailed, kLoadCode));
    co_return co_await job;
}

QCoro::Task<Result<QVector<Customer>>> DatabaseCustomerDirectory::recent(
    QString businessId, int limit)
{
    auto job = runDatabaseJob(
        m_database,
        [businessId, limit](SqliteConnection &c) {
            return toCustomers(
                c.query(QStringLiteral(
                            "SELECT * FROM customers WHERE business_id = ? AND is_active = 1 AND "
                            "deleted_at IS NULL ORDER BY is_favorite DESC, updated_at DESC, "
                            "rowid DESC LIMIT ?"),
                    { businessId, limit }));
        },
        failureWithCause(kLoadFailed, kLoadCode));
    co_return co_await job;
}

QCoro::Task<Result<Customer>> DatabaseCustomerDirectory::customer(QString id)
{
    auto task = m_repository->getCustomer(id);
    co_return co_await task;
}

QCoro::Task<Result<CustomerDuplicates>> DatabaseCustomerDirectory::duplicates(
    QString businessId, QString name, QString phone)
{
    auto job = runDatabaseJob(
        m_database,
        [businessId, name, phone](SqliteConnection &c) {
            CustomerDuplicates d;
            const QString nameKey = sameNameKey(name);
            const QString phoneKey = phone.trimmed().isEmpty() ? QString() : phoneMatchKey(phone);
            const auto rows = c.query(QStringLiteral("SELECT name, phone FROM customers WHERE "
                                                     "business_id = ? AND is_active = 1 AND "
                                                     "deleted_at IS NULL"),
                { businessId });
            for (const auto &row : rows) {
                if (sameNameKey(row.value(QStringLiteral("name")).toString()) == nameKey)
                    ++d.sameName;
                const QVariant stored = row.value(QStringLiteral("phone"));
                if (!phoneKey.isEmpty() && !stored.isNull()
                    && phoneMatchKey(stored.toString()) == phoneKey)
                    d.samePhone = true;
            }
            return d;
        },
        failureWithCause(kLoadFailed, kLoadCode));
    co_return co_await job;
}

QCoro::Task<Result<int>> DatabaseCustomerDirectory::guestCustomerCount(QString businessId)
{
    auto task = m_countGuests(businessId);
    const int count = co_await task;
    co_return Success(count);
}

QCoro::Task<Result<QString>> DatabaseCustomerDirectory::create(NewCustomer customer)
{
    auto task = m_repository->insertCustomerRow(customer.businessId, customer.userId,
                                                customer.fields);
    co_return co_await task;
}

} // namespace kp
