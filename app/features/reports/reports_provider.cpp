/*
 * Loads the report of one business in the background and publishes it as one set of figures. The
 * chosen period or custom range is resolved when a load starts, and the database job works on its
 * own copies of the range and the business id. When the job ends, the newest load stores the
 * figures, derives the totals and signals the figures before the state.
 */
#include "features/reports/reports_provider.h"

#include "core/background_task.h"
#include "core/translation_service.h"

#include <QPointer>

namespace kp {

ReportTotals applyTotals(
    const QVector<ReportSaleRow> &sales, const std::optional<PeriodTotals> &periodTotals)
{
    if (periodTotals)
        return { periodTotals->salesAmount, periodTotals->paymentsAmount, periodTotals->salesCount,
            periodTotals->paymentsCount };
    // Rows of 100 credit, 50 cash and 30 payment give sales of 150 and payments of 30. The list is
    // capped, so over a very long range these sums cover the newest rows only.
    ReportTotals sums;
    for (const ReportSaleRow &s : sales) {
        if (s.saleType == QLatin1String("credit") || s.saleType == QLatin1String("cash"))
            sums.salesAmount += s.amount;
        else if (s.saleType == QLatin1String("payment"))
            sums.paymentsAmount += s.amount;
    }
    return sums;
}

ReportsProvider::ReportsProvider(db::DatabaseHandle database, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_database(std::move(database))
    , m_clock(clock)
{ }

void ReportsProvider::setBusinessId(const QString &id)
{
    if (id == m_businessId)
        return;
    m_businessId = id;
    emit businessIdChanged();
}

void ReportsProvider::load()
{
    startInBackground(loadAsync(), QStringLiteral("Rapor yüklenemedi: "));
}

void ReportsProvider::setPeriod(Period period)
{
    // The cast relies on both enums listing their members in the same order.
    setReportPeriod(ReportPeriod(period));
    load();
}

void ReportsProvider::setReportPeriod(ReportPeriod period)
{
    m_period = period;
    m_rangeStart = {};
    m_rangeEnd = {};
    emit rangeChanged();
}

void ReportsProvider::setCustomRange(const QDate &first, const QDate &last)
{
    if (!first.isValid() || !last.isValid())
        return;
    // Dates given in reverse order are swapped, so the range does not end before it starts.
    const ReportRange r = customRange(std::min(first, last), std::max(first, last));
    m_rangeStart = r.start;
    m_rangeEnd = r.end;
    emit rangeChanged();
    load();
}

ReportRange ReportsProvider::rangeInForce() const
{
    if (hasCustomRange())
        return { m_rangeStart, m_rangeEnd };
    return periodRange(m_period, m_clock.now().toLocalTime());
}

void ReportsProvider::setState(State state)
{
    m_state = state;
    emit stateChanged();
}

QCoro::Task<> ReportsProvider::loadAsync()
{
    if (m_businessId.isEmpty())
        co_return;
    const quint64 generation = ++m_generation;
    setState(Loading);
    QPointer<ReportsProvider> self(this);
    auto reading
        = m_database.job([businessId = m_businessId, range = rangeInForce()](
                             db::SqliteConnection &c) { return readReport(c, businessId, range); },
            { AppFailure(translate(QStringLiteral("Rapor yüklenemedi")),
                QStringLiteral("report_load_failed")) });
    Result<ReportSnapshot> read = co_await reading;
    // The pointer is tested first: the provider may be destroyed during the wait, and m_generation
    // could not be read then.
    if (!self || generation != m_generation)
        co_return; // a newer load owns the figures now
    if (read.isFailure()) {
        setState(Error);
        co_return;
    }
    m_figures = read.takeValue();
    m_totals = applyTotals(m_figures.sales, m_figures.periodTotals);
    if (m_figures.lowStock) {
        m_lowStock = *m_figures.lowStock;
        m_lowStockCount = m_figures.lowStockCount;
    }
    emit figuresChanged();
    setState(Loaded);
}

} // namespace kp
