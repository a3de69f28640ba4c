// What the reports, close-the-day and all-businesses screens show, from their state holders on
// a fixed ledger and clock: the breakdown pieces, the chart rules, money in the business's
// currency, the period and range chips, a failed day shown as a failure, and which businesses'
// turnover counts.

#include "core/utils/language_guard.h"
#include "features/ledger/ledger_fixture.h"
#include "support/log_capture.h"

#include "core/date_helpers.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/finance/all_time_totals.h"
#include "features/ledger/transaction_repository.h"
#include "features/reports/business_revenue.h"
#include "features/reports/business_revenue_state.h"
#include "features/reports/day_close_state.h"
#include "features/reports/report_breakdown.h"
#include "features/reports/report_chart_rules.h"
#include "features/reports/reports_screen_state.h"
#include "ui/ledger_screen_session.h"

#include <QSignalSpy>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLineSeries>

namespace kp::test {
namespace {

// The fixed present of the fixtures. Sales are stored at an offset back from it, so a sale 90
// minutes earlier must read 13:30. It is local time, so the hours expected in the row texts do not
// depend on the zone of the machine.
QDateTime loadMoment()
{
    return QDateTime(QDate(2025, 3, 20), QTime(15, 0), Qt::LocalTime);
}

// ---- the breakdown pieces ----

TEST(ReportBreakdownPieces, NoteFooterAndTotalFollowTheRecords)
{
    // Builds n rows with the amount 1 each, whatever total the case gives. In the first case 50
    // such rows go with a total of 1234.5, so the total text can only come from the total handed
    // over, not from adding up the rows.
    auto entries = [](int n) {
        QVector<BreakdownEntry> rows;
        for (int i = 0; i < n; ++i)
            rows.append({ QStringLiteral("Satış %1").arg(i), {}, QStringLiteral("₺1,00"),
                QStringLiteral("/transactions/detail"), QStringLiteral("s%1").arg(i), 1 });
        return rows;
    };
    struct Case
    {
        const char *what;
        int rows;
        // With nullopt the footer counts the listed rows, so 3 rows give "3 kayıt". With a number
        // the footer shows that number, and the truncation note appears when it is larger than the
        // rows listed: 120 against 50 gives a note, 4 against 4 gives none.
        std::optional<int> totalCount;
        bool quantity;
        double total;
        QString note, count, totalText;
    };
    const Case cases[] = {
        { "50 of 120", 50, 120, false, 1234.5,
            QStringLiteral("Toplam 120 kayıt var; listede en son kayıtlar gösteriliyor. Üstteki "
                           "toplam tüm kayıtları kapsıyor."),
            QStringLiteral("120 kayıt"), QStringLiteral("₺1.234,50") },
        { "no count given", 3, std::nullopt, false, 3, {}, QStringLiteral("3 kayıt"),
            QStringLiteral("₺3,00") },
        { "all listed", 4, 4, false, 4, {}, QStringLiteral("4 kayıt"), QStringLiteral("₺4,00") },
        { "a quantity", 2, std::nullopt, true, 12.0, {}, QStringLiteral("2 kayıt"),
            QStringLiteral("12 ürün") },
    };
    // One object takes the cases in turn, so setContent must replace what was there before. The
    // note of the first case has to be gone in the second, which expects an empty one.
    ReportBreakdown b;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        b.setContent({ .titleKey = QStringLiteral("Toplam Satış"),
            .entries = entries(c.rows),
            .total = c.total,
            .currency = QStringLiteral("TRY"),
            .footerLabelKey = QStringLiteral("Toplam"),
            .quantity = c.quantity,
            .totalCount = c.totalCount });
        EXPECT_TRUE(b.hasEntries());
        EXPECT_EQ(b.entries()->rowCount(), c.rows);
        EXPECT_EQ(b.truncationText(), c.note);
        EXPECT_EQ(b.footerCountText(), c.count);
        EXPECT_EQ(b.totalText(), c.totalText);
    }
    // Content without entries shows its own empty text and still names its period.
    b.setContent({ .titleKey = QStringLiteral("Toplam Gider"),
        .start = QDate(2025, 3, 1),
        .end = QDate(2025, 3, 20),
        .emptyTextKey = QStringLiteral("Bu aralıkta gider yok.") });
    EXPECT_FALSE(b.hasEntries());
    EXPECT_EQ(b.emptyText(), QStringLiteral("Bu aralıkta gider yok."));
    EXPECT_EQ(b.periodText(), formatDateRange(QDate(2025, 3, 1), QDate(2025, 3, 20)));
    // The line above compares two results of the same formatting, which would also agree if both
    // were empty. This check rules that out.
    EXPECT_FALSE(b.periodText().isEmpty());

    // An entry opens something when it has a route and an id; the rent row has neither. The extra
    // parentheses keep the commas inside the braces from being read as separate macro arguments.
    EXPECT_FALSE((BreakdownEntry { "Kira", "", "₺5,00", "", "", 5 }.opens()));
    EXPECT_TRUE((BreakdownEntry { "Ayşe", "", "₺5,00", "/customers/detail", "c1", 5 }.opens()));
}

// ---- chart rules ----

TEST(ReportChartRules, CompactLabelsGridAndLabelSteps)
{
    // One short form on the whole axis, below a thousand too, written as the language writes.
    struct Label
    {
        double value;
        const char *currency;
        const char *turkish;
        const char *english;
    };
    // The suffix depends on the language: "B" stands for thousand in Turkish, where English writes
    // "K", and for billion in English, where Turkish writes "Mr". At most one decimal is kept and
    // a zero one is dropped, so 2,000,000 gives "2Mn". A currency without a sign here, such as
    // GBP, is written with its code.
    const Label labels[] = {
        { 1500, "TRY", "₺1,5B", "₺1.5K" },
        { 2'000'000, "TRY", "₺2Mn", "₺2M" },
        { 3'140'000'000.0, "TRY", "₺3,1Mr", "₺3.1B" },
        { 999, "TRY", "₺999", "₺999" },
        { 856.4, "TRY", "₺856", "₺856" },
        { 0, "TRY", "₺0", "₺0" },
        { 1500, "USD", "$1,5B", "$1.5K" },
        { 1500, "GBP", "GBP1,5B", "GBP1.5K" },
    };
    for (const Label &l : labels) {
        const QString currency = QString::fromLatin1(l.currency);
        EXPECT_EQ(compactMoneyLabel(l.value, currency), QString::fromUtf8(l.turkish)) << l.value;
        // The translation service is one shared instance, so the language is set back before the
        // next round, whose first check expects Turkish. EXPECT does not leave the loop on a
        // mismatch, so the way back is still reached.
        TranslationService::instance().setCurrentLanguage(QStringLiteral("en"));
        EXPECT_EQ(compactMoneyLabel(l.value, currency), QString::fromUtf8(l.english)) << l.value;
        TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    }
    // A top of zero or below falls back to 1000, which keeps the grid step positive when there is
    // nothing to draw.
    EXPECT_EQ(trendGridInterval(0), 1000);
    EXPECT_EQ(trendGridInterval(-5), 1000);
    // A quarter of the top, rounded up: 1001 / 4 is 250.25 and becomes 251. Four steps then reach
    // 1004 and cover the top, where steps of 250 would stop at 1000, just below it.
    EXPECT_EQ(trendGridInterval(1001), 251);
    // Pairs of point count and label step, taken at both sides of each change: up to 7 points each
    // day is named, from 8 to 14 every second, from 15 every fifth. Thirty points therefore get
    // six labels.
    const std::pair<int, int> steps[]
        = { { 1, 1 }, { 7, 1 }, { 8, 2 }, { 14, 2 }, { 15, 5 }, { 30, 5 } };
    for (const auto &[points, step] : steps)
        EXPECT_EQ(trendLabelStep(points), step) << points;
    // The colours repeat, so a ninth category takes the colour of the first one.
    EXPECT_EQ(reportColors::category(8), reportColors::category(0));
}

// ---- the reports screen ----

class ReportsScreenStateTest : public LedgerFixture
{
protected:
    // Sets up one business with one customer at the fixed moment. The session holds the business
    // and the currency, and the state gets pointers to the session and the provider. The currency
    // is USD so that an amount written in lira by mistake would not match.
    void SetUp() override
    {
        clock.set(loadMoment());
        addBusiness(QStringLiteral("b1"));
        addCustomer(QStringLiteral("c1"), QStringLiteral("b1"), 0, QStringLiteral("Ayşe Yılmaz"));
        session.setBusinessId(QStringLiteral("b1"));
        session.setCurrency(QStringLiteral("USD"));
        session.setClock(&clock);
        // The provider starts without a business. Figures of b1 can then appear only if the state
        // passes on the business of the session.
        provider.setBusinessId({});
        state.setSession(&session);
        state.setProvider(&provider);
    }

    // Stores a sale the given number of minutes before the fixed moment, as seconds since the
    // epoch. The customer is a QVariant so that a test can pass an empty one and get a sale with a
    // null customer_id.
    void addSale(const QString &id, const QString &type, double amount, qint64 minutesAgo,
        const QVariant &customer = QStringLiteral("c1"))
    {
        exec(
            QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, sale_number, "
                           "sale_type, total_amount, sale_date) "
                           "VALUES (?, 'u1', 'b1', ?, ?, ?, ?, ?)"),
            { id, customer, QStringLiteral("N-") + id, type, amount,
                loadMoment().addSecs(-minutesAgo * 60).toSecsSinceEpoch() });
    }

    // A refresh reads in the background, so the figures may be checked only after the provider
    // reports Loaded. The failing ASSERT needs a function returning void and leaves this helper,
    // not the calling test.
    void refreshAndWait()
    {
        state.refresh();
        ASSERT_TRUE(eventually([&] { return provider.state() == ReportsProvider::Loaded; }));
    }

    // The state is declared last and is therefore destroyed first, while the session and the
    // provider it points to still exist. Keep this order.
    LedgerScreenSession session { nullptr };
    ReportsProvider provider { accessor(), clock };
    ReportsScreenState state;
};

// A payment is no sale: of the 1200 credit sale and the 300 payment, the sales card shows 1200,
// not 1500, and the payment has its own card. The last card counts products, so it carries no
// currency, and with no sale items it reads zero.
TEST_F(ReportsScreenStateTest, CardsAndListsShowMoneyInTheBusinessCurrency)
{
    addSale(QStringLiteral("s1"), QStringLiteral("credit"), 1200, 30);
    addSale(QStringLiteral("s2"), QStringLiteral("payment"), 300, 20);
    refreshAndWait();
    const auto &cards = state.kpiCards()->rows();
    ASSERT_EQ(cards.size(), 5);
    EXPECT_EQ(cards[0].title, QStringLiteral("Toplam Satış"));
    EXPECT_EQ(cards[0].valueText, formatMoney(1200, QStringLiteral("USD")));
    EXPECT_NE(cards[0].valueText, formatMoney(1200, QStringLiteral("TRY")));
    EXPECT_EQ(cards[1].valueText, formatMoney(300, QStringLiteral("USD")));
    EXPECT_EQ(cards[4].valueText, QStringLiteral("0 ürün"));

    state.openBreakdown(ReportsScreenState::Sales);
    EXPECT_TRUE(state.breakdownOpen());
    // The breakdown has to agree with its card: the same total, and one row because the payment is
    // left out here too.
    EXPECT_EQ(state.breakdown()->totalText(), formatMoney(1200, QStringLiteral("USD")));
    ASSERT_EQ(state.breakdown()->entries()->rowCount(), 1);
    EXPECT_EQ(state.breakdown()->entries()->row(0).amountText, formatMoney(1200, "USD"));
}

// The three sales are stored oldest first and listed newest first, so s3 becomes row 0, s2 row 1
// and s1 row 2. They cover a known customer, no customer at all, and a customer id that leads to
// no record.
TEST_F(ReportsScreenStateTest, SaleRowsNameTheCustomerTheTimeAndTheKind)
{
    addSale(QStringLiteral("s1"), QStringLiteral("credit"), 10, 90);
    addSale(QStringLiteral("s2"), QStringLiteral("cash"), 20, 60, QVariant());
    // Lets SQLite take the next sale although its customer "gone" has no row, which an enforced
    // foreign key would refuse.
    exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    addSale(QStringLiteral("s3"), QStringLiteral("cash"), 30, 30, QStringLiteral("gone"));
    exec(QStringLiteral("INSERT INTO expenses (id, user_id, business_id, amount, category, "
                        "expense_date, description) VALUES ('e1', 'u1', 'b1', 45, 'kira', ?, "
                        "'Mart')"),
        { loadMoment().addSecs(-3600).toSecsSinceEpoch() });
    refreshAndWait();

    state.openBreakdown(ReportsScreenState::Sales);
    const auto rows = state.breakdown()->content().entries;
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].title, QStringLiteral("Müşteri")); // the customer is not found
    EXPECT_EQ(rows[1].title, QStringLiteral("Müşterisiz satış"));
    EXPECT_EQ(rows[2].title, QStringLiteral("Ayşe Yılmaz"));
    // 15:00 less 90 minutes is 13:30. A credit sale is named "Veresiye" and a cash sale "Peşin
    // satış".
    EXPECT_EQ(rows[2].subtitle, QStringLiteral("20 Mar 13:30 · Veresiye"));
    EXPECT_EQ(rows[1].subtitle, QStringLiteral("20 Mar 14:00 · Peşin satış"));

    QSignalSpy navigate(&state, &ScreenStateBase::navigate);
    // The index is the position in the shown list, so 2 must lead to s1, the oldest sale, along
    // with the route stored in that row.
    state.openEntry(2);
    ASSERT_EQ(navigate.count(), 1);
    EXPECT_EQ(navigate.at(0).at(0).toString(), QStringLiteral("/transactions/detail"));
    EXPECT_EQ(navigate.at(0).at(1).toString(), QStringLiteral("s1"));

    state.openBreakdown(ReportsScreenState::Expenses);
    const auto expenses = state.breakdown()->content().entries;
    ASSERT_EQ(expenses.size(), 1);
    // The stored category 'kira' is turned into its display name. The subtitle has the date with
    // the year and no time, followed by the description.
    EXPECT_EQ(expenses[0].title, QStringLiteral("Kira"));
    EXPECT_EQ(expenses[0].subtitle, QStringLiteral("20 Mar 2025 · Mart"));
    state.openEntry(0); // an expense leads nowhere
    // The spy has counted since before the sale was opened, so a count that is still 1 means the
    // expense sent no signal.
    EXPECT_EQ(navigate.count(), 1);
    state.closeBreakdown();
    EXPECT_FALSE(state.breakdownOpen());

    // An open breakdown follows a switch of language.
    state.openBreakdown(ReportsScreenState::Sales);
    LanguageGuard english(QStringLiteral("en"));
    EXPECT_TRUE(state.breakdownOpen());
    EXPECT_EQ(state.breakdown()->title(), QStringLiteral("Total Sales"));
    EXPECT_EQ(
        state.breakdown()->content().entries[2].subtitle, QStringLiteral("20 Mar 13:30 · Credit"));
    EXPECT_EQ(
        state.breakdown()->content().entries[1].title, QStringLiteral("Sale without customer"));
}

TEST_F(ReportsScreenStateTest, RefreshGoesBackToTheInitialPeriodAndChipsFollowTheRange)
{
    // Collects the labels of the selected chips afresh at each call, so a second chip left on by
    // mistake would show up in the list.
    auto selectedChips = [&] {
        QStringList on;
        for (const ReportChipRow &c : state.periodChips()->rows())
            if (c.selected)
                on << c.label;
        return on;
    };
    // The period travels in a QVariant, the same form in which the close-the-day screen sends it
    // along with its route to the reports.
    state.setInitialPeriod(QVariant::fromValue(ReportPeriodArgument { ReportPeriod::daily }));
    refreshAndWait();
    EXPECT_EQ(selectedChips(), QStringList({ "Günlük" }));
    EXPECT_EQ(state.rangeChipText(), QStringLiteral("Tarih Aralığı"));

    state.choosePeriod(ReportsProvider::Monthly);
    ASSERT_TRUE(eventually([&] { return provider.state() == ReportsProvider::Loaded; }));
    EXPECT_EQ(selectedChips(), QStringList({ "Aylık" }));

    // The two ends are given in the wrong order on purpose. The chip must still read from 1 to 5
    // March, so the state or the provider puts them in order.
    state.chooseRange(
        QDateTime(QDate(2025, 3, 5), QTime(0, 0)), QDateTime(QDate(2025, 3, 1), QTime(0, 0)));
    ASSERT_TRUE(eventually([&] { return provider.state() == ReportsProvider::Loaded; }));
    // A custom range and the period chips exclude each other: once a range is chosen no period is
    // on, and the range chip takes over.
    EXPECT_TRUE(selectedChips().isEmpty());
    EXPECT_TRUE(state.rangeChipSelected());
    EXPECT_EQ(state.rangeChipText(), QStringLiteral("01.03.2025 - 05.03.2025"));

    // Neither the month nor the range replaced the initial period, so a refresh loads the day
    // again. Its start is midnight of the fixed date.
    refreshAndWait();
    EXPECT_EQ(selectedChips(), QStringList({ "Günlük" }));
    EXPECT_FALSE(state.rangeChipSelected());
    EXPECT_EQ(provider.loadedStart(), QDateTime(QDate(2025, 3, 20), QTime(0, 0), Qt::LocalTime));

    // A route argument of another kind is no period.
    state.setInitialPeriod(QStringLiteral("daily"));
    EXPECT_FALSE(state.initialPeriod().isValid());
}

// The week runs from 13 to 20 March with both ends, which makes 8 points and so a label step of 2:
// the even positions have names, the others stay blank. The highest value is 1000, so the grid
// lines are 250 apart.
TEST_F(ReportsScreenStateTest, TheTrendChartNamesEveryKthDayAndGridsByAQuarterOfTheTop)
{
    // 60 * 24 * 2 minutes are two days, which puts this sale on 18 March, position 5. The payment
    // of ten minutes ago falls on the last position, 7.
    addSale(QStringLiteral("s1"), QStringLiteral("cash"), 1000, 60 * 24 * 2);
    addSale(QStringLiteral("s2"), QStringLiteral("payment"), 400, 10);
    provider.setReportPeriod(ReportPeriod::weekly);
    refreshAndWait();
    EXPECT_EQ(state.trendDayLabels(),
        QStringList({ "13/03", "", "15/03", "", "17/03", "", "19/03", "" }));
    EXPECT_EQ(state.trendGridValues(), (QVector<double> { 0, 250, 500, 750, 1000 }));

    // The series and axes stay with the caller and are only filled. They are reused below to show
    // that a second fill replaces the first.
    QLineSeries sales, payments;
    QCategoryAxis days, values;
    state.fillTrendChart(&sales, &payments, &days, &values);
    ASSERT_EQ(sales.count(), 8);
    EXPECT_EQ(sales.at(5), QPointF(5, 1000));
    EXPECT_EQ(payments.at(7), QPointF(7, 400));
    // Blank day labels do not become categories, so four names remain for eight points.
    EXPECT_EQ(days.categoriesLabels(), QStringList({ "13/03", "15/03", "17/03", "19/03" }));
    // One short form along the whole axis, not "$750.00" under "$1.0K".
    EXPECT_EQ(values.categoriesLabels(), QStringList({ "$0", "$250", "$500", "$750", "$1B" }));
    EXPECT_EQ(values.max(), 1000);

    // Filled again, the axes hold the new labels only.
    provider.setReportPeriod(ReportPeriod::daily);
    refreshAndWait();
    state.fillTrendChart(&sales, &payments, &days, &values);
    // The daily period leaves out the sale of 18 March, and the payment of 400 becomes the top of
    // the value axis.
    EXPECT_EQ(days.categoriesLabels(), QStringList({ "20/03" }));
    EXPECT_EQ(values.categoriesLabels().last(), QStringLiteral("$400"));
    // A single day is a bar for each series, side by side over its one day, with its value.
    EXPECT_TRUE(state.trendSingleDay());
    // Two points with the same height are the left and right upper corners of a bar. Sales lie at
    // 0 and payments at 400.
    ASSERT_EQ(sales.count(), 2);
    ASSERT_EQ(payments.count(), 2);
    EXPECT_EQ(sales.at(0).y(), 0) << "the day's sales";
    EXPECT_EQ(sales.at(1).y(), 0);
    EXPECT_EQ(payments.at(0).y(), 400);
    EXPECT_EQ(payments.at(1).y(), 400);
    // The checks to the end of the bars fix one order from left to right: axis start, sales,
    // payments, axis end. The two bars may touch but not overlap.
    EXPECT_LT(sales.at(0).x(), sales.at(1).x());
    EXPECT_LE(sales.at(1).x(), payments.at(0).x()) << "the bars do not cover each other";
    EXPECT_LT(payments.at(0).x(), payments.at(1).x());
    EXPECT_GE(sales.at(0).x(), days.min());
    EXPECT_LE(payments.at(1).x(), days.max()) << "both bars inside the axis";
    // The value written for a single day is the full amount with decimals, unlike the short labels
    // on the axis.
    EXPECT_EQ(state.singleDayPaymentsText(), QStringLiteral("$400.00"));
    EXPECT_EQ(state.singleDaySalesText(), QStringLiteral("$0.00"));
}

// With an empty business id the refresh must not start a read, which shows in the provider staying
// Initial instead of reaching Loaded.
TEST_F(ReportsScreenStateTest, WithoutABusinessRefreshDoesNothing)
{
    session.setBusinessId({});
    state.refresh();
    EXPECT_EQ(provider.state(), ReportsProvider::Initial);
    EXPECT_TRUE(state.showEmptyState());
}

// ---- the close-the-day screen ----

class ScriptedTasks : public DayCloseTaskSource
{
public:
    // Offers one fixed task, whatever business is asked for. Its title is a function that
    // translates when called, so the text follows the language of that moment and not the one in
    // which the task was made.
    QCoro::Task<QVector<DayCloseTask>> tasks(QString) override
    {
        co_return QVector<DayCloseTask> {
            { [] { return translate(QStringLiteral("{0} ürün kritik stokta"), { 2 }); },
                QStringLiteral("/products") },
        };
    }
};

class DayCloseStateTest : public LedgerFixture
{
protected:
    void SetUp() override
    {
        clock.set(loadMoment());
        addBusiness(QStringLiteral("b1"));
        session.setBusinessId(QStringLiteral("b1"));
        session.setCurrency(QStringLiteral("TRY"));
        session.setClock(&clock);
        day.setSession(&session);
        day.setSources(service(accessor()), std::make_shared<ScriptedTasks>());
    }
    // The given handle goes to the transaction repository alone; the service itself keeps the open
    // ledger. Passing a closed one therefore breaks the reading of sales while the rest can still
    // be read.
    std::shared_ptr<DaySummaryService> service(db::DatabaseHandle ledgerHandle)
    {
        return std::make_shared<DaySummaryService>(
            std::make_shared<TransactionRepository>(ledgerHandle, clock, ids), accessor(), clock);
    }
    void addRow(const QString &id, const QString &type, double amount)
    {
        exec(QStringLiteral("INSERT INTO sales (id, user_id, business_id, sale_number, sale_type, "
                            "total_amount, sale_date) VALUES (?, 'u1', 'b1', ?, ?, ?, ?)"),
            { id, QStringLiteral("N-") + id, type, amount,
                loadMoment().addSecs(-600).toSecsSinceEpoch() });
    }
    // The id is fixed, so a test adds one expense at most.
    void addExpense(double amount)
    {
        exec(QStringLiteral("INSERT INTO expenses (id, user_id, business_id, amount, category, "
                            "expense_date) VALUES ('e1', 'u1', 'b1', ?, 'kira', ?)"),
            { amount, loadMoment().addSecs(-600).toSecsSinceEpoch() });
    }

    LedgerScreenSession session { nullptr };
    DayCloseState day;
};

// Sales are 100 on credit plus 50 in cash, so 150 from 2 records; the payment of 30 has its own
// row and is not added. The credit part appears twice, inside the sales subtitle and as the new
// credit of the day.
TEST_F(DayCloseStateTest, TheDayShowsItsFourRowsAndOpensWhereEachIsHandled)
{
    addRow(QStringLiteral("a"), QStringLiteral("credit"), 100);
    addRow(QStringLiteral("b"), QStringLiteral("cash"), 50);
    addRow(QStringLiteral("c"), QStringLiteral("payment"), 30);
    addExpense(20);
    finish(day.loadAsync());
    ASSERT_EQ(day.status(), DayCloseState::Ready);
    EXPECT_FALSE(day.summaryEmpty());
    const auto rows = day.summaryRows()->rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].title, QStringLiteral("Satış"));
    EXPECT_EQ(rows[0].valueText, QStringLiteral("₺150,00"));
    EXPECT_EQ(rows[0].subtitle, QStringLiteral("2 kayıt · nakit ₺50,00 · veresiye ₺100,00"));
    EXPECT_EQ(rows[1].valueText, QStringLiteral("₺30,00"));
    EXPECT_EQ(rows[1].subtitle, QStringLiteral("1 kayıt"));
    EXPECT_EQ(rows[2].valueText, QStringLiteral("₺20,00"));
    EXPECT_EQ(rows[3].title, QStringLiteral("Yeni veresiye"));
    EXPECT_EQ(rows[3].valueText, QStringLiteral("₺100,00"));
    ASSERT_EQ(day.tasks()->rowCount(), 1);
    EXPECT_EQ(
        day.tasks()->row(0).title, translate(QStringLiteral("{0} ürün kritik stokta"), { 2 }));

    QSignalSpy navigate(&day, &ScreenStateBase::navigate);
    day.openSummaryRow(0);
    day.openSummaryRow(2);
    day.openSummaryRow(3);
    day.openTask(0);
    ASSERT_EQ(navigate.count(), 4);
    EXPECT_EQ(navigate.at(0).at(0).toString(), QStringLiteral("/reports"));
    const QVariant period = navigate.at(0).at(1);
    // The type matters as much as the value: the reports screen treats an argument of another
    // kind, such as the text "daily", as no period.
    ASSERT_EQ(period.metaType(), QMetaType::fromType<ReportPeriodArgument>());
    EXPECT_EQ(period.value<ReportPeriodArgument>().period, ReportPeriod::daily);
    EXPECT_EQ(navigate.at(1).at(0).toString(), QStringLiteral("/finance"));
    EXPECT_EQ(navigate.at(2).at(0).toString(), QStringLiteral("/transactions/receivables"));
    EXPECT_EQ(navigate.at(3).at(0).toString(), QStringLiteral("/products"));

    // Coming back from a screen reads the day again.
    addRow(QStringLiteral("d"), QStringLiteral("cash"), 25);
    day.pageClosed();
    // The read runs in the background, so the result is polled: 150 plus the new 25 is 175. The
    // row count is tested first, so row 0 is not asked for while the list is empty.
    ASSERT_TRUE(eventually([&] {
        return day.summaryRows()->rowCount() == 4
            && day.summaryRows()->row(0).valueText == QStringLiteral("₺175,00");
    }));
}

// The expense can be read and the sales cannot. Part of the figures is not enough: the whole day
// counts as failed and shows no rows, and it is not called empty either, since nobody knows
// whether there were sales.
TEST_F(DayCloseStateTest, AFailedSalesReadIsShownAsAFailureNeverAsZeros)
{
    addExpense(20);
    day.setSources(service(closedLedger()), std::make_shared<ScriptedTasks>());
    finish(day.loadAsync());
    EXPECT_EQ(day.status(), DayCloseState::Failed);
    EXPECT_EQ(day.failureText(), QStringLiteral("Dönem toplamları hesaplanamadı"));
    EXPECT_EQ(day.summaryRows()->rowCount(), 0);
    EXPECT_FALSE(day.summaryEmpty()) << "no \"Bugün henüz işlem yok.\" either";

    // Figures read once stay when a later read fails, marked as old.
    day.setSources(service(accessor()), std::make_shared<ScriptedTasks>());
    finish(day.loadAsync());
    ASSERT_EQ(day.status(), DayCloseState::Ready);
    EXPECT_FALSE(day.stale());
    day.setSources(service(closedLedger()), std::make_shared<ScriptedTasks>());
    finish(day.loadAsync());
    // After one good read a failing one leaves the status at Ready and the old rows in place. What
    // tells the user is the stale mark together with the failure text.
    EXPECT_EQ(day.status(), DayCloseState::Ready);
    EXPECT_TRUE(day.stale());
    EXPECT_FALSE(day.failureText().isEmpty());
    EXPECT_EQ(day.summaryRows()->row(2).valueText, QStringLiteral("₺20,00"));
}

// A task source that fails, used to show that the tasks and the figures of the day do not depend
// on each other.
class ThrowingTasks : public DayCloseTaskSource
{
public:
    QCoro::Task<QVector<DayCloseTask>> tasks(QString) override
    {
        throw std::runtime_error("görev listesi bozuk");
        // Never reached, but needed: co_return makes this function a coroutine. Without it the
        // exception would leave the plain call, instead of being kept in the task and thrown where
        // the task is awaited.
        co_return {};
    }
};

TEST_F(DayCloseStateTest, AnErrorWhileListingTasksIsReportedAndTheDayStillShows)
{
    // Created before the load, so that the error logged during it is caught.
    LogCapture log;
    addExpense(20);
    day.setSources(service(accessor()), std::make_shared<ThrowingTasks>());
    day.load(); // as QML calls it, from the event loop
    ASSERT_TRUE(eventually([&] { return day.status() == DayCloseState::Ready; }));
    // The figures are complete and the task list is simply empty. The failure goes to the log
    // once, with the text of the exception as its cause.
    EXPECT_EQ(day.summaryRows()->rowCount(), 4);
    EXPECT_EQ(day.tasks()->rowCount(), 0);
    EXPECT_EQ(log.errors(), QStringList({ "Gün sonu görevleri oluşturulamadı" }));
    EXPECT_EQ(log.errorCauses(), QStringList({ "görev listesi bozuk" }));
}

TEST_F(DayCloseStateTest, AnEmptyDayHasItsNoteAndADayOfExpensesKeepsTheRows)
{
    // A null task source is allowed and means no tasks.
    day.setSources(service(accessor()), nullptr);
    finish(day.loadAsync());
    EXPECT_EQ(day.status(), DayCloseState::Ready);
    // A day without any record has no rows at all, so the screen can show its note instead of four
    // zeros.
    EXPECT_TRUE(day.summaryEmpty());
    EXPECT_EQ(day.summaryRows()->rowCount(), 0);
    EXPECT_EQ(day.tasks()->rowCount(), 0);

    addExpense(20);
    finish(day.loadAsync());
    EXPECT_FALSE(day.summaryEmpty());
    // One expense is enough to bring back the four rows, including a sales row of zero. Here the
    // zero is a figure that was read, unlike after a failed read.
    ASSERT_EQ(day.summaryRows()->rowCount(), 4);
    EXPECT_EQ(day.summaryRows()->row(0).valueText, QStringLiteral("₺0,00"));
}

// ---- all businesses' turnover ----

db::Business business(const QString &id, const QString &owner, const QString &currency)
{
    db::Business b;
    b.id = id;
    b.userId = owner;
    // The name is made from the id, which is how the heading for b2 comes to be "İşletme b2".
    b.name = QStringLiteral("İşletme ") + id;
    b.currency = currency;
    return b;
}

// A business counts when the user owns it or has an admin or owner membership in it; staff
// membership is not enough. For u1 that leaves out "staff" alone, and the order of the list is
// kept. The guest user gets its own business and nothing through memberships.
TEST(BusinessRevenueRules, WhichBusinessesCount)
{
    const QVector<db::Business> list { business("own", "u1", "TRY"), business("admin", "u2", "TRY"),
        business("staff", "u3", "TRY"), business("partner", "u4", "USD"),
        business("guest", kGuestUserId, "TRY") };
    const QVector<RevenueMembership> memberships { { "admin", "admin" }, { "staff", "staff" },
        { "partner", "owner" }, { "guest", "owner" } };
    auto ids = [](const QVector<db::Business> &businesses) {
        QStringList out;
        for (const db::Business &b : businesses)
            out << b.id;
        return out;
    };
    EXPECT_EQ(ids(eligibleRevenueBusinesses(list, "u1", memberships)),
        QStringList({ "own", "admin", "partner", "guest" }));
    EXPECT_EQ(
        ids(eligibleRevenueBusinesses(list, kGuestUserId, memberships)), QStringList({ "guest" }))
        << "memberships are not consulted without an account";
    // Without memberships only the ownership recorded in the business itself is left.
    EXPECT_EQ(ids(eligibleRevenueBusinesses(list, "u1", {})), QStringList({ "own" }));
}

class BusinessRevenueTest : public LedgerFixture
{
protected:
    void SetUp() override
    {
        for (const char *id : { "b1", "b2", "b3" })
            addBusiness(QString::fromLatin1(id));
        session.setDatabase(&ledger.database());
        session.setClock(&clock);
        revenue.setSession(&session);
    }
    // Stores a sale with the fields that decide whether and how it counts. Any value in deleted_at
    // marks it as deleted, so 1 will do, and a null keeps it.
    void addSale(const QString &id, const QString &business, const QString &type, double total,
        double paid = 0, const QString &method = QStringLiteral("cash"),
        const QString &status = QStringLiteral("completed"), bool deleted = false)
    {
        exec(QStringLiteral("INSERT INTO sales (id, user_id, business_id, sale_number, sale_type, "
                            "total_amount, paid_amount, payment_method, status, deleted_at) "
                            "VALUES (?, 'u1', ?, ?, ?, ?, ?, ?, ?, ?)"),
            { id, business, QStringLiteral("N-") + id, type, total, paid, method, status,
                deleted ? QVariant(1) : QVariant() });
    }
    // The user and the last two inputs stay the same, so the tests differ in their business list
    // alone.
    BusinessRevenueState::Inputs inputs(const QVector<db::Business> &businesses)
    {
        return { QStringLiteral("u1"), businesses, QStringLiteral("RolDurumu.biliniyor"), true };
    }
    bool ready()
    {
        return eventually([&] { return revenue.status() == BusinessRevenueState::Ready; });
    }

    LedgerScreenSession session { nullptr };
    BusinessRevenueState revenue;
};

// The same sales are added up twice, row by row and in SQL, and both must agree. The rows cover a
// cash sale without and with a paid amount, card payments, both spellings of cancelled, a deleted
// sale and a refund.
TEST_F(BusinessRevenueTest, TheSqlSumsAreTheAllTimeTotalsOfTheRows)
{
    addSale("cash", "b1", "cash", 100, 0);
    addSale("cash-paid", "b1", "cash", 80, 60);
    addSale("card", "b1", "cash", 50, 0, "card");
    addSale("credit", "b1", "credit", 300);
    addSale("payment", "b1", "payment", 120);
    addSale("card-payment", "b1", "payment", 40, 40, "card");
    addSale("cancelled", "b1", "cash", 999, 0, "cash", "cancelled");
    addSale("canceled", "b1", "credit", 999, 0, "cash", "canceled");
    addSale("deleted", "b1", "cash", 999, 0, "cash", "completed", true);
    addSale("refund", "b1", "refund", 77);
    addSale("other", "b2", "cash", 5);
    const auto rows = run([](db::SqliteConnection &c) {
        return db::selectRecords<db::Sale>(c, QStringLiteral("business_id = 'b1'"), {});
    });
    const AllTimeTotals expected = computeAllTimeTotals(rows);
    // Checked against numbers worked out by hand, so that two equal but wrong sums do not pass. A
    // cash sale with nothing in paid_amount counts whole, 100; with 60 of 80 paid it counts 60.
    // Turnover takes the full 80 and the credit sale, but no payments, and the cancelled, deleted
    // and refund rows add nothing anywhere.
    EXPECT_EQ(expected, (AllTimeTotals { 100 + 60 + 120, 50 + 40, 100 + 80 + 50 + 300 }));
    const auto sums = run([](db::SqliteConnection &c) {
        return readAllTimeTotals(c, { QStringLiteral("b1"), QStringLiteral("b2") });
    });
    EXPECT_EQ(sums.value(QStringLiteral("b1")), expected);
    // The sale of b2 is summed apart, under its own id, although both businesses are read in one
    // call.
    EXPECT_EQ(sums.value(QStringLiteral("b2")), (AllTimeTotals { 5, 0, 5 }));
}

TEST_F(BusinessRevenueTest, OneCardPerCurrencyAndASelectionNarrowsThem)
{
    addSale("a", "b1", "cash", 100);
    addSale("b", "b2", "cash", 40);
    addSale("c", "b3", "credit", 70);
    revenue.setInputs(inputs(
        { business("b1", "u1", "TRY"), business("b2", "u1", "USD"), business("b3", "u1", "TRY") }));
    revenue.start();
    ASSERT_TRUE(ready());
    auto currencies = [&] {
        QStringList out;
        for (const RevenueCurrencyRow &r : revenue.currencyCards()->rows())
            out << r.currency + QLatin1Char('=') + r.totalText + QLatin1Char('/') + r.revenueText;
        return out;
    };
    // Amounts of different currencies are never added together. The two lira businesses share a
    // card: the credit sale of 70 brought in no money, so 100 was received while turnover is 170.
    EXPECT_EQ(currencies(),
        QStringList({ "TRY=₺100,00/Satış cirosu: ₺170,00",
            "USD=" + formatMoney(40, "USD") + "/Satış cirosu: " + formatMoney(40, "USD") }));
    EXPECT_EQ(revenue.heading(), QStringLiteral("Tüm işletmeler"));

    revenue.selectBusiness(QStringLiteral("b2"));
    EXPECT_TRUE(revenue.narrowed());
    EXPECT_EQ(revenue.heading(), QStringLiteral("İşletme b2"));
    EXPECT_EQ(currencies().size(), 1);
    EXPECT_TRUE(currencies().first().startsWith(QStringLiteral("USD=")));
    EXPECT_EQ(revenue.businesses()->rowCount(), 3) << "the list stays whole";
    EXPECT_TRUE(revenue.businesses()->row(1).selected);
    EXPECT_EQ(revenue.businesses()->row(1).subtitle,
        QStringLiteral("Kasaya giren: ") + formatMoney(40, "USD"));

    // A new sale shows without any action of the user.
    addSale("d", "b2", "cash", 10);
    // 40 and 10 make 50. Nothing is called on the revenue state after the insert, so the new
    // figure must come from the change in the ledger, and the selection of b2 must survive it.
    ASSERT_TRUE(eventually([&] {
        passQuietTime();
        return revenue.currencyCards()->rowCount() == 1
            && revenue.currencyCards()->row(0).totalText == formatMoney(50, "USD");
    }));

    revenue.showAll();
    EXPECT_FALSE(revenue.narrowed());
    EXPECT_EQ(currencies().size(), 2);
}

TEST_F(BusinessRevenueTest, NewInputsStartOverAndAnOvertakenLoadInstallsNothing)
{
    addSale("a", "b1", "cash", 100);
    addSale("b", "b2", "cash", 40);
    // Holding the ledger keeps the first load from finishing before the second inputs arrive, so
    // that one load really overtakes the other.
    ledger.hold();
    revenue.setInputs(inputs({ business("b1", "u1", "TRY") }));
    revenue.start();
    revenue.setInputs(inputs({ business("b2", "u1", "TRY") }));
    ledger.release();
    ASSERT_TRUE(ready());
    ASSERT_EQ(revenue.eligible().size(), 1);
    EXPECT_EQ(revenue.eligible().first().id, QStringLiteral("b2"));
    // 40 is the sum of b2. A 100 here would mean that the overtaken load of b1 had put its result
    // in place after all.
    EXPECT_EQ(revenue.currencyCards()->row(0).totalText, QStringLiteral("₺40,00"));

    revenue.selectBusiness(QStringLiteral("b2"));
    revenue.setInputs(inputs({ business("b2", "u1", "TRY"), business("b1", "u1", "TRY") }));
    // The selection goes at once, before the new load is done, and even though b2 is in the new
    // list as well. The total below then covers both businesses, 40 + 100.
    EXPECT_FALSE(revenue.narrowed()) << "a new business list clears the selection";
    ASSERT_TRUE(ready());
    EXPECT_EQ(revenue.currencyCards()->row(0).totalText, QStringLiteral("₺140,00"));

    // An empty list is a state of its own with its own text, not a Ready screen without cards.
    revenue.setInputs(inputs({}));
    ASSERT_TRUE(eventually([&] { return revenue.status() == BusinessRevenueState::NoBusiness; }));
    EXPECT_EQ(revenue.statusText(), QStringLiteral("Raporlarını görebileceğiniz işletme yok."));
}

} // namespace
} // namespace kp::test
