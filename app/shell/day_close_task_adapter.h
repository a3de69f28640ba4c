#pragma once

// The close-the-day screen's work for tomorrow: the dashboard's own pending-task list for the
// current business and the signed-in user's standing in it (an unknown standing counts as staff
// without rights), with the same counts the dashboard uses.

#include "features/reports/day_close_tasks.h"

namespace kp {

class DashboardTaskSourceAdapter : public DayCloseTaskSource
{
public:
    QCoro::Task<QVector<DayCloseTask>> tasks(QString businessId) override;
};

} // namespace kp
