#include "features/ledger/receivables_repository.h"

#include "features/ledger/database_job.h"
#include "shared/translation_service.h"

#include "database/record_statements.h"

#include <algorithm>

namespace kp {

using db::SqliteConnection;

namespace {

/// One credit as the allocation sees it.
struct Claim
{
    QString id;
    double open = 0;
    std::optional<qint64> due;
    qint64 created = 0;
};

/// Due-date order: credits with a due date first, earliest first; then the others, oldest
/// first. Ties keep the order the credits were written in.
bool allocatedBefore(const Claim &a, const Claim &b)
{
    if (a.due && b.due)
        return *a.due < *b.due;
    if (a.due != b.due)
        return bool(a.due);
    return a.created < b.created;
}

/// The allocation of payments to credits, for the credits matching `scope` (an SQL condition on
/// credits, or empty for every credit of the business).
QHash<QString, double> allocate(SqliteConnection &c, const QString &businessId,
    const QString &scope = {}, const QVariantList &scopeArgs = {})
{
    const QString scoped = scope.isEmpty() ? QString() : QStringLiteral(" AND ") + scope;
    QHash<QString, double> pools;
    for (const db::Row &r : c.query(
             QStringLiteral("SELECT customer_id, SUM(total_amount) FROM sales WHERE business_id = ? "
                            "AND deleted_at IS NULL AND status <> 'cancelled' AND "
                            "sale_type = 'payment' AND customer_id IS NOT NULL")
                 + scoped + QStringLiteral(" GROUP BY customer_id"),
             QVariantList { businessId } + scopeArgs))
        pools.insert(r.at(0).toString(), r.at(1).toDouble());

    QHash<QString, QVector<Claim>> claims;
    for (const db::Row &r : c.query(
             QStringLiteral("SELECT id, customer_id, total_amount, paid_amount, due_date, created_at "
                            "FROM credits WHERE business_id = ? AND deleted_at IS NULL AND "
                            "status <> 'cancelled'")
                 + scoped + QStringLiteral(" ORDER BY rowid"),
             QVariantList { businessId } + scopeArgs)) {
        const QVariant due = r.at(4);
        claims[r.at(1).toString()].append({ r.at(0).toString(),
            std::max(0.0, r.at(2).toDouble() - r.at(3).toDouble()),
            due.isValid() ? std::optional<qint64>(due.toLongLong()) : std::nullopt,
            r.at(5).toLongLong() });
    }

    QHash<QString, double> remaining;
    remaining.reserve(claims.size() * 4);
    for (auto group = claims.begin(); group != claims.end(); ++group) {
        std::stable_sort(group->begin(), group->end(), allocatedBefore);
        double pool = pools.value(group.key(), 0.0);
        for (const Claim &claim : *group) {
            const double take = std::min(pool, claim.open);
            remaining.insert(claim.id, claim.open - take);
            pool -= take;
        }
    }
    return remaining;
}

} // namespace

ReceivablesRepository::ReceivablesRepository(db::AppDatabase &db, Clock &clock, QTimeZone zone)
    : m_db(db)
    , m_clock(clock)
    , m_zone(std::move(zone))
{
}

QDateTime ReceivablesRepository::startOfToday() const
{
    return QDateTime(m_clock.now().toTimeZone(m_zone).date(), QTime(0, 0), m_zone);
}

QHash<QString, double> ReceivablesRepository::remainingByCredit(
    SqliteConnection &c, const QString &businessId)
{
    return allocate(c, businessId);
}

QVector<OpenCreditRow> ReceivablesRepository::openCredits(SqliteConnection &c,
    const QString &businessId, const Window &window, const QTimeZone &zone, const QDate &today,
    bool countDays)
{
    QString where = QStringLiteral(
        "business_id = ? AND deleted_at IS NULL AND status NOT IN ('paid', 'cancelled') AND "
        "due_date IS NOT NULL AND customer_id IN (SELECT id FROM customers WHERE deleted_at IS NULL)");
    QVariantList args { businessId };
    if (window.from) {
        where += QStringLiteral(" AND due_date >= ?");
        args << *window.from;
    }
    where += window.boundInclusive ? QStringLiteral(" AND due_date <= ?")
                                   : QStringLiteral(" AND due_date < ?");
    args << window.bound;

    const QVector<db::Credit> credits
        = db::selectRecords<db::Credit>(c, where, args, QStringLiteral("rowid"));
    if (credits.isEmpty())
        return {};
    const QString ofCandidates
        = QStringLiteral("customer_id IN (SELECT customer_id FROM credits WHERE ") + where
        + QLatin1Char(')');
    QHash<QString, db::Customer> customers;
    for (const db::Customer &customer : db::selectRecords<db::Customer>(c,
             QStringLiteral("id IN (SELECT customer_id FROM credits WHERE ") + where
                 + QLatin1Char(')'),
             args))
        customers.insert(customer.id, customer);
    const QHash<QString, double> remaining = allocate(c, businessId, ofCandidates, args);

    QVector<OpenCreditRow> rows;
    for (const db::Credit &credit : credits) {
        const double left = remaining.value(
            credit.id, std::max(0.0, credit.totalAmount - credit.paidAmount));
        const auto customer = customers.constFind(credit.customerId);
        if (left <= kListedAbove || customer == customers.constEnd())
            continue;
        int days = 0;
        if (countDays) {
            const QDate dueDay
                = QDateTime::fromSecsSinceEpoch(credit.dueDate->toSecsSinceEpoch(), zone).date();
            days = int(dueDay.daysTo(today));
        }
        rows.append({ credit, *customer, left, days });
    }
    return rows;
}

QCoro::Task<Result<QVector<OpenCreditRow>>> ReceivablesRepository::overdueCredits(
    QString businessId)
{
    const QDateTime today = startOfToday();
    auto job = [businessId, today, zone = m_zone](SqliteConnection &c) {
        QVector<OpenCreditRow> rows = openCredits(
            c, businessId, { std::nullopt, today.toSecsSinceEpoch(), false }, zone, today.date(), true);
        std::stable_sort(rows.begin(), rows.end(), [](const OpenCreditRow &a, const OpenCreditRow &b) {
            return a.daysOverdue > b.daysOverdue;
        });
        return rows;
    };
    auto task = runDatabaseJob(m_db, std::move(job),
        loggedFailure(QStringLiteral("❌ Vadesi geçenler okunamadı: "),
            QStringLiteral("Vadesi geçen alacaklar yüklenemedi: {0}")));
    auto result = co_await task;
    co_return result;
}

QCoro::Task<Result<QVector<OpenCreditRow>>> ReceivablesRepository::upcomingReceivables(
    QString businessId)
{
    const QDateTime today = startOfToday();
    // The seventh day's midnight, by the calendar: a clock change in between moves it with
    // the shop's clocks.
    const QDateTime limit(today.date().addDays(kUpcomingDays), QTime(0, 0), m_zone);
    auto job = [businessId, today, limit, zone = m_zone](SqliteConnection &c) {
        QVector<OpenCreditRow> rows = openCredits(c, businessId,
            { today.toSecsSinceEpoch(), limit.toSecsSinceEpoch(), true }, zone, today.date(), false);
        std::stable_sort(rows.begin(), rows.end(), [](const OpenCreditRow &a, const OpenCreditRow &b) {
            return *a.credit.dueDate < *b.credit.dueDate;
        });
        return rows;
    };
    auto task = runDatabaseJob(m_db, std::move(job),
        loggedFailure(QStringLiteral("❌ Yaklaşan vadeler okunamadı: "),
            QStringLiteral("Yaklaşan vadeler yüklenemedi: {0}")));
    auto result = co_await task;
    co_return result;
}

QCoro::Task<Result<QVector<ReceivableSummary>>> ReceivablesRepository::overdueByCustomer(
    QString businessId)
{
    auto task = overdueCredits(businessId);
    auto rows = co_await task;
    if (rows.isFailure())
        co_return Failure(rows.failure());
    co_return Success(summarize(rows.value()));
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
