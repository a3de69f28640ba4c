// The reports provider on a fixed ledger and a fixed clock: each period's range, totals, daily
// trend and best sellers against sums the test makes itself from the rows it wrote; the stock
// and debt figures; the fallback totals; and loads that overlap.

#include "features/ledger/ledger_fixture.h"

#include "features/reports/report_period.h"
#include "features/reports/reports_provider.h"

#include "database/migrations/schema_migrator.h"
#include "support/query_plans.h"
#include <QSet>
#include <QSignalSpy>

#include <algorithm>
#include <map>

namespace kp::test {
namespace {

/// The moment of every load: Thursday 20 March 2025, 15:00 local time.
QDateTime loadMoment()
{
    return QDateTime(QDate(2025, 3, 20), QTime(15, 0), Qt::LocalTime);
}

// A line of a sale as it goes into sale_items. The amount is the line's total, and deleted becomes
// a deleted_at value rather than a missing row.
struct SeededItem
{
    QString name;
    double quantity;
    double amount;
    bool deleted;
};

// The test's own copy of a sales row. Expected figures are summed from these structs and not read
// back from the database, so a mistake in the provider's queries cannot hide in both sides of a
// comparison. The field order matters: the row called "now" is built by position.
struct SeededSale
{
    QString id;
    QString business;
    QString type;
    double amount;
    QDateTime when;
    bool cancelled;
    bool deleted;
    QVector<SeededItem> items;

    // Looks at the row's own flags only. Business and date are left to counted(), which needs all
    // three to hold.
    bool counts() const { return !cancelled && !deleted; }
    // Payments and refunds are not sales. A payment has its own total, while a refund adds to no
    // total yet still appears in the list of rows.
    bool isSale() const { return type == QLatin1String("credit") || type == QLatin1String("cash"); }
};

struct SeededExpense
{
    double amount;
    QDateTime when;
    bool deleted;
};

// Fixture that writes one ledger per test and keeps the same rows in m_sales and m_expenses. SetUp
// fixes the clock and fills the tables, and provider() then hands out a single ReportsProvider for
// b1. Tests compute what they expect from the kept rows and compare it with what the provider
// loaded.
class ReportsProviderTest : public LedgerFixture
{
protected:
    void SetUp() override
    {
        // The seeded dates count back from this same moment, so the clock has to agree with
        // loadMoment() or every range would miss its rows.
        clock.set(loadMoment());
        addBusiness(QStringLiteral("b1"));
        addBusiness(QStringLiteral("b2"));
        // Both customers start with balance 0, which keeps them out of the receivables that the
        // debt test counts.
        addCustomer(QStringLiteral("c1"), QStringLiteral("b1"), 0, QStringLiteral("Ayşe"));
        addCustomer(QStringLiteral("c2"), QStringLiteral("b2"), 0, QStringLiteral("Mehmet"));
        seedLedger();
    }

    /// 1300 rows of b1 seven hours apart back from the load moment (a little over a year),
    /// credit, cash, payment and the odd unknown kind in turn; every 13th cancelled, every 17th
    /// deleted; sales carry one or two items of eight product names. b2 gets its own rows on
    /// the same days, which must count nowhere in b1's report.
    void seedLedger()
    {
        static const char *types[] = { "credit", "cash", "payment", "credit", "cash", "refund" };
        static const char *products[]
            = { "Çay", "Şeker", "Un", "Süt", "Peynir", "Yağ", "Pirinç", "Makarna" };
        for (int i = 0; i < 1300; ++i) {
            SeededSale s;
            s.id = QStringLiteral("s%1").arg(i);
            s.business = QStringLiteral("b1");
            s.type = QLatin1String(types[i % 6]);
            // Amounts run from 10 to 25 in steps of 2.5, and items take half of that. Such
            // multiples of 1.25 are exact in binary, so sums come out equal in whatever order they
            // are added and can be compared with plain equality.
            s.amount = 10 + (i % 7) * 2.5;
            // The extra minute leaves the load second itself to the row "now". It also puts s24,
            // exactly 168 hours back otherwise, at 14:59 on 13 March, one minute before the weekly
            // range begins.
            s.when = loadMoment().addSecs(-qint64(i) * 7 * 3600 - 60);
            // The two cycles are independent, so a row may be cancelled, deleted or both: 122
            // leaves 5 when divided by 13 and 3 when divided by 17.
            s.cancelled = i % 13 == 5;
            s.deleted = i % 17 == 3;
            if (s.isSale()) {
                // The two items split the sale's amount in half. When i is a multiple of 4 both
                // name the same product (i = 4 gives index 4 and 12 % 8 = 4), so the best sellers
                // must add up lines within one sale too.
                s.items.append(
                    { QString::fromUtf8(products[i % 8]), 1.0 + i % 3, s.amount * 0.5, false });
                s.items.append(
                    { QString::fromUtf8(products[(i * 3) % 8]), 0.5, s.amount * 0.5, i % 11 == 0 });
            }
            m_sales.append(s);
            if (i % 10 == 0) {
                // The copy keeps the date, type and items but has a large amount and is live even
                // where the original is not. A single one leaking into b1's report would shift its
                // totals by 1000.
                SeededSale other = s;
                other.id = QStringLiteral("o%1").arg(i);
                other.business = QStringLiteral("b2");
                other.amount = 1000;
                other.cancelled = other.deleted = false;
                m_sales.append(other);
            }
        }
        // A sale on the very second of the load counts; one a second later does not exist yet.
        m_sales.append({ QStringLiteral("now"), QStringLiteral("b1"), QStringLiteral("cash"), 7.5,
            loadMoment(), false, false, { { QStringLiteral("Çay"), 1, 7.5, false } } });
        // Expense 0 falls exactly on the load moment and so tests the inclusive end of the range.
        // The 47-hour step moves the time of day by an hour each time.
        for (int i = 0; i < 200; ++i)
            m_expenses.append(
                { 5.0 + i % 4, loadMoment().addSecs(-qint64(i) * 47 * 3600), i % 9 == 4 });
        run([this](db::SqliteConnection &c) {
            // Dates are stored as whole seconds since the epoch, which is why the seeded moments
            // carry no milliseconds. A live row gets a null deleted_at.
            for (const SeededSale &s : m_sales) {
                c.execute(
                    QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, "
                                   "sale_number, sale_type, total_amount, sale_date, status, "
                                   "deleted_at) VALUES (?, 'u1', ?, ?, ?, ?, ?, ?, ?, ?)"),
                    { s.id, s.business,
                        s.business == QLatin1String("b1") ? QStringLiteral("c1")
                                                          : QStringLiteral("c2"),
                        QStringLiteral("N-") + s.id, s.type, s.amount, s.when.toSecsSinceEpoch(),
                        s.cancelled ? QStringLiteral("cancelled") : QStringLiteral("completed"),
                        s.deleted ? QVariant(s.when.toSecsSinceEpoch()) : QVariant() });
                int n = 0;
                // The item's amount is bound both as unit price and as line total, whatever the
                // quantity. A report that multiplied price by quantity would therefore miss the
                // expected sums.
                for (const SeededItem &item : s.items)
                    c.execute(QStringLiteral("INSERT INTO sale_items (id, user_id, business_id, "
                                             "sale_id, product_name, quantity, unit_price, "
                                             "total_amount, deleted_at) "
                                             "VALUES (?, 'u1', ?, ?, ?, ?, ?, ?, ?)"),
                        { QStringLiteral("%1-i%2").arg(s.id).arg(n++), s.business, s.id, item.name,
                            item.quantity, item.amount, item.amount,
                            item.deleted ? QVariant(1) : QVariant() });
            }
            int n = 0;
            for (const SeededExpense &e : m_expenses)
                c.execute(QStringLiteral("INSERT INTO expenses (id, user_id, business_id, amount, "
                                         "category, expense_date, deleted_at) "
                                         "VALUES (?, 'u1', 'b1', ?, 'kira', ?, ?)"),
                    { QStringLiteral("e%1").arg(n++), e.amount, e.when.toSecsSinceEpoch(),
                        e.deleted ? QVariant(1) : QVariant() });
        });
    }

    // Both ends belong to the range. The row "now" and expense 0 lie exactly on the end of the
    // periods that run up to the load.
    bool inRange(const QDateTime &t, const QDateTime &start, const QDateTime &end) const
    {
        return t >= start && t <= end;
    }

    /// The b1 rows that count in [start, end].
    QVector<SeededSale> counted(const QDateTime &start, const QDateTime &end) const
    {
        // Payments and refunds stay in the result, since the sales list shows them as well.
        // Callers that want goods sold must still ask isSale().
        QVector<SeededSale> out;
        for (const SeededSale &s : m_sales)
            if (s.business == QLatin1String("b1") && s.counts() && inRange(s.when, start, end))
                out.append(s);
        return out;
    }

    ReportsProvider &provider()
    {
        // Made on first use, after SetUp has seeded the ledger, and then kept: signal connections
        // and the figures of an earlier load last for the whole test. A test that needs a provider
        // without a business builds its own.
        if (!m_provider) {
            m_provider = std::make_unique<ReportsProvider>(accessor(), clock);
            m_provider->setBusinessId(QStringLiteral("b1"));
        }
        return *m_provider;
    }

    QVector<SeededSale> m_sales;
    QVector<SeededExpense> m_expenses;
    // A member of the derived fixture, so it is destroyed before the members of LedgerFixture.
    std::unique_ptr<ReportsProvider> m_provider;
};

// One provider runs through the six cases in turn, so each choice of period or range has to
// replace the figures of the case before it.
TEST_F(ReportsProviderTest, EachPeriodMatchesTheSumsOfItsOwnRows)
{
    struct Case
    {
        const char *what;
        // Empty means a custom range, and only then are customFirst and customLast used.
        std::optional<ReportPeriod> period;
        QDate customFirst, customLast;
        QDateTime start, end;
        // The trend holds at most 30 days and keeps the latest ones. The yearly case therefore
        // starts on 19 February: ten days of February and twenty of March.
        int trendDays;
        QDate firstTrendDay;
    };
    const QDateTime now = loadMoment();
    // The weekly range goes back seven times 24 hours and keeps the time of day, so it touches
    // eight dates, 13 to 20 March. The daily, monthly and yearly ranges start at midnight; a
    // custom range runs from midnight to 23:59:59 of its last day.
    const Case cases[] = {
        { "daily", ReportPeriod::daily, {}, {},
            QDateTime(QDate(2025, 3, 20), QTime(0, 0), Qt::LocalTime), now, 1, QDate(2025, 3, 20) },
        { "weekly", ReportPeriod::weekly, {}, {},
            QDateTime(QDate(2025, 3, 13), QTime(15, 0), Qt::LocalTime), now, 8,
            QDate(2025, 3, 13) },
        { "monthly", ReportPeriod::monthly, {}, {},
            QDateTime(QDate(2025, 2, 20), QTime(0, 0), Qt::LocalTime), now, 29,
            QDate(2025, 2, 20) },
        { "yearly", ReportPeriod::yearly, {}, {},
            QDateTime(QDate(2024, 3, 20), QTime(0, 0), Qt::LocalTime), now, 30,
            QDate(2025, 2, 19) },
        { "one custom day", std::nullopt, QDate(2025, 3, 1), QDate(2025, 3, 1),
            QDateTime(QDate(2025, 3, 1), QTime(0, 0), Qt::LocalTime),
            QDateTime(QDate(2025, 3, 1), QTime(23, 59, 59), Qt::LocalTime), 1, QDate(2025, 3, 1) },
        { "a long custom range", std::nullopt, QDate(2025, 1, 1), QDate(2025, 2, 15),
            QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::LocalTime),
            QDateTime(QDate(2025, 2, 15), QTime(23, 59, 59), Qt::LocalTime), 30,
            QDate(2025, 1, 17) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.period) {
            provider().setReportPeriod(*c.period);
        } else {
            provider().setCustomRange(c.customFirst, c.customLast);
        }
        finish(provider().loadAsync());
        ASSERT_EQ(provider().state(), ReportsProvider::Loaded);
        EXPECT_EQ(provider().loadedStart(), c.start);
        EXPECT_EQ(provider().loadedEnd(), c.end);
        EXPECT_EQ(provider().hasCustomRange(), !c.period.has_value());

        // Totals and counts, from the rows this test wrote.
        const QVector<SeededSale> rows = counted(c.start, c.end);
        // A refund matches neither branch and changes no amount or count.
        ReportTotals expected;
        for (const SeededSale &s : rows) {
            if (s.isSale()) {
                expected.salesAmount += s.amount;
                ++expected.salesCount;
            } else if (s.type == QLatin1String("payment")) {
                expected.paymentsAmount += s.amount;
                ++expected.paymentsCount;
            }
        }
        ASSERT_TRUE(provider().totals());
        EXPECT_EQ(*provider().totals(), expected);
        // Guards the comparison above: a period without sales would make both sides zero and prove
        // little.
        EXPECT_GT(expected.salesCount, 0);
        // The list is compared with all counted rows, not with salesCount, because it includes
        // payments and refunds. In the yearly case that is over a thousand rows, so a cap on the
        // list would show up here.
        EXPECT_EQ(provider().figures().sales.size(), rows.size());

        // The trend: one point per day, the sums of that day's rows.
        QVector<TrendPoint> trend;
        // Only rows already inside the range are added, so the first weekly point is part of a
        // day: s24, a credit of 17.5 at 14:59 on 13 March, is left out. A day without sales or
        // payments still gets a point with zeros.
        for (int d = 0; d < c.trendDays; ++d) {
            TrendPoint p { c.firstTrendDay.addDays(d), 0, 0 };
            for (const SeededSale &s : rows) {
                if (s.when.date() != p.day)
                    continue;
                if (s.isSale())
                    p.sales += s.amount;
                else if (s.type == QLatin1String("payment"))
                    p.payments += s.amount;
            }
            trend.append(p);
        }
        EXPECT_EQ(provider().figures().trend, trend);

        // The best sellers: the live items of the counted sales, by product name.
        std::map<QString, ProductSalesRow> byName;
        for (const SeededSale &s : rows) {
            if (!s.isSale())
                continue;
            for (const SeededItem &item : s.items) {
                // A deleted item is skipped although its sale counts in full. Sale s0 adds 10 to
                // the totals, but its second item is deleted, so Çay gets only 5 from it.
                if (item.deleted)
                    continue;
                ProductSalesRow &r = byName[item.name];
                r.name = item.name;
                r.quantity += item.quantity;
                r.amount += item.amount;
            }
        }
        QVector<ProductSalesRow> top;
        for (const auto &[name, row] : byName)
            top.append(row);
        // Sorting by amount alone leaves the order of equal products open. That is why the loop
        // below compares amounts by rank but looks quantities up by name.
        std::sort(top.begin(), top.end(),
            [](const ProductSalesRow &a, const ProductSalesRow &b) { return a.amount > b.amount; });
        const QVector<ProductSalesRow> shown = provider().figures().topProducts;
        // Eight product names are seeded, so a period that sells more than five of them tests the
        // cut to five.
        ASSERT_EQ(shown.size(), std::min<qsizetype>(5, top.size()));
        for (qsizetype i = 0; i < shown.size(); ++i) {
            EXPECT_DOUBLE_EQ(shown[i].amount, top[i].amount) << i;
            // A name the test never wrote would get a fresh entry with quantity 0 here and fail
            // the comparison.
            EXPECT_DOUBLE_EQ(shown[i].quantity, byName[shown[i].name].quantity) << i;
        }

        // Expenses by their own date.
        int expenseCount = 0;
        double expenseAmount = 0;
        for (const SeededExpense &e : m_expenses)
            if (!e.deleted && inRange(e.when, c.start, c.end)) {
                ++expenseCount;
                expenseAmount += e.amount;
            }
        EXPECT_EQ(provider().figures().expensesCount, expenseCount);
        EXPECT_DOUBLE_EQ(provider().figures().expensesAmount, expenseAmount);
        EXPECT_EQ(provider().figures().expenses.size(), expenseCount);
    }
}

// The day holds four b1 rows: "now" at 15:00, s0 at 14:59, s1 at 07:59 and s2 at 00:59, the last
// being a payment.
TEST_F(ReportsProviderTest, TheSalesListNamesCustomersAndLeavesCancelledRowsOut)
{
    provider().setReportPeriod(ReportPeriod::daily);
    finish(provider().loadAsync());
    const auto &sales = provider().figures().sales;
    ASSERT_FALSE(sales.isEmpty());
    // This row was inserted after all the other sales, so reading in insertion order would not put
    // it first.
    EXPECT_EQ(sales.first().id, QStringLiteral("now")); // newest first
    for (const ReportSaleRow &s : sales) {
        EXPECT_EQ(s.customerName, QStringLiteral("Ayşe"));
        EXPECT_FALSE(s.id.startsWith(QLatin1Char('o'))) << "a row of another business";
    }
    for (const SeededSale &s : m_sales) {
        if (s.cancelled || s.deleted) {
            EXPECT_TRUE(std::none_of(sales.begin(), sales.end(), [&](const ReportSaleRow &r) {
                return r.id == s.id;
            })) << s.id.toStdString();
        }
    }
}

// A credit written as an amount alone is stored as one line without a product, named
// "Veresiye" in the language it was written in: it is no goods and tops no best-seller list,
// while a typed line without a product card is goods all the same.
TEST_F(ReportsProviderTest, TheAmountOnlyCreditLineIsNoBestSeller)
{
    run([](db::SqliteConnection &c) {
        c.execute(QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, "
                                 "sale_number, sale_type, total_amount, sale_date, status) "
                                 "VALUES ('big', 'u1', 'b1', 'c1', 'N-big', 'credit', 12000, ?, "
                                 "'completed')"),
            { loadMoment().addSecs(-30).toSecsSinceEpoch() });
        struct Line
        {
            const char *name;
            double amount;
        };
        // The sale is dated 30 seconds before the load, inside the daily range, and its lines
        // dwarf the day's other goods, which sell for a few units. Ekmek with 3000 can come first
        // only if the lines of 5000 and 4000 are both left out.
        const Line lines[] = { { "Veresiye", 5000 }, { "Credit", 4000 }, { "Ekmek", 3000 } };
        int n = 0;
        for (const Line &l : lines)
            c.execute(QStringLiteral("INSERT INTO sale_items (id, user_id, business_id, sale_id, "
                                     "product_name, quantity, unit_price, total_amount) "
                                     "VALUES (?, 'u1', 'b1', 'big', ?, 1, ?, ?)"),
                { QStringLiteral("big-%1").arg(n++), QString::fromUtf8(l.name), l.amount,
                    l.amount });
    });
    provider().setReportPeriod(ReportPeriod::daily);
    finish(provider().loadAsync());
    const QVector<ProductSalesRow> top = provider().figures().topProducts;
    ASSERT_FALSE(top.isEmpty());
    EXPECT_EQ(top.first().name, QStringLiteral("Ekmek"));
    for (const ProductSalesRow &row : top)
        EXPECT_TRUE(row.name != u"Veresiye" && row.name != u"Credit") << row.name.toStdString();
}

TEST_F(ReportsProviderTest, StockAndDebtFiguresDescribeTheLedgerNow)
{
    exec(QStringLiteral("INSERT INTO categories (id, user_id, business_id, name) VALUES "
                        "('k1', 'u1', 'b1', 'İçecek')"));
    // k2 is deleted and k3 below is switched off. Both count as missing, and their products' value
    // must still appear in the shares.
    exec(QStringLiteral("INSERT INTO categories (id, user_id, business_id, name, deleted_at) "
                        "VALUES ('k2', 'u1', 'b1', 'Eski', 1)"));
    exec(QStringLiteral("INSERT INTO categories (id, user_id, business_id, name, is_active) "
                        "VALUES ('k3', 'u1', 'b1', 'Kapalı', 0)"));
    struct Product
    {
        const char *id, *category;
        double price, stock, minimum;
    };
    // The stock value is price times quantity and adds up to 600, the base of the percentages. A
    // product is low when its stock is at or below its minimum, so p3 (2 of 2) and p4 (0 of 0) are
    // low while p2 (25, minimum 0) is not.
    const Product products[] = {
        { "p1", "k1", 10, 30, 5 }, // 300 İçecek
        { "p2", "k1", 4, 25, 0 }, // 100 İçecek
        { "p3", nullptr, 50, 2, 2 }, // 100 Kategorisiz, at its minimum
        { "p4", "k2", 20, 0, 0 }, // 0 Silinmiş (deleted), stock 0 and minimum 0: low
        { "p5", "k3", 25, 4, 10 }, // 100 Silinmiş (switched off), below its minimum
    };
    for (const Product &p : products)
        exec(QStringLiteral("INSERT INTO products (id, user_id, business_id, name, sale_price, "
                            "stock_quantity, min_stock_level, category_id) "
                            "VALUES (?, 'u1', 'b1', ?, ?, ?, ?, ?)"),
            { p.id, QStringLiteral("Ürün ") + p.id, p.price, p.stock, p.minimum,
                p.category ? QVariant(p.category) : QVariant() });
    // An inactive product with no stock: it would join the low-stock list if inactive products
    // were read.
    exec(QStringLiteral("INSERT INTO products (id, user_id, business_id, name, sale_price, "
                        "stock_quantity, is_active) VALUES ('gone', 'u1', 'b1', 'Pasif', 99, 0, "
                        "0)"));
    // Only customers of b1 with a positive balance are receivables. The -40 is not set off against
    // the others, so the total is 120 + 480.5 = 600.5 and not 560.5.
    addCustomer(QStringLiteral("d1"), QStringLiteral("b1"), 120, QStringLiteral("Borçlu Bir"));
    addCustomer(QStringLiteral("d2"), QStringLiteral("b1"), 480.5, QStringLiteral("Borçlu İki"));
    addCustomer(QStringLiteral("d3"), QStringLiteral("b1"), -40, QStringLiteral("Alacaklı"));
    addCustomer(QStringLiteral("d4"), QStringLiteral("b2"), 999, QStringLiteral("Başka"));

    finish(provider().loadAsync());
    const ReportSnapshot &f = provider().figures();
    ASSERT_EQ(f.categoryShares.size(), 4);
    EXPECT_EQ(f.categoryShares[0].name, QStringLiteral("İçecek"));
    EXPECT_FALSE(f.categoryShares[0].nameIsKey);
    EXPECT_DOUBLE_EQ(f.categoryShares[0].value, 400);
    EXPECT_DOUBLE_EQ(f.categoryShares[0].percent, 400.0 / 6);
    // Two of these shares tie at 100 and their order is not fixed, so the values are checked by
    // position and the names are looked for in the loop.
    const QVector<double> rest { f.categoryShares[1].value, f.categoryShares[2].value,
        f.categoryShares[3].value };
    EXPECT_EQ(rest, (QVector<double> { 100, 100, 0 }));
    int removed = 0;
    for (const CategoryStockShare &s : f.categoryShares) {
        // The flag and the name must both match, and each match adds one. k2 and k3 keep separate
        // rows although they show the same name.
        removed += s.nameIsKey && s.name == QStringLiteral("Silinmiş kategori");
        if (s.name == QLatin1String("Kategorisiz")) {
            EXPECT_DOUBLE_EQ(s.percent, 100.0 / 6);
        }
    }
    EXPECT_EQ(removed, 2) << "one row per missing category";

    // Stocks of 0, 2 and 4 give the order p4, p3, p5.
    QStringList low;
    for (const LowStockRow &r : provider().lowStockProducts())
        low << r.productId;
    EXPECT_EQ(low, QStringList({ "p4", "p3", "p5" })); // lowest stock first
    EXPECT_EQ(provider().lowStockCount(), 3);

    ASSERT_EQ(f.receivables.size(), 2);
    EXPECT_EQ(f.receivables[0].customerId, QStringLiteral("d2"));
    EXPECT_EQ(f.receivables[1].customerId, QStringLiteral("d1"));
    EXPECT_DOUBLE_EQ(provider().receivablesTotal(), 600.5);
}

// One product has no price and the other no stock, so the total value is 0. Dividing by it would
// give NaN, which compares unequal to 0.0 and would fail the last check. Neither has a category,
// hence one row.
TEST_F(ReportsProviderTest, SharesAreZeroWhenNoStockHasValue)
{
    exec(QStringLiteral("INSERT INTO products (id, user_id, business_id, name, sale_price, "
                        "stock_quantity) VALUES ('p1', 'u1', 'b1', 'A', 0, 9), "
                        "('p2', 'u1', 'b1', 'B', 7, 0)"));
    finish(provider().loadAsync());
    ASSERT_EQ(provider().figures().categoryShares.size(), 1);
    EXPECT_EQ(provider().figures().categoryShares[0].percent, 0.0);
}

TEST(ReportTotalsFallback, FailedPeriodTotalsShowTheListedSumsWithoutCounts)
{
    const QVector<ReportSaleRow> listed {
        { "a", "", std::nullopt, "credit", 100, {} },
        { "b", "", std::nullopt, "cash", 25.5, {} },
        { "c", "", std::nullopt, "payment", 40, {} },
        { "d", "", std::nullopt, "refund", 999, {} },
    };
    // Without period totals the amounts come from the list: 100 + 25.5 = 125.5 in sales and 40 in
    // payments, with the refund of 999 in neither. Counts stay 0 even though two sales and one
    // payment are listed.
    EXPECT_EQ(applyTotals(listed, std::nullopt), (ReportTotals { 125.5, 40, 0, 0 }));
    const PeriodTotals read { .salesAmount = 9000,
        .creditAmount = 1,
        .paymentsAmount = 700,
        .salesCount = 90,
        .paymentsCount = 7 };
    // Totals that were read win outright, and nothing from the list is mixed in. The credit amount
    // has no place in ReportTotals.
    EXPECT_EQ(applyTotals(listed, read), (ReportTotals { 9000, 700, 90, 7 }));
}

TEST(ReportPeriodRange, MonthAndYearBackRollOverShortMonths)
{
    struct Case
    {
        ReportPeriod period;
        QDate today;
        QDate start;
    };
    // A day that does not exist in the target month rolls forward. One month back from 31 March
    // 2025 is 31 February, three days past the 28th, so 3 March; in leap year 2024 it is 2 March.
    // QDate::addMonths would stop at the end of February instead, and these rows would fail.
    const Case cases[] = {
        { ReportPeriod::monthly, QDate(2025, 3, 31), QDate(2025, 3, 3) },
        { ReportPeriod::monthly, QDate(2024, 3, 31), QDate(2024, 3, 2) },
        { ReportPeriod::monthly, QDate(2025, 1, 15), QDate(2024, 12, 15) },
        { ReportPeriod::yearly, QDate(2024, 2, 29), QDate(2023, 3, 1) },
        { ReportPeriod::yearly, QDate(2025, 6, 10), QDate(2024, 6, 10) },
        { ReportPeriod::daily, QDate(2025, 6, 10), QDate(2025, 6, 10) },
    };
    for (const Case &c : cases) {
        // The uneven time shows that the start drops to midnight while the end keeps the exact
        // moment.
        const QDateTime now(c.today, QTime(18, 45, 12), Qt::LocalTime);
        const ReportRange r = periodRange(c.period, now);
        EXPECT_EQ(r.start, QDateTime(c.start, QTime(0, 0), Qt::LocalTime)) << c.today.toString();
        EXPECT_EQ(r.end, now);
    }
    const QDateTime now(QDate(2025, 6, 10), QTime(18, 45, 12), Qt::LocalTime);
    // A week is counted in elapsed seconds, 604800 of them, so the start keeps the time of day
    // unless the local clock was changed in between.
    EXPECT_EQ(periodRange(ReportPeriod::weekly, now).start, now.addSecs(-7 * 24 * 3600));
}

TEST_F(ReportsProviderTest, WithoutABusinessALoadChangesNothing)
{
    // A provider of its own, because provider() would set b1. The spies are attached before the
    // load, so a brief switch to Loading and back would be caught as well.
    ReportsProvider idle(accessor(), clock);
    QSignalSpy states(&idle, &ReportsProvider::stateChanged);
    QSignalSpy figures(&idle, &ReportsProvider::figuresChanged);
    finish(idle.loadAsync());
    EXPECT_EQ(idle.state(), ReportsProvider::Initial);
    EXPECT_EQ(states.count(), 0);
    EXPECT_EQ(figures.count(), 0);
}

TEST_F(ReportsProviderTest, ALoadOvertakenByANewerOneWritesNothing)
{
    QVector<QString> businessesShown;
    QVector<ReportsProvider::State> states;
    // Taking provider() here creates it before the database thread is held. value(0) yields a
    // default row for an empty list, so an empty report would be recorded as an empty id instead
    // of reading out of bounds.
    QObject::connect(&provider(), &ReportsProvider::figuresChanged,
        [&] { businessesShown.append(provider().figures().sales.value(0).id); });
    QObject::connect(
        &provider(), &ReportsProvider::stateChanged, [&] { states.append(provider().state()); });

    // Both loads are queued behind a held database thread: b1's daily report, then b2's.
    ledger.hold();
    provider().setReportPeriod(ReportPeriod::daily);
    provider().load();
    provider().setBusinessId(QStringLiteral("b2"));
    provider().load();
    // Releasing only after both loads are queued makes the overlap certain. Released earlier, b1's
    // load could finish and show its figures before the newer one began.
    ledger.release();
    ASSERT_TRUE(eventually([&] { return provider().state() == ReportsProvider::Loaded; }));

    EXPECT_EQ(businessesShown, QVector<QString>({ QStringLiteral("o0") })) << "b2's rows only";
    // Each load announces Loading, even when the state is Loading already, but only the newer one
    // reaches Loaded.
    EXPECT_EQ(states,
        (QVector<ReportsProvider::State> {
            ReportsProvider::Loading, ReportsProvider::Loading, ReportsProvider::Loaded }));
    ASSERT_TRUE(provider().totals());
    // o0 is b2's only row of the day. b1's day would give 10 + 12.5 + 7.5 = 30, and a weekly range
    // would add o10 for 2000, so this also shows that changing the business kept the daily period.
    EXPECT_DOUBLE_EQ(provider().totals()->salesAmount, 1000);
}

TEST_F(ReportsProviderTest, AFailedLoadIsAnErrorThatKeepsTheFigures)
{
    provider().setReportPeriod(ReportPeriod::daily);
    finish(provider().loadAsync());
    ASSERT_EQ(provider().state(), ReportsProvider::Loaded);
    // Copies taken before the failing load, so that the later checks compare against values that
    // cannot change with the provider. The spy is attached after the first load and counts only
    // what follows.
    const ReportTotals before = *provider().totals();
    const QDateTime loadedStart = provider().loadedStart();
    QSignalSpy figures(&provider(), &ReportsProvider::figuresChanged);

    // The best sellers cannot be read any more: the load fails as a whole.
    exec(QStringLiteral("DROP TABLE sale_items"));
    provider().setReportPeriod(ReportPeriod::yearly);
    finish(provider().loadAsync());
    EXPECT_EQ(provider().state(), ReportsProvider::Error);
    EXPECT_EQ(figures.count(), 0);
    EXPECT_EQ(*provider().totals(), before);
    // The selected period is yearly by now, yet the loaded start is still the daily midnight: it
    // describes the figures on show, not the selection.
    EXPECT_EQ(provider().loadedStart(), loadedStart);

    // A failure with no earlier load behind it: there is nothing to keep, so the totals stay empty
    // instead of showing zeros.
    ReportsProvider closed(closedLedger(), clock);
    closed.setBusinessId(QStringLiteral("b1"));
    finish(closed.loadAsync());
    EXPECT_EQ(closed.state(), ReportsProvider::Error);
    EXPECT_FALSE(closed.totals());
}

} // namespace
} // namespace kp::test

namespace kp::test {
namespace {

TEST_F(ReportsProviderTest, AReportReadsOffIndexesAndSumsAYearWithoutSorting)
{
    run([](db::SqliteConnection &c) {
        // The indexes must exist before the plans are asked for, and the recorder starts only
        // afterwards, so the migrator's own statements are not judged.
        db::SchemaMigrator(c).createQueryIndexes();
        StatementRecorder recorder;
        recorder.start(c);
        // The report itself is thrown away; it is read only so that its statements are recorded. A
        // year is the widest of the fixed periods.
        readReport(c, QStringLiteral("b1"), periodRange(ReportPeriod::yearly, loadMoment()));
        recorder.stop(c);
        QSet<QString> seen;
        for (const QString &sql : std::as_const(recorder.statements)) {
            // The same text gives the same plan, so each statement is explained once. The set also
            // supplies the count at the end.
            if (seen.contains(sql))
                continue;
            seen.insert(sql);
            const QString plan = queryPlan(c, sql, QStringLiteral("b1"));
            // In SQLite's plan a SCAN step walks a whole table or index, while SEARCH jumps to the
            // matching rows. A single SCAN in any step fails the test.
            for (const QString &step : plan.split(QStringLiteral(" | ")))
                EXPECT_FALSE(step.startsWith(QStringLiteral("SCAN"))) << sql.toStdString() << "\n"
                                                                      << plan.toStdString();
            // The period's totals: the covering report index, one pass, nothing sorted.
            if (sql.startsWith(QStringLiteral("SELECT sale_type, SUM(total_amount), COUNT(*)"))) {
                // Covering means the index holds every column the query needs, so the table is not
                // visited. A TEMP B-TREE step would mean SQLite sorts or groups the rows in a
                // temporary structure.
                EXPECT_TRUE(plan.contains(QStringLiteral("COVERING INDEX idx_sales_report")))
                    << plan.toStdString();
                EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << plan.toStdString();
            }
        }
        // Without this, a recorder that caught nothing would let the loop pass without checking a
        // single plan.
        EXPECT_GE(seen.size(), 10);
    });
}

} // namespace
} // namespace kp::test
