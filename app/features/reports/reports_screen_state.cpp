/*
 * Turns what a ReportsProvider holds into rows, texts, colours and chart points. The provider's
 * signals, a session change and a language change lead to rebuild(), which rewrites four list
 * models and then emits viewChanged; the plain getters compute their answer from the provider when
 * read, so that one signal refreshes them too. Input goes the other way: refresh, choosePeriod and
 * chooseRange write to the provider, and its signals bring the new figures back. The breakdown and
 * the charts do not follow by themselves: each holds the figures of the moment it was last filled.
 */
#include "features/reports/reports_screen_state.h"

#include "core/clock.h"
#include "core/language_change.h"
#include "core/number_format.h"
#include "core/percent_format.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/finance/expense_category.h"
#include "features/reports/report_chart_rules.h"
#include "ui/theme_data.h"

#include <QLocale>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QXYSeries>

#include <algorithm>

namespace kp {

namespace {

// Any language but "tr" gets English month names. The language is read on each call, so a
// breakdown made again after a language change gets its dates in the new one.
QLocale reportLocale()
{
    const bool turkish = TranslationService::instance().currentLanguage() == QLatin1String("tr");
    return QLocale(turkish ? QStringLiteral("tr_TR") : QStringLiteral("en_US"));
}

// Payments sit in the same list as sales, so counts and breakdowns filter with this. A type that
// is none of "credit", "cash" and "payment" ends up in neither the sales nor the payments
// breakdown.
bool isSaleType(const QString &type)
{
    return type == QLatin1String("credit") || type == QLatin1String("cash");
}

QString saleTypeLabel(const QString &type)
{
    if (type == QLatin1String("credit"))
        return translate(QStringLiteral("Veresiye"));
    if (type == QLatin1String("cash"))
        return translate(QStringLiteral("Peşin satış"));
    if (type == QLatin1String("payment"))
        return translate(QStringLiteral("Tahsilat"));
    return translate(QStringLiteral("İşlem"));
}

QString saleTitle(const ReportSaleRow &sale)
{
    // The id decides before the name: without an id the sale has no customer, while an id without
    // a name still gets the generic customer title.
    if (sale.customerId.isEmpty())
        return translate(QStringLiteral("Müşterisiz satış"));
    return sale.customerName ? *sale.customerName : translate(QStringLiteral("Müşteri"));
}

/// Removes every category of the axis (labels are its keys).
void clearCategories(QCategoryAxis *axis)
{
    // categoriesLabels() returns a list of its own, so removing categories inside the loop does
    // not disturb the walk.
    for (const QString &label : axis->categoriesLabels())
        axis->remove(label);
}

} // namespace

ReportsScreenState::ReportsScreenState(QObject *parent)
    : ScreenStateBase(parent)
    , m_chips(new ReportChipListModel(this))
    , m_kpis(new ReportKpiListModel(this))
    , m_top(new ReportTopProductListModel(this))
    , m_categories(new ReportCategoryListModel(this))
    , m_breakdown(new ReportBreakdown(this))
{
    // The models store texts already translated, so a new language needs new rows. With a
    // breakdown open, openBreakdown replaces its content and emits no breakdownOpenChanged, as the
    // flag is already true.
    connect(&LanguageChange::instance(), &LanguageChange::changed, this, [this] {
        rebuild();
        // An open breakdown is made again in the new language.
        if (m_breakdownOpen)
            openBreakdown(m_openFigure);
    });
    connect(this, &ScreenStateBase::sessionChanged, this, &ReportsScreenState::rebuild);
    // Has to come after the models are created, because setProvider ends in a rebuild that writes
    // to them.
    setProvider(&StateHolders::instance().get<ReportsProvider>());
}

void ReportsScreenState::setProvider(ReportsProvider *provider)
{
    // The old links go first: otherwise the earlier provider would keep triggering rebuilds, and
    // setting the same one twice would rebuild twice per signal.
    for (const QMetaObject::Connection &link : std::as_const(m_links))
        disconnect(link);
    m_links.clear();
    m_provider = provider;
    for (const auto changed : { &ReportsProvider::stateChanged, &ReportsProvider::rangeChanged,
             &ReportsProvider::figuresChanged })
        m_links << connect(provider, changed, this, &ReportsScreenState::rebuild);
    rebuild();
}

QVariant ReportsScreenState::initialPeriod() const
{
    return m_initialPeriod ? QVariant::fromValue(ReportPeriodArgument { *m_initialPeriod })
                           : QVariant();
}

void ReportsScreenState::setInitialPeriod(const QVariant &period)
{
    // Stays empty for a variant of any other type, an invalid one or a bare number included, so
    // such a value clears the initial period. The period is just stored here; refresh() hands it
    // to the provider.
    std::optional<ReportPeriod> read;
    if (period.metaType() == QMetaType::fromType<ReportPeriodArgument>())
        read = period.value<ReportPeriodArgument>().period;
    if (read == m_initialPeriod)
        return;
    m_initialPeriod = read;
    emit initialPeriodChanged();
}

bool ReportsScreenState::loading() const
{
    return m_provider->state() == ReportsProvider::Loading;
}

QString ReportsScreenState::rangeChipText() const
{
    if (!m_provider->hasCustomRange())
        return translate(QStringLiteral("Tarih Aralığı"));
    const QString format = QStringLiteral("dd.MM.yyyy");
    return m_provider->rangeStart().toString(format) + QStringLiteral(" - ")
        + m_provider->rangeEnd().toString(format);
}

bool ReportsScreenState::rangeChipSelected() const
{
    return m_provider->hasCustomRange();
}

bool ReportsScreenState::hasTrend() const
{
    return !m_provider->figures().trend.isEmpty();
}

bool ReportsScreenState::trendSingleDay() const
{
    return m_provider->figures().trend.size() == 1;
}

double ReportsScreenState::singleDaySales() const
{
    // Zero for an empty trend or one of several days, so first() is never called on an empty list.
    return trendSingleDay() ? m_provider->figures().trend.first().sales : 0;
}

double ReportsScreenState::singleDayPayments() const
{
    return trendSingleDay() ? m_provider->figures().trend.first().payments : 0;
}

QString ReportsScreenState::singleDaySalesText() const
{
    return trendSingleDay() ? moneyText(singleDaySales()) : QString();
}

QString ReportsScreenState::singleDayPaymentsText() const
{
    return trendSingleDay() ? moneyText(singleDayPayments()) : QString();
}

double ReportsScreenState::trendTop() const
{
    // trendGridValues() returns at least five values even without a trend, so last() has something
    // to return.
    return trendGridValues().last();
}

QString ReportsScreenState::topProductsNote() const
{
    const auto &totals = m_provider->totals();
    const auto &sales = m_provider->figures().sales;
    // Payment rows are left out because the totals count them apart. With 180 sales and 20
    // payments listed and a salesCount of 190, counting all 200 rows would hide the note; counting
    // 180 shows it. Without totals there is nothing to compare with and the note stays empty.
    const qsizetype listed = std::count_if(
        sales.begin(), sales.end(), [](const ReportSaleRow &s) { return isSaleType(s.saleType); });
    if (!totals || totals->salesCount <= listed)
        return {};
    return translate(QStringLiteral("Son {0} satışa göre"), { qint64(listed) });
}

bool ReportsScreenState::showEmptyState() const
{
    // The cards' figures play no part: with debts or low stock but none of these three lists
    // filled, this is still true.
    const ReportSnapshot &f = m_provider->figures();
    return f.trend.isEmpty() && f.topProducts.isEmpty() && f.categoryShares.isEmpty();
}

QColor ReportsScreenState::salesColor() const
{
    return reportColors::sales();
}

QColor ReportsScreenState::paymentsColor() const
{
    return reportColors::payments();
}

QString ReportsScreenState::moneyText(double amount) const
{
    return formatMoney(amount, currency());
}

void ReportsScreenState::rebuild()
{
    // The QPointer becomes null when the provider is destroyed, while session and language changes
    // can still call this.
    if (!m_provider)
        return;
    QVector<ReportChipRow> chips;
    // A custom range deselects each period chip, whatever reportPeriod() returns, since the range
    // has its own chip. int(p) is the number choosePeriod() takes back.
    for (const ReportPeriod p : reportPeriods())
        chips.append({ translate(reportPeriodLabel(p)),
            !m_provider->hasCustomRange() && m_provider->reportPeriod() == p, int(p) });
    m_chips->updateRows(chips);

    const std::optional<ReportTotals> &totals = m_provider->totals();
    // A card's figure is text on its own wash: the theme's text colours of the look in use,
    // which read there (the charts' brighter series colours do not).
    const Palette look
        = currentThemeBrightness() == Brightness::Dark ? darkPalette() : lightPalette();
    // The last field of each row is the Figure that openBreakdown() expects. Until there are
    // totals, the sales and payments cards show zero money.
    m_kpis->updateRows({
        { translate(QStringLiteral("Toplam Satış")), moneyText(totals ? totals->salesAmount : 0),
            QStringLiteral("▲"), look.positive, Sales },
        { translate(QStringLiteral("Borç Tahsilatı")),
            moneyText(totals ? totals->paymentsAmount : 0), QStringLiteral("⇣"), look.accentText,
            Payments },
        { translate(QStringLiteral("Toplam Alacak")), moneyText(m_provider->receivablesTotal()),
            QStringLiteral("◷"), look.warningText, Receivables },
        { translate(QStringLiteral("Toplam Gider")),
            moneyText(m_provider->figures().expensesAmount), QStringLiteral("▼"), look.dangerText,
            Expenses },
        { translate(QStringLiteral("Düşük Stok")),
            countText(QStringLiteral("{0} ürün"), m_provider->lowStockCount()), QStringLiteral("⚠"),
            look.dangerText, LowStock },
    });

    QVector<ReportTopProductRow> top;
    // The size before the append gives the rank: the first product finds 0 rows and becomes number
    // 1.
    for (const ProductSalesRow &p : m_provider->figures().topProducts)
        top.append({ int(top.size()) + 1, p.name,
            translate(QStringLiteral("{0} adet satıldı"), { formatQuantity(p.quantity) }),
            moneyText(p.amount) });
    m_top->updateRows(top);

    QVector<ReportCategoryRow> categories;
    // The colour goes by position in the list. fillCategoryChart() walks the same list and counts
    // the same way, so a row and its slice match; a change of order or a filter must be made in
    // both.
    for (const CategoryStockShare &s : m_provider->figures().categoryShares)
        categories.append({ s.nameIsKey ? translate(s.name) : s.name, formatPercent(s.percent),
            reportColors::category(int(categories.size())) });
    m_categories->updateRows(categories);
    // Emitted last, so that whoever reacts to it finds the models already updated.
    emit viewChanged();
}

void ReportsScreenState::refresh()
{
    const QString businessId = session().businessId();
    if (businessId.isEmpty())
        return;
    // Business and period are set before load(), so the load works with both.
    m_provider->setBusinessId(businessId);
    if (m_initialPeriod)
        m_provider->setReportPeriod(*m_initialPeriod);
    m_provider->load();
}

void ReportsScreenState::choosePeriod(int period)
{
    // Checked before the cast to the enum. The check relies on the period values running from 0
    // without gaps: with four periods, 0 to 3 pass and -1 and 4 are ignored.
    if (period < 0 || period >= int(reportPeriods().size()))
        return;
    m_provider->setPeriod(ReportsProvider::Period(period));
}

void ReportsScreenState::chooseRange(const QDateTime &first, const QDateTime &last)
{
    // Converted to local time before the day is taken: at UTC+3, local midnight of 5 March is
    // 21:00 on 4 March in UTC, which would give the wrong day.
    m_provider->setCustomRange(first.toLocalTime().date(), last.toLocalTime().date());
}

namespace {
QDateTime midnight(const QDate &day)
{
    return QDateTime(day, QTime(0, 0), Qt::LocalTime);
}
} // namespace

QDateTime ReportsScreenState::pickerFirstDate() const
{
    // Any day in 2025 gives 1 January 2020.
    return midnight(QDate(session().clock().now().toLocalTime().date().year() - 5, 1, 1));
}

QDateTime ReportsScreenState::pickerLastDate() const
{
    return midnight(session().clock().now().toLocalTime().date());
}

QDateTime ReportsScreenState::pickerInitialStart() const
{
    if (m_provider->hasCustomRange())
        return midnight(m_provider->rangeStart().date());
    return midnight(session().clock().now().toLocalTime().addSecs(-7 * 24 * 3600).date());
}

QDateTime ReportsScreenState::pickerInitialEnd() const
{
    if (m_provider->hasCustomRange())
        return midnight(m_provider->rangeEnd().date());
    return pickerLastDate();
}

void ReportsScreenState::openBreakdown(int figure)
{
    const ReportSnapshot &f = m_provider->figures();
    const std::optional<ReportTotals> &totals = m_provider->totals();
    const QLocale locale = reportLocale();
    BreakdownContent content;
    content.currency = currency();
    // An invalid bound becomes an empty optional, so the breakdown never receives an invalid date.
    const std::optional<QDate> start
        = f.range.start.isValid() ? std::optional(f.range.start.date()) : std::nullopt;
    const std::optional<QDate> end
        = f.range.end.isValid() ? std::optional(f.range.end.date()) : std::nullopt;
    auto saleEntries = [&](bool payments) {
        QVector<BreakdownEntry> rows;
        for (const ReportSaleRow &s : f.sales) {
            // From a credit, a payment and a cash row, true keeps the second and false the first
            // and third.
            if (payments ? s.saleType != QLatin1String("payment") : !isSaleType(s.saleType))
                continue;
            rows.append({ saleTitle(s),
                locale.toString(s.saleDate, QStringLiteral("d MMM HH:mm")) + QStringLiteral(" · ")
                    + saleTypeLabel(s.saleType),
                moneyText(s.amount), QStringLiteral("/transactions/detail"), s.id, s.amount });
        }
        return rows;
    };
    switch (Figure(figure)) {
    case Sales:
        // The amount comes from the totals, not from adding up the rows, because the list can hold
        // fewer sales than the totals count. Without totals the amount is 0 but the count stays
        // empty, which keeps "unknown" apart from "none".
        content = { QStringLiteral("Toplam Satış"), saleEntries(false),
            totals ? totals->salesAmount : 0, start, end, currency(),
            QStringLiteral("Bu aralıkta satış yok."), QStringLiteral("Toplam"), false,
            totals ? std::optional(totals->salesCount) : std::nullopt };
        break;
    case Payments:
        content = { QStringLiteral("Borç Tahsilatı"), saleEntries(true),
            totals ? totals->paymentsAmount : 0, start, end, currency(),
            QStringLiteral("Bu aralıkta tahsilat yok."), QStringLiteral("Toplam"), false,
            totals ? std::optional(totals->paymentsCount) : std::nullopt };
        break;
    case Receivables: {
        QVector<BreakdownEntry> rows;
        for (const ReportDebtorRow &r : f.receivables)
            rows.append({ r.name, r.phone, moneyText(r.balance),
                QStringLiteral("/customers/detail"), r.customerId, r.balance });
        // Passed without start and end: these debts are not presented as belonging to the chosen
        // range.
        content = { QStringLiteral("Toplam Alacak"), rows, f.receivablesTotal, std::nullopt,
            std::nullopt, currency(), QStringLiteral("Borcu olan müşteri yok."),
            QStringLiteral("Toplam alacak"), false, f.receivablesCount };
        break;
    }
    case Expenses: {
        QVector<BreakdownEntry> rows;
        for (const ReportExpenseRow &e : f.expenses) {
            QString subtitle = locale.toString(e.expenseDate, QStringLiteral("d MMM yyyy"));
            if (!e.description.isEmpty())
                subtitle += QStringLiteral(" · ") + e.description;
            // The empty route and argument mean an expense row leads to no page.
            rows.append({ translate(expenseCategoryInfo(parseExpenseCategory(e.category)).label),
                subtitle, moneyText(e.amount), {}, {}, e.amount });
        }
        content = { QStringLiteral("Toplam Gider"), rows, f.expensesAmount, start, end, currency(),
            QStringLiteral("Bu aralıkta gider yok."), QStringLiteral("Toplam"), false,
            f.expensesCount };
        break;
    }
    case LowStock: {
        QVector<BreakdownEntry> rows;
        for (const LowStockRow &p : m_provider->lowStockProducts())
            rows.append({ p.name,
                translate(QStringLiteral("Stok: {0} · Kritik seviye: {1}"),
                    { formatQuantity(p.stock), formatQuantity(p.minimum) }),
                moneyText(p.salePrice), QStringLiteral("/products/detail"), p.productId,
                p.salePrice });
        // The total is a number of products here, not money, and this is the one case that passes
        // true for the flag. The rows carry sale prices, so they do not add up to it.
        content = { QStringLiteral("Düşük Stok"), rows, double(m_provider->lowStockCount()),
            std::nullopt, std::nullopt, currency(), QStringLiteral("Kritik stokta ürün yok."),
            QStringLiteral("Kritik stokta"), true, m_provider->lowStockCount() };
        break;
    }
    // An unknown figure returns before anything is stored: the current content, m_openFigure and
    // the open flag stay as they were.
    default:
        return;
    }
    m_breakdown->setContent(std::move(content));
    // Remembered so that a language change can build the same breakdown again.
    m_openFigure = figure;
    if (!m_breakdownOpen) {
        m_breakdownOpen = true;
        emit breakdownOpenChanged();
    }
}

void ReportsScreenState::closeBreakdown()
{
    if (!m_breakdownOpen)
        return;
    // Just the flag changes; the content stays until the next openBreakdown().
    m_breakdownOpen = false;
    emit breakdownOpenChanged();
}

void ReportsScreenState::openEntry(int row)
{
    const auto &entries = m_breakdown->content().entries;
    // The bounds are tested before entries[row] is read, so the order of these conditions matters.
    if (row < 0 || row >= entries.size() || !entries[row].opens())
        return;
    emit navigate(entries[row].route, entries[row].argument);
}

QStringList ReportsScreenState::trendDayLabels() const
{
    const auto &trend = m_provider->figures().trend;
    // With a step of 3 and seven days, indexes 0, 3 and 6 get a text and the others "". The step
    // is a divisor, so it must not be 0 for a trend with days.
    const int step = trendLabelStep(int(trend.size()));
    QStringList labels;
    for (qsizetype i = 0; i < trend.size(); ++i)
        labels << (i % step == 0 ? trend[i].day.toString(QStringLiteral("dd/MM")) : QString());
    return labels;
}

QVector<double> ReportsScreenState::trendGridValues() const
{
    double max = 0;
    for (const TrendPoint &p : m_provider->figures().trend)
        max = std::max({ max, p.sales, p.payments });
    // Must be above 0 even when max is 0, or the loop below would never end. With an interval of
    // 250, a max of 300 gives 0 to 1000, as there are at least five lines, and a max of 1100 gives
    // six lines up to 1250.
    const double interval = trendGridInterval(max);
    QVector<double> values { 0 };
    while (values.last() < max || values.size() < 5)
        values.append(values.last() + interval);
    return values;
}

void ReportsScreenState::fillTrendChart(
    QObject *salesSeries, QObject *paymentsSeries, QObject *timeAxis, QObject *valueAxis) const
{
    auto *sales = qobject_cast<QXYSeries *>(salesSeries);
    auto *payments = qobject_cast<QXYSeries *>(paymentsSeries);
    auto *time = qobject_cast<QCategoryAxis *>(timeAxis);
    auto *value = qobject_cast<QCategoryAxis *>(valueAxis);
    // qobject_cast gives null for a null or wrong object; one such argument leaves all four
    // untouched.
    if (!sales || !payments || !time || !value)
        return;
    const auto &trend = m_provider->figures().trend;
    QList<QPointF> salesPoints, paymentPoints;
    if (trend.size() == 1) {
        // One point makes no area: a flat top over a width does, and reads as a bar.
        salesPoints << QPointF(kSingleDayBarFrom, trend[0].sales)
                    << QPointF(kSingleDayBarTo, trend[0].sales);
        // Negating swaps the ends: these are 0.05 and 0.3, so the points still run from left to
        // right.
        paymentPoints << QPointF(-kSingleDayBarTo, trend[0].payments)
                      << QPointF(-kSingleDayBarFrom, trend[0].payments);
    } else {
        for (qsizetype i = 0; i < trend.size(); ++i) {
            salesPoints << QPointF(double(i), trend[i].sales);
            paymentPoints << QPointF(double(i), trend[i].payments);
        }
    }
    sales->replace(salesPoints);
    payments->replace(paymentPoints);

    // Labels are unique keys on a QCategoryAxis, so the old ones must go before the same days can
    // be added again.
    clearCategories(time);
    const QStringList days = trendDayLabels();
    const double last = std::max<double>(0, double(days.size()) - 1);
    // A category runs from the end of the one before it. Starting below 0 gives the first, which
    // ends at day 0, some width.
    time->setStartValue(-0.5);
    for (qsizetype i = 0; i < days.size(); ++i)
        if (!days[i].isEmpty())
            time->append(days[i], double(i));
    // Seven days run from 0 to 6. A single day, or none, gets half a unit on each side of 0, which
    // leaves room for the two bars.
    time->setRange(days.size() > 1 ? 0 : -0.5, days.size() > 1 ? last : 0.5);

    clearCategories(value);
    const QVector<double> grid = trendGridValues();
    // grid[1] is the interval, so 250 starts the axis at -0.25: the category ending at 0 gets a
    // width too small to notice, and the range set below still begins at 0.
    value->setStartValue(-grid[1] / 1000);
    for (const double v : grid)
        value->append(compactMoneyLabel(v, currency()), v);
    value->setRange(0, grid.last());
}

void ReportsScreenState::fillCategoryChart(QObject *pieSeries, const QColor &gap) const
{
    auto *pie = qobject_cast<QPieSeries *>(pieSeries);
    if (!pie)
        return;
    pie->clear();
    int i = 0;
    for (const CategoryStockShare &s : m_provider->figures().categoryShares) {
        // The series owns the slice that append() returns, and clear() above deletes those of the
        // previous fill.
        QPieSlice *slice = pie->append(s.nameIsKey ? translate(s.name) : s.name, s.percent);
        slice->setColor(reportColors::category(i++));
        // The border in the caller's gap colour is what separates neighbouring slices.
        slice->setBorderColor(gap);
        slice->setBorderWidth(2);
        slice->setLabelVisible(false);
    }
}

} // namespace kp
