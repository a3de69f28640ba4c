#pragma once

// How much of this month's payments went to credits that were already overdue when paid. Each
// customer's credit sales and payments are replayed in date order: a payment settles the
// oldest open credit sales first, and the part that settles a credit whose due date had passed
// (to the second) counts as a late collection when the payment falls in this month. The writers
// keep each payment's late part with the record (database/migrations/overdue_figures.h); the
// month's figure is their sum.

#include "core/clock.h"
#include "core/result.h"

#include "database/app_database.h"
#include "database/database_handle.h"

#include <QDateTime>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kp {

/// The month's late collections.
struct CollectionSummary
{
    /// Local midnight of the 1st of the current month.
    QDateTime monthStart;
    double lateCollectedAmount = 0;
    /// Customers whose share of the late collections is not zero.
    int customerCount = 0;
    /// While the overdue figures are first built: the share built so far, and no figure known.
    std::optional<double> building;
};

class ReceivablesSummaryService
{
public:
    explicit ReceivablesSummaryService(db::DatabaseHandle database = {},
        Clock &clock = Clock::system(), QTimeZone zone = QTimeZone::systemTimeZone());

    /// The process-wide service.
    static std::shared_ptr<ReceivablesSummaryService> instance();
    /// Replaces the process-wide service (tests); none makes the next instance() anew.
    static void setInstance(std::shared_ptr<ReceivablesSummaryService> service);

    /// The summary of the current month. A failure carries only "Tahsilat özeti hazırlanamadı:
    /// {0}".
    QCoro::Task<Result<CollectionSummary>> computeReceivablesSummary(QString businessId);

    /// The month's figure [start, end) from the late parts the writers keep, in one short read.
    static CollectionSummary summarize(db::SqliteConnection &c, const QString &businessId,
        const QDateTime &monthStart, const QDateTime &nextMonthStart);

private:
    db::DatabaseHandle m_database;
    Clock &m_clock;
    QTimeZone m_zone;
};

} // namespace kp
