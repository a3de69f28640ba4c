#pragma once

// A staff member's own day on the dashboard: how many records they wrote today, what is in
// their van and the state of today's cash handover. The last two exist only in a wholesale
// business; each part that fails gives its fallback instead of failing the whole.

#include "features/business/business_mode.h"
#include "features/field/cash_handover_service.h"

#include "database/database_handle.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

struct StaffTodaySummary
{
    int recordCount = 0;
    /// None outside wholesale, without an open van day, or when it cannot be read.
    std::optional<int> vanItemCount;
    KasaTeslimDurumu handoverState = KasaTeslimDurumu::bilinmiyor;
    bool operator==(const StaffTodaySummary &) const = default;
};

/// The three reads behind the summary, each of (business id, user id).
struct StaffTodaySources
{
    std::function<QCoro::Task<Result<int>>(QString, QString)> recordCount;
    std::function<QCoro::Task<std::optional<int>>(QString, QString)> vanItemCount;
    std::function<QCoro::Task<KasaTeslimDurumu>(QString, QString)> handoverState;

    static StaffTodaySources defaults(db::DatabaseHandle database = {});
};

/// The summary of the user's day; the van and the handover are asked only in wholesale.
QCoro::Task<StaffTodaySummary> loadStaffToday(
    StaffTodaySources sources, QString businessId, BusinessMode mode, QString userId);

} // namespace kp
