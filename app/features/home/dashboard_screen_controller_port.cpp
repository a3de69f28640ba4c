#include "features/home/dashboard_controller.h"
#include "features/home/dashboard_screen_port.h"

#include <QPointer>

namespace kp {

namespace {

/// The app's DashboardController behind the screen's interface. The controller lives for the
/// whole run, but a pointer is checked anyway: after the holders are disposed (the app closing)
/// every call does nothing.
class ControllerPort : public DashboardScreenPort
{
public:
    explicit ControllerPort(DashboardController &controller)
        : m_controller(&controller)
    { }

    QCoro::Task<void> load(QString businessId) override
    {
        if (!m_controller)
            co_return;
        QCoro::Task<void> loading = m_controller->loadAsync(businessId);
        co_await loading;
    }
    QCoro::Task<void> syncAndRefresh(QString businessId) override
    {
        if (!m_controller)
            co_return;
        QCoro::Task<void> syncing = m_controller->syncAndRefreshAsync(businessId);
        co_await syncing;
    }
    QCoro::Task<void> sync(QString businessId) override
    {
        if (!m_controller)
            co_return;
        QCoro::Task<void> syncing = m_controller->syncAsync(businessId);
        co_await syncing;
    }
    void updateContext(
        const QString &businessId, bool wholesale, bool roleKnown, const Yetkiler &rights) override
    {
        if (m_controller)
            m_controller->setContext(businessId,
                wholesale ? BusinessMode::wholesale : BusinessMode::retail, roleKnown, rights);
    }
    void refreshTasks(const QString &businessId) override
    {
        if (m_controller)
            m_controller->refreshTasks(businessId);
    }
    QCoro::Task<StaffTodaySummary> loadStaffToday(QString businessId, bool, QString userId) override
    {
        // The controller reads the van and the handover only in wholesale, by the mode the
        // screen handed it with the context.
        QPointer<DashboardController> controller = m_controller;
        if (!controller)
            co_return StaffTodaySummary {};
        QCoro::Task<void> loading = controller->loadStaffTodayAsync(businessId, userId);
        co_await loading;
        co_return controller ? controller->staffToday() : StaffTodaySummary {};
    }

private:
    QPointer<DashboardController> m_controller;
};

} // namespace

std::shared_ptr<DashboardScreenPort> defaultDashboardScreenPort()
{
    return std::make_shared<ControllerPort>(StateHolders::instance().get<DashboardController>());
}

} // namespace kp
