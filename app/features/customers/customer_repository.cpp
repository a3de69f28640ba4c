#include "features/customers/customer_repository.h"

#include "core/ledger_event_sink.h"
#include "core/money.h"
#include "core/process_wide.h"
#include "core/translation_service.h"
#include "database/customer_search_keys.h"
#include "database/database_handle.h"
#include "database/migrations/customer_totals.h"
#include "features/auth/guest_mode_service.h"
#include "features/customers/customer_search.h"

#include "database/list_statements.h"
#include "database/record_statements.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kp {

using db::SqliteConnection;

namespace {

const QString kCustomerNotFound = QStringLiteral("customer_not_found");

/// Raised inside a job for a customer id without a row; answered as it is.
AppFailure customerNotFound()
{
    return AppFailure(translate(QStringLiteral("Müşteri bulunamadı")), kCustomerNotFound);
}

bool isGiven(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

/// The WHERE of the list and its summary: the business's active customers of the type that the
/// search finds by the customer search rule, reached as `reach` says. A search that finds few
/// is reached from its matches alone: the business and the active flag are then tested on
/// them, never walked in an index ("+" keeps SQLite from walking one, which without statistics
/// it takes for a few rows where a business has a million).
SqlCondition customerFilter(const QString &businessId, const std::optional<QString> &typeFilter,
    const std::optional<QString> &search, CustomerMatchReach reach, bool findsFew)
{
    SqlCondition f { findsFew ? QStringLiteral("+business_id = ? AND +is_active = 1")
                              : QStringLiteral("business_id = ? AND is_active = 1"),
        { businessId } };
    if (isGiven(typeFilter)) {
        f.sql += QStringLiteral(" AND customer_type = ?");
        f.args << *typeFilter;
    }
    const SqlCondition match = customerSearchCondition(search.value_or(QString()), reach);
    f.sql += QStringLiteral(" AND ") + match.sql;
    f.args << match.args;
    return f;
}

/// Whether the search finds few customers (see customerFilter); false without a search.
bool findsFew(SqliteConnection &c, const std::optional<QString> &search)
{
    return isGiven(search) && customerSearchFindsFew(c, *search);
}

/// The list's order, equal keys by rowid in the order's own direction: the order a walk of the
/// order's index gives (its entries end with the rowid), so a page read by that walk, one read
/// from gathered matches and the next page by offset agree on customers of one name or balance.
QString orderBy(CustomerSortOption sort)
{
    switch (sort) {
    case CustomerSortOption::nameAsc:
        return QStringLiteral("name COLLATE TURKCE ASC, rowid ASC");
    case CustomerSortOption::nameDesc:
        return QStringLiteral("name COLLATE TURKCE DESC, rowid DESC");
    case CustomerSortOption::balanceAsc:
        return QStringLiteral("balance ASC, rowid ASC");
    case CustomerSortOption::balanceDesc:
        return QStringLiteral("balance DESC, rowid DESC");
    case CustomerSortOption::newest:
        return QStringLiteral("created_at DESC, rowid DESC");
    case CustomerSortOption::oldest:
        return QStringLiteral("created_at ASC, rowid ASC");
    }
    return QStringLiteral("name COLLATE TURKCE ASC, rowid ASC");
}

/// The order read backwards: each order's equal keys go by rowid in its own direction, so the
/// reversed order is another of the list's orders, walked on the same index the other way.
CustomerSortOption reversedOrder(CustomerSortOption sort)
{
    switch (sort) {
    case CustomerSortOption::nameAsc:
        return CustomerSortOption::nameDesc;
    case CustomerSortOption::nameDesc:
        return CustomerSortOption::nameAsc;
    case CustomerSortOption::balanceAsc:
        return CustomerSortOption::balanceDesc;
    case CustomerSortOption::balanceDesc:
        return CustomerSortOption::balanceAsc;
    case CustomerSortOption::newest:
        return CustomerSortOption::oldest;
    case CustomerSortOption::oldest:
        return CustomerSortOption::newest;
    }
    return CustomerSortOption::nameDesc;
}

/// One UPDATE of the customer; raises customer_not_found when no row has the id.
void updateExisting(SqliteConnection &c, const QString &id, const db::CustomersCompanion &changes)
{
    if (db::updateRecordById(c, id, changes) == 0)
        throw customerNotFound();
}

/// How a write to one existing customer fails: with the given text, except that a missing
/// customer reaches the caller as customer_not_found, so a screen can tell it apart.
db::CallFailure existingCustomerFailure(const QString &message, const QString &code)
{
    return { AppFailure(message, code), { kCustomerNotFound } };
}

/// A registered form of a statement built here.
db::ListStatement listForm(const QString &name, const SqlCondition &statement)
{
    return { name, statement.sql, statement.args };
}

// The customer list's pages in each order, of every type and of one, without a search.
const db::ListStatementFamily kCustomerListStatements(QStringLiteral("customers.list"), [] {
    QVector<db::ListStatement> forms;
    for (int order = 0; order <= int(CustomerSortOption::oldest); ++order) {
        for (const std::optional<QString> &type :
            { std::optional<QString>(), std::optional<QString>(QStringLiteral("individual")) }) {
            CustomerQuery q { .businessId = QStringLiteral("b"),
                .limit = 20,
                .sort = CustomerSortOption(order),
                .typeFilter = type,
                .offset = 40 };
            forms << listForm(
                customerSortOptionText(q.sort) + u' ' + type.value_or(QStringLiteral("*")),
                CustomerRepository::listStatement(q));
        }
    }
    return forms;
});

// A customer's history: credit sales, payments, orders.
const db::ListStatementFamily kCustomerHistoryStatements(QStringLiteral("customers.history"), [] {
    const QString b = QStringLiteral("b");
    const QString c = QStringLiteral("c");
    return QVector<db::ListStatement> {
        listForm(QStringLiteral("credit"),
            CustomerRepository::customerSalesPageStatement(b, c, QStringLiteral("credit"), 20, 0)),
        listForm(QStringLiteral("payment"),
            CustomerRepository::customerSalesPageStatement(
                b, c, QStringLiteral("payment"), 20, 40)),
        listForm(
            QStringLiteral("orders"), CustomerRepository::customerOrdersPageStatement(b, c, 20, 0)),
    };
});

// A search: the name-order page's reads off the gram index for a text of one letter, two, more
// and a phone number, and the summaries (capped, and the rest of it a range of keys at a time).
const db::ListStatementFamily kCustomerSearchStatements(QStringLiteral("customers.search"), [] {
    QVector<db::ListStatement> forms;
    const QString b = QStringLiteral("b");
    const SqlCondition onCustomer = customerFilter(
        b, QStringLiteral("individual"), std::nullopt, CustomerMatchReach::eachCustomer, true);
    for (const QString &typed : { QStringLiteral("a"), QStringLiteral("me"),
             QStringLiteral("zeynep"), QStringLiteral("0532 11") }) {
        int part = 0;
        for (const SqlCondition &statement : customerSearchPageStatements(typed, b, onCustomer))
            forms << listForm(QStringLiteral("page \"%1\" %2").arg(typed).arg(++part), statement);
        forms << listForm(QStringLiteral("summary \"%1\" capped").arg(typed),
            CustomerRepository::summaryStatement(b, std::nullopt, typed, { .countCap = 1000 }));
        forms << listForm(QStringLiteral("summary \"%1\" range").arg(typed),
            CustomerRepository::summaryStatement(b, QStringLiteral("individual"), typed,
                { .keys = SearchKeyRange { 0, 20000 }, .placedAfter = 5 }));
        // The same off the keys' own figures.
        forms << listForm(QStringLiteral("summary \"%1\" capped off the keys").arg(typed),
            CustomerRepository::summaryStatement(
                b, std::nullopt, typed, { .countCap = 1000 }, true));
        forms << listForm(QStringLiteral("summary \"%1\" whole off the keys").arg(typed),
            CustomerRepository::summaryStatement(b, std::nullopt, typed, {}, true));
        forms << listForm(QStringLiteral("summary \"%1\" places off the keys").arg(typed),
            CustomerRepository::summaryStatement(b, QStringLiteral("individual"), typed,
                { .countCap = 2000, .places = SearchKeyRange { 5, 900000 } }, true));
        forms << listForm(QStringLiteral("summary \"%1\" range off the keys").arg(typed),
            CustomerRepository::summaryStatement(b, QStringLiteral("individual"), typed,
                { .keys = SearchKeyRange { 0, 20000 }, .placedAfter = 5 }, true));
    }
    return forms;
});

} // namespace

QString customerSortOptionText(CustomerSortOption option)
{
    static const QStringList names { QStringLiteral("nameAsc"), QStringLiteral("nameDesc"),
        QStringLiteral("balanceAsc"), QStringLiteral("balanceDesc"), QStringLiteral("newest"),
        QStringLiteral("oldest") };
    return QStringLiteral("CustomerSortOption.") + names.value(int(option));
}

CustomerRepository::CustomerRepository(db::DatabaseHandle database, Clock &clock, IdSource &ids)
    : m_database(std::move(database))
    , m_clock(clock)
    , m_ids(ids)
{ }

std::shared_ptr<CustomerRepository> CustomerRepository::instance()
{
    return processWide<CustomerRepository>([] {
        auto made = std::make_shared<CustomerRepository>();
        made->setEventSink(&LedgerEventSink::analytics());
        return made;
    });
}

void CustomerRepository::setInstance(std::shared_ptr<CustomerRepository> repository)
{
    processWideSlot<CustomerRepository>() = std::move(repository);
}

QCoro::Task<Result<std::optional<db::Customer>>> CustomerRepository::getCustomer(QString customerId)
{
    auto job = [customerId](
                   SqliteConnection &c) { return db::findRecordById<db::Customer>(c, customerId); };
    auto task = m_database.transaction(std::move(job),
        { AppFailure(translate(QStringLiteral("Müşteri bulunamadı")),
            QStringLiteral("get_customer_failed")) });
    auto found = co_await task;
    co_return found;
}

QCoro::Task<Result<bool>> CustomerRepository::hasOpenConflict(QString customerId)
{
    auto job = [customerId](SqliteConnection &c) {
        return c
            .scalar(QStringLiteral("SELECT 1 FROM sync_conflicts WHERE table_name = 'customers' "
                                   "AND record_id = ? AND resolution IS NULL LIMIT 1"),
                { customerId })
            .isValid();
    };
    auto task = m_database.job(std::move(job),
        { AppFailure(translate(QStringLiteral("Müşteri bulunamadı")),
            QStringLiteral("get_customer_failed")) });
    co_return co_await task;
}

SqlCondition CustomerRepository::listStatement(const CustomerQuery &q, bool findsFew)
{
    // A page of many matches walks the list's index and stops after the page; a page of few is
    // read from them and put in order.
    SqlCondition f = customerFilter(q.businessId, q.typeFilter, q.search,
        findsFew ? CustomerMatchReach::gathered : CustomerMatchReach::eachCustomer, findsFew);
    f.sql = QStringLiteral("SELECT ") + db::Customer::table().selectList()
        + QStringLiteral(" FROM customers WHERE ") + f.sql + QStringLiteral(" ORDER BY ")
        + orderBy(q.sort) + QStringLiteral(" LIMIT ? OFFSET ?");
    f.args << q.limit << q.offset;
    return f;
}

SqlCondition CustomerRepository::windowStatement(const CustomerQuery &q, int window)
{
    // The window is the order's own first entries (its index, business and type first). Its
    // matches are sorted as they come, by rowid, and SQLite's sort keeps the order of equal
    // keys: customers of one name or balance stand as the walk of the index gives them, so the
    // next page (read by that walk) neither repeats nor skips one.
    SqlCondition all = customerFilter(
        q.businessId, q.typeFilter, std::nullopt, CustomerMatchReach::eachCustomer, false);
    // The business and type are tested on the window's rows, never walked in an index ("+").
    const SqlCondition tested = customerFilter(
        q.businessId, q.typeFilter, q.search, CustomerMatchReach::eachCustomer, true);
    SqlCondition f;
    f.sql = QStringLiteral("SELECT ") + db::Customer::table().selectList()
        + QStringLiteral(" FROM customers WHERE rowid IN (SELECT rowid FROM customers WHERE ")
        + all.sql + QStringLiteral(" ORDER BY ") + orderBy(q.sort)
        + QStringLiteral(" LIMIT ?) AND ") + tested.sql + QStringLiteral(" ORDER BY ")
        + orderBy(q.sort) + QStringLiteral(" LIMIT ?");
    f.args = all.args + QVariantList { window } + tested.args + QVariantList { q.limit };
    return f;
}

SqlCondition CustomerRepository::gatheredWalkStatement(const CustomerQuery &q)
{
    SqlCondition f = customerFilter(
        q.businessId, q.typeFilter, q.search, CustomerMatchReach::gatheredSet, false);
    f.sql = QStringLiteral("SELECT ") + db::Customer::table().selectList()
        + QStringLiteral(" FROM customers WHERE ") + f.sql + QStringLiteral(" ORDER BY ")
        + orderBy(q.sort) + QStringLiteral(" LIMIT ? OFFSET ?");
    f.args << q.limit << q.offset;
    return f;
}

namespace {

/// The customers of these rowids, in the order given (a page the search put in order itself).
QVector<db::Customer> rowsInOrder(SqliteConnection &c, const QVector<qint64> &rowids)
{
    if (rowids.isEmpty())
        return {};
    QStringList marks;
    QVariantList args;
    QHash<qint64, int> at;
    for (const qint64 rowid : rowids) {
        at.insert(rowid, int(marks.size()));
        marks << QStringLiteral("?");
        args << rowid;
    }
    QVector<db::Row> rows
        = c.query(QStringLiteral("SELECT rowid AS kp_rowid, ") + db::Customer::table().selectList()
                + QStringLiteral(" FROM customers WHERE rowid IN (") + marks.join(u',') + u')',
            args);
    const auto place = [&](const db::Row &row) {
        return at.value(row.value(QStringLiteral("kp_rowid")).toLongLong());
    };
    std::sort(rows.begin(), rows.end(),
        [&](const db::Row &a, const db::Row &b) { return place(a) < place(b); });
    return db::mapRows<db::Customer>(rows);
}

} // namespace

QCoro::Task<Result<QVector<db::Customer>>> CustomerRepository::listCustomers(CustomerQuery q)
{
    auto job = [q](SqliteConnection &c) {
        db::catchUpCustomerSearchGrams(c);
        const auto read = [&](const SqlCondition &statement) {
            return db::mapRows<db::Customer>(c.query(statement.sql, statement.args));
        };
        if (!isGiven(q.search)) {
            // An offset walks the order's index an entry at a time, so a page in the second half
            // of the list (the scroll bar dragged to the end of a million customers) is read
            // from the list's end in the reversed order: the list's length is the business's
            // kept count of them, read in this same transaction.
            const qint64 listed
                = q.offset > 0 ? db::readCustomerTotals(c, q.businessId, q.typeFilter).listed : 0;
            if (q.offset <= listed / 2)
                return read(listStatement(q));
            const qint64 end = std::min<qint64>(listed, qint64(q.offset) + q.limit);
            if (end <= q.offset)
                return QVector<db::Customer> {};
            CustomerQuery back = q;
            back.sort = reversedOrder(q.sort);
            back.offset = int(listed - end);
            back.limit = int(end - q.offset);
            QVector<db::Customer> rows = read(listStatement(back));
            std::reverse(rows.begin(), rows.end());
            return rows;
        }
        if (q.sort == CustomerSortOption::nameAsc) {
            // In name order the page is read off the gram index, whose candidates come in the
            // order of the names: only about the page's own candidates are read, whatever the
            // text.
            const std::optional<QVector<qint64>> rows
                = customerSearchPageInNameOrder(c, *q.search, q.businessId,
                    customerFilter(q.businessId, q.typeFilter, std::nullopt,
                        CustomerMatchReach::eachCustomer, true),
                    q.limit, q.offset);
            if (rows)
                return rowsInOrder(c, *rows);
        }
        if (findsFew(c, q.search))
            return read(listStatement(q, true));
        if (q.offset > 0)
            return read(listStatement(q, false));
        // The first page of a search that finds many: most often its matches start where the
        // order starts; when they do not, walking the order one key at a time would read the
        // whole book before the page, so the matches are gathered and the order tested against
        // them.
        const QVector<db::Customer> first = read(windowStatement(q, kSearchWindow));
        if (first.size() >= q.limit)
            return first;
        return read(gatheredWalkStatement(q));
    };
    auto task = m_database.transaction(std::move(job),
        { AppFailure(translate(QStringLiteral("Müşteriler yüklenirken bir hata oluştu")),
            QStringLiteral("get_customers_failed")) });
    auto result = co_await task;
    co_return result;
}

SqlCondition CustomerRepository::summaryStatement(const QString &businessId,
    const std::optional<QString> &typeFilter, const std::optional<QString> &search,
    const CustomerSummaryScope &scope, bool offKeysAlone)
{
    // With a search, every match is counted from the search keys it is found by, each joined
    // to its own customer row (the key's business first): the business's other customers are
    // never walked. The business and the active flag are tested on the joined rows ("+":
    // SQLite, without statistics, would take the business's index for a few rows and walk all
    // of them); each key's customer is looked up by its id (the key of the id, named: statistics
    // of a tiny ledger make a walk of the customers look cheaper). A cap reads the gram index's
    // candidates in the order of their places and stops
    // after one match more than it, which tells a capped count; its last place tells where the
    // rest of the count goes on.
    // Off the keys alone, a key's own figures stand for its customer's (the triggers write both
    // in one write), and no customer row is read: a text most names hold is counted at the
    // speed of a walk of the keys.
    SqlCondition onCustomer = offKeysAlone
        ? SqlCondition { QStringLiteral("k.business_id = ? AND +k.is_active = 1"), { businessId } }
        : SqlCondition { QStringLiteral("k.business_id = ? AND +c.business_id = ? AND "
                                        "+c.is_active = 1"),
              { businessId, businessId } };
    if (isGiven(typeFilter)) {
        onCustomer.sql += offKeysAlone ? QStringLiteral(" AND +k.customer_type = ?")
                                       : QStringLiteral(" AND c.customer_type = ?");
        onCustomer.args << *typeFilter;
    }
    const FoundKeysReach reach { .keys = scope.keys,
        .placedAfter = scope.placedAfter,
        .limit
        = scope.countCap > 0 && !scope.keys ? std::optional<int>(scope.countCap + 1) : std::nullopt,
        .places = scope.places };
    const std::optional<SqlCondition> found = selectFoundSearchKeys(search.value_or(QString()),
        offKeysAlone ? QStringLiteral("k.balance AS b, k.place AS p")
                     : QStringLiteral("c.balance AS b, k.place AS p"),
        offKeysAlone
            ? QString()
            : QStringLiteral("CROSS JOIN customers AS c INDEXED BY sqlite_autoindex_customers_1 "
                             "ON c.id = k.customer_id"),
        onCustomer, reach);
    SqlCondition f;
    if (found) {
        f = *found;
    } else {
        f.sql = QStringLiteral("SELECT c.balance AS b, NULL AS p FROM customers AS c WHERE "
                               "c.business_id = ? AND c.is_active = 1");
        f.args = { businessId };
        if (isGiven(typeFilter)) {
            f.sql += QStringLiteral(" AND c.customer_type = ?");
            f.args << *typeFilter;
        }
    }
    f.sql = QStringLiteral("SELECT COUNT(*) AS adet, COALESCE(SUM(CASE WHEN b >= 0.005 THEN b "
                           "ELSE 0 END), 0) AS toplam, MAX(p) AS son FROM (")
        + f.sql + QStringLiteral(" LIMIT ?)");
    f.args << (scope.countCap > 0 ? scope.countCap + 1 : -1);
    return f;
}

QCoro::Task<Result<CustomerSummary>> CustomerRepository::loadSummary(QString businessId,
    std::optional<QString> typeFilter, std::optional<QString> search, CustomerSummaryScope scope)
{
    auto job = [businessId, typeFilter, search, scope](SqliteConnection &c) {
        const auto capAt = [&](CustomerSummary summary, const QVariant &through, int cap) {
            if (cap > 0 && summary.count > cap) {
                summary = CustomerSummary { cap, 0.0, true, summary.count, summary.receivableTotal,
                    through.isNull() ? std::nullopt : std::optional<qint64>(through.toLongLong()) };
            }
            return summary;
        };
        // Without a search the figures are the kept totals of the business (one row per
        // customer type), unless a balance there is no whole kuruş (see customer_totals.h).
        if (isBlankCustomerSearch(search.value_or(QString()))) {
            const db::CustomerTotals kept = db::readCustomerTotals(c, businessId, typeFilter);
            if (kept.crumbs == 0)
                return capAt(
                    CustomerSummary { int(kept.listed), double(kept.listedDebtKurus) / 100.0 },
                    QVariant(), scope.countCap);
        }
        db::catchUpCustomerSearchGrams(c);
        // Where a capped count stopped is told only when every key has its place: a key the
        // catch-up places between this count and the rest of it would be counted twice.
        const bool allPlaced = db::customerSearchKeysAllPlaced(c);
        const bool carried = db::customerSearchKeysCarryFigures(c);
        const auto read = [&](const CustomerSummaryScope &reach) {
            const SqlCondition statement
                = summaryStatement(businessId, typeFilter, search, reach, carried);
            const db::Row row = c.query(statement.sql, statement.args).first();
            return capAt(CustomerSummary { row.value(QStringLiteral("adet")).toInt(),
                             row.value(QStringLiteral("toplam")).toDouble() },
                allPlaced ? row.value(QStringLiteral("son")) : QVariant(), reach.countCap);
        };
        // A book small enough to walk in this job is counted exactly at once, whatever the cap:
        // off the gram index where the text's candidates cost less than a walk of every key
        // ("kara": a few thousand of a hundred thousand keys; "zey", whose matches sort last),
        // else by the walk ("a", "me"), each key tested by itself.
        if (scope.wholeUpToKeys > 0 && !scope.keys && !scope.places && carried) {
            // The span of the keys' numbers bounds their count at the cost of two looks; only
            // where it is past the bound (the numbers run ahead of the keys where customers were
            // renamed) are the keys counted, up to it.
            const db::Row span = c.query(QStringLiteral("SELECT (SELECT key_id FROM "
                                                        "customer_search_keys ORDER BY key_id "
                                                        "DESC LIMIT 1) AS last, (SELECT key_id "
                                                        "FROM customer_search_keys ORDER BY "
                                                        "key_id LIMIT 1) AS first"))
                                     .first();
            qint64 keys = span.value(QStringLiteral("last")).toLongLong()
                - span.value(QStringLiteral("first")).toLongLong() + 1;
            if (keys > scope.wholeUpToKeys)
                keys = c.scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM "
                                               "customer_search_keys LIMIT ?)"),
                            { scope.wholeUpToKeys + 1 })
                           .toLongLong();
            if (keys <= scope.wholeUpToKeys) {
                const qint64 bound = scope.keysPerIndexedMatch > 0
                    ? keys / scope.keysPerIndexedMatch
                    : std::numeric_limits<qint64>::max() - 1;
                const std::optional<qint64> candidates
                    = customerSearchGramCandidates(c, search.value_or(QString()), bound + 1);
                // No candidate and no key without a place: nothing to read.
                if (candidates && *candidates == 0)
                    return CustomerSummary {};
                if (candidates && *candidates <= bound)
                    return read({});
                return read({ .keys = SearchKeyRange { 0, std::numeric_limits<qint64>::max() } });
            }
        }
        return read(scope);
    };
    auto task = m_database.transaction(std::move(job),
        { AppFailure(translate(QStringLiteral("Müşteri özeti hesaplanamadı")),
            QStringLiteral("summary_failed")) });
    auto result = co_await task;
    co_return result;
}

QCoro::Task<Result<SearchKeysExtent>> CustomerRepository::searchKeysExtent()
{
    auto job = [](SqliteConnection &c) {
        db::catchUpCustomerSearchGrams(c);
        SearchKeysExtent extent;
        extent.lastKey
            = c.scalar(QStringLiteral("SELECT COALESCE(MAX(key_id), 0) FROM customer_search_keys"))
                  .toLongLong();
        if (db::customerSearchKeysAllPlaced(c)) {
            const QVariant last = c.scalar(QStringLiteral(
                "SELECT place FROM customer_search_keys INDEXED BY idx_customer_search_places "
                "WHERE place IS NOT NULL ORDER BY place DESC LIMIT 1"));
            if (last.isValid())
                extent.lastPlace = last.toLongLong();
        }
        extent.carriesFigures = db::customerSearchKeysCarryFigures(c);
        return extent;
    };
    auto task = m_database.transaction(std::move(job),
        { AppFailure(translate(QStringLiteral("Müşteri özeti hesaplanamadı")),
            QStringLiteral("summary_failed")) });
    auto result = co_await task;
    co_return result;
}

db::CustomersCompanion CustomerRepository::newCustomerRow(const QString &id,
    const QString &businessId, const QString &userId, const CustomerFields &fields,
    const QDateTime &now)
{
    return db::CustomersCompanion::insert(id, userId, businessId, fields.name,
        { .phone = fields.phone,
            .email = fields.email,
            .address = fields.address,
            .taxNumber = fields.taxNumber,
            .taxOffice = fields.taxOffice,
            .companyName = fields.companyName,
            .customerType = fields.customerType,
            .notes = fields.notes,
            .balance = 0.0,
            .isActive = true,
            .isFavorite = false,
            .needsSync = userId != GuestModeService::guestUserId,
            .createdAt = now,
            .updatedAt = now });
}

QCoro::Task<Result<QString>> CustomerRepository::insertCustomerRow(
    QString businessId, QString userId, CustomerFields fields)
{
    const QString id = m_ids.newId();
    const db::CustomersCompanion row
        = newCustomerRow(id, businessId, userId, fields, m_clock.now());
    auto job = [row, id](SqliteConnection &c) {
        db::AppDatabase::insertCustomer(c, row);
        return id;
    };
    auto task = m_database.transaction(std::move(job),
        { AppFailure(translate(QStringLiteral("Müşteri eklenirken bir hata oluştu")),
            QStringLiteral("create_customer_failed")) });
    auto result = co_await task;
    if (result.isSuccess() && m_events)
        m_events->logEventOnce(QStringLiteral("ilk_musteri"));
    co_return result;
}

QCoro::Task<Result<>> CustomerRepository::updateCustomer(
    QString customerId, CustomerFields fields, OptionalFieldEdit absent)
{
    db::CustomersCompanion changes { .name = fields.name,
        .customerType = fields.customerType,
        .needsSync = true,
        .updatedAt = m_clock.now() };
    // A field not given keeps its stored value unless the edit clears what was left blank: an
    // edit form that shows every field must be able to take a phone number away.
    const bool clear = absent == OptionalFieldEdit::clearAbsent;
    const auto edit
        = [clear](db::Value<std::optional<QString>> &column, const std::optional<QString> &given) {
              if (given || clear)
                  column = given;
          };
    edit(changes.phone, fields.phone);
    edit(changes.email, fields.email);
    edit(changes.address, fields.address);
    edit(changes.taxNumber, fields.taxNumber);
    edit(changes.taxOffice, fields.taxOffice);
    edit(changes.companyName, fields.companyName);
    edit(changes.notes, fields.notes);
    return updateExistingCustomer(customerId, changes,
        existingCustomerFailure(translate(QStringLiteral("Müşteri güncellenirken bir hata oluştu")),
            QStringLiteral("update_customer_failed")));
}

QCoro::Task<Result<>> CustomerRepository::updateExistingCustomer(
    QString customerId, db::CustomersCompanion changes, db::CallFailure failure)
{
    auto job
        = [customerId, changes](SqliteConnection &c) { updateExisting(c, customerId, changes); };
    auto task = m_database.transaction(std::move(job), std::move(failure));
    auto result = co_await task;
    co_return result;
}

QCoro::Task<Result<>> CustomerRepository::updateBalance(QString customerId, double newBalance)
{
    auto job = [customerId, newBalance = roundToKurus(newBalance), now = m_clock.now()](
                   SqliteConnection &c) {
        if (std::isnan(newBalance))
            throw ValidationFailure(translate(QStringLiteral("Bakiye hesaplanamadı")));
        if (!isMoneyWithinLimit(newBalance))
            throw ValidationFailure(moneyLimitError());
        // The read and the write are one transaction: no ledger write of the customer can fall
        // between them.
        const auto row
            = c.query(QStringLiteral("SELECT balance, opening_balance FROM customers WHERE id = ?"),
                { customerId });
        if (row.isEmpty())
            throw customerNotFound();
        const double old = row[0].at(0).toDouble();
        const double opening = row[0].at(1).toDouble();
        db::updateRecordById(c, customerId,
            db::CustomersCompanion { .balance = newBalance,
                .openingBalance = roundToKurus(opening + (newBalance - old)),
                .needsSync = true,
                .updatedAt = now });
    };
    auto task = m_database.transaction(std::move(job),
        existingCustomerFailure(translate(QStringLiteral("Bakiye güncellenirken bir hata oluştu")),
            QStringLiteral("update_balance_failed")));
    auto result = co_await task;
    co_return result;
}

QCoro::Task<Result<>> CustomerRepository::setFavorite(QString customerId, bool favorite)
{
    return updateExistingCustomer(customerId,
        db::CustomersCompanion {
            .isFavorite = favorite, .needsSync = true, .updatedAt = m_clock.now() },
        existingCustomerFailure(
            translate(QStringLiteral("Favori durumu güncellenirken bir hata oluştu")),
            QStringLiteral("toggle_favorite_failed")));
}

QCoro::Task<Result<bool>> CustomerRepository::toggleFavorite(QString customerId)
{
    auto job = [customerId, now = m_clock.now()](SqliteConnection &c) {
        const auto row = c.query(
            QStringLiteral("SELECT is_favorite FROM customers WHERE id = ?"), { customerId });
        if (row.isEmpty())
            throw customerNotFound();
        const bool favorite = !row[0].at(0).toBool();
        db::updateRecordById(c, customerId,
            db::CustomersCompanion { .isFavorite = favorite, .needsSync = true, .updatedAt = now });
        return favorite;
    };
    auto task = m_database.transaction(std::move(job),
        existingCustomerFailure(
            translate(QStringLiteral("Favori durumu güncellenirken bir hata oluştu")),
            QStringLiteral("toggle_favorite_failed")));
    auto result = co_await task;
    co_return result;
}

QCoro::Task<Result<>> CustomerRepository::deleteCustomer(QString customerId)
{
    const QDateTime now = m_clock.now();
    auto job = [customerId,
                   changes = db::CustomersCompanion { .isActive = false,
                       .needsSync = true,
                       .updatedAt = now,
                       .deletedAt = now }](
                   SqliteConnection &c) { db::updateRecordById(c, customerId, changes); };
    auto task = m_database.transaction(std::move(job),
        { AppFailure(translate(QStringLiteral("Müşteri silinirken bir hata oluştu")),
            QStringLiteral("delete_customer_failed")) });
    auto result = co_await task;
    co_return result;
}

QCoro::Task<Result<QVector<db::Sale>>> CustomerRepository::recentSales(QString customerId)
{
    auto job = [customerId](SqliteConnection &c) {
        return db::selectRecords<db::Sale>(c,
            QStringLiteral("customer_id = ? AND deleted_at IS NULL"), { customerId },
            QStringLiteral("sale_date DESC, rowid DESC LIMIT 5 OFFSET 0"));
    };
    auto task = m_database.transaction(std::move(job),
        { AppFailure(translate(QStringLiteral("Müşteri satışları getirilemedi")),
            QStringLiteral("get_customer_sales_failed")) });
    auto result = co_await task;
    co_return result;
}

SqlCondition CustomerRepository::customerSalesPageStatement(const QString &businessId,
    const QString &customerId, const QString &saleType, int limit, int offset)
{
    // Named, not left to the planner: without statistics it takes the business's kind-and-date
    // index, which walks every credit sale of the shop to find one customer's.
    return { QStringLiteral("SELECT ") + db::Sale::table().selectList()
            + QStringLiteral(" FROM sales INDEXED BY idx_sales_customer_type_date WHERE "
                             "business_id = ? AND customer_id = ? AND sale_type = ? AND "
                             "deleted_at IS NULL ORDER BY sale_date DESC, rowid DESC LIMIT ? "
                             "OFFSET ?"),
        { businessId, customerId, saleType, limit, offset } };
}

SqlCondition CustomerRepository::customerOrdersPageStatement(
    const QString &businessId, const QString &customerId, int limit, int offset)
{
    return { QStringLiteral("SELECT ") + db::Order::table().selectList()
            + QStringLiteral(" FROM orders INDEXED BY idx_orders_customer_created WHERE "
                             "business_id = ? AND customer_id = ? AND deleted_at IS NULL ORDER "
                             "BY created_at DESC, rowid DESC LIMIT ? OFFSET ?"),
        { businessId, customerId, limit, offset } };
}

QCoro::Task<Result<QVector<db::Sale>>> CustomerRepository::customerSalesOfType(
    QString businessId, QString customerId, QString saleType, int limit, int offset)
{
    const SqlCondition page
        = customerSalesPageStatement(businessId, customerId, saleType, limit, offset);
    auto job = [page](SqliteConnection &c) {
        return db::mapRows<db::Sale>(c.query(page.sql, page.args));
    };
    auto task = m_database.transaction(std::move(job),
        { AppFailure(translate(QStringLiteral("Müşteri satışları getirilemedi")),
            QStringLiteral("get_customer_sales_failed")) });
    auto result = co_await task;
    co_return result;
}

QCoro::Task<Result<QVector<db::Order>>> CustomerRepository::customerOrders(
    QString businessId, QString customerId, int limit, int offset)
{
    const SqlCondition page = customerOrdersPageStatement(businessId, customerId, limit, offset);
    auto job = [page](SqliteConnection &c) {
        return db::mapRows<db::Order>(c.query(page.sql, page.args));
    };
    auto task = m_database.transaction(std::move(job),
        { AppFailure(translate(QStringLiteral("Müşteri siparişleri getirilemedi")),
            QStringLiteral("get_customer_orders_failed")) });
    auto result = co_await task;
    co_return result;
}

QCoro::Task<Result<CollectedTotals>> CustomerRepository::collectedTotals(QString customerId)
{
    auto job = [customerId](SqliteConnection &c) {
        const db::Row row
            = c.query(QStringLiteral(
                          "SELECT COALESCE(SUM(CASE WHEN LOWER(TRIM(payment_method)) = 'card' "
                          "THEN total_amount ELSE 0 END), 0) AS kart, "
                          "COALESCE(SUM(CASE WHEN LOWER(TRIM(payment_method)) = 'card' THEN 0 "
                          "ELSE total_amount END), 0) AS nakit FROM sales WHERE customer_id = ? "
                          "AND sale_type = 'payment' AND status <> 'cancelled' AND deleted_at "
                          "IS NULL"),
                   { customerId })
                  .first();
        return CollectedTotals { roundToKurus(row.value(QStringLiteral("kart")).toDouble()),
            roundToKurus(row.value(QStringLiteral("nakit")).toDouble()) };
    };
    auto task = m_database.transaction(std::move(job),
        { AppFailure(translate(QStringLiteral("Müşteri satışları getirilemedi")),
            QStringLiteral("get_customer_sales_failed")) });
    auto result = co_await task;
    co_return result;
}

std::optional<QString> CustomerRepository::visitDaysText(const QVector<int> &weekdays)
{
    QVector<int> days;
    for (int d : weekdays) {
        if (d >= 1 && d <= 7 && !days.contains(d))
            days << d;
    }
    if (days.isEmpty())
        return std::nullopt;
    std::sort(days.begin(), days.end());
    QStringList parts;
    for (int d : days)
        parts << QString::number(d);
    return parts.join(QLatin1Char(','));
}

QVector<int> CustomerRepository::parseVisitDays(const std::optional<QString> &text)
{
    QVector<int> days;
    for (const QString &piece : text.value_or(QString()).split(QLatin1Char(','))) {
        bool ok = false;
        const int d = piece.trimmed().toInt(&ok);
        if (ok)
            days << d;
    }
    const auto stored = visitDaysText(days);
    QVector<int> out;
    for (const QString &piece :
        stored.value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << piece.toInt();
    return out;
}

QCoro::Task<Result<>> CustomerRepository::setVisitDays(QString customerId, QVector<int> weekdays)
{
    auto job = [customerId,
                   changes = db::CustomersCompanion { .visitDays = visitDaysText(weekdays),
                       .needsSync = true,
                       .updatedAt = m_clock.now() }](
                   SqliteConnection &c) { updateExisting(c, customerId, changes); };
    auto task = m_database.transaction(std::move(job));
    auto result = co_await task;
    co_return db::withMessageOnly(std::move(result),
        QStringLiteral("❌ Ziyaret günleri yazılamadı: "),
        QStringLiteral("Ziyaret günleri kaydedilemedi: {0}"));
}

QCoro::Task<Result<>> CustomerRepository::setAssignedMember(
    QString customerId, std::optional<QString> memberId)
{
    auto job = [customerId,
                   changes = db::CustomersCompanion { .assignedUserId = memberId,
                       .needsSync = true,
                       .updatedAt = m_clock.now() }](
                   SqliteConnection &c) { updateExisting(c, customerId, changes); };
    auto task = m_database.transaction(std::move(job));
    auto result = co_await task;
    co_return db::withMessageOnly(std::move(result),
        QStringLiteral("❌ Sorumlu personel yazılamadı: "),
        QStringLiteral("Sorumlu personel kaydedilemedi: {0}"));
}

} // namespace kp
