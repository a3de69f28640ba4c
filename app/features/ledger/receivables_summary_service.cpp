#include "features/ledger/receivables_summary_service.h"

#include "core/money.h"
#include "core/process_wide.h"
#include "database/database_handle.h"

#include <deque>

namespace kp {

using db::SqliteConnection;

namespace {

/// An open credit sale waiting to be settled.
struct OpenEntry
{
    double open = 0;
    std::optional<qint64> due;
};

/// One customer's replay.
struct Replay
{
    std::deque<OpenEntry> queue;
    double late = 0;

    void credit(double amount, std::optional<qint64> due) { queue.push_back({ amount, due }); }

    void payment(double amount, qint64 paidAt, bool inMonth)
    {
        // Every step is rounded to the kuruş, so a payment that settles credits of 0.1 and 0.2
        // exactly leaves neither a crumb of payment nor a crumb of open credit behind.
        while (balanceSign(amount) > 0 && !queue.empty()) {
            OpenEntry &entry = queue.front();
            const double take = std::min(amount, entry.open);
            if (inMonth && entry.due && *entry.due < paidAt)
                late = roundToKurus(late + take);
            entry.open = roundToKurus(entry.open - take);
            amount = roundToKurus(amount - take);
            if (balanceSign(entry.open) <= 0)
                queue.pop_front();
        }
    }
};

} // namespace

ReceivablesSummaryService::ReceivablesSummaryService(
    db::DatabaseHandle database, Clock &clock, QTimeZone zone)
    : m_database(std::move(database))
    , m_clock(clock)
    , m_zone(std::move(zone))
{ }

std::shared_ptr<ReceivablesSummaryService> ReceivablesSummaryService::instance()
{
    return processWide<ReceivablesSummaryService>(
        [] { return std::make_shared<ReceivablesSummaryService>(); });
}

void ReceivablesSummaryService::setInstance(std::shared_ptr<ReceivablesSummaryService> service)
{
    processWideSlot<ReceivablesSummaryService>() = std::move(service);
}

CollectionSummary ReceivablesSummaryService::summarize(SqliteConnection &c,
    const QString &businessId, const QDateTime &monthStart, const QDateTime &nextMonthStart)
{
    const qint64 from = monthStart.toSecsSinceEpoch();
    const qint64 until = nextMonthStart.toSecsSinceEpoch();
    // Only a payment inside the month adds to the late collections, so only the customers who
    // paid in the month are replayed, each from its own rows: the month's sales are found by
    // their date (the "+" keeps SQLite on the date index), a customer's by the customer index.
    QStringList payers;
    db::Statement paid(c.handle(),
        QStringLiteral("SELECT DISTINCT customer_id FROM sales WHERE +business_id = ? AND "
                       "sale_type = 'payment' AND deleted_at IS NULL AND status <> 'cancelled' "
                       "AND customer_id IS NOT NULL AND sale_date >= ? AND sale_date < ?"));
    paid.bindAll({ businessId, from, until });
    while (paid.step())
        payers << QString::fromUtf8(paid.columnUtf8(0));

    db::Statement events(c.handle(),
        QStringLiteral("SELECT id, sale_type, total_amount, sale_date FROM sales WHERE "
                       "customer_id = ? AND business_id = ? AND deleted_at IS NULL AND "
                       "status <> 'cancelled' AND sale_type IN ('credit', 'payment') "
                       "ORDER BY sale_date, rowid"));
    // The due date of a credit sale; when several live credits name the sale, the last one
    // written counts.
    db::Statement dueOf(c.handle(),
        QStringLiteral("SELECT due_date FROM credits WHERE sale_id = ? AND business_id = ? AND "
                       "deleted_at IS NULL AND due_date IS NOT NULL ORDER BY rowid DESC LIMIT 1"));
    CollectionSummary summary { monthStart, 0, 0 };
    for (const QString &customer : std::as_const(payers)) {
        Replay replay;
        events.reset();
        events.bindAll({ customer, businessId });
        while (events.step()) {
            const double amount = events.columnDouble(2);
            if (events.columnUtf8(1) == QByteArrayView("credit")) {
                dueOf.reset();
                dueOf.bindAll({ QString::fromUtf8(events.columnUtf8(0)), businessId });
                replay.credit(amount,
                    dueOf.step() ? std::optional<qint64>(dueOf.columnInt64(0)) : std::nullopt);
            } else {
                const qint64 paidAt = events.columnInt64(3);
                replay.payment(amount, paidAt, paidAt >= from && paidAt < until);
            }
        }
        if (isSettledAmount(replay.late))
            continue;
        summary.lateCollectedAmount = roundToKurus(summary.lateCollectedAmount + replay.late);
        summary.customerCount += 1;
    }
    return summary;
}

QCoro::Task<Result<CollectionSummary>> ReceivablesSummaryService::computeReceivablesSummary(
    QString businessId)
{
    const QDate today = m_clock.now().toTimeZone(m_zone).date();
    const QDate first(today.year(), today.month(), 1);
    const QDateTime monthStart(first, QTime(0, 0), m_zone);
    const QDateTime nextMonthStart(first.addMonths(1), QTime(0, 0), m_zone);
    auto job = [businessId, monthStart, nextMonthStart](SqliteConnection &c) {
        return summarize(c, businessId, monthStart, nextMonthStart);
    };
    auto task = m_database.transaction(std::move(job));
    auto result = co_await task;
    co_return db::withMessageOnly(std::move(result),
        QStringLiteral("❌ Tahsilat özeti hesaplanamadı: "),
        QStringLiteral("Tahsilat özeti hazırlanamadı: {0}"));
}

} // namespace kp
