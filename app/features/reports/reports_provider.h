#pragma once

// The app's one reports state: for the current business and a period or a custom range it
// holds the sales and payment totals with their counts, the daily sales trend, the five best
// sellers, the stock value per category, the customers who owe, the products at or below their
// minimum stock and the expenses. The root creates it once and keeps it for the whole run, so
// the chosen period and the figures survive leaving and reopening the reports screen.
//
//   ReportsProvider.businessId = BusinessService.currentBusinessId
//   ReportsProvider.setPeriod(ReportsProvider.Monthly)   // loads
//
// Every load notifies twice: when it starts (state Loading) and when it ends (Loaded, or Error
// with the previous figures kept). Overlapping loads: each load takes a new generation, and a
// load that ends after a newer one started writes nothing and does not notify, so the figures
// of two periods or two businesses never mix.

#include "core/clock.h"
#include "core/state_holders.h"
#include "features/reports/report_period.h"
#include "features/reports/reports_repository.h"

#include "database/database_handle.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kp {

/// The sales and payments of a range.
struct ReportTotals
{
    double salesAmount = 0;
    double paymentsAmount = 0;
    int salesCount = 0;
    int paymentsCount = 0;
    bool operator==(const ReportTotals &) const = default;
};

/// The period totals when they were read; else the sums of the listed rows and no counts.
ReportTotals applyTotals(
    const QVector<ReportSaleRow> &sales, const std::optional<PeriodTotals> &periodTotals);

class ReportsProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    KP_STATE_HOLDER_SINGLETON(ReportsProvider)

    /// Initial until the first load; Loading while one runs; Loaded, or Error (previous
    /// figures kept) after it.
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    /// The business reported on; the screen writes it before loading.
    Q_PROPERTY(QString businessId READ businessId WRITE setBusinessId NOTIFY businessIdChanged)
    /// The chosen period (Weekly at first); a custom range overrides it while set.
    Q_PROPERTY(Period period READ period NOTIFY rangeChanged)
    /// A custom range is in force.
    Q_PROPERTY(bool hasCustomRange READ hasCustomRange NOTIFY rangeChanged)
    /// The custom range's first second and last second; invalid without one.
    Q_PROPERTY(QDateTime rangeStart READ rangeStart NOTIFY rangeChanged)
    Q_PROPERTY(QDateTime rangeEnd READ rangeEnd NOTIFY rangeChanged)
    /// The range of the figures shown; invalid before the first load.
    Q_PROPERTY(QDateTime loadedStart READ loadedStart NOTIFY figuresChanged)
    Q_PROPERTY(QDateTime loadedEnd READ loadedEnd NOTIFY figuresChanged)

public:
    enum State { Initial, Loading, Loaded, Error };
    Q_ENUM(State)
    /// The order of kp::ReportPeriod.
    enum Period { Daily, Weekly, Monthly, Yearly };
    Q_ENUM(Period)

    /// An empty handle reads the open gate's ledger; "now" is the clock's. There is no default
    /// constructor on purpose: Qt 6.4 would build QML's singleton with it, a second holder
    /// beside the root's, instead of asking create() for the root's one.
    explicit ReportsProvider(
        db::DatabaseHandle database, Clock &clock = Clock::system(), QObject *parent = nullptr);

    State state() const { return m_state; }
    QString businessId() const { return m_businessId; }
    void setBusinessId(const QString &id);
    Period period() const { return Period(m_period); }
    ReportPeriod reportPeriod() const { return m_period; }
    bool hasCustomRange() const { return m_rangeStart.isValid() && m_rangeEnd.isValid(); }
    QDateTime rangeStart() const { return m_rangeStart; }
    QDateTime rangeEnd() const { return m_rangeEnd; }
    QDateTime loadedStart() const { return m_figures.range.start; }
    QDateTime loadedEnd() const { return m_figures.range.end; }

    /// Reloads every figure for the range in force; does nothing without a business.
    Q_INVOKABLE void load();
    /// Sets the period, clears the custom range and loads.
    Q_INVOKABLE void setPeriod(kp::ReportsProvider::Period period);
    /// From 00:00:00 of first's day to 23:59:59 of last's day (the period stays) and loads.
    Q_INVOKABLE void setCustomRange(const QDate &first, const QDate &last);

    /// The awaitable load (tests and callers that chain).
    QCoro::Task<> loadAsync();
    void setReportPeriod(ReportPeriod period);

    /// What the last finished load read (its totals already applied).
    const ReportSnapshot &figures() const { return m_figures; }
    /// Absent before the first load.
    const std::optional<ReportTotals> &totals() const { return m_totals; }
    double receivablesTotal() const { return m_figures.receivablesTotal; }
    int lowStockCount() const { return m_lowStockCount; }
    const QVector<LowStockRow> &lowStockProducts() const { return m_lowStock; }

Q_SIGNALS:
    void stateChanged();
    void businessIdChanged();
    void rangeChanged();
    /// Every figure and list changed at once (the end of a load that was not overtaken).
    void figuresChanged();

private:
    void setState(State state);
    ReportRange rangeInForce() const;

    db::DatabaseHandle m_database;
    Clock &m_clock;
    State m_state = Initial;
    QString m_businessId;
    ReportPeriod m_period = ReportPeriod::weekly;
    QDateTime m_rangeStart;
    QDateTime m_rangeEnd;
    ReportSnapshot m_figures;
    std::optional<ReportTotals> m_totals;
    /// A failed low-stock read keeps these from the load before.
    QVector<LowStockRow> m_lowStock;
    int m_lowStockCount = 0;
    /// Counts the loads; only the newest may write.
    quint64 m_generation = 0;
};

} // namespace kp
