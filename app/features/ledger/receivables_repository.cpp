#include "features/ledger/receivables_repository.h"

#include "features/ledger/database_job.h"

#include "database/record_statements.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kp {

using db::SqliteConnection;

namespace {

/// One live credit as the allocation and the lists see it.
struct Claim
{
    qint64 rowid = 0;
    /// Index of its customer in Book::customerIds.
    int customer = 0;
    /// Its status is not "paid" (a "paid" credit shares the payments but is never listed).
    bool listable = true;
    std::optional<qint64> due;
    qint64 created = 0;
    /// total − paid, at least 0.
    double open = 0;
    /// What is still owed once the customer's payments are applied.
    double remaining = 0;
};

/// Due-date order: credits with a due date first, earliest first; then the others, oldest
/// first. Ties go by the order the credits were written in.
bool allocatedBefore(const Claim &a, const Claim &b)
{
    if (a.due.has_value() != b.due.has_value())
        return a.due.has_value();
    if (a.due && *a.due != *b.due)
        return *a.due < *b.due;
    if (!a.due && a.created != b.created)
        return a.created < b.created;
    return a.rowid < b.rowid;
}

/// std::hash over text, usable with std::string keys and std::string_view lookups.
struct TextHash
{
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
};

/// The live, not cancelled credits of a business by customer, with each customer's payments
/// applied in due-date order. One pass over the credits and one over the payment totals:
/// a business with hundreds of thousands of credits is read in a few dozen milliseconds.
struct Book
{
    QVector<QString> customerIds;
    /// Grouped by customer, each group in allocation order.
    std::vector<Claim> claims;
    /// Customer k's claims are claims[starts[k]] up to claims[starts[k + 1]].
    std::vector<size_t> starts;

    template <typename F> void forEachGroup(F &&fn) const
    {
        for (size_t k = 0; k + 1 < starts.size(); ++k)
            fn(int(k), claims.data() + starts[k], claims.data() + starts[k + 1]);
    }

    static Book read(SqliteConnection &c, const QString &businessId)
    {
        Book book;
        // Keyed by the customer id's stored bytes: a lookup makes no text of its own.
        std::unordered_map<std::string, int, TextHash, std::equal_to<>> byCustomer;
        const auto customerIndex = [&](QByteArrayView id) {
            const std::string_view key(id.data(), size_t(id.size()));
            const auto at = byCustomer.find(key);
            if (at != byCustomer.end())
                return at->second;
            const int k = int(book.customerIds.size());
            byCustomer.emplace(std::string(key), k);
            book.customerIds.append(QString::fromUtf8(id));
            return k;
        };
        // A table scan: the business index would cost a lookup per row for a business that
        // holds most of the ledger, which is the usual case.
        db::Statement credits(c.handle(),
            QStringLiteral("SELECT rowid, customer_id, due_date, created_at, "
                           "total_amount - paid_amount, status <> 'paid' FROM credits "
                           "WHERE +business_id = ? AND deleted_at IS NULL AND "
                           "status <> 'cancelled' ORDER BY rowid"));
        credits.bind(1, businessId);
        std::vector<Claim> read;
        while (credits.step()) {
            read.push_back({ credits.columnInt64(0), customerIndex(credits.columnUtf8(1)),
                credits.columnInt64(5) != 0,
                credits.columnIsNull(2) ? std::nullopt
                                        : std::optional<qint64>(credits.columnInt64(2)),
                credits.columnInt64(3), std::max(0.0, credits.columnDouble(4)), 0 });
        }
        book.group(std::move(read));

        std::vector<double> pools(size_t(book.customerIds.size()), 0.0);
        db::Statement payments(c.handle(),
            QStringLiteral(
                "SELECT customer_id, SUM(total_amount) FROM sales WHERE business_id = ? "
                "AND deleted_at IS NULL AND status <> 'cancelled' AND "
                "sale_type = 'payment' AND customer_id IS NOT NULL GROUP BY customer_id"));
        payments.bind(1, businessId);
        while (payments.step()) {
            const QByteArrayView id = payments.columnUtf8(0);
            const auto at = byCustomer.find(std::string_view(id.data(), size_t(id.size())));
            if (at != byCustomer.end())
                pools[size_t(at->second)] = payments.columnDouble(1);
        }

        for (size_t k = 0; k + 1 < book.starts.size(); ++k) {
            Claim *first = book.claims.data() + book.starts[k];
            Claim *last = book.claims.data() + book.starts[k + 1];
            std::sort(first, last, allocatedBefore);
            double pool = pools[k];
            for (Claim *claim = first; claim != last; ++claim) {
                const double take = std::min(pool, claim->open);
                claim->remaining = claim->open - take;
                pool -= take;
            }
        }
        return book;
    }

private:
    /// Places the claims by customer, keeping their read order within each customer.
    void group(std::vector<Claim> read)
    {
        starts.assign(size_t(customerIds.size()) + 1, 0);
        for (const Claim &claim : read)
            ++starts[size_t(claim.customer) + 1];
        for (size_t k = 1; k < starts.size(); ++k)
            starts[k] += starts[k - 1];
        std::vector<size_t> next(starts.begin(), starts.end() - 1);
        claims.resize(read.size());
        for (Claim &claim : read)
            claims[next[size_t(claim.customer)]++] = std::move(claim);
    }
};

/// The live customers with these ids, by id (read in blocks within SQLite's bound limit).
QHash<QString, db::Customer> liveCustomers(SqliteConnection &c, const QStringList &ids)
{
    constexpr qsizetype block = 500;
    QHash<QString, db::Customer> found;
    for (qsizetype from = 0; from < ids.size(); from += block) {
        const QStringList part = ids.mid(from, block);
        QStringList marks;
        QVariantList args;
        for (const QString &id : part) {
            marks << QStringLiteral("?");
            args << id;
        }
        for (const db::Customer &customer : db::selectRecords<db::Customer>(c,
                 QStringLiteral("deleted_at IS NULL AND id IN (") + marks.join(QLatin1Char(','))
                     + QLatin1Char(')'),
                 args))
            found.insert(customer.id, customer);
    }
    return found;
}

/// Calendar days from the due day to today in the zone (a clock change never shortens them).
class DayCounter
{
public:
    DayCounter(const QTimeZone &zone, const QDate &today)
        : m_zone(zone)
        , m_today(today)
    { }
    int daysSince(qint64 dueSeconds)
    {
        auto at = m_cache.constFind(dueSeconds);
        if (at == m_cache.constEnd()) {
            const QDate dueDay = QDateTime::fromSecsSinceEpoch(dueSeconds, m_zone).date();
            at = m_cache.insert(dueSeconds, int(dueDay.daysTo(m_today)));
        }
        return *at;
    }

private:
    QTimeZone m_zone;
    QDate m_today;
    QHash<qint64, int> m_cache;
};

} // namespace

ReceivablesRepository::ReceivablesRepository(
    DatabaseAccessor database, Clock &clock, QTimeZone zone)
    : m_database(std::move(database))
    , m_clock(clock)
    , m_zone(std::move(zone))
{ }

namespace {
std::shared_ptr<ReceivablesRepository> &sharedReceivablesRepository()
{
    static std::shared_ptr<ReceivablesRepository> repository;
    return repository;
}
} // namespace

std::shared_ptr<ReceivablesRepository> ReceivablesRepository::instance()
{
    auto &repository = sharedReceivablesRepository();
    if (!repository)
        repository = std::make_shared<ReceivablesRepository>();
    return repository;
}

void ReceivablesRepository::setInstance(std::shared_ptr<ReceivablesRepository> repository)
{
    sharedReceivablesRepository() = std::move(repository);
}

QDateTime ReceivablesRepository::startOfToday() const
{
    return QDateTime(m_clock.now().toTimeZone(m_zone).date(), QTime(0, 0), m_zone);
}

QHash<QString, double> ReceivablesRepository::remainingByCredit(
    SqliteConnection &c, const QString &businessId)
{
    QHash<qint64, double> byRow;
    for (const Claim &claim : Book::read(c, businessId).claims)
        byRow.insert(claim.rowid, claim.remaining);
    QHash<QString, double> remaining;
    for (const db::Row &r : c.query(QStringLiteral("SELECT rowid, id FROM credits WHERE "
                                                   "business_id = ? AND deleted_at IS NULL AND "
                                                   "status <> 'cancelled'"),
             { businessId }))
        remaining.insert(r.at(1).toString(), byRow.value(r.at(0).toLongLong()));
    return remaining;
}

QVector<OpenCreditRow> ReceivablesRepository::openCredits(SqliteConnection &c,
    const QString &businessId, const Window &window, const QTimeZone &zone, const QDate &today,
    bool countDays)
{
    const Book book = Book::read(c, businessId);
    struct Listed
    {
        double remaining;
        int days;
    };
    QHash<qint64, Listed> listed;
    QStringList customerIds;
    DayCounter days(zone, today);
    book.forEachGroup([&](int k, const Claim *first, const Claim *last) {
        bool any = false;
        for (const Claim *claim = first; claim != last; ++claim) {
            if (!claim->listable || !claim->due || !window.contains(*claim->due)
                || claim->remaining <= kListedAbove)
                continue;
            listed.insert(
                claim->rowid, { claim->remaining, countDays ? days.daysSince(*claim->due) : 0 });
            any = true;
        }
        if (any)
            customerIds << book.customerIds[k];
    });
    if (listed.isEmpty())
        return {};

    const QHash<QString, db::Customer> customers = liveCustomers(c, customerIds);
    QString where = QStringLiteral("business_id = ? AND deleted_at IS NULL AND "
                                   "status NOT IN ('paid', 'cancelled') AND due_date IS NOT NULL");
    QVariantList args { businessId };
    if (window.from) {
        where += QStringLiteral(" AND due_date >= ?");
        args << *window.from;
    }
    where += window.boundInclusive ? QStringLiteral(" AND due_date <= ?")
                                   : QStringLiteral(" AND due_date < ?");
    args << window.bound;
    const QVector<db::Row> found = c.query(QStringLiteral("SELECT rowid AS kp_rowid, ")
            + db::Credit::table().selectList() + QStringLiteral(" FROM credits WHERE ") + where
            + QStringLiteral(" ORDER BY rowid"),
        args);
    const QVector<db::Credit> credits = db::mapRows<db::Credit>(found);

    QVector<OpenCreditRow> rows;
    for (qsizetype i = 0; i < credits.size(); ++i) {
        const auto entry
            = listed.constFind(found[i].value(QStringLiteral("kp_rowid")).toLongLong());
        const auto customer = customers.constFind(credits[i].customerId);
        if (entry == listed.constEnd() || customer == customers.constEnd())
            continue;
        rows.append({ credits[i], *customer, entry->remaining, entry->days });
    }
    return rows;
}

QCoro::Task<Result<QVector<OpenCreditRow>>> ReceivablesRepository::overdueCredits(
    QString businessId)
{
    const QDateTime today = startOfToday();
    auto list = openCreditList(
        businessId, { std::nullopt, today.toSecsSinceEpoch(), false }, ListKind::overdue, today);
    auto result = co_await list;
    co_return result;
}

QCoro::Task<Result<QVector<OpenCreditRow>>> ReceivablesRepository::upcomingReceivables(
    QString businessId)
{
    const QDateTime today = startOfToday();
    // The seventh day's midnight, by the calendar: a clock change in between moves it with
    // the shop's clocks.
    const QDateTime limit(today.date().addDays(kUpcomingDays), QTime(0, 0), m_zone);
    auto list = openCreditList(businessId,
        { today.toSecsSinceEpoch(), limit.toSecsSinceEpoch(), true }, ListKind::upcoming, today);
    auto result = co_await list;
    co_return result;
}

QCoro::Task<Result<QVector<OpenCreditRow>>> ReceivablesRepository::openCreditList(
    QString businessId, Window window, ListKind kind, QDateTime startOfToday)
{
    const bool overdue = kind == ListKind::overdue;
    auto job = [businessId, window, overdue, zone = m_zone, today = startOfToday.date()](
                   SqliteConnection &c) {
        QVector<OpenCreditRow> rows = openCredits(c, businessId, window, zone, today, overdue);
        std::stable_sort(
            rows.begin(), rows.end(), [overdue](const OpenCreditRow &a, const OpenCreditRow &b) {
                return overdue ? a.daysOverdue > b.daysOverdue
                               : *a.credit.dueDate < *b.credit.dueDate;
            });
        return rows;
    };
    auto task = runDatabaseJob(m_database, std::move(job),
        overdue ? loggedFailure(QStringLiteral("❌ Vadesi geçenler okunamadı: "),
            QStringLiteral("Vadesi geçen alacaklar yüklenemedi: {0}"))
                : loggedFailure(QStringLiteral("❌ Yaklaşan vadeler okunamadı: "),
                    QStringLiteral("Yaklaşan vadeler yüklenemedi: {0}")));
    auto result = co_await task;
    co_return result;
}

QCoro::Task<Result<QVector<ReceivableSummary>>> ReceivablesRepository::overdueByCustomer(
    QString businessId)
{
    const QDateTime today = startOfToday();
    // The summaries need no credit rows: each customer's total, count and oldest due date come
    // straight from the allocation, and the most overdue credit is the one due first.
    auto job = [businessId, today, zone = m_zone](SqliteConnection &c) {
        const Book book = Book::read(c, businessId);
        const qint64 todayStart = today.toSecsSinceEpoch();
        struct Debt
        {
            int customer;
            double total = 0;
            int count = 0;
            qint64 oldestDue = 0;
        };
        QVector<Debt> debts;
        QStringList ids;
        book.forEachGroup([&](int k, const Claim *first, const Claim *last) {
            Debt debt { k };
            for (const Claim *claim = first; claim != last; ++claim) {
                if (!claim->listable || !claim->due || *claim->due >= todayStart
                    || claim->remaining <= kListedAbove)
                    continue;
                debt.oldestDue
                    = debt.count == 0 ? *claim->due : std::min(debt.oldestDue, *claim->due);
                debt.total += claim->remaining;
                debt.count += 1;
            }
            if (debt.count > 0) {
                debts.append(debt);
                ids << book.customerIds[k];
            }
        });
        QHash<QString, db::Customer> customers = liveCustomers(c, ids);
        DayCounter days(zone, today.date());
        QVector<ReceivableSummary> summaries;
        for (const Debt &debt : debts) {
            const auto customer = customers.find(book.customerIds[debt.customer]);
            if (customer == customers.end())
                continue;
            summaries.append({ std::move(*customer), debt.total, debt.count,
                days.daysSince(debt.oldestDue), db::fromUnixSeconds(debt.oldestDue) });
        }
        std::stable_sort(summaries.begin(), summaries.end(),
            [](const ReceivableSummary &a, const ReceivableSummary &b) {
                return a.maxDaysOverdue > b.maxDaysOverdue;
            });
        return summaries;
    };
    auto task = runDatabaseJob(m_database, std::move(job),
        loggedFailure(QStringLiteral("❌ Vadesi geçenler okunamadı: "),
            QStringLiteral("Vadesi geçen alacaklar yüklenemedi: {0}")));
    auto result = co_await task;
    co_return result;
}

QVector<ReceivableSummary> ReceivablesRepository::summarize(const QVector<OpenCreditRow> &overdue)
{
    QVector<ReceivableSummary> summaries;
    QHash<QString, qsizetype> position;
    for (const OpenCreditRow &row : overdue) {
        const auto at = position.constFind(row.customer.id);
        if (at == position.constEnd()) {
            position.insert(row.customer.id, summaries.size());
            summaries.append(
                { row.customer, row.remaining, 1, row.daysOverdue, *row.credit.dueDate });
            continue;
        }
        ReceivableSummary &s = summaries[*at];
        s.customer = row.customer;
        s.totalOverdue += row.remaining;
        s.creditCount += 1;
        s.maxDaysOverdue = std::max(s.maxDaysOverdue, row.daysOverdue);
        if (*row.credit.dueDate < s.oldestDueDate)
            s.oldestDueDate = *row.credit.dueDate;
    }
    std::stable_sort(summaries.begin(), summaries.end(),
        [](const ReceivableSummary &a, const ReceivableSummary &b) {
            return a.maxDaysOverdue > b.maxDaysOverdue;
        });
    return summaries;
}

} // namespace kp
