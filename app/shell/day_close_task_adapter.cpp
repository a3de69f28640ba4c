/*
 * Builds the day-close task list from the dashboard's: it gathers the business mode, the team
 * standing and the low-stock count, hands them to buildDashboardTasks and pairs each resulting
 * text with its route.
 */
#include "shell/day_close_task_adapter.h"

#include "core/log.h"
#include "core/state_holders.h"
#include "features/business/business_service.h"
#include "features/business/team_service.h"
#include "features/home/dashboard_repository.h"
#include "features/home/dashboard_tasks.h"

#include <exception>

namespace kp {

QCoro::Task<QVector<DayCloseTask>> DashboardTaskSourceAdapter::tasks(QString businessId)
{
    QVector<DayCloseTask> out;
    try {
        StateHolders &holders = StateHolders::instance();
        const auto &business = holders.get<BusinessService>().currentBusiness();
        // The mode is read from the current business only, so any other id, or no current
        // business, counts as retail.
        const BusinessMode mode = business && business->id == businessId
            ? parseBusinessMode(business->businessMode)
            : BusinessMode::retail;
        const TeamService &team = holders.get<TeamService>();
        const bool known = team.state() == RolDurumu::biliniyor;
        auto counting = countLowStockProducts(db::DatabaseHandle(), businessId);
        const Result<int> lowStock = co_await counting;
        // A failed low-stock count goes on as 0, so the other tasks are still listed.
        auto building = buildDashboardTasks(DashboardTaskSources::defaults(), businessId,
            lowStock.isSuccess() ? lowStock.value() : 0, mode, known,
            known ? std::optional<Yetkiler>(team.membership()) : std::nullopt);
        const QVector<DashboardTask> tasks = co_await building;
        // Each entry captures kind and count by value, because its text is built when called,
        // after t is gone.
        for (const DashboardTask &t : tasks)
            out.append({ [kind = t.kind, count = t.count] { return panelGorevText(kind, count); },
                t.route });
    } catch (const std::exception &e) {
        // A failure while building the list leaves it empty; the day's figures still show.
        logLine(QStringLiteral("⚠️ Gün sonu görevleri oluşturulamadı: ")
            + QString::fromUtf8(e.what()));
        out.clear();
    }
    co_return out;
}

} // namespace kp
