/*
 * Keeps one process-wide task source in a function-local static that starts out null, replaced by
 * the setter and shared by the getter.
 */
#include "features/reports/day_close_tasks.h"

namespace kp {

namespace {
std::shared_ptr<DayCloseTaskSource> &installed()
{
    static std::shared_ptr<DayCloseTaskSource> source;
    return source;
}
} // namespace

std::shared_ptr<DayCloseTaskSource> DayCloseTaskSource::instance()
{
    return installed();
}

void DayCloseTaskSource::setInstance(std::shared_ptr<DayCloseTaskSource> source)
{
    installed() = std::move(source);
}

} // namespace kp
