#pragma once

// The one way the customer screens and the customer list state read and write the local
// `customers` table, and read a customer's newest ledger rows. Every operation is one job of
// the database thread and answers a Result; none throws. Every write sets updated_at; every
// update marks the row for upload; a new row waits for upload unless the account-less user
// wrote it. Deletion is soft (inactive and deleted_at set).

#include "core/clock.h"
#include "core/result.h"

#include "database/app_database.h"
#include "database/database_handle.h"
#include "database/rows/records.h"
#include "features/customers/customer_search.h"

#include <QString>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kp {

class LedgerEventSink;

/// The orders of the customer list; one ORDER BY term each.
enum class CustomerSortOption { nameAsc, nameDesc, balanceAsc, balanceDesc, newest, oldest };

/// "CustomerSortOption.<member>".
QString customerSortOptionText(CustomerSortOption option);

/// A page of a business's active customers.
struct CustomerQuery
{
    QString businessId {};
    /// Finds customers by the one customer search rule (customerSearchCondition: name, e-mail
    /// and company name with case and Turkish letters aside, phone by its digits); none or
    /// blank for all.
    std::optional<QString> search {};
    int limit = 20;
    CustomerSortOption sort = CustomerSortOption::nameAsc;
    /// "individual" or "corporate"; none or empty for all.
    std::optional<QString> typeFilter {};
    int offset = 0;
};

/// The count of matching active customers and the sum of their debts.
struct CustomerSummary
{
    int count = 0;
    /// Only balances of at least 0.005 count: customers the business owes lower nothing.
    double receivableTotal = 0;
    /// More customers match than the summary's count cap: count is the cap and the total of
    /// every match is not known (receivableTotal is 0).
    bool capped = false;
    /// Of a capped search's count: the matches it read in the order of the search keys' places
    /// (one more than the cap) and their total, every match placed up to `readThrough` among
    /// them, so counting the rest goes on from there and counts no match twice.
    int readCount = 0;
    double readTotal = 0;
    std::optional<qint64> readThrough {};
};

/// Where the search keys stand, for a search's summary read in parts.
struct SearchKeysExtent
{
    qint64 lastKey = 0;
    std::optional<qint64> lastPlace {};
    bool carriesFigures = false;
};

/// Which matches of a search a summary reads. The search keys are numbered (key_id, see
/// customer_search_keys.h); a search's summary can be read a range of them at a time, each
/// range its own short job, and the parts added up.
struct CustomerSummaryScope
{
    /// At most this many matches are counted (0: all); a summary that meets more is capped.
    int countCap = 0;
    /// Only the keys of this range; none: every key. Used with a search only.
    std::optional<SearchKeyRange> keys {};
    /// With a range: only the keys placed after this place (a capped count read those up to it).
    std::optional<qint64> placedAfter {};
    /// Without a range of keys: only the matches placed in this range, read off the gram index
    /// (for a count that knows every key has its place).
    std::optional<SearchKeyRange> places {};
    /// Where the keys carry their customers' figures and there are at most this many keys,
    /// every match of a search is counted in this one job, whatever the cap, and the summary
    /// is exact (0: never; a scope of keys or places is never counted so).
    qint64 wholeUpToKeys = 0;
    /// With wholeUpToKeys: a match read off the gram index costs about as much as this many keys
    /// walked. Where the text's candidates in the index cost less than walking every key, the
    /// matches are read off the index, else every key is walked (0: always off the index).
    qint64 keysPerIndexedMatch = 0;
};

/// The fields of a new customer or of an edit. An absent optional field is NULL on insert; an
/// edit leaves it unchanged or clears it, as the edit says (OptionalFieldEdit).
struct CustomerFields
{
    QString name {};
    /// "individual" or "corporate".
    QString customerType = QStringLiteral("individual");
    std::optional<QString> phone {};
    std::optional<QString> email {};
    std::optional<QString> address {};
    std::optional<QString> taxNumber {};
    std::optional<QString> taxOffice {};
    std::optional<QString> companyName {};
    std::optional<QString> notes {};
};

/// What an edit does with an optional field that is not given.
enum class OptionalFieldEdit {
    /// Keep the stored value (a caller that did not show the field).
    keepAbsent,
    /// Store NULL (the edit form: the user emptied the field).
    clearAbsent,
};

/// The payments taken from one customer over all time, split by how they were paid.
struct CollectedTotals
{
    /// Payments by card.
    double card = 0;
    /// Every other payment (cash, and any other or unknown method).
    double cash = 0;
    double total() const { return card + cash; }
};

class CustomerRepository
{
public:
    /// Works on the database the handle names (the open gate's by default).
    explicit CustomerRepository(db::DatabaseHandle database = {}, Clock &clock = Clock::system(),
        IdSource &ids = IdSource::system());

    /// The process-wide repository, sending its events to the analytics facade.
    static std::shared_ptr<CustomerRepository> instance();
    /// Replaces the process-wide repository (tests); none makes the next instance() anew.
    static void setInstance(std::shared_ptr<CustomerRepository> repository);

    /// The database now, or none while it is not open (the list state watches its tables).
    db::AppDatabase *database() const { return m_database.database(); }

    /// Where the first-customer event goes; none sends nothing.
    void setEventSink(LedgerEventSink *sink) { m_events = sink; }

    /// The customer with this id whatever its business or state; none when there is none.
    /// Failure: "get_customer_failed".
    QCoro::Task<Result<std::optional<db::Customer>>> getCustomer(QString customerId);
    /// Whether a change of this customer made here was replaced by a version from another
    /// device and still waits for the user's review (an unresolved sync conflict).
    /// Failure: "get_customer_failed".
    QCoro::Task<Result<bool>> hasOpenConflict(QString customerId);
    /// A page of active customers. Failure: "get_customers_failed".
    QCoro::Task<Result<QVector<db::Customer>>> listCustomers(CustomerQuery query);
    /// The statement listCustomers runs and its bound values. Each order is served by an index
    /// of the business's active customers in that order, so a page reads only its own rows;
    /// a search that finds few (customerSearchFindsFew) is read from its matches instead. (A
    /// search in name order is read off the gram index: customerSearchPageInNameOrder.)
    static SqlCondition listStatement(const CustomerQuery &query, bool findsFew = false);
    /// The first page of a search that finds many, looked for among the first `window`
    /// customers of the list's order only: when it is full, it is the page listStatement gives.
    static SqlCondition windowStatement(const CustomerQuery &query, int window);
    /// A page of a search that finds many, its matches gathered first and each customer of the
    /// order tested against them on the index entry: the same page listStatement gives.
    static SqlCondition gatheredWalkStatement(const CustomerQuery &query);
    /// How many customers of the list's order the first page of a search that finds many is
    /// looked for among, one key at a time, before its matches are gathered instead.
    static constexpr int kSearchWindow = 2000;
    /// Count and receivable total of the active customers matching the filters. Failure:
    /// "summary_failed".
    QCoro::Task<Result<CustomerSummary>> loadSummary(QString businessId,
        std::optional<QString> typeFilter = std::nullopt,
        std::optional<QString> search = std::nullopt, CustomerSummaryScope scope = {});
    /// The statement loadSummary runs and its bound values. With `offKeysAlone` a search's
    /// matches are counted and summed off the search keys' own figures (for a ledger whose every
    /// key row carries them, db::customerSearchKeysCarryFigures), else off each match's customer
    /// row.
    static SqlCondition summaryStatement(const QString &businessId,
        const std::optional<QString> &typeFilter, const std::optional<QString> &search,
        const CustomerSummaryScope &scope = {}, bool offKeysAlone = false);
    /// Where the search keys stand once the index is caught up: the number of the newest key (0
    /// without any), the end of the last range a search's summary is read in; the last place of
    /// a key when every key has its place (none when some key has none yet, or there are no
    /// keys); whether every key carries its customer's figures. Failure: "summary_failed".
    QCoro::Task<Result<SearchKeysExtent>> searchKeysExtent();
    /// The row of a new customer with balance 0, as insertCustomerRow writes it (for writers
    /// that add a customer inside a transaction of their own).
    static db::CustomersCompanion newCustomerRow(const QString &id, const QString &businessId,
        const QString &userId, const CustomerFields &fields, const QDateTime &now);
    /// Inserts a customer with balance 0 and answers its new id. Failure:
    /// "create_customer_failed".
    QCoro::Task<Result<QString>> insertCustomerRow(
        QString businessId, QString userId, CustomerFields fields);
    /// Sets name and type, and each other field that is given; a field not given is kept or
    /// cleared as `absent` says. Failures: "customer_not_found", "update_customer_failed".
    QCoro::Task<Result<>> updateCustomer(QString customerId, CustomerFields fields,
        OptionalFieldEdit absent = OptionalFieldEdit::keepAbsent);
    /// Sets the balance by hand (rounded to the kuruş) and moves opening_balance by the same
    /// difference, so a rebuild from the ledger keeps the value; read and write in one
    /// transaction. A balance at or above the money limit is refused. Failures:
    /// "customer_not_found" (nothing written), "update_balance_failed".
    QCoro::Task<Result<>> updateBalance(QString customerId, double newBalance);
    /// Failures: "customer_not_found", "toggle_favorite_failed".
    QCoro::Task<Result<>> setFavorite(QString customerId, bool favorite);
    /// Flips the stored favourite mark of the customer, read and written in one transaction,
    /// whatever list the customer is on; answers the new mark. Failures: "customer_not_found"
    /// (nothing written), "toggle_favorite_failed".
    QCoro::Task<Result<bool>> toggleFavorite(QString customerId);
    /// Soft delete; the customer's ledger rows and balance stay. A customer already gone is a
    /// success. Failure: "delete_customer_failed".
    QCoro::Task<Result<>> deleteCustomer(QString customerId);
    /// The customer's five newest live sales of any kind and state. Failure:
    /// "get_customer_sales_failed".
    QCoro::Task<Result<QVector<db::Sale>>> recentSales(QString customerId);
    /// A page of the live sales of one type ("credit", "payment") of the customer in the
    /// business, cancelled ones included, newest sale date first. Failure:
    /// "get_customer_sales_failed".
    QCoro::Task<Result<QVector<db::Sale>>> customerSalesOfType(
        QString businessId, QString customerId, QString saleType, int limit, int offset);
    /// A page of the live orders of the customer in the business, whatever their status,
    /// newest first. Failure: "get_customer_orders_failed".
    QCoro::Task<Result<QVector<db::Order>>> customerOrders(
        QString businessId, QString customerId, int limit, int offset);
    /// The statement of a page of customerSalesOfType, read off the customer's own index.
    static SqlCondition customerSalesPageStatement(const QString &businessId,
        const QString &customerId, const QString &saleType, int limit, int offset);
    /// The statement of a page of customerOrders, read off the customer's own index.
    static SqlCondition customerOrdersPageStatement(
        const QString &businessId, const QString &customerId, int limit, int offset);
    /// The customer's live, not cancelled payments over all time, split into card and cash.
    /// Failure: "get_customer_sales_failed".
    QCoro::Task<Result<CollectedTotals>> collectedTotals(QString customerId);

    /// A dealer's visit days (1 Monday … 7 Sunday); other numbers are dropped, none stores
    /// NULL. A failure carries only "Ziyaret günleri kaydedilemedi: {0}".
    QCoro::Task<Result<>> setVisitDays(QString customerId, QVector<int> weekdays);
    /// The staff member responsible for a dealer; none clears it. A failure carries only
    /// "Sorumlu personel kaydedilemedi: {0}".
    QCoro::Task<Result<>> setAssignedMember(QString customerId, std::optional<QString> memberId);

    /// The stored form of visit days: 1 to 7, ascending, without repeats, joined with ",";
    /// none when no day is left.
    static std::optional<QString> visitDaysText(const QVector<int> &weekdays);
    /// The weekdays of a stored text, ascending; unreadable pieces and numbers outside 1 to 7
    /// are skipped.
    static QVector<int> parseVisitDays(const std::optional<QString> &text);

private:
    /// Writes the changes to an existing customer in one transaction; a missing customer fails
    /// as customer_not_found, anything else with the given failure.
    QCoro::Task<Result<>> updateExistingCustomer(
        QString customerId, db::CustomersCompanion changes, db::CallFailure failure);

    db::DatabaseHandle m_database;
    Clock &m_clock;
    IdSource &m_ids;
    LedgerEventSink *m_events = nullptr;
};

} // namespace kp
