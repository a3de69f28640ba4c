#pragma once

// The reports screen ("Raporlar"): what the app's one ReportsProvider holds for the current
// business, as the screen shows it: the period chips and the range chip, five key-figure cards
// in the business's currency, the trend chart's series and axes, the five best sellers, the
// stock share per category and, behind each card, the breakdown of its rows.
//
//   ReportsScreenState { id: reports; initialPeriod: screen.initialPeriod }
//   Component.onCompleted: Qt.callLater(reports.refresh)
//
// Every refresh applies the screen's initial period again (a report opened from the day's close
// starts, and restarts, on the day).

#include "features/reports/report_breakdown.h"
#include "features/reports/reports_provider.h"
#include "ui/gadget_row_list_model.h"
#include "ui/screen_state_base.h"

#include <QColor>
#include <QDate>
#include <QPointer>
#include <QVariant>

#include <optional>

namespace kp {

struct ReportChipRow
{
    Q_GADGET
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool selected MEMBER selected)
    /// A ReportsProvider::Period.
    Q_PROPERTY(int period MEMBER period)
public:
    QString label;
    bool selected = false;
    int period = 0;
    bool operator==(const ReportChipRow &) const = default;
};

struct ReportKpiRow
{
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString valueText MEMBER valueText)
    Q_PROPERTY(QString glyph MEMBER glyph)
    Q_PROPERTY(QColor color MEMBER color)
    /// The ReportsScreenState::Figure the card opens.
    Q_PROPERTY(int figure MEMBER figure)
public:
    QString title, valueText, glyph;
    QColor color;
    int figure = 0;
    bool operator==(const ReportKpiRow &) const = default;
};

struct ReportTopProductRow
{
    Q_GADGET
    Q_PROPERTY(int rank MEMBER rank)
    Q_PROPERTY(QString name MEMBER name)
    /// "{0} adet satıldı".
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(QString amountText MEMBER amountText)
public:
    int rank = 0;
    QString name, subtitle, amountText;
    bool operator==(const ReportTopProductRow &) const = default;
};

struct ReportCategoryRow
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    /// The share with one decimal and "%".
    Q_PROPERTY(QString percentText MEMBER percentText)
    Q_PROPERTY(QColor color MEMBER color)
public:
    QString name, percentText;
    QColor color;
    bool operator==(const ReportCategoryRow &) const = default;
};

#ifdef Q_MOC_RUN
class ReportChipListModel : public kp::CountedListModel
#else
class ReportChipListModel : public GadgetRowListModel<ReportChipRow>
#endif
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    using GadgetRowListModel::GadgetRowListModel;
};
#ifdef Q_MOC_RUN
class ReportKpiListModel : public kp::CountedListModel
#else
class ReportKpiListModel : public GadgetRowListModel<ReportKpiRow>
#endif
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    using GadgetRowListModel::GadgetRowListModel;
};
#ifdef Q_MOC_RUN
class ReportTopProductListModel : public kp::CountedListModel
#else
class ReportTopProductListModel : public GadgetRowListModel<ReportTopProductRow>
#endif
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    using GadgetRowListModel::GadgetRowListModel;
};
#ifdef Q_MOC_RUN
class ReportCategoryListModel : public kp::CountedListModel
#else
class ReportCategoryListModel : public GadgetRowListModel<ReportCategoryRow>
#endif
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    using GadgetRowListModel::GadgetRowListModel;
};

class ReportsScreenState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The period the screen opens on (a kp::ReportPeriod from the route); none keeps the
    /// provider's.
    Q_PROPERTY(QVariant initialPeriod READ initialPeriod WRITE setInitialPeriod NOTIFY
            initialPeriodChanged)
    /// The provider is loading: the placeholder shows instead of the figures.
    Q_PROPERTY(bool loading READ loading NOTIFY viewChanged)
    Q_PROPERTY(kp::ReportChipListModel *periodChips READ periodChips CONSTANT)
    /// "Tarih Aralığı", or the custom range as "dd.MM.yyyy - dd.MM.yyyy".
    Q_PROPERTY(QString rangeChipText READ rangeChipText NOTIFY viewChanged)
    Q_PROPERTY(bool rangeChipSelected READ rangeChipSelected NOTIFY viewChanged)
    Q_PROPERTY(kp::ReportKpiListModel *kpiCards READ kpiCards CONSTANT)
    /// The trend has points (the chart section shows).
    Q_PROPERTY(bool hasTrend READ hasTrend NOTIFY viewChanged)
    /// The trend is one day: the chart draws it as two bars (sales, payments) with their values.
    Q_PROPERTY(bool trendSingleDay READ trendSingleDay NOTIFY viewChanged)
    /// That day's sales and payments, and the same in money, for the bars' labels.
    Q_PROPERTY(double singleDaySales READ singleDaySales NOTIFY viewChanged)
    Q_PROPERTY(double singleDayPayments READ singleDayPayments NOTIFY viewChanged)
    Q_PROPERTY(QString singleDaySalesText READ singleDaySalesText NOTIFY viewChanged)
    Q_PROPERTY(QString singleDayPaymentsText READ singleDayPaymentsText NOTIFY viewChanged)
    /// The middle of the sales bar on the time axis, which runs from -0.5 to 0.5 for a single
    /// day (the payments bar's middle is its mirror).
    Q_PROPERTY(double singleDayBarCentre READ singleDayBarCentre CONSTANT)
    /// The top of the value axis (its last grid line).
    Q_PROPERTY(double trendTop READ trendTop NOTIFY viewChanged)
    Q_PROPERTY(kp::ReportTopProductListModel *topProducts READ topProducts CONSTANT)
    /// "Son {0} satışa göre" when the best sellers come from the newest sales only; else empty.
    Q_PROPERTY(QString topProductsNote READ topProductsNote NOTIFY viewChanged)
    Q_PROPERTY(kp::ReportCategoryListModel *categoryShares READ categoryShares CONSTANT)
    /// Trend, best sellers and categories are all empty: the empty-state block shows.
    Q_PROPERTY(bool showEmptyState READ showEmptyState NOTIFY viewChanged)
    /// The breakdown of the card last opened.
    Q_PROPERTY(kp::ReportBreakdown *breakdown READ breakdown CONSTANT)
    /// A breakdown page is open over the screen.
    Q_PROPERTY(bool breakdownOpen READ breakdownOpen NOTIFY breakdownOpenChanged)
    Q_PROPERTY(QColor salesColor READ salesColor CONSTANT)
    Q_PROPERTY(QColor paymentsColor READ paymentsColor CONSTANT)

public:
    /// The key figures, in the order of their cards.
    enum Figure { Sales, Payments, Receivables, Expenses, LowStock };
    Q_ENUM(Figure)

    explicit ReportsScreenState(QObject *parent = nullptr);

    /// Reads this provider instead of the app's (tests).
    void setProvider(ReportsProvider *provider);
    ReportsProvider &provider() const { return *m_provider; }

    QVariant initialPeriod() const;
    void setInitialPeriod(const QVariant &period);
    bool loading() const;
    ReportChipListModel *periodChips() const { return m_chips; }
    QString rangeChipText() const;
    bool rangeChipSelected() const;
    ReportKpiListModel *kpiCards() const { return m_kpis; }
    bool hasTrend() const;
    bool trendSingleDay() const;
    double singleDaySales() const;
    double singleDayPayments() const;
    QString singleDaySalesText() const;
    QString singleDayPaymentsText() const;
    double trendTop() const;
    /// Where a single day's bars stand on the time axis, around its one day at 0: sales from
    /// the first to the second, payments mirrored on the right.
    static constexpr double kSingleDayBarFrom = -0.3;
    static constexpr double kSingleDayBarTo = -0.05;
    static constexpr double singleDayBarCentre()
    {
        return (kSingleDayBarFrom + kSingleDayBarTo) / 2;
    }
    ReportTopProductListModel *topProducts() const { return m_top; }
    QString topProductsNote() const;
    ReportCategoryListModel *categoryShares() const { return m_categories; }
    bool showEmptyState() const;
    ReportBreakdown *breakdown() const { return m_breakdown; }
    bool breakdownOpen() const { return m_breakdownOpen; }
    QColor salesColor() const;
    QColor paymentsColor() const;

    /// Writes the current business into the provider, applies the initial period and loads;
    /// does nothing without a business.
    Q_INVOKABLE void refresh();
    /// A period chip: the period, the custom range cleared, a load.
    Q_INVOKABLE void choosePeriod(int period);
    /// The range picker's answer.
    Q_INVOKABLE void chooseRange(const QDateTime &first, const QDateTime &last);
    /// The picker's first selectable day (1 January five years back), last (today) and the
    /// initial range (the custom range, else the last 7 days), each at local midnight.
    Q_INVOKABLE QDateTime pickerFirstDate() const;
    Q_INVOKABLE QDateTime pickerLastDate() const;
    Q_INVOKABLE QDateTime pickerInitialStart() const;
    Q_INVOKABLE QDateTime pickerInitialEnd() const;

    /// Opens the breakdown behind a card (a snapshot of the rows held now).
    Q_INVOKABLE void openBreakdown(int figure);
    Q_INVOKABLE void closeBreakdown();
    /// A breakdown row was tapped: its route opens when it has one.
    Q_INVOKABLE void openEntry(int row);

    /// Fills the trend chart: the sales and payments series (x = the point's index), the time
    /// axis with every k-th day as "dd/MM" and the value axis with a label per grid line. A
    /// single day has no line to draw: each series is a flat top over its bar's width instead,
    /// so its area shows as a bar.
    Q_INVOKABLE void fillTrendChart(
        QObject *salesSeries, QObject *paymentsSeries, QObject *timeAxis, QObject *valueAxis) const;
    /// Fills the category ring: one slice per category, in the palette's colours.
    Q_INVOKABLE void fillCategoryChart(QObject *pieSeries, const QColor &gap) const;

    /// The texts of the time axis, index by index ("" between the named days).
    QStringList trendDayLabels() const;
    /// The value axis: its grid lines from 0 up to the first at or above the largest value.
    QVector<double> trendGridValues() const;

Q_SIGNALS:
    void initialPeriodChanged();
    void viewChanged();
    void breakdownOpenChanged();

private:
    void rebuild();
    QString moneyText(double amount) const;

    QPointer<ReportsProvider> m_provider;
    std::optional<ReportPeriod> m_initialPeriod;
    ReportChipListModel *m_chips;
    ReportKpiListModel *m_kpis;
    ReportTopProductListModel *m_top;
    ReportCategoryListModel *m_categories;
    ReportBreakdown *m_breakdown;
    bool m_breakdownOpen = false;
    int m_openFigure = Sales;
    QList<QMetaObject::Connection> m_links;
};

} // namespace kp
