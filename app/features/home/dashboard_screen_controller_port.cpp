#include "features/home/dashboard_screen_port.h"

namespace kp {

namespace {

// Replaced by the adapter over DashboardController once it is merged.
class PendingPort : public DashboardScreenPort
{
public:
    QCoro::Task<void> load(QString) override { co_return; }
    QCoro::Task<void> syncAndRefresh(QString) override { co_return; }
    void updateContext(const QString &, bool, bool, const Yetkiler &) override { }
    void refreshTasks(const QString &) override { }
    QCoro::Task<StaffTodayFigures> loadStaffToday(QString, bool, QString) override
    {
        co_return StaffTodayFigures {};
    }
};

} // namespace

std::shared_ptr<DashboardScreenPort> defaultDashboardScreenPort()
{
    return std::make_shared<PendingPort>();
}

} // namespace kp
