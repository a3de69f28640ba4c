#include "features/customers/database_customer_directory.h"

#include "core/translation_service.h"
#include "database/customer_search_keys.h"
#include "database/database_handle.h"
#include "features/auth/guest_mode_service.h"
#include "features/customers/customer_search.h"

#include "database/app_database.h"
#include "database/sqlite_connection.h"

#include <algorithm>
#include <limits>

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

/// The business's active customers that the condition selects.
SqlCondition activeCustomersWhere(const QString &businessId, const SqlCondition &condition)
{
    return { QStringLiteral("business_id = ? AND is_active = 1 AND deleted_at IS NULL AND ")
            + condition.sql,
        QVariantList { businessId } + condition.args };
}

/// Whether any active customer of the business meets the condition.
bool anyActiveCustomer(
    SqliteConnection &c, const QString &businessId, const SqlCondition &condition)
{
    const SqlCondition where = activeCustomersWhere(businessId, condition);
    return c
        .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM customers WHERE ") + where.sql
                + QLatin1Char(')'),
            where.args)
        .toBool();
}

} // namespace

DatabaseCustomerDirectory::DatabaseCustomerDirectory(db::DatabaseHandle database,
    std::shared_ptr<CustomerRepository> repository, GuestCustomerCounter countGuests,
    qint64 keysPerSummaryJob)
    : m_database(std::move(database))
    , m_repository(std::move(repository))
    , m_countGuests(std::move(countGuests))
    , m_keysPerSummaryJob(std::max<qint64>(1, keysPerSummaryJob))
{ }

std::unique_ptr<DatabaseCustomerDirectory> DatabaseCustomerDirectory::createDefault()
{
    return std::make_unique<DatabaseCustomerDirectory>(
        db::DatabaseHandle(), CustomerRepository::instance(), [](QString businessId) {
            return GuestModeService::instance().countGuestCustomers(businessId);
        });
}

namespace {

/// Whether a capped count that read `read` matches in the places up to `readThrough`, of places
/// up to `lastPlace` and keys numbered up to `lastKey`, leaves more of them than a twelfth of the
/// keys: the rest, estimated as if the matches went on as densely, is then quicker counted by
/// walking every key than by reading each match off the index.
bool restOfCountIsMany(qint64 read, qint64 readThrough, qint64 lastPlace, qint64 lastKey)
{
    if (readThrough <= 0 || lastPlace <= readThrough)
        return false;
    const double rest = double(read) * double(lastPlace - readThrough) / double(readThrough);
    return rest * 12.0 > double(lastKey);
}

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
    const std::optional<QString> type = noneWhenEmpty(query.typeFilter);
    const std::optional<QString> search = noneWhenEmpty(query.search);
    if (query.countCap > 0 || !search || isBlankCustomerSearch(*search)) {
        auto task = m_repository->loadSummary(query.businessId, type, search,
            { .countCap = query.countCap,
                .wholeUpToKeys = m_keysPerSummaryJob * kWholeCountJobs,
                .keysPerIndexedMatch = kKeysPerIndexedMatch });
        co_return co_await task;
    }
    // Every match of a search is counted a range of search keys at a time, each range its own
    // job: a search that finds a hundred thousand customers never holds the database thread for
    // long, and the next keystroke's page runs between two ranges.
    auto extentTask = m_repository->searchKeysExtent();
    const Result<SearchKeysExtent> extent = co_await extentTask;
    if (extent.isFailure())
        co_return Failure(extent.failure());
    const qint64 last = extent.value().lastKey;
    const std::optional<qint64> lastPlace = extent.value().lastPlace;
    const qint64 keysPerJob = extent.value().carriesFigures
        ? m_keysPerSummaryJob
        : std::max<qint64>(1, m_keysPerSummaryJob / kKeysAloneShare);
    const qint64 matchesPerJob = std::min(keysPerJob,
        extent.value().carriesFigures ? kSummaryMatchesPerJob
                                      : kSummaryMatchesPerJob / kKeysAloneShare);
    // A capped count's matches are counted once: the parts count only the keys placed after the
    // last it read.
    CustomerSummary total;
    std::optional<qint64> placedAfter;
    if (query.goOnFrom && query.goOnFrom->capped && query.goOnFrom->readThrough) {
        total.count = query.goOnFrom->readCount;
        total.receivableTotal = query.goOnFrom->readTotal;
        placedAfter = query.goOnFrom->readThrough;
    }
    if (placedAfter) {
        // The rest is read off the gram index in the order of the places, at most
        // matchesPerJob matches per job, each part going on after the last place the one
        // before it read: only the text's candidates are read, not every key, and however many
        // customers a text finds, no part holds the database thread for long. Should a key be
        // without its place, the places do not tell the rest: every match is counted anew.
        // Where the capped count's matches crowd the book's start (a text most names hold), the
        // rest is many, and every key is walked instead, in the order they were written (their
        // customers' order too): a key walked so costs a fraction of a match read off the index,
        // whose look at its key (and at its customer, while the keys do not carry its figures)
        // is somewhere else in the file.
        const bool many = lastPlace
            && restOfCountIsMany(query.goOnFrom->readCount, *placedAfter, *lastPlace, last);
        if (lastPlace && !many) {
            const int perJob = int(matchesPerJob);
            for (qint64 after = *placedAfter;;) {
                if (query.stillWanted && !query.stillWanted())
                    co_return Failure(
                        AppFailure(translate(QStringLiteral("Müşteri özeti hesaplanamadı")),
                            QStringLiteral("summary_superseded")));
                // Every part is open at its end: keys placed since are counted too.
                auto part = m_repository->loadSummary(query.businessId, type, search,
                    { .countCap = perJob,
                        .places = SearchKeyRange { after, std::numeric_limits<qint64>::max() } });
                const Result<CustomerSummary> counted = co_await part;
                if (counted.isFailure())
                    co_return Failure(counted.failure());
                const CustomerSummary &read = counted.value();
                if (!read.capped) {
                    total.count += read.count;
                    total.receivableTotal += read.receivableTotal;
                    co_return Success(total);
                }
                if (!read.readThrough)
                    break;
                total.count += read.readCount;
                total.receivableTotal += read.readTotal;
                after = *read.readThrough;
            }
        }
        if (!many) {
            total = CustomerSummary {};
            placedAfter.reset();
        }
    }
    for (qint64 after = 0;; after += keysPerJob) {
        if (query.stillWanted && !query.stillWanted())
            co_return Failure(AppFailure(translate(QStringLiteral("Müşteri özeti hesaplanamadı")),
                QStringLiteral("summary_superseded")));
        // The last range is open: keys written since the first read are counted too.
        const bool lastRange = after + keysPerJob >= last;
        const qint64 upto = lastRange ? std::numeric_limits<qint64>::max() : after + keysPerJob;
        auto part = m_repository->loadSummary(query.businessId, type, search,
            { .keys = SearchKeyRange { after, upto }, .placedAfter = placedAfter });
        const Result<CustomerSummary> counted = co_await part;
        if (counted.isFailure())
            co_return Failure(counted.failure());
        total.count += counted.value().count;
        total.receivableTotal += counted.value().receivableTotal;
        if (lastRange)
            break;
    }
    co_return Success(total);
}

QCoro::Task<Result<CustomerSearchResult>> DatabaseCustomerDirectory::search(CustomerSearch query)
{
    auto job = m_database.transaction(
        [query](SqliteConnection &c) {
            db::catchUpCustomerSearchGrams(c);
            // The page is read off the gram index in name order (or, should a key not be placed
            // yet, from the gathered matches or the customers the name order meets).
            const std::optional<QVector<qint64>> inOrder
                = customerSearchPageInNameOrder(c, query.text, query.businessId,
                    { QStringLiteral("+business_id = ? AND +is_active = 1 AND deleted_at IS NULL"),
                        { query.businessId } },
                    query.limit, 0);
            const bool few = !inOrder && customerSearchFindsFew(c, query.text);
            QString rowids;
            for (const qint64 rowid : inOrder.value_or(QVector<qint64>()))
                rowids += (rowids.isEmpty() ? QString() : QStringLiteral(","))
                    + QString::number(rowid);
            // The rowids are numbers the database gave; only they are written into the text.
            const SqlCondition where = inOrder
                ? SqlCondition { QStringLiteral("rowid IN (") + rowids + u')', {} }
                : activeCustomersWhere(query.businessId,
                    customerSearchCondition(query.text,
                        few ? CustomerMatchReach::gathered : CustomerMatchReach::eachCustomer));
            CustomerSearchResult result;
            result.customers = toCustomers(c.query(QStringLiteral("SELECT * FROM customers WHERE ")
                    + where.sql + QStringLiteral(" ORDER BY name COLLATE TURKCE, rowid LIMIT ?"),
                where.args + QVariantList { query.limit }));
            result.exactNameExists = !isBlankCustomerSearch(query.text)
                && anyActiveCustomer(c, query.businessId, customerSameNameCondition(query.text));
            return result;
        },
        { AppFailure(translate(kLoadFailed), kLoadCode) });
    co_return co_await job;
}

QCoro::Task<Result<QVector<Customer>>> DatabaseCustomerDirectory::recent(
    QString businessId, int limit)
{
    auto job = m_database.transaction(
        [businessId, limit](SqliteConnection &c) {
            return toCustomers(
                c.query(QStringLiteral(
                            "SELECT * FROM customers WHERE business_id = ? AND is_active = 1 AND "
                            "deleted_at IS NULL ORDER BY is_favorite DESC, updated_at DESC, "
                            "rowid DESC LIMIT ?"),
                    { businessId, limit }));
        },
        { AppFailure(translate(kLoadFailed), kLoadCode) });
    co_return co_await job;
}

QCoro::Task<Result<std::optional<Customer>>> DatabaseCustomerDirectory::customer(QString id)
{
    auto task = m_repository->getCustomer(id);
    co_return co_await task;
}

QCoro::Task<Result<CustomerDuplicates>> DatabaseCustomerDirectory::duplicates(
    QString businessId, QString name, QString phone)
{
    auto job = m_database.transaction(
        [businessId, name, phone](SqliteConnection &c) {
            const SqlCondition sameName
                = activeCustomersWhere(businessId, customerSameNameCondition(name));
            CustomerDuplicates d;
            d.sameName
                = c.scalar(QStringLiteral("SELECT COUNT(*) FROM customers WHERE ") + sameName.sql,
                       sameName.args)
                      .toInt();
            d.samePhone = anyActiveCustomer(c, businessId, customerSamePhoneCondition(phone));
            return d;
        },
        { AppFailure(translate(kLoadFailed), kLoadCode) });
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
    auto task
        = m_repository->insertCustomerRow(customer.businessId, customer.userId, customer.fields);
    co_return co_await task;
}

} // namespace kp
