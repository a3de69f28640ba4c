/*
 * Works out how much of the current month's payments one business collected late. The asynchronous
 * entry fixes the month's bounds in the service's time zone and runs the static read as a database
 * job. When that read reports the kept figures as not yet complete, a ReceivablesRepository builds
 * them and the same job runs a second time. The shared instance sits in a process-wide slot that
 * can be replaced.
 */
#include "features/ledger/receivables_summary_service.h"

#include "core/money.h"
#include "core/process_wide.h"
#include "database/database_handle.h"
#include "database/migrations/overdue_figures.h"
#include "features/ledger/receivables_repository.h"

#include <QHash>

namespace kp {

using db::SqliteConnection;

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
    CollectionSummary summary { monthStart, 0, 0, std::nullopt };
    const std::optional<db::OverdueFiguresProgress> progress = db::overdueFiguresProgress(c);
    // No progress record counts as a share of 0.0. In both cases the sums are left unread, because
    // a partly filled table would give too low a figure.
    if (!progress || !progress->complete) {
        summary.building = progress ? progress->share() : 0.0;
        return summary;
    }
    // The late part of every payment is kept with the payment (overdue_figures.h): the month's
    // are added per customer in whole kuruş, off the index of the month's payments.
    db::Statement late(c,
        QStringLiteral("SELECT customer_id, late_kurus FROM overdue_payment_figures WHERE "
                       "business_id = ? AND paid_at >= ? AND paid_at < ?"));
    late.bindText(1, businessId);
    late.bindInt64(2, monthStart.toSecsSinceEpoch());
    late.bindInt64(3, nextMonthStart.toSecsSinceEpoch());
    QHash<QByteArray, qint64> byCustomer;
    while (late.step())
        byCustomer[late.columnUtf8(0).toByteArray()] += late.columnInt64(1);
    qint64 kurus = 0;
    for (const qint64 customerKurus : std::as_const(byCustomer)) {
        // A customer whose late parts add up to zero is not counted. Sums of 1250, 0 and 300 kuruş
        // give 1550, so 15.50 from two customers.
        if (customerKurus == 0)
            continue;
        kurus += customerKurus;
        summary.customerCount += 1;
    }
    summary.lateCollectedAmount = double(kurus) / 100.0;
    return summary;
}

QCoro::Task<Result<CollectionSummary>> ReceivablesSummaryService::computeReceivablesSummary(
    QString businessId)
{
    // The moment is moved into the zone before its date is taken: 22:30 UTC on 31 January is
    // already 1 February at UTC+3.
    const QDate today = m_clock.now().toTimeZone(m_zone).date();
    const QDate first(today.year(), today.month(), 1);
    const QDateTime monthStart(first, QTime(0, 0), m_zone);
    const QDateTime nextMonthStart(first.addMonths(1), QTime(0, 0), m_zone);
    // The bounds are captured by value, so the run after a build reads the same month even if
    // midnight passes meanwhile.
    auto job = [businessId, monthStart, nextMonthStart](SqliteConnection &c) {
        return summarize(c, businessId, monthStart, nextMonthStart);
    };
    auto task = m_database.job(job);
    auto result = co_await task;
    // Until the overdue figures are first built there is no figure: the card waits for the
    // build (which the collection screen shows) and reads it then.
    if (result.isSuccess() && result.value().building) {
        ReceivablesRepository repository(m_database, m_clock, m_zone);
        auto build = repository.buildFigures();
        const Result<db::OverdueFiguresProgress> built = co_await build;
        // A failed build replaces the earlier success, so the caller gets the failure and not a
        // summary without a figure.
        if (built.isFailure()) {
            result = Failure(built.failure());
        } else {
            auto again = m_database.job(job);
            result = co_await again;
        }
    }
    co_return db::withMessageOnly(std::move(result),
        QStringLiteral("❌ Tahsilat özeti hesaplanamadı: "),
        QStringLiteral("Tahsilat özeti hazırlanamadı: {0}"));
}

} // namespace kp
