#pragma once

// The work left for tomorrow on the close-the-day screen: the pending tasks the home dashboard
// lists (sync conflicts, overdue collections, open orders, critical stock, handovers waiting).
// The dashboard's rules live in a later feature, so this feature asks through this interface
// and the shell installs the dashboard's own list behind it.

#include <QString>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kp {

struct DayCloseTask
{
    /// The task's text in the current language, count included.
    std::function<QString()> text;
    /// The screen that resolves it.
    QString route;
};

class DayCloseTaskSource
{
public:
    virtual ~DayCloseTaskSource() = default;
    /// The pending tasks of the business for the signed-in user's standing; empty when they
    /// cannot be built. Never throws.
    virtual QCoro::Task<QVector<DayCloseTask>> tasks(QString businessId) = 0;

    /// The installed source; none lists no task.
    static std::shared_ptr<DayCloseTaskSource> instance();
    static void setInstance(std::shared_ptr<DayCloseTaskSource> source);
};

} // namespace kp
