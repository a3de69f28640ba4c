#include "features/ledger/receivables_repository.h"

#include "core/background_task.h"
#include "core/log.h"
#include "core/money.h"
#include "core/process_wide.h"
#include "core/translation_service.h"
#include "database/app_database.h"
#include "database/change_stamp.h"
#include "database/database_handle.h"
#include "database/migrations/overdue_change_log.h"

#include "database/record_statements.h"

#include <qcoro/qcorofuture.h>

#include <QFuture>
#include <QMutex>
#include <QPointer>
#include <QPromise>
#include <QRandomGenerator>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

namespace kp {

using db::SqliteConnection;

namespace {

/// One live credit as the allocation and the lists see it.
struct Claim
{
    qint64 rowid = 0;
    /// The due date when it has one, else the time it was written (Unix seconds).
    qint64 key = 0;
    /// total − paid, at least 0.
    double open = 0;
    /// What is still owed once the customer's payments are applied.
    double remaining = 0;
    bool dated = false;
    /// Its status is not "paid" (a "paid" credit shares the payments but is never listed).
    bool listable = true;
};

/// Due-date order: credits with a due date first, earliest first; then the others, oldest
/// first. Ties go by the order the credits were written in.
bool allocatedBefore(const Claim &a, const Claim &b)
{
    if (a.dated != b.dated)
        return a.dated;
    if (a.key != b.key)
        return a.key < b.key;
    return a.rowid < b.rowid;
}

/// The live, not cancelled credits of a business by customer, with each customer's payments
/// applied in due-date order. Both reads are served by partial covering indexes (the open
/// credits by customer and due date, the payments by customer), so neither touches a table row
/// and the credits arrive grouped by customer. Each customer's credits are allocated and handed
/// on as soon as the next customer's begin: only one customer's credits are held at a time,
/// so a ledger of hundreds of thousands of credits costs no allocation of its size.
struct Book
{
    /// The due dates a read is limited to: before (or up to) a bound.
    struct DueLimit
    {
        qint64 bound = 0;
        bool inclusive = false;
    };

    /// Where a read of customers starts and how many it hands on: the customers after `after`
    /// (from the first without it), at most `customers` of them; or, with `only`, that one
    /// customer alone (read by key).
    struct CustomerRange
    {
        std::optional<QByteArray> after;
        int customers = 0;
        std::optional<QByteArray> only;
    };

    /// fn(customer id in UTF-8, the customer's credits in allocation order, each with what it
    /// still owes, whether the customer is live) for every customer with a credit in the read,
    /// by id. Whether the customer is live is read only `withLive` (false without it), off the
    /// live customers' index stepped beside the credits. With a limit only the credits
    /// due by then are read: they come first in every customer's allocation order, so what they
    /// still owe does not depend on the credits after them. With a range only its customers
    /// are read, and the last one handed on is returned when customers remain after it (none
    /// once the read reached the last): a customer's allocation needs only that customer's
    /// rows, so the ranges' results add up to the whole read's.
    template <typename F>
    static std::optional<QByteArray> walk(SqliteConnection &c, const QString &businessId,
        std::optional<DueLimit> limit, std::optional<CustomerRange> range, F &&fn,
        bool withLive = false)
    {
        const bool only = range && range->only;
        const bool after = !only && range && range->after;
        const QString customers = only ? QStringLiteral(" AND customer_id = ?")
            : after                    ? QStringLiteral(" AND customer_id > ?")
                                       : QString();
        const QByteArrayView from = only ? QByteArrayView(*range->only)
            : after                      ? QByteArrayView(*range->after)
                                         : "";
        // The payments come in customer id order, the credits' order too, so each customer's
        // pool is met by stepping both reads side by side. They are added here in the index's
        // order, as SQLite's SUM would add them, without its grouping (twice the cost per row).
        db::Statement payments(c,
            QStringLiteral("SELECT customer_id, total_amount FROM sales WHERE business_id = ? "
                           "AND sale_type = 'payment' AND deleted_at IS NULL AND "
                           "status <> 'cancelled' AND customer_id IS NOT NULL")
                + customers + QStringLiteral(" ORDER BY customer_id"));
        payments.bindText(1, businessId);
        if (only || after)
            payments.bindUtf8(2, from);
        bool paymentsLeft = payments.step();
        const auto poolOf = [&](const QByteArray &customer) {
            const QByteArrayView wanted(customer);
            while (paymentsLeft && payments.columnUtf8(0) < wanted)
                paymentsLeft = payments.step();
            double pool = 0;
            while (paymentsLeft && payments.columnUtf8(0) == wanted) {
                pool += payments.columnDouble(1);
                paymentsLeft = payments.step();
            }
            return pool;
        };

        // The terms "deleted_at IS NULL AND status <> 'cancelled'" are spelled as the partial
        // index spells them, and the order is the index's, so SQLite reads the index alone.
        QString sql = QStringLiteral("SELECT rowid, customer_id, COALESCE(due_date, created_at), "
                                     "(due_date IS NOT NULL) * 2 + (status <> 'paid'), "
                                     "total_amount - paid_amount FROM credits "
                                     "WHERE business_id = ? AND deleted_at IS NULL AND "
                                     "status <> 'cancelled'");
        sql += customers;
        if (limit)
            sql += limit->inclusive ? QStringLiteral(" AND due_date <= ?")
                                    : QStringLiteral(" AND due_date < ?");
        db::Statement credits(c, sql + QStringLiteral(" ORDER BY customer_id, due_date"));
        int bound = 1;
        credits.bindText(bound++, businessId);
        if (only || after)
            credits.bindUtf8(bound++, from);
        if (limit)
            credits.bindInt64(bound++, limit->bound);

        // The live customers in id order, met as the payments are: no customer row is read
        // and no id is looked up one by one.
        // They are read from the first customer with a credit on, once it is met.
        std::optional<db::Statement> live;
        QByteArray liveFrom;
        bool liveLeft = false;
        const auto isLive = [&](const QByteArray &customer) {
            const QByteArrayView wanted(customer);
            if (!live) {
                live.emplace(c,
                    QStringLiteral("SELECT id FROM customers WHERE deleted_at IS NULL AND id ")
                        + (only ? QStringLiteral("= ?") : QStringLiteral(">= ?"))
                        + QStringLiteral(" ORDER BY id"));
                liveFrom = customer;
                live->bindUtf8(1, liveFrom);
                liveLeft = live->step();
            }
            while (liveLeft && live->columnUtf8(0) < wanted)
                liveLeft = live->step();
            return liveLeft && live->columnUtf8(0) == wanted;
        };

        std::vector<Claim> group;
        QByteArray current;
        int handedOn = 0;
        const auto allocate = [&] {
            if (group.empty())
                return;
            // The index gives due-date order already; the sort settles equal due dates by the
            // order the credits were written in and puts credits without a due date last.
            std::sort(group.begin(), group.end(), allocatedBefore);
            double pool = poolOf(current);
            for (Claim &claim : group) {
                const double take = std::min(pool, claim.open);
                claim.remaining = claim.open - take;
                pool -= take;
            }
            fn(std::as_const(current), std::as_const(group), withLive && isLive(current));
            group.clear();
            ++handedOn;
        };
        while (credits.step()) {
            const QByteArrayView customer = credits.columnUtf8(1);
            if (group.empty() || customer != QByteArrayView(current)) {
                allocate();
                if (range && !only && handedOn >= range->customers)
                    return current;
                current = customer.toByteArray();
            }
            const qint64 flags = credits.columnInt64(3);
            group.push_back({ credits.columnInt64(0), credits.columnInt64(2),
                std::max(0.0, credits.columnDouble(4)), 0, (flags & 2) != 0, (flags & 1) != 0 });
        }
        allocate();
        return std::nullopt;
    }
};

/// Runs fn(part) over the values in blocks that stay within SQLite's limit of bound values.
template <typename T, typename F> void inBlocks(const QVector<T> &values, F &&fn)
{
    constexpr qsizetype block = 500;
    for (qsizetype from = 0; from < values.size(); from += block)
        fn(values.mid(from, block));
}

/// "?, ?, …" for n values, and the values as bound arguments.
template <typename T> std::pair<QString, QVariantList> placeholders(const QVector<T> &values)
{
    QStringList marks;
    QVariantList args;
    for (const T &value : values) {
        marks << QStringLiteral("?");
        args << QVariant::fromValue(value);
    }
    return { marks.join(QLatin1Char(',')), args };
}

/// The live customers with these ids, by id: the listed columns only, read without building
/// whole records.
QHash<QString, ReceivableCustomer> liveCustomers(SqliteConnection &c, const QStringList &ids)
{
    QHash<QString, ReceivableCustomer> found;
    found.reserve(ids.size());
    inBlocks(ids, [&](const QStringList &part) {
        QString sql = QStringLiteral(
            "SELECT id, name, phone FROM customers WHERE deleted_at IS NULL AND id IN (");
        for (qsizetype i = 0; i < part.size(); ++i)
            sql += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
        db::Statement st(c, sql + QLatin1Char(')'));
        for (qsizetype i = 0; i < part.size(); ++i)
            st.bindText(int(i + 1), part[i]);
        while (st.step()) {
            ReceivableCustomer customer { QString::fromUtf8(st.columnUtf8(0)),
                QString::fromUtf8(st.columnUtf8(1)), std::nullopt };
            if (!st.columnIsNull(2))
                customer.phone = QString::fromUtf8(st.columnUtf8(2));
            const QString id = customer.id;
            found.insert(id, std::move(customer));
        }
    });
    return found;
}

/// Calendar days from the due day to today in the zone (a clock change never shortens them),
/// and the due date as the ledger reads it back. Due dates repeat (a shop picks days), so each
/// distinct one is converted once.
class DayCounter
{
public:
    DayCounter(const QTimeZone &zone, const QDate &today)
        : m_zone(zone)
        , m_today(today)
    { }
    int daysSince(qint64 dueSeconds) { return converted(dueSeconds).days; }
    QDateTime dueDate(qint64 dueSeconds) { return converted(dueSeconds).date; }

private:
    struct Due
    {
        int days;
        QDateTime date;
    };
    const Due &converted(qint64 dueSeconds)
    {
        auto at = m_cache.constFind(dueSeconds);
        if (at == m_cache.constEnd()) {
            const QDate dueDay = QDateTime::fromSecsSinceEpoch(dueSeconds, m_zone).date();
            at = m_cache.insert(
                dueSeconds, { int(dueDay.daysTo(m_today)), db::fromUnixSeconds(dueSeconds) });
        }
        return *at;
    }

    QTimeZone m_zone;
    QDate m_today;
    QHash<qint64, Due> m_cache;
};

} // namespace

ReceivablesRepository::ReceivablesRepository(
    db::DatabaseHandle database, Clock &clock, QTimeZone zone, int customersPerJob)
    : m_database(std::move(database))
    , m_clock(clock)
    , m_zone(std::move(zone))
    , m_customersPerJob(std::max(1, customersPerJob))
{ }

std::shared_ptr<ReceivablesRepository> ReceivablesRepository::instance()
{
    return processWide<ReceivablesRepository>(
        [] { return std::make_shared<ReceivablesRepository>(); });
}

void ReceivablesRepository::setInstance(std::shared_ptr<ReceivablesRepository> repository)
{
    processWideSlot<ReceivablesRepository>() = std::move(repository);
}

QDateTime ReceivablesRepository::startOfToday() const
{
    return QDateTime(m_clock.now().toTimeZone(m_zone).date(), QTime(0, 0), m_zone);
}

QHash<QString, double> ReceivablesRepository::remainingByCredit(
    SqliteConnection &c, const QString &businessId)
{
    QHash<qint64, double> byRow;
    Book::walk(c, businessId, std::nullopt, std::nullopt,
        [&](const QByteArray &, const std::vector<Claim> &group, bool) {
            for (const Claim &claim : group)
                byRow.insert(claim.rowid, claim.remaining);
        });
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
    struct Listed
    {
        double remaining;
        int days;
    };
    QHash<qint64, Listed> listed;
    QStringList customerIds;
    DayCounter days(zone, today);
    const auto listGroup
        = [&](const QByteArray &customerId, const std::vector<Claim> &group, bool) {
              bool any = false;
              for (const Claim &claim : group) {
                  if (!claim.listable || !claim.dated || !window.contains(claim.key)
                      || claim.remaining <= kListedAbove)
                      continue;
                  listed.insert(
                      claim.rowid, { claim.remaining, countDays ? days.daysSince(claim.key) : 0 });
                  any = true;
              }
              if (any)
                  customerIds << QString::fromUtf8(customerId);
          };
    Book::walk(c, businessId, Book::DueLimit { window.bound, window.boundInclusive }, std::nullopt,
        listGroup);
    if (listed.isEmpty())
        return {};

    const QHash<QString, ReceivableCustomer> customers = liveCustomers(c, customerIds);
    // Only the listed credits are read whole, by rowid, in the order they were written.
    QVector<qint64> rowids = listed.keys().toVector();
    std::sort(rowids.begin(), rowids.end());
    QVector<OpenCreditRow> rows;
    inBlocks(rowids, [&](const QVector<qint64> &part) {
        const auto [marks, args] = placeholders(part);
        const QVector<db::Row> found = c.query(QStringLiteral("SELECT rowid AS kp_rowid, ")
                + db::Credit::table().selectList()
                + QStringLiteral(" FROM credits WHERE rowid IN (") + marks
                + QStringLiteral(") ORDER BY rowid"),
            args);
        const QVector<db::Credit> credits = db::mapRows<db::Credit>(found);
        for (qsizetype i = 0; i < credits.size(); ++i) {
            const auto entry
                = listed.constFind(found[i].value(QStringLiteral("kp_rowid")).toLongLong());
            const auto customer = customers.constFind(credits[i].customerId);
            if (entry == listed.constEnd() || customer == customers.constEnd())
                continue;
            rows.append({ credits[i], *customer, entry->remaining, entry->days });
        }
    });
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
    auto task = m_database.transaction(std::move(job));
    auto result = co_await task;
    if (overdue) {
        co_return db::withMessageOnly(std::move(result),
            QStringLiteral("❌ Vadesi geçenler okunamadı: "),
            QStringLiteral("Vadesi geçen alacaklar yüklenemedi: {0}"));
    }
    co_return db::withMessageOnly(std::move(result),
        QStringLiteral("❌ Yaklaşan vadeler okunamadı: "),
        QStringLiteral("Yaklaşan vadeler yüklenemedi: {0}"));
}

namespace {

/// One customer's overdue debt as the allocation leaves it, before the customer is read.
struct Debt
{
    /// The customer's id in UTF-8, as the ledger's text order compares it.
    QByteArray customer;
    double total = 0;
    int count = 0;
    qint64 oldestDue = 0;
    /// The customer exists and is not deleted (only live customers are listed and counted).
    bool live = false;
};

/// Most overdue first; customers overdue since the same moment by id, so the order is total
/// and a page ends at one exact place.
bool listedBefore(const Debt &a, const Debt &b)
{
    if (a.oldestDue != b.oldestDue)
        return a.oldestDue < b.oldestDue;
    return a.customer < b.customer;
}

/// The form a whole reading's debts are kept in on disk: for every customer with a credit that
/// is or may become overdue, its id, whether it is live and those credits' due dates and what
/// each still owes, in allocation order. What a credit still owes does not depend on the day,
/// so the debts of any later day are made from it. Bump the format when the allocation or what
/// is listed changes: a kept reading of another format is read whole again.
namespace kept_debts {

constexpr quint32 kFormat = 2;

void putVarint(QByteArray &out, quint64 value)
{
    while (value >= 0x80) {
        out.append(char((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.append(char(value));
}

template <typename T> void putFixed(QByteArray &out, T value)
{
    quint64 bits = 0;
    static_assert(sizeof(T) == sizeof(bits));
    std::memcpy(&bits, &value, sizeof(bits));
    bits = qToLittleEndian(bits);
    out.append(reinterpret_cast<const char *>(&bits), sizeof(bits));
}

/// Reads a kept part: fails (answers false) on anything malformed, never reads past its end.
class Reader
{
public:
    explicit Reader(QByteArrayView data)
        : m_data(data)
    { }
    bool atEnd() const { return m_at >= m_data.size(); }
    qsizetype left() const { return m_data.size() - m_at; }
    bool varint(quint64 &value)
    {
        value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_at >= m_data.size())
                return false;
            const auto byte = quint8(m_data[m_at++]);
            value |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return true;
        }
        return false;
    }
    template <typename T> bool fixed(T &value)
    {
        quint64 bits = 0;
        if (m_data.size() - m_at < qsizetype(sizeof(bits)))
            return false;
        std::memcpy(&bits, m_data.data() + m_at, sizeof(bits));
        m_at += qsizetype(sizeof(bits));
        bits = qFromLittleEndian(bits);
        std::memcpy(&value, &bits, sizeof(bits));
        return true;
    }
    bool bytes(qsizetype n, QByteArrayView &out)
    {
        if (n < 0 || m_data.size() - m_at < n)
            return false;
        out = m_data.sliced(m_at, n);
        m_at += n;
        return true;
    }

private:
    QByteArrayView m_data;
    qsizetype m_at = 0;
};

/// A signed step as an unsigned varint's value: small steps either way stay short.
quint64 zigzag(qint64 value)
{
    return (quint64(value) << 1) ^ quint64(value >> 63);
}

qint64 unzigzag(quint64 value)
{
    return qint64(value >> 1) ^ -qint64(value & 1);
}

/// Appends one customer's listable credits (key, what it still owes) to a part. Each key is
/// kept as its step from the one before (the credits come in due order, so steps are short),
/// each amount as whole kuruş when that gives it back exactly (the amounts of a ledger are
/// kept to the kuruş), else as the double itself.
void putCustomer(QByteArray &out, QByteArrayView customer, bool live,
    const std::vector<std::pair<qint64, double>> &claims)
{
    putVarint(out, quint64(customer.size()));
    out.append(customer.data(), customer.size());
    out.append(char(live ? 1 : 0));
    putVarint(out, claims.size());
    qint64 previous = 0;
    for (const auto &[key, remaining] : claims) {
        putVarint(out, zigzag(qint64(quint64(key) - quint64(previous))));
        previous = key;
        const double kurus = std::round(remaining * 100);
        if (kurus >= 0 && kurus < 1e15 && kurus / 100 == remaining) {
            putVarint(out, quint64(kurus) << 1);
        } else {
            putVarint(out, 1);
            putFixed(out, remaining);
        }
    }
}

/// Reads one claim as putCustomer wrote it, after the one whose key was `previous`.
bool readClaim(Reader &part, qint64 &previous, qint64 &key, double &remaining)
{
    quint64 step = 0;
    quint64 amount = 0;
    if (!part.varint(step) || !part.varint(amount))
        return false;
    key = qint64(quint64(previous) + quint64(unzigzag(step)));
    previous = key;
    if (amount & 1)
        return amount == 1 && part.fixed(remaining);
    remaining = double(amount >> 1) / 100;
    return true;
}

/// One customer as kept: its id and its encoded entry (as putCustomer writes it).
struct Entry
{
    QByteArray customer;
    QByteArray data;
};

/// At most this many customers are kept as written since the last whole reading; past it the
/// next reading after a start reads the business whole and keeps it anew.
constexpr qsizetype kWrittenMost = 50'000;

} // namespace kept_debts

/// Adds one listable credit of a customer, taken in allocation order, to the customer's debt as
/// of the day starting at todayStart: what is overdue by then is added in that order (rounded to
/// the kuruş at each step), counted and its oldest due date kept.
void addOverdue(qint64 key, double remaining, qint64 todayStart, Debt &debt)
{
    if (key >= todayStart)
        return;
    debt.oldestDue = debt.count == 0 ? key : std::min(debt.oldestDue, key);
    debt.total = roundToKurus(debt.total + remaining);
    debt.count += 1;
}

/// The customers with overdue debt among those the range reads (all without one), by id, each
/// marked live or not. The overdue credits need no table rows: each customer's total, count and
/// oldest due date come straight from the allocation. With `kept` every credit of the range
/// that may be listed on any day is read (not only those due by today) and written to it in the
/// kept debts' form. Returns where the range stopped, as Book::walk does.
std::optional<QByteArray> walkOverdueDebts(SqliteConnection &c, const QString &businessId,
    qint64 todayStart, std::optional<Book::CustomerRange> range, QVector<Debt> &debts,
    QByteArray *kept = nullptr)
{
    std::vector<std::pair<qint64, double>> listable;
    return Book::walk(
        c, businessId, kept ? std::nullopt : std::optional(Book::DueLimit { todayStart, false }),
        range,
        [&](const QByteArray &customer, const std::vector<Claim> &group, bool live) {
            listable.clear();
            for (const Claim &claim : group) {
                if (claim.listable && claim.dated
                    && claim.remaining > ReceivablesRepository::kListedAbove)
                    listable.emplace_back(claim.key, claim.remaining);
            }
            if (listable.empty())
                return;
            if (kept)
                kept_debts::putCustomer(*kept, customer, live, listable);
            Debt debt;
            debt.live = live;
            for (const auto &[key, remaining] : listable)
                addOverdue(key, remaining, todayStart, debt);
            if (debt.count > 0) {
                debt.customer = customer;
                debts.append(std::move(debt));
            }
        },
        true);
}

/// The overdue debts of the last few businesses read, one reading per business: given as it
/// is while nothing in the ledger changed and the day is the same (the connection's change
/// stamp tells), so the overdue list's totals, its first page, each next page and the home's
/// count read one allocation between them instead of one each; after a write, brought up to
/// date from the overdue change log (only the customers written are read again) while the
/// connection and the day are the same.
class OverdueDebtCache
{
public:
    struct Reading
    {
        /// Every debtor of the reading, live or not, in customer order.
        std::shared_ptr<const QVector<Debt>> debts;
        OverdueTotals totals;
        /// Where the change log stood when the reading was read (none without a log).
        std::optional<db::OverdueChangeMark> mark;
    };

    static OverdueDebtCache &shared()
    {
        static OverdueDebtCache cache;
        return cache;
    }

    /// The reading kept for the business and day while the ledger is as the stamp tells.
    std::optional<Reading> find(
        const db::ChangeStamp &stamp, const QString &businessId, qint64 todayStart)
    {
        QMutexLocker lock(&m_mutex);
        for (const Entry &e : m_entries) {
            if (e.stamp == stamp && e.businessId == businessId && e.todayStart == todayStart)
                return e.reading;
        }
        return std::nullopt;
    }

    /// The reading kept for the business and day by the connection, however the ledger changed
    /// since.
    std::optional<Reading> latest(quint64 connection, const QString &businessId, qint64 todayStart)
    {
        QMutexLocker lock(&m_mutex);
        for (const Entry &e : m_entries) {
            if (e.stamp.connection == connection && e.businessId == businessId
                && e.todayStart == todayStart)
                return e.reading;
        }
        return std::nullopt;
    }

    /// Keeps a reading of the ledger as the stamp tells, in place of the business's last one
    /// (the readings of another connection go: nothing is brought up to date across two).
    void keep(const db::ChangeStamp &stamp, const QString &businessId, qint64 todayStart,
        const Reading &reading)
    {
        QMutexLocker lock(&m_mutex);
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                            [&](const Entry &e) {
                                return e.stamp.connection != stamp.connection
                                    || e.businessId == businessId;
                            }),
            m_entries.end());
        if (m_entries.size() >= kEntries)
            m_entries.erase(m_entries.begin());
        m_entries.push_back({ stamp, businessId, todayStart, reading });
    }

    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_entries.clear();
    }

private:
    static constexpr size_t kEntries = 4;
    struct Entry
    {
        db::ChangeStamp stamp;
        QString businessId;
        qint64 todayStart = 0;
        Reading reading;
    };
    QMutex m_mutex;
    std::vector<Entry> m_entries;
};

/// Adds a live debtor to the totals. The totals of a reading add its live debtors in customer
/// order, one by one rounded to the kuruş, however the reading was come by.
void addToTotals(const Debt &debt, OverdueTotals &totals)
{
    if (!debt.live)
        return;
    totals.customers += 1;
    totals.total = roundToKurus(totals.total + debt.total);
}

/// The first debt at or after `from` whose customer is not before `customer` (in the order SQL
/// compares text, the debts' order).
qsizetype firstNotBefore(const QVector<Debt> &debts, qsizetype from, const QByteArray &customer)
{
    qsizetype count = debts.size() - from;
    while (count > 0) {
        const qsizetype half = count / 2;
        if (debts[from + half].customer < customer) {
            from += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return from;
}

/// A reading kept at a mark of the change log brought up to date with the ledger as the job
/// sees it: the customers the log names since the mark are read again (each by key, at most
/// `mostCustomers` of them) and put in the place of their kept debts; the totals are added again
/// over every debt as a whole reading adds them, so they are exactly a whole reading's. None
/// when it cannot be brought up to date: another log (made anew), the log trimmed past the
/// reading, or more customers written than that.
std::optional<OverdueDebtCache::Reading> upToDateFrom(SqliteConnection &c,
    const QString &businessId, qint64 todayStart, const QVector<Debt> &old,
    const db::OverdueChangeMark &keptAt, int mostCustomers,
    std::vector<kept_debts::Entry> *writtenEntries = nullptr)
{
    const std::optional<db::OverdueChangeMark> mark = db::overdueChangeMark(c);
    if (!mark || mark->generation != keptAt.generation || mark->floor > keptAt.last
        || mark->last < keptAt.last)
        return std::nullopt;
    const std::optional<QVector<QByteArray>> written
        = db::overdueCustomersChangedSince(c, businessId, keptAt, mostCustomers);
    if (!written)
        return std::nullopt;
    // Each written customer's debt as it is now (none when it owes nothing overdue), in the
    // log's order, which is the debts' order.
    QVector<Debt> fresh;
    for (const QByteArray &customer : *written) {
        if (!writtenEntries) {
            walkOverdueDebts(
                c, businessId, todayStart, Book::CustomerRange { {}, 1, customer }, fresh);
            continue;
        }
        // In the kept form too (every credit, whatever its due date): a customer that owes
        // nothing any more is kept with no credits, in the place of what was kept of it.
        QByteArray entry;
        walkOverdueDebts(
            c, businessId, todayStart, Book::CustomerRange { {}, 1, customer }, fresh, &entry);
        if (entry.isEmpty())
            kept_debts::putCustomer(entry, customer, false, {});
        writtenEntries->push_back({ customer, std::move(entry) });
    }
    auto debts = std::make_shared<QVector<Debt>>();
    debts->reserve(old.size() + fresh.size());
    qsizetype from = 0;
    qsizetype next = 0;
    for (const QByteArray &customer : *written) {
        qsizetype at = firstNotBefore(old, from, customer);
        for (qsizetype i = from; i < at; ++i)
            debts->append(old[i]);
        if (at < old.size() && old[at].customer == customer)
            ++at; // the kept debt of a customer read again
        if (next < fresh.size() && fresh[next].customer == customer)
            debts->append(std::move(fresh[next++]));
        from = at;
    }
    for (qsizetype i = from; i < old.size(); ++i)
        debts->append(old[i]);
    OverdueDebtCache::Reading reading { std::move(debts), {}, mark };
    for (const Debt &debt : *reading.debts)
        addToTotals(debt, reading.totals);
    return reading;
}

/// The reading kept in memory for the business, connection and day, brought up to date.
std::optional<OverdueDebtCache::Reading> broughtUpToDate(SqliteConnection &c,
    const QString &businessId, qint64 todayStart, const db::ChangeStamp &stamp, int mostCustomers)
{
    const std::optional<OverdueDebtCache::Reading> kept
        = OverdueDebtCache::shared().latest(stamp.connection, businessId, todayStart);
    if (!kept || !kept->mark)
        return std::nullopt;
    return upToDateFrom(c, businessId, todayStart, *kept->debts, *kept->mark, mostCustomers);
}

/// One customer's entry of a kept part read into its debt as of the day starting at todayStart
/// (count 0 when nothing is overdue then): false on anything malformed, or on an entry without
/// credits where none may be.
bool readEntry(
    kept_debts::Reader &part, qint64 todayStart, bool mayBeEmpty, QByteArrayView &id, Debt &debt)
{
    quint64 idLength = 0;
    QByteArrayView live;
    quint64 claims = 0;
    if (!part.varint(idLength) || idLength > quint64(part.left())
        || !part.bytes(qsizetype(idLength), id) || !part.bytes(1, live) || !part.varint(claims)
        || (claims == 0 && !mayBeEmpty) || claims > quint64(part.left()) / 2)
        return false;
    debt = Debt {};
    debt.live = live[0] != 0;
    qint64 previous = 0;
    for (quint64 i = 0; i < claims; ++i) {
        qint64 key = 0;
        double remaining = 0;
        if (!kept_debts::readClaim(part, previous, key, remaining))
            return false;
        addOverdue(key, remaining, todayStart, debt);
    }
    return true;
}

/// The part that describes a reading kept on disk: its format, how many parts of the whole
/// reading follow, how many customers written since it are kept beside them, and the change
/// log's mark the whole is as of.
QByteArray keptHeader(qint64 parts, qsizetype written, const db::OverdueChangeMark &mark)
{
    QByteArray header;
    kept_debts::putVarint(header, kept_debts::kFormat);
    kept_debts::putVarint(header, quint64(parts));
    kept_debts::putVarint(header, quint64(written));
    for (const qint64 value :
        { mark.generation, mark.floor, mark.last, mark.creditRows, mark.saleRows })
        kept_debts::putFixed(header, value);
    return header;
}

/// Writes one part of a reading kept on disk (part 0: what describes the others) in a savepoint
/// of its own, its rows left out of the change stamp (no reading reads them); with `lastPart`
/// the parts after it and the customers written since an earlier reading go. A failure (a full
/// disk, the file held by another process) only gives up keeping the reading on disk: answers
/// false and leaves the job's other work as it was.
bool writeKeptPart(SqliteConnection &c, const QString &businessId, qint64 part, qint64 build,
    const QByteArray &data, std::optional<qint64> lastPart = std::nullopt)
{
    try {
        db::writeUnstamped(c, [&] {
            db::inTransaction(c, [&] {
                db::Statement st(c,
                    QStringLiteral("INSERT OR REPLACE INTO overdue_kept_debts (business_id, part, "
                                   "build, data) VALUES (?, ?, ?, ?)"));
                st.bindText(1, businessId);
                st.bindInt64(2, part);
                st.bindInt64(3, build);
                st.bind(4, QVariant(data));
                st.step();
                if (lastPart) {
                    db::Statement stale(c,
                        QStringLiteral("DELETE FROM overdue_kept_debts WHERE business_id = ? AND "
                                       "(part > ? OR part < 0)"));
                    stale.bindText(1, businessId);
                    stale.bindInt64(2, *lastPart);
                    stale.step();
                }
            });
        });
        return true;
    } catch (const db::DbError &failure) {
        logLine(QStringLiteral("⚠️ Vadesi geçen okuması diske yazılamadı: ")
            + QString::fromUtf8(failure.what()));
        return false;
    }
}

/// The reading kept on disk for the business (overdue_kept_debts), as the debts of the day
/// starting at todayStart, brought up to date from the change log: the first reading after a
/// start or at midnight. What is kept: the last whole reading in parts 1…n; part 0, what
/// describes them; part -1, the customers written since it, read again (in the kept form) at
/// the last such reading, in the place of their entries in the parts. The customers written
/// since are kept anew in part -1, with the mark they are now as of, so the next start reads
/// only what is written from now on. None when nothing is kept, it is of another format or
/// incomplete (a part of another build, one missing or one more), or it cannot be brought up to
/// date.
std::optional<OverdueDebtCache::Reading> fromDiskReading(
    SqliteConnection &c, const QString &businessId, qint64 todayStart, int mostCustomers)
{
    struct Written
    {
        kept_debts::Entry entry;
        Debt debt;
    };
    std::vector<Written> keptWritten;
    qint64 build = 0;
    quint64 count = 0;
    db::OverdueChangeMark mark;
    QVector<Debt> debts;
    try {
        db::Statement parts(c,
            QStringLiteral("SELECT part, build, data FROM overdue_kept_debts WHERE business_id = "
                           "? ORDER BY part"));
        parts.bindText(1, businessId);
        if (!parts.step())
            return std::nullopt;
        QByteArray writtenPart;
        std::optional<qint64> writtenBuild;
        if (parts.columnInt64(0) == -1) {
            writtenBuild = parts.columnInt64(1);
            writtenPart = parts.columnUtf8(2).toByteArray();
            if (!parts.step())
                return std::nullopt;
        }
        if (parts.columnInt64(0) != 0)
            return std::nullopt;
        build = parts.columnInt64(1);
        kept_debts::Reader header(parts.columnUtf8(2));
        quint64 format = 0;
        quint64 writtenCount = 0;
        if (!header.varint(format) || format != kept_debts::kFormat || !header.varint(count)
            || !header.varint(writtenCount) || !header.fixed(mark.generation)
            || !header.fixed(mark.floor) || !header.fixed(mark.last)
            || !header.fixed(mark.creditRows) || !header.fixed(mark.saleRows) || !header.atEnd()
            || (writtenCount > 0) != writtenBuild.has_value()
            || (writtenBuild && *writtenBuild != build))
            return std::nullopt;
        kept_debts::Reader written(writtenPart);
        while (!written.atEnd()) {
            const qsizetype from = writtenPart.size() - written.left();
            QByteArrayView id;
            Written w;
            if (!readEntry(written, todayStart, true, id, w.debt)
                || (!keptWritten.empty() && !(keptWritten.back().entry.customer < id)))
                return std::nullopt;
            w.entry = { id.toByteArray(),
                writtenPart.mid(from, writtenPart.size() - written.left() - from) };
            keptWritten.push_back(std::move(w));
        }
        if (keptWritten.size() != writtenCount)
            return std::nullopt;

        // The whole reading's customers in order, a customer written since taken as it was
        // read again in its place.
        size_t next = 0;
        const auto addWritten = [&](const Written &w) {
            if (w.debt.count > 0) {
                Debt debt = w.debt;
                debt.customer = w.entry.customer;
                debts.append(std::move(debt));
            }
        };
        for (quint64 expected = 1; expected <= count; ++expected) {
            if (!parts.step() || parts.columnInt64(0) != qint64(expected)
                || parts.columnInt64(1) != build)
                return std::nullopt;
            kept_debts::Reader part(parts.columnUtf8(2));
            while (!part.atEnd()) {
                QByteArrayView id;
                Debt debt;
                if (!readEntry(part, todayStart, false, id, debt))
                    return std::nullopt;
                while (next < keptWritten.size() && keptWritten[next].entry.customer < id)
                    addWritten(keptWritten[next++]);
                if (next < keptWritten.size() && keptWritten[next].entry.customer == id) {
                    addWritten(keptWritten[next++]);
                    continue;
                }
                if (debt.count > 0) {
                    debt.customer = id.toByteArray();
                    debts.append(std::move(debt));
                }
            }
        }
        while (next < keptWritten.size())
            addWritten(keptWritten[next++]);
        if (parts.step())
            return std::nullopt;
    } catch (const db::DbError &) {
        // A file without the table (or one that cannot be read): the reading is read whole.
        return std::nullopt;
    }
    std::vector<kept_debts::Entry> fresh;
    std::optional<OverdueDebtCache::Reading> reading
        = upToDateFrom(c, businessId, todayStart, debts, mark, mostCustomers, &fresh);
    if (!reading || fresh.empty() || !reading->mark)
        return reading;
    // Those written since, kept with what was kept of them before (the newer entry of a customer
    // in both), as of the mark the reading is now brought up to.
    QByteArray data;
    qsizetype customers = 0;
    size_t older = 0;
    for (const kept_debts::Entry &entry : fresh) {
        for (; older < keptWritten.size() && keptWritten[older].entry.customer < entry.customer;
             ++older, ++customers)
            data += keptWritten[older].entry.data;
        if (older < keptWritten.size() && keptWritten[older].entry.customer == entry.customer)
            ++older;
        data += entry.data;
        ++customers;
    }
    for (; older < keptWritten.size(); ++older, ++customers)
        data += keptWritten[older].entry.data;
    if (customers <= kept_debts::kWrittenMost && writeKeptPart(c, businessId, -1, build, data))
        writeKeptPart(
            c, businessId, 0, build, keptHeader(qint64(count), customers, *reading->mark));
    return reading;
}

/// How far a reading of the overdue debts in jobs has come. Each job reads the next range of
/// customers, adds its debtors to the totals and gathers them; the finished reading is kept for
/// the next caller when the ledger stayed unchanged from its first range to its last.
struct OverdueProgress
{
    std::optional<db::ChangeStamp> stamp;
    /// Where the change log stood at the reading's first job: every write after it is logged
    /// after it, so a later reading brought up to date from here misses none.
    std::optional<db::OverdueChangeMark> mark;
    std::optional<QByteArray> after;
    QVector<Debt> debts;
    OverdueTotals totals;
    int restarts = 0;
    /// The ledger changed between jobs more often than a reading starts over: the figures and
    /// the debtors are finished as read, and nothing is kept.
    bool mixed = false;
    bool done = false;
    qint64 rangesRead = 0;
    /// Once done: the reading is whole, of an unchanged ledger with a change log, and took more
    /// than one range (a business read in one job is read whole again as cheaply), so it is to
    /// be kept on disk; cleared once a caller that took part in it started keeping it.
    bool toKeepOnDisk = false;
    /// Once done: every debtor of the reading in customer order (the kept reading's when one
    /// was taken).
    std::shared_ptr<const QVector<Debt>> all;
};

/// A reading starts over at most this many times when the ledger changes between its jobs.
constexpr int kOverdueRestarts = 2;

/// A whole reading starts (or starts over): its stamp and the change log's mark.
void startWholeReading(SqliteConnection &c, const db::ChangeStamp &stamp, OverdueProgress &progress)
{
    progress.stamp = stamp;
    progress.mark = db::overdueChangeMark(c);
    progress.rangesRead = 0;
}

/// One job of an overdue reading: the next range of customers, the kept reading at once, or
/// the kept reading (in memory, or on disk after a start or at midnight) brought up to date in
/// one job. Without `keeps` every reading is whole and nothing is kept. A whole reading reads
/// only what its answer needs and writes nothing: keeping it on disk is left to the keeping
/// that follows it (keepOverdueRange), so its callers never wait for it.
void readOverdueRange(SqliteConnection &c, const QString &businessId, qint64 todayStart,
    int customersPerJob, bool keeps, const db::ChangeStamp &stamp, OverdueProgress &progress)
{
    // Finished by the other caller of a reading both take part in.
    if (progress.done)
        return;
    // A reading of the ledger as it is now, finished meanwhile by another caller (the home and
    // the receivables screen ask at the same time), is taken as it stands.
    const std::optional<OverdueDebtCache::Reading> kept
        = keeps ? OverdueDebtCache::shared().find(stamp, businessId, todayStart) : std::nullopt;
    if (kept) {
        progress.totals = kept->totals;
        progress.all = kept->debts;
        progress.done = true;
        return;
    }
    if (!progress.stamp && keeps) {
        // A write since the last reading: only the customers it wrote are read again. Each is
        // read by key, dearer than a range's entry, so a job reads a quarter of a range's.
        const int mostCustomers = std::max(1, customersPerJob / 4);
        std::optional<OverdueDebtCache::Reading> updated
            = broughtUpToDate(c, businessId, todayStart, stamp, mostCustomers);
        if (!updated)
            updated = fromDiskReading(c, businessId, todayStart, mostCustomers);
        if (updated) {
            progress.totals = updated->totals;
            progress.all = updated->debts;
            progress.done = true;
            OverdueDebtCache::shared().keep(stamp, businessId, todayStart, *updated);
            return;
        }
    }
    if (!progress.stamp) {
        startWholeReading(c, stamp, progress);
    } else if (!(*progress.stamp == stamp)) {
        // A write between two jobs: the ranges read so far may be out of date.
        if (progress.restarts < kOverdueRestarts) {
            const int restarts = progress.restarts + 1;
            progress = OverdueProgress {};
            startWholeReading(c, stamp, progress);
            progress.restarts = restarts;
        } else {
            progress.mixed = true;
            progress.stamp = stamp;
        }
    }
    QVector<Debt> part;
    progress.after = walkOverdueDebts(c, businessId, todayStart,
        Book::CustomerRange { progress.after, customersPerJob, std::nullopt }, part);
    ++progress.rangesRead;
    for (Debt &debt : part) {
        addToTotals(debt, progress.totals);
        // Appended one by one: the list grows by doubling, never by a copy per range.
        progress.debts.append(std::move(debt));
    }
    if (progress.after)
        return;
    progress.done = true;
    progress.all = std::make_shared<const QVector<Debt>>(std::exchange(progress.debts, {}));
    if (progress.mixed || !keeps)
        return;
    progress.toKeepOnDisk = progress.mark && progress.rangesRead > 1;
    OverdueDebtCache::shared().keep(
        stamp, businessId, todayStart, { progress.all, progress.totals, progress.mark });
}

/// How far keeping a business's whole reading on disk has come: a range of customers per job,
/// each read in the kept form (every credit that may be listed on any day) and written as a
/// part under the keeping's build, then what describes the parts.
struct DiskKeeping
{
    /// Where the change log stood at the keeping's first job.
    std::optional<db::OverdueChangeMark> mark;
    qint64 build = 0;
    std::optional<QByteArray> after;
    qint64 parts = 0;
};

/// One job of keeping the business's reading on disk; true once it is kept or given up (a
/// failed write, a file without a change log). The ledger may
/// change between two jobs: the parts are described as of the log's mark at the first job, and
/// every customer written after it is logged after it, so the reading that takes them brings
/// each such customer up to date from the ledger whatever state its part caught.
bool keepOverdueRange(SqliteConnection &c, const QString &businessId, qint64 todayStart,
    int customersPerJob, DiskKeeping &keeping)
{
    if (!keeping.mark) {
        keeping.mark = db::overdueChangeMark(c);
        if (!keeping.mark)
            return true;
        keeping.build = qint64(QRandomGenerator::global()->generate64() >> 1);
    }
    QVector<Debt> unused;
    QByteArray part;
    keeping.after = walkOverdueDebts(c, businessId, todayStart,
        Book::CustomerRange { keeping.after, customersPerJob, std::nullopt }, unused, &part);
    if (!writeKeptPart(c, businessId, ++keeping.parts, keeping.build, part))
        return true;
    if (keeping.after)
        return false;
    writeKeptPart(c, businessId, 0, keeping.build, keptHeader(keeping.parts, 0, *keeping.mark),
        keeping.parts);
    return true;
}

/// The keepings on disk under way, one per ledger and business at most, each with the future
/// that ends with it.
class RunningDiskKeepings
{
public:
    static RunningDiskKeepings &shared()
    {
        static RunningDiskKeepings running;
        return running;
    }

    /// A promise for a new keeping of the business in the ledger; none while one is under way.
    std::shared_ptr<QPromise<void>> begin(const db::AppDatabase *ledger, const QString &businessId)
    {
        QMutexLocker lock(&m_mutex);
        const Key key { quintptr(ledger), businessId };
        if (const auto at = m_running.constFind(key);
            at != m_running.constEnd() && !at->isFinished())
            return nullptr;
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        m_running.insert(key, promise->future());
        return promise;
    }

    QList<QFuture<void>> underWay()
    {
        QMutexLocker lock(&m_mutex);
        QList<QFuture<void>> futures;
        for (const QFuture<void> &future : std::as_const(m_running))
            if (!future.isFinished())
                futures << future;
        return futures;
    }

private:
    using Key = std::pair<quintptr, QString>;
    QMutex m_mutex;
    QHash<Key, QFuture<void>> m_running;
};

/// Keeps the business's reading on disk in the background, a range per job of the database
/// thread, behind whatever else waits for it; the promise ends with it. It stops once the
/// ledger it began on is closed or another is opened in its place.
QCoro::Task<void> keepOnDisk(QPointer<db::AppDatabase> ledger, db::DatabaseHandle database,
    QString businessId, qint64 todayStart, int customersPerJob,
    std::shared_ptr<QPromise<void>> promise)
{
    struct Finish
    {
        std::shared_ptr<QPromise<void>> promise;
        ~Finish() { promise->finish(); }
    } finish { std::move(promise) };
    const auto keeping = std::make_shared<DiskKeeping>();
    for (;;) {
        if (!ledger || database.database() != ledger.data())
            co_return;
        auto task
            = db::DatabaseHandle(ledger.data())
                  .transaction([businessId, todayStart, customersPerJob, keeping](
                                   SqliteConnection &c) {
                      return keepOverdueRange(c, businessId, todayStart, customersPerJob, *keeping);
                  });
        const Result<bool> done = co_await task;
        // A failed job (the ledger closed, a full disk) leaves nothing half kept: the parts of
        // an unfinished keeping are never read without what describes them.
        if (done.isFailure() || done.value())
            co_return;
    }
}

/// Starts keeping the finished whole reading on disk, unless it is not to be kept or a caller
/// that took part in it already did.
void startKeepingOnDisk(const db::DatabaseHandle &database, const QString &businessId,
    qint64 todayStart, int customersPerJob, OverdueProgress &finished)
{
    if (!finished.toKeepOnDisk)
        return;
    finished.toKeepOnDisk = false;
    db::AppDatabase *ledger = database.database();
    if (!ledger)
        return;
    if (auto promise = RunningDiskKeepings::shared().begin(ledger, businessId))
        startInBackground(keepOnDisk(QPointer<db::AppDatabase>(ledger), database, businessId,
                              todayStart, customersPerJob, std::move(promise)),
            QStringLiteral("⚠️ Vadesi geçen okuması diske yazılamadı: "),
            BackgroundFailure::line);
}

AppFailure overdueReadFailure(const AppException &failure)
{
    return db::messageOnlyFailure(failure, QStringLiteral("❌ Vadesi geçenler okunamadı: "),
        QStringLiteral("Vadesi geçen alacaklar yüklenemedi: {0}"));
}

/// A reading that a newer request took the place of, between two of its jobs.
AppFailure supersededFailure()
{
    return AppFailure(translate(QStringLiteral("Vadesi geçen alacaklar yüklenemedi: {0}"),
                          { translate(QStringLiteral("yerine daha yeni bir okuma başladı")) }),
        QStringLiteral("overdue_superseded"));
}

/// Work done in the job that finishes an overdue reading, on the ledger as that job sees it.
using OverdueFinish = std::function<void(SqliteConnection &, const OverdueProgress &)>;

/// Every debtor of the business with the overdue totals, read a range of customers per job of
/// the database thread (a kept reading of the ledger as it is in one job), asking `stillWanted`
/// (when given) before each job: once it says no the reading stops with the code
/// "overdue_superseded". `finish` (when given) runs in the job that completes the reading.
/// The whole readings under way that keep what they read, by connection, business, day and
/// range size: a second caller of the same reading (the home's at a start, the receivables
/// screen opened meanwhile) takes part in it instead of reading every customer a second time.
class RunningOverdueReadings
{
public:
    static RunningOverdueReadings &shared()
    {
        static RunningOverdueReadings running;
        return running;
    }

    std::shared_ptr<OverdueProgress> find(
        quint64 connection, const QString &businessId, qint64 todayStart, int customersPerJob)
    {
        QMutexLocker lock(&m_mutex);
        for (const Entry &e : m_entries) {
            if (e.connection != connection || e.businessId != businessId
                || e.todayStart != todayStart || e.customersPerJob != customersPerJob)
                continue;
            std::shared_ptr<OverdueProgress> progress = e.progress.lock();
            if (progress && !progress->done)
                return progress;
        }
        return nullptr;
    }

    void set(quint64 connection, const QString &businessId, qint64 todayStart, int customersPerJob,
        const std::shared_ptr<OverdueProgress> &progress)
    {
        QMutexLocker lock(&m_mutex);
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                            [&](const Entry &e) {
                                return e.progress.expired()
                                    || (e.connection == connection && e.businessId == businessId
                                        && e.todayStart == todayStart
                                        && e.customersPerJob == customersPerJob);
                            }),
            m_entries.end());
        m_entries.push_back({ connection, businessId, todayStart, customersPerJob, progress });
    }

private:
    struct Entry
    {
        quint64 connection = 0;
        QString businessId;
        qint64 todayStart = 0;
        int customersPerJob = 0;
        std::weak_ptr<OverdueProgress> progress;
    };
    QMutex m_mutex;
    std::vector<Entry> m_entries;
};

QCoro::Task<Result<std::shared_ptr<const OverdueProgress>>> readOverdueInRanges(
    db::DatabaseHandle database, QString businessId, qint64 todayStart, int customersPerJob,
    bool keeps, std::function<bool()> stillWanted, OverdueFinish finish = {})
{
    // The reading this caller drives: its own, or one under way that it joined at its first job.
    const auto reading
        = std::make_shared<std::shared_ptr<OverdueProgress>>(std::make_shared<OverdueProgress>());
    for (;;) {
        if (stillWanted && !stillWanted())
            co_return Failure(supersededFailure());
        auto job = [businessId, todayStart, customersPerJob, keeps, reading, finish](
                       SqliteConnection &c) {
            std::shared_ptr<OverdueProgress> &progress = *reading;
            const db::ChangeStamp stamp = db::changeStamp(c);
            if (keeps && !progress->stamp && !progress->done) {
                if (std::shared_ptr<OverdueProgress> running
                    = RunningOverdueReadings::shared().find(
                        stamp.connection, businessId, todayStart, customersPerJob))
                    progress = std::move(running);
            }
            readOverdueRange(c, businessId, todayStart, customersPerJob, keeps, stamp, *progress);
            if (keeps && progress->stamp && !progress->done)
                RunningOverdueReadings::shared().set(
                    stamp.connection, businessId, todayStart, customersPerJob, progress);
            if (progress->done && finish)
                finish(c, *progress);
            return progress->done;
        };
        auto task = database.transaction(std::move(job));
        const Result<bool> done = co_await task;
        if (done.isFailure())
            co_return Failure(overdueReadFailure(done.failure()));
        if (done.value()) {
            std::shared_ptr<OverdueProgress> finished = *reading;
            startKeepingOnDisk(database, businessId, todayStart, customersPerJob, *finished);
            co_return Success(std::shared_ptr<const OverdueProgress>(std::move(finished)));
        }
    }
}

/// Up to `limit` debtors after `after` (from the first without it) in the list's order, with
/// their customers. Only the page is put in order and only its customers are read; a customer
/// deleted meanwhile is passed over and the page filled from the ones after it.
OverduePage overduePageOf(SqliteConnection &c, const QVector<Debt> &debts,
    const std::optional<OverdueCursor> &after, int limit, const QDateTime &today,
    const QTimeZone &zone)
{
    std::vector<const Debt *> order;
    order.reserve(size_t(debts.size()));
    const Debt last = after ? Debt { after->customerId.toUtf8(), 0, 0, after->oldestDue } : Debt {};
    for (const Debt &debt : debts)
        if (!after || listedBefore(last, debt))
            order.push_back(&debt);
    const auto before = [](const Debt *a, const Debt *b) { return listedBefore(*a, *b); };
    OverduePage page;
    DayCounter days(zone, today.date());
    size_t from = 0;
    while (page.rows.size() < limit && from < order.size()) {
        const size_t upTo = std::min(order.size(), from + size_t(limit - page.rows.size()));
        std::partial_sort(
            order.begin() + qsizetype(from), order.begin() + qsizetype(upTo), order.end(), before);
        QStringList ids;
        for (size_t i = from; i < upTo; ++i)
            ids << QString::fromUtf8(order[i]->customer);
        QHash<QString, ReceivableCustomer> customers = liveCustomers(c, ids);
        for (size_t i = from; i < upTo; ++i) {
            const Debt &debt = *order[i];
            const QString &id = ids.at(qsizetype(i - from));
            const auto customer = customers.find(id);
            if (customer == customers.end())
                continue;
            page.rows.append({ std::move(*customer), debt.total, debt.count,
                days.daysSince(debt.oldestDue), days.dueDate(debt.oldestDue) });
            page.next = OverdueCursor { debt.oldestDue, id };
        }
        from = upTo;
    }
    if (from >= order.size())
        page.next.reset();
    return page;
}

/// The summaries of debts [from, upTo) whose customers are live (and kept by `keep` when
/// given), added in their order.
void appendSummaries(SqliteConnection &c, const QVector<Debt> &debts, qsizetype from,
    qsizetype upTo, const QDateTime &today, const QTimeZone &zone,
    const std::function<bool(const ReceivableCustomer &)> &keep,
    QVector<ReceivableSummary> &summaries)
{
    QStringList ids;
    ids.reserve(upTo - from);
    for (qsizetype i = from; i < upTo; ++i)
        ids << QString::fromUtf8(debts[i].customer);
    QHash<QString, ReceivableCustomer> customers = liveCustomers(c, ids);
    DayCounter days(zone, today.date());
    for (qsizetype i = from; i < upTo; ++i) {
        const Debt &debt = debts[i];
        const auto customer = customers.find(ids.at(i - from));
        if (customer == customers.end() || (keep && !keep(*customer)))
            continue;
        summaries.append({ std::move(*customer), debt.total, debt.count,
            days.daysSince(debt.oldestDue), days.dueDate(debt.oldestDue) });
    }
}

} // namespace

void ReceivablesRepository::forgetKeptReadings()
{
    OverdueDebtCache::shared().clear();
}

QCoro::Task<void> ReceivablesRepository::readingsKeptOnDisk()
{
    for (;;) {
        const QList<QFuture<void>> underWay = RunningDiskKeepings::shared().underWay();
        if (underWay.isEmpty())
            co_return;
        for (const QFuture<void> &future : underWay)
            co_await future;
    }
}

QCoro::Task<Result<QVector<ReceivableSummary>>> ReceivablesRepository::overdueByCustomer(
    QString businessId, std::function<bool()> stillWanted,
    std::function<bool(const ReceivableCustomer &)> keep)
{
    const QDateTime today = startOfToday();
    auto reading = readOverdueInRanges(m_database, businessId, today.toSecsSinceEpoch(),
        m_customersPerJob, m_keepsReadings, stillWanted);
    const Result<std::shared_ptr<const OverdueProgress>> read = co_await reading;
    if (read.isFailure())
        co_return Failure(read.failure());
    // The debtors' names and phones are read a range of debtors per job too, in customer order;
    // a last job puts the list in its order.
    const std::shared_ptr<const QVector<Debt>> debts = read.value()->all;
    const auto summaries = std::make_shared<QVector<ReceivableSummary>>();
    summaries->reserve(debts->size());
    // A debtor's name is read off the customer's row, dearer than a range's index entries.
    const qsizetype namesPerJob = std::max(1, m_customersPerJob / 4);
    for (qsizetype from = 0;; from += namesPerJob) {
        if (stillWanted && !stillWanted())
            co_return Failure(supersededFailure());
        auto job = [debts, summaries, from, namesPerJob, today, zone = m_zone, keep](
                       SqliteConnection &c) {
            if (from < debts->size()) {
                const qsizetype upTo = std::min(debts->size(), from + namesPerJob);
                appendSummaries(c, *debts, from, upTo, today, zone, keep, *summaries);
                return false;
            }
            // Most overdue first, customers as overdue in id order, in a job of its own: the
            // days overdue are whole days of a narrow range, so the positions are counted into
            // place by day (one pass, keeping the id order within a day; a comparison sort of
            // hundreds of thousands took a quarter of a second) and each summary moved once.
            int fewestDays = 0;
            int mostDays = 0;
            for (qsizetype i = 0; i < summaries->size(); ++i) {
                const int days = (*summaries)[i].maxDaysOverdue;
                fewestDays = i == 0 ? days : std::min(fewestDays, days);
                mostDays = i == 0 ? days : std::max(mostDays, days);
            }
            std::vector<qsizetype> order(size_t(summaries->size()));
            if (qint64(mostDays) - fewestDays < 1'000'000) {
                std::vector<qsizetype> starts(size_t(mostDays - fewestDays) + 2, 0);
                for (const ReceivableSummary &s : std::as_const(*summaries))
                    ++starts[size_t(mostDays - s.maxDaysOverdue) + 1];
                std::partial_sum(starts.begin(), starts.end(), starts.begin());
                for (qsizetype i = 0; i < summaries->size(); ++i)
                    order[size_t(starts[size_t(mostDays - (*summaries)[i].maxDaysOverdue)]++)] = i;
            } else {
                std::iota(order.begin(), order.end(), qsizetype(0));
                std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
                    return (*summaries)[a].maxDaysOverdue > (*summaries)[b].maxDaysOverdue;
                });
            }
            QVector<ReceivableSummary> sorted;
            sorted.reserve(summaries->size());
            for (const qsizetype i : order)
                sorted.append(std::move((*summaries)[i]));
            *summaries = std::move(sorted);
            return true;
        };
        auto task = m_database.transaction(std::move(job));
        const Result<bool> done = co_await task;
        if (done.isFailure())
            co_return Failure(overdueReadFailure(done.failure()));
        if (done.value()) {
            QVector<ReceivableSummary> all = std::move(*summaries);
            co_return Success(std::move(all));
        }
    }
}

QCoro::Task<Result<OverduePage>> ReceivablesRepository::overduePage(QString businessId,
    std::optional<OverdueCursor> after, int limit, std::function<bool()> stillWanted)
{
    const QDateTime today = startOfToday();
    // The page is made in the job that finishes the reading (the only one with a kept
    // reading), from the debts as that job sees the ledger.
    const auto page = std::make_shared<OverduePage>();
    auto reading = readOverdueInRanges(m_database, businessId, today.toSecsSinceEpoch(),
        m_customersPerJob, m_keepsReadings, std::move(stillWanted),
        [page, after, limit = std::max(limit, 1), today, zone = m_zone](
            SqliteConnection &c, const OverdueProgress &read) {
            *page = overduePageOf(c, *read.all, after, limit, today, zone);
        });
    const Result<std::shared_ptr<const OverdueProgress>> read = co_await reading;
    if (read.isFailure())
        co_return Failure(read.failure());
    OverduePage found = std::move(*page);
    co_return Success(std::move(found));
}

QCoro::Task<Result<OverdueTotals>> ReceivablesRepository::overdueTotals(
    QString businessId, std::function<bool()> stillWanted)
{
    // Not a sum of open amounts less payments: a credit marked paid that still shows an open
    // amount takes its share of the payments yet is never listed, so only the allocation
    // itself gives the figures the list adds up to. It reads the covering indexes alone, a
    // range of customers per job: a ledger of a million customers never holds the database
    // thread for long, and whatever else waits for it runs between two ranges.
    auto reading = readOverdueInRanges(m_database, businessId, startOfToday().toSecsSinceEpoch(),
        m_customersPerJob, m_keepsReadings, std::move(stillWanted));
    const Result<std::shared_ptr<const OverdueProgress>> read = co_await reading;
    if (read.isFailure())
        co_return Failure(read.failure());
    const OverdueTotals totals = read.value()->totals;
    co_return Success(totals);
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
