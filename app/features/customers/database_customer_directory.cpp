#include "features/customers/database_customer_directory.h"

#include "features/customers/customer_form_rules.h"
#include "features/customers/screen_database_job.h"
#include "features/ledger/ledger_screen_session.h"
#include "features/ledger/quick_customer_picker_rules.h"
#include "shared/clock.h"

#include "database/app_database.h"
#include "database/sqlite_connection.h"

#include <algorithm>

namespace kp {

namespace {

using db::Customer;
using db::SqliteConnection;

const QString kLoadFailed = QStringLiteral("Müşteriler yüklenirken bir hata oluştu");
const QString kLoadCode = QStringLiteral("get_customers_failed");

QString orderTerm(CustomerOrder order)
{
    switch (order) {
    case CustomerOrder::nameDesc:
        return QStringLiteral("name DESC");
    case CustomerOrder::balanceAsc:
        return QStringLiteral("balance ASC");
    case CustomerOrder::balanceDesc:
        return QStringLiteral("balance DESC");
    case CustomerOrder::newest:
        return QStringLiteral("created_at DESC");
    case CustomerOrder::oldest:
        return QStringLiteral("created_at ASC");
    case CustomerOrder::nameAsc:
        break;
    }
    return QStringLiteral("name ASC");
}

QVector<Customer> toCustomers(const QVector<db::Row> &rows)
{
    QVector<Customer> out;
    out.reserve(rows.size());
    for (const auto &row : rows)
        out.append(Customer::fromRow(row));
    return out;
}

/// Active customers of the business (and type), in the query's order; all of them.
QVector<Customer> activeCustomers(SqliteConnection &c, const CustomerPageQuery &q)
{
    QString sql = QStringLiteral("SELECT * FROM customers WHERE business_id = ? AND is_active = 1 "
                                 "AND deleted_at IS NULL");
    QVariantList args{q.businessId};
    if (!q.typeFilter.isEmpty()) {
        sql += QStringLiteral(" AND customer_type = ?");
        args.append(q.typeFilter);
    }
    sql += QStringLiteral(" ORDER BY ") + orderTerm(q.order) + QStringLiteral(", rowid ASC");
    return toCustomers(c.query(sql, args));
}

bool matchesListSearch(const Customer &cu, const QString &foldedText, const QString &rawText)
{
    const auto has = [&](const std::optional<QString> &v) {
        return v && db::turkishFold(*v).contains(foldedText);
    };
    return db::turkishFold(cu.name).contains(foldedText) || (cu.phone && cu.phone->contains(rawText))
        || has(cu.email) || has(cu.companyName);
}

/// Every active customer that the list's search and type filter match, in list order.
QVector<Customer> listMatches(SqliteConnection &c, const CustomerPageQuery &q)
{
    QVector<Customer> all = activeCustomers(c, q);
    if (q.search.isEmpty())
        return all;
    const QString folded = db::turkishFold(q.search);
    QVector<Customer> out;
    for (const auto &cu : all)
        if (matchesListSearch(cu, folded, q.search))
            out.append(cu);
    return out;
}

bool matchesPicker(const Customer &cu, const CustomerSearch &q)
{
    if (q.match == CustomerMatch::foldedName)
        return foldedNameMatches(cu.name, q.text);
    const QString lowered = q.text.toLower();
    return cu.name.toLower().contains(lowered) || cu.phone.value_or(QString()).toLower().contains(lowered);
}

} // namespace

DatabaseCustomerDirectory::DatabaseCustomerDirectory(db::AppDatabase &db, Clock &clock, IdSource &ids)
    : m_db(db), m_clock(clock), m_ids(ids)
{
}

QCoro::Task<Result<QVector<Customer>>> DatabaseCustomerDirectory::page(CustomerPageQuery query)
{
    auto job = runScreenJob(
        m_db,
        [query](SqliteConnection &c) {
            const QVector<Customer> all = listMatches(c, query);
            return all.mid(std::min<qsizetype>(query.offset, all.size()), query.limit);
        },
        kLoadFailed, kLoadCode);
    co_return co_await job;
}

QCoro::Task<Result<CustomerSummary>> DatabaseCustomerDirectory::summary(CustomerPageQuery query)
{
    auto job = runScreenJob(
        m_db,
        [query](SqliteConnection &c) {
            CustomerSummary s;
            for (const auto &cu : listMatches(c, query)) {
                ++s.count;
                if (cu.balance > 0)
                    s.receivable += cu.balance;
            }
            return s;
        },
        QStringLiteral("Müşteri özeti hesaplanamadı"), QStringLiteral("summary_failed"));
    co_return co_await job;
}

QCoro::Task<Result<CustomerSearchResult>> DatabaseCustomerDirectory::search(CustomerSearch query)
{
    auto job = runScreenJob(
        m_db,
        [query](SqliteConnection &c) {
            CustomerSearchResult result;
            CustomerPageQuery all;
            all.businessId = query.businessId;
            for (const auto &cu : activeCustomers(c, all)) {
                if (!query.text.trimmed().isEmpty() && sameFoldedName(cu.name, query.text))
                    result.exactNameExists = true;
                if (result.customers.size() < query.limit && matchesPicker(cu, query))
                    result.customers.append(cu);
            }
            return result;
        },
        kLoadFailed, kLoadCode);
    co_return co_await job;
}

QCoro::Task<Result<QVector<Customer>>> DatabaseCustomerDirectory::recent(QString businessId, int limit)
{
    auto job = runScreenJob(
        m_db,
        [businessId, limit](SqliteConnection &c) {
            return toCustomers(c.query(
                QStringLiteral("SELECT * FROM customers WHERE business_id = ? AND is_active = 1 AND "
                               "deleted_at IS NULL ORDER BY is_favorite DESC, updated_at DESC, "
                               "rowid DESC LIMIT ?"),
                {businessId, limit}));
        },
        kLoadFailed, kLoadCode);
    co_return co_await job;
}

QCoro::Task<Result<Customer>> DatabaseCustomerDirectory::customer(QString id)
{
    auto job = runScreenJob(
        m_db,
        [id](SqliteConnection &c) {
            const auto rows = c.query(QStringLiteral("SELECT * FROM customers WHERE id = ?"), {id});
            return rows.isEmpty() ? std::optional<Customer>() : Customer::fromRow(rows.first());
        },
        QStringLiteral("Müşteri bilgisi alınamadı"), QStringLiteral("get_customer_failed"));
    auto found = co_await job;
    if (found.isFailure())
        co_return Failure(found.failure());
    if (!found.valueOrNull() || !*found.valueOrNull())
        co_return Success();
    co_return Success(**found.valueOrNull());
}

QCoro::Task<Result<CustomerDuplicates>> DatabaseCustomerDirectory::duplicates(
    QString businessId, QString name, QString phone)
{
    auto job = runScreenJob(
        m_db,
        [businessId, name, phone](SqliteConnection &c) {
            CustomerDuplicates d;
            const QString nameKey = sameNameKey(name);
            const QString phoneKey = phone.trimmed().isEmpty() ? QString() : phoneMatchKey(phone);
            const auto rows = c.query(QStringLiteral("SELECT name, phone FROM customers WHERE "
                                                     "business_id = ? AND is_active = 1 AND "
                                                     "deleted_at IS NULL"),
                                      {businessId});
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
        kLoadFailed, kLoadCode);
    co_return co_await job;
}

QCoro::Task<Result<int>> DatabaseCustomerDirectory::guestCustomerCount(QString businessId)
{
    auto job = runScreenJob(
        m_db,
        [businessId](SqliteConnection &c) {
            return c
                .scalar(QStringLiteral("SELECT COUNT(*) FROM customers WHERE user_id = ? AND "
                                       "deleted_at IS NULL AND business_id = ?"),
                        {QString::fromLatin1(kGuestUserId), businessId})
                .toInt();
        },
        kLoadFailed, kLoadCode);
    co_return co_await job;
}

QCoro::Task<Result<QString>> DatabaseCustomerDirectory::create(NewCustomer customer)
{
    const QString id = m_ids.newId();
    const QDateTime now = m_clock.now();
    db::CustomersCompanion row = db::CustomersCompanion::insert(id, customer.userId,
                                                                customer.businessId, customer.name);
    row.customerType = customer.customerType;
    row.phone = customer.phone;
    row.email = customer.email;
    row.address = customer.address;
    row.companyName = customer.companyName;
    row.taxNumber = customer.taxNumber;
    row.taxOffice = customer.taxOffice;
    row.notes = customer.notes;
    row.balance = 0.0;
    row.isActive = true;
    row.isFavorite = false;
    row.needsSync = customer.userId != QLatin1String(kGuestUserId);
    row.createdAt = now;
    row.updatedAt = now;
    auto job = runScreenJob(
        m_db,
        [row, id](SqliteConnection &c) {
            db::AppDatabase::insertCustomer(c, row);
            return id;
        },
        QStringLiteral("Müşteri eklenirken bir hata oluştu"), QStringLiteral("create_customer_failed"));
    co_return co_await job;
}

} // namespace kp
