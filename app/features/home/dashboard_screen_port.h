#pragma once

// What the dashboard screen asks of the app's dashboard figures: loads, the sync-and-reload,
// the context the figures depend on, the task list and the staff member's day. The app hands
// the screen DashboardController behind this interface; tests hand it a recording fake, so the
// screen's timing rules are tested without a database.

#include "features/business/team_role.h"
#include "features/home/dashboard_staff_today.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kp {

class DashboardScreenPort
{
public:
    virtual ~DashboardScreenPort() = default;

    /// The business's figures from the local ledger; completes when they are in.
    virtual QCoro::Task<void> load(QString businessId) = 0;
    /// Syncs the business with the backend (a failure is only logged), then loads again.
    virtual QCoro::Task<void> syncAndRefresh(QString businessId) = 0;
    /// Syncs the business with the backend (a failure is only logged) without loading: what
    /// the sync writes reloads the figures as any other write does.
    virtual QCoro::Task<void> sync(QString businessId) = 0;
    /// The mode and the standing the figures depend on; reloads what they change.
    virtual void updateContext(
        const QString &businessId, bool wholesale, bool roleKnown, const Yetkiler &rights)
        = 0;
    /// Rebuilds the task list and the checklist from the current figures.
    virtual void refreshTasks(const QString &businessId) = 0;
    /// The staff member's day; counts that fail fall back (0 records, no van, unknown handover).
    virtual QCoro::Task<StaffTodaySummary> loadStaffToday(
        QString businessId, bool wholesale, QString userId)
        = 0;
};

/// The app's dashboard figures (DashboardController) behind the screen's interface.
std::shared_ptr<DashboardScreenPort> defaultDashboardScreenPort();

} // namespace kp
