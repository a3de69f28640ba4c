// The reports, the day's close and the all-businesses turnover in the program's own window:
// AppRoot with the real start-up and a real encrypted ledger in a private folder, no account.
// The guest shop gets a fortnight of sales, payments, items, expenses and stock; then each
// screen is opened through the router and checked for what it shows, at 1280×720 and at the
// smallest window (800×600), light and dark, Turkish and English.
//
// When KP_SCREENSHOT_DIR names a folder, a picture of every view is saved there; run under
// Xvfb with QT_QPA_PLATFORM=xcb for the real look:
//   KP_SCREENSHOT_DIR=/tmp/reports QT_QPA_PLATFORM=xcb DISPLAY=:N
//   build/tests/test_features_reports_walk

#include "core/state_holders.h"
#include "features/business/business_service.h"
#include "features/reports/reports_provider.h"
#include "shell/locale_provider.h"
#include "support/window_walk.h"
#include "ui/theme_provider.h"

using namespace kp;

namespace {

using test::kStartMs;
using test::kStepMs;

class ReportsWalk : public test::FixedWindowWalk
{
protected:
    /// The first item under `item` (in the item tree, shown or not) that passes the test.
    static QQuickItem *under(QQuickItem *item, const std::function<bool(QQuickItem *)> &test)
    {
        for (QQuickItem *child : item->childItems()) {
            if (test(child))
                return child;
            if (QQuickItem *found = under(child, test))
                return found;
        }
        return nullptr;
    }
    static QQuickItem *namedUnder(QQuickItem *item, const QString &name)
    {
        return under(item, [&](QQuickItem *i) { return i->objectName() == name; });
    }
    QString textOf(const QString &objectName)
    {
        QQuickItem *item = shown(objectName);
        return item ? item->property("text").toString() : QString();
    }
    /// One picture per window size, look and language.
    void shotAllLooks(const QString &name)
    {
        struct Look
        {
            QSize size;
            bool dark;
            const char *language;
        };
        const Look looks[] = { { { 1280, 720 }, false, "tr" }, { { 800, 600 }, false, "tr" },
            { { 1280, 720 }, true, "en" }, { { 800, 600 }, true, "en" },
            { { 1280, 720 }, true, "tr" }, { { 800, 600 }, false, "en" } };
        for (const Look &look : looks) {
            h->root()->window()->resize(look.size);
            StateHolders::instance().get<ThemeProvider>().setMode(
                look.dark ? ThemeProvider::Mode::dark : ThemeProvider::Mode::light);
            StateHolders::instance().get<LocaleProvider>().setLanguage(
                QString::fromLatin1(look.language));
            h->settle();
            shotAs(QStringLiteral("%1_%2x%3_%4_%5")
                       .arg(name)
                       .arg(look.size.width())
                       .arg(look.size.height())
                       .arg(look.dark ? QStringLiteral("dark") : QStringLiteral("light"),
                           QString::fromLatin1(look.language)));
        }
        h->root()->window()->resize(1280, 720);
        StateHolders::instance().get<ThemeProvider>().setMode(ThemeProvider::Mode::light);
        StateHolders::instance().get<LocaleProvider>().setLanguage(QStringLiteral("tr"));
        h->settle();
    }

    /// Two weeks of a shop: three sales and a payment a day with items, a few expenses, stock in
    /// three categories (one product low) and two customers who owe.
    void seed(const QString &businessId)
    {
        db::requireDatabase().runSync([businessId](db::SqliteConnection &c) {
            const QString user = QStringLiteral("guest-local-user");
            c.execute(QStringLiteral("INSERT INTO categories (id, user_id, business_id, name) "
                                     "VALUES ('k1', ?, ?, 'İçecek'), ('k2', ?, ?, 'Kuru gıda')"),
                { user, businessId, user, businessId });
            const struct
            {
                const char *id, *name, *category;
                double price, stock, minimum;
            } products[] = { { "p1", "Çay 1 kg", "k1", 180, 40, 5 },
                { "p2", "Maden suyu", "k1", 12, 200, 24 },
                { "p3", "Pirinç 2,5 kg", "k2", 95, 3, 10 }, { "p4", "Un 5 kg", "k2", 120, 30, 5 },
                { "p5", "Kibrit", nullptr, 5, 100, 0 } };
            for (const auto &p : products)
                c.execute(QStringLiteral("INSERT INTO products (id, user_id, business_id, name, "
                                         "sale_price, stock_quantity, min_stock_level, "
                                         "category_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                    { p.id, user, businessId, QString::fromUtf8(p.name), p.price, p.stock,
                        p.minimum, p.category ? QVariant(p.category) : QVariant() });
            c.execute(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, "
                                     "phone, balance) VALUES ('c1', ?, ?, 'Ayşe Yılmaz', "
                                     "'0532 111 22 33', 1250), ('c2', ?, ?, "
                                     "'Hacı Mehmetoğlu Kardeşler Gıda Toptan Ticaret Limited "
                                     "Şirketi', '0555 444 55 66', 4380.5)"),
                { user, businessId, user, businessId });
            const QDateTime now = QDateTime::currentDateTime();
            const char *names[]
                = { "Çay 1 kg", "Maden suyu", "Pirinç 2,5 kg", "Un 5 kg", "Kibrit", "Şeker 1 kg" };
            int n = 0;
            for (int day = 13; day >= 0; --day) {
                for (int k = 0; k < 4; ++k) {
                    const QString id = QStringLiteral("w%1").arg(n);
                    const char *type = k == 3 ? "payment" : (k == 0 ? "credit" : "cash");
                    const double amount = 150 + (n * 37) % 900;
                    QDateTime when = now.addDays(-day);
                    when.setTime(QTime(9 + k * 2, 15));
                    if (when > now)
                        when = now.addSecs(-60 * (4 - k));
                    c.execute(QStringLiteral("INSERT INTO sales (id, user_id, business_id, "
                                             "customer_id, sale_number, sale_type, total_amount, "
                                             "sale_date) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                        { id, user, businessId,
                            k == 1 ? QVariant() : QVariant(QStringLiteral("c1")),
                            QStringLiteral("N-") + id, type, amount, when.toSecsSinceEpoch() });
                    if (k != 3)
                        c.execute(QStringLiteral("INSERT INTO sale_items (id, user_id, "
                                                 "business_id, sale_id, product_name, quantity, "
                                                 "unit_price, total_amount) "
                                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                            { id + QStringLiteral("-1"), user, businessId, id,
                                QString::fromUtf8(names[n % 6]), 1 + n % 4, amount, amount });
                    ++n;
                }
                if (day % 3 == 0)
                    c.execute(QStringLiteral("INSERT INTO expenses (id, user_id, business_id, "
                                             "amount, category, expense_date, description) "
                                             "VALUES (?, ?, ?, ?, 'elektrik', ?, 'Fatura')"),
                        { QStringLiteral("x%1").arg(day), user, businessId, 320.0 + day,
                            now.addDays(-day).addSecs(-3600).toSecsSinceEpoch() });
            }
        });
    }
};

} // namespace

TEST_F(ReportsWalk, TheShopReadsItsReportsClosesTheDayAndSeesItsTurnover)
{
    ASSERT_NO_FATAL_FAILURE(openGuestShop(QStringLiteral("Yıldız Market")));
    const QString businessId = StateHolders::instance().get<BusinessService>().currentBusinessId();
    ASSERT_FALSE(businessId.isEmpty());
    seed(businessId);
    auto &provider = StateHolders::instance().get<ReportsProvider>();

    // The home makes its money tab's reports screen at start (a retail shop), hidden behind the
    // first tab: the report is read when the tab is first shown, so a big ledger's report never
    // holds the database thread while the home's own figures wait.
    QQuickItem *reportsInTab = nullptr;
    ASSERT_TRUE(h->waitFor([&] {
        QQuickItem *tab = namedUnder(h->root(), QStringLiteral("tab_MoneyTab"));
        reportsInTab = tab ? namedUnder(tab, QStringLiteral("reportsScreen")) : nullptr;
        return reportsInTab != nullptr;
    }));
    settled();
    EXPECT_FALSE(reportsInTab->isVisible());
    // Nothing read while the tab stays hidden: events have run since the screen was made.
    ASSERT_TRUE(h->waitFor([&] { return shown(QStringLiteral("navigationRail")) != nullptr; }));
    h->settle();
    EXPECT_EQ(provider.state(), ReportsProvider::Initial);

    QQuickItem *money = under(h->root(), [](QQuickItem *i) {
        return i->objectName() == u"railDestination" && i->isVisible()
            && i->property("label").toString() == QStringLiteral("Param");
    });
    ASSERT_NE(money, nullptr);
    h->click(money);
    ASSERT_TRUE(h->waitFor([&] { return reportsInTab->isVisible(); }));
    ASSERT_TRUE(h->waitFor([&] { return provider.state() == ReportsProvider::Loaded; }, kStepMs));
    ASSERT_TRUE(provider.totals().has_value());
    // This week's three sales a day are in the figures the tab shows.
    EXPECT_GT(provider.totals()->salesCount, 0);
    EXPECT_TRUE(shows(QStringLiteral("Toplam Satış")));
    shotAs(QStringLiteral("reports_money_tab_1280x720_light_tr"));

    // The reports: this week by default, the cards, the chart, the best sellers, the ring.
    Router::instance().push(QStringLiteral("/reports"));
    ASSERT_TRUE(atRoute(QStringLiteral("/reports")));
    ASSERT_TRUE(h->waitFor([&] { return provider.state() == ReportsProvider::Loaded; }, kStepMs));
    settled();
    ASSERT_TRUE(shows(QStringLiteral("Toplam Satış")));
    EXPECT_TRUE(shows(QStringLiteral("Satış Trendi")));
    EXPECT_TRUE(shows(QStringLiteral("En Çok Satan Ürünler")));
    EXPECT_TRUE(shows(QStringLiteral("Kategori Dağılımı")));
    EXPECT_TRUE(shows(QStringLiteral("1 ürün"))) << "one product is below its minimum";
    QQuickItem *chart = shown(QStringLiteral("trendChart"));
    ASSERT_NE(chart, nullptr);
    EXPECT_GT(chart->height(), 150);
    shotAllLooks(QStringLiteral("reports_weekly"));
    // The best sellers and the category ring further down.
    QQuickItem *content = shown(QStringLiteral("reportsContent"));
    ASSERT_NE(content, nullptr);
    content->setProperty(
        "contentY", std::max(0.0, content->property("contentHeight").toReal() - content->height()));
    EXPECT_TRUE(shows(QStringLiteral("Çay 1 kg")));
    EXPECT_NE(shown(QStringLiteral("categoryRing")), nullptr);
    shotAllLooks(QStringLiteral("reports_weekly_lower"));
    content->setProperty("contentY", 0);

    // The month; then the sales behind the first card.
    settled();
    clickNamed(QStringLiteral("periodChip_2"));
    ASSERT_TRUE(h->waitFor([&] {
        return provider.state() == ReportsProvider::Loaded
            && provider.reportPeriod() == ReportPeriod::monthly;
    })) << int(provider.state())
        << " " << int(provider.reportPeriod());
    h->settle();
    shotAs(QStringLiteral("reports_monthly_1280x720_light_tr"));
    clickNamed(QStringLiteral("kpiCard_0"));
    ASSERT_TRUE(h->waitFor([&] { return shown(QStringLiteral("reportListPage")) != nullptr; }));
    EXPECT_EQ(textOf(QStringLiteral("breakdownCount")),
        QStringLiteral("%1 kayıt").arg(provider.totals()->salesCount));
    shotAllLooks(QStringLiteral("reports_sales_list"));
    QTest::keyClick(h->root()->window(), Qt::Key_Escape);
    ASSERT_TRUE(h->waitFor([&] { return shown(QStringLiteral("reportListPage")) == nullptr; }));
    EXPECT_TRUE(atRoute(QStringLiteral("/reports"))) << "Escape closes the list, not the screen";

    // The day's close: today's rows, the work left, a row that opens the day's report.
    Router::instance().back();
    ASSERT_TRUE(atRoute(QStringLiteral("/home")));
    Router::instance().push(QStringLiteral("/reports/bugunu-kapat"));
    ASSERT_TRUE(atRoute(QStringLiteral("/reports/bugunu-kapat")));
    ASSERT_TRUE(shows(QStringLiteral("BUGÜNÜN ÖZETİ")));
    ASSERT_TRUE(shows(QStringLiteral("Yeni veresiye")));
    settled();
    shotAllLooks(QStringLiteral("day_close"));
    QQuickItem *salesRow = h->findText(QStringLiteral("Satış"));
    ASSERT_NE(salesRow, nullptr);
    h->click(salesRow);
    ASSERT_TRUE(atRoute(QStringLiteral("/reports")));
    ASSERT_TRUE(h->waitFor([&] {
        return provider.state() == ReportsProvider::Loaded
            && provider.reportPeriod() == ReportPeriod::daily;
    }));
    settled();
    shotAs(QStringLiteral("reports_daily_from_day_close_1280x720_light_tr"));
    Router::instance().back();
    ASSERT_TRUE(atRoute(QStringLiteral("/reports/bugunu-kapat")));

    // All businesses' turnover.
    Router::instance().back();
    ASSERT_TRUE(atRoute(QStringLiteral("/home")));
    Router::instance().push(QStringLiteral("/business-revenue"));
    ASSERT_TRUE(atRoute(QStringLiteral("/business-revenue")));
    ASSERT_TRUE(shows(QStringLiteral("Tüm işletmeler")));
    ASSERT_TRUE(shows(QStringLiteral("Yıldız Market")));
    settled();
    shotAllLooks(QStringLiteral("business_revenue"));
}
