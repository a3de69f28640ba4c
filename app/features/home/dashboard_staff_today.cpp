/*
 * Gathers a staff member's day from up to three independent reads folded into one summary. The
 * default sources tie the reads to a database handle and the cash handover service, while
 * loadStaffToday works with whichever sources it is handed. Each read runs in a guard coroutine
 * that turns an exception into a fallback value, so one broken read leaves the others' figures
 * intact.
 */
#include "features/home/dashboard_staff_today.h"

#include "core/clock.h"
#include "features/field/van_stock_counts.h"
#include "features/home/dashboard_repository.h"

namespace kp {

StaffTodaySources StaffTodaySources::defaults(db::DatabaseHandle database)
{
    StaffTodaySources s;
    s.recordCount = [database](QString businessId, QString userId) {
        // The clock is read at each call, not when the sources are made, so sources kept past
        // midnight ask with the new time.
        return countTodayRecords(database, businessId, userId, Clock::system().now());
    };
    s.vanItemCount = [database](QString businessId, QString userId) {
        return countVanItems(database, businessId, userId);
    };
    s.handoverState = [](QString businessId, QString userId) {
        return CashHandoverService::instance().todayState(businessId, userId);
    };
    return s;
}

namespace {

// The sources come by value so that the coroutine frame owns the function while the read is
// suspended. A failed result and a throw both give 0, the same as a day without records.
QCoro::Task<int> guardedRecordCount(StaffTodaySources sources, QString businessId, QString userId)
{
    try {
        QCoro::Task<Result<int>> counting = sources.recordCount(businessId, userId);
        const Result<int> count = co_await counting;
        co_return count.isSuccess() ? count.value() : 0;
    } catch (...) {
        co_return 0;
    }
}

QCoro::Task<std::optional<int>> guardedVanItems(
    StaffTodaySources sources, QString businessId, QString userId)
{
    try {
        QCoro::Task<std::optional<int>> counting = sources.vanItemCount(businessId, userId);
        co_return co_await counting;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<KasaTeslimDurumu> guardedHandover(
    StaffTodaySources sources, QString businessId, QString userId)
{
    try {
        QCoro::Task<KasaTeslimDurumu> reading = sources.handoverState(businessId, userId);
        co_return co_await reading;
    } catch (...) {
        co_return KasaTeslimDurumu::bilinmiyor;
    }
}

} // namespace

QCoro::Task<StaffTodaySummary> loadStaffToday(
    StaffTodaySources sources, QString businessId, BusinessMode mode, QString userId)
{
    const bool wholesale = mode == BusinessMode::wholesale;
    // The three reads start together; the van and the handover only in wholesale.
    auto records = guardedRecordCount(sources, businessId, userId);
    // Outside wholesale both stay empty and the summary keeps its defaults: no van count and a
    // handover state of bilinmiyor.
    std::optional<QCoro::Task<std::optional<int>>> van;
    std::optional<QCoro::Task<KasaTeslimDurumu>> handover;
    if (wholesale) {
        van.emplace(guardedVanItems(sources, businessId, userId));
        handover.emplace(guardedHandover(sources, businessId, userId));
    }
    StaffTodaySummary summary;
    summary.recordCount = co_await records;
    if (van)
        summary.vanItemCount = co_await *van;
    if (handover)
        summary.handoverState = co_await *handover;
    co_return summary;
}

} // namespace kp
