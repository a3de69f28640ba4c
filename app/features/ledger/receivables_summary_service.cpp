#include "features/ledger/receivables_summary_service.h"

#include "core/money.h"
#include "core/process_wide.h"
#include "database/database_handle.h"

#include <QHash>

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
    QHash<QString, qint64> dueBySale;
    for (const db::Row &r :
        c.query(QStringLiteral("SELECT sale_id, due_date FROM credits WHERE business_id = ? AND "
                               "deleted_at IS NULL AND sale_id IS NOT NULL AND "
                               "due_date IS NOT NULL ORDER BY rowid"),
            { businessId }))
        dueBySale.insert(r.at(0).toString(), r.at(1).toLongLong());

    const qint64 from = monthStart.toSecsSinceEpoch();
    const qint64 until = nextMonthStart.toSecsSinceEpoch();
    QHash<QString, Replay> replays;
    for (const db::Row &r : c.query(
             QStringLiteral("SELECT id, customer_id, sale_type, total_amount, sale_date FROM sales "
                            "WHERE business_id = ? AND deleted_at IS NULL AND "
                            "status <> 'cancelled' AND customer_id IS NOT NULL AND "
                            "sale_type IN ('credit', 'payment') ORDER BY sale_date, rowid"),
             { businessId })) {
        Replay &replay = replays[r.at(1).toString()];
        const double amount = r.at(3).toDouble();
        if (r.at(2).toString() == QLatin1String("credit")) {
            const auto due = dueBySale.constFind(r.at(0).toString());
            replay.credit(
                amount, due == dueBySale.constEnd() ? std::nullopt : std::optional<qint64>(*due));
        } else {
            const qint64 paidAt = r.at(4).toLongLong();
            replay.payment(amount, paidAt, paidAt >= from && paidAt < until);
        }
    }

    CollectionSummary summary { monthStart, 0, 0 };
    for (const Replay &replay : std::as_const(replays)) {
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
