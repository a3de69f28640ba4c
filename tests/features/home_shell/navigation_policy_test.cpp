/*
 * Pins down which navigation targets a user is offered, from business mode, role, device and
 * number of businesses, by comparing whole plans in their text form. A NavigationContext goes into
 * NavigationPolicy::plan, which yields tabs, drawer sections, quick actions and the bottom bar
 * flag. filterPlanByFeatures then thins that plan by the feature groups chosen, and the tile
 * functions turn its targets into labels, icons and routes. The tests share no state: each builds
 * its contexts through one small helper, so a changed expectation can be read on its own.
 */
#include "features/home/nav_tile_list_model.h"
#include "features/home/navigation_policy.h"
#include "shell/routes/route_table.h"

#include "support/qstring_printing.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kp {
namespace {

using T = NavHedef;
using G = AppFeaturePreference;

// The three bools are known, desktop, many, in that order; the call sites give them bare, so
// swapping two would still compile. Fields not assigned here, such as hesapli, keep their
// defaults.
NavigationContext context(BusinessMode mode, TeamRole role, bool known, bool desktop, bool many)
{
    NavigationContext c;
    c.mode = mode;
    // Both flags after the role stay false, so whatever differs between the roles in the expected
    // plans comes from the role itself.
    c.rights = Yetkiler { role, false, false };
    c.rolBiliniyor = known;
    c.masaustu = desktop;
    c.cokIsletme = many;
    return c;
}

constexpr auto retail = BusinessMode::retail;
constexpr auto wholesale = BusinessMode::wholesale;

TEST(NavigationPolicy, PlansTabsDrawerAndQuickActionsBySituation)
{
    struct Case
    {
        // Printed by SCOPED_TRACE when a row fails; the loop has no other way to tell which
        // situation broke.
        const char *name;
        NavigationContext context;
        const char *plan;
        bool bottomBar;
    };
    // Read the rows against each other. The two retail staff rows differ in device alone: on the
    // phone the fourth quick action is fiyatKontrol and the bottom bar shows, on the desktop it is
    // hizliUrun and there is no bar. The unconfirmed owner in the last row expects exactly the
    // text of the desktop staff row.
    const Case cases[] = {
        { "retail staff with one business on a phone",
            context(retail, TeamRole::staff, true, false, false),
            "sekmeler: panel · defter · malim · kasa\n"
            "drawer: -: ara, fiyatKontrol, veresiye, tahsilat, dukkanStok, stokYonetimi, "
            "stokGecmisi, notlar | -: cikis\n"
            "hızlı: hizliKayit · kasa · urunler · fiyatKontrol · notlar",
            true },
        { "retail staff with one business on the desktop",
            context(retail, TeamRole::staff, true, true, false),
            "sekmeler: panel · defter · malim · kasa\n"
            "drawer: -: ara, fiyatKontrol, veresiye, tahsilat, dukkanStok, stokYonetimi, "
            "stokGecmisi, notlar | -: cikis\n"
            "hızlı: hizliKayit · kasa · urunler · hizliUrun · notlar",
            false },
        { "wholesale owner with two businesses on the desktop",
            context(wholesale, TeamRole::owner, true, true, true),
            "sekmeler: panel · bugun · musteriler · param\n"
            "drawer: -: kasa, ara, fiyatKontrol, urunler, stokYonetimi, tedarikciler, notlar | "
            "SAHA: kasaTeslimi, sahadakiler | -: ekip, isletmeDegistir, cikis\n"
            "hızlı: siparisAl · musteriler · rotaGunu · aracStogu · notlar",
            false },
        { "retail admin with two businesses on the desktop",
            context(retail, TeamRole::admin, true, true, true),
            "sekmeler: panel · defter · malim · param\n"
            "drawer: -: kasa, ara, fiyatKontrol, veresiye, tahsilat, tedarikciler, dukkanStok, "
            "stokYonetimi, stokGecmisi, kasaTakibi, isletmeCiro, bugunuKapat, notlar | "
            "-: ekip, isletmeDegistir, cikis\n"
            "hızlı: hizliKayit · kasa · urunler · hizliUrun · notlar",
            false },
        { "wholesale staff: field section without the live map, no suppliers",
            context(wholesale, TeamRole::staff, true, true, false),
            "sekmeler: panel · bugun · musteriler · kasa\n"
            "drawer: -: ara, fiyatKontrol, urunler, stokYonetimi, notlar | SAHA: kasaTeslimi | "
            "-: cikis\n"
            "hızlı: siparisAl · musteriler · rotaGunu · aracStogu · notlar",
            false },
        { "an owner whose standing is not confirmed yet counts as staff",
            context(retail, TeamRole::owner, false, true, false),
            "sekmeler: panel · defter · malim · kasa\n"
            "drawer: -: ara, fiyatKontrol, veresiye, tahsilat, dukkanStok, stokYonetimi, "
            "stokGecmisi, notlar | -: cikis\n"
            "hızlı: hizliKayit · kasa · urunler · hizliUrun · notlar",
            false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const NavigationPlan plan = NavigationPolicy::plan(c.context);
        // The expected text holds Turkish letters and middle dots, so it has to be decoded as
        // UTF-8 before the comparison.
        EXPECT_EQ(plan.toString(), QString::fromUtf8(c.plan));
        EXPECT_EQ(plan.showBottomBar, c.bottomBar);
        // The single-part functions must agree with the full plan, so a caller that needs only the
        // tabs or the drawer gets the same answer as one that asks for everything.
        EXPECT_EQ(plan.tabs, NavigationPolicy::tabsFor(c.context));
        EXPECT_EQ(plan.drawer, NavigationPolicy::drawerFor(c.context));
        EXPECT_EQ(plan.quickActions, NavigationPolicy::quickActionsFor(c.context));
        // The cash register is either the fourth tab or a drawer entry, never both, never none.
        const bool kasaTab = plan.tabs.last().target == T::kasa;
        // Looks only in the first drawer section, which is where kasa stands in the expected plans
        // of the owner and admin rows. NavEntry is compared by value here.
        const bool kasaInDrawer = plan.drawer.first().entries.contains(NavEntry { T::kasa });
        // Unequal bools act as an exclusive or. For retail staff the last tab is kasa and the
        // drawer lacks it (true, false); for the owner the last tab is param and the drawer has it
        // (false, true).
        EXPECT_NE(kasaTab, kasaInDrawer);
    }
}

TEST(NavigationPolicy, AShopWithoutAnAccountIsNotOfferedTheFieldsServerScreens)
{
    // The cash handover and the live map are kept on the server: without an account they could
    // only answer with read errors, so the drawer leaves them (and the empty section's title).
    NavigationContext c = context(wholesale, TeamRole::owner, true, true, false);
    // The one change from an ordinary wholesale owner. SAHA would hold kasaTeslimi and
    // sahadakiler; with both gone the section disappears, and the two untitled sections stand next
    // to each other.
    c.hesapli = false;
    EXPECT_EQ(NavigationPolicy::plan(c).toString(),
        QString::fromUtf8("sekmeler: panel · bugun · musteriler · param\n"
                          "drawer: -: kasa, ara, fiyatKontrol, urunler, stokYonetimi, "
                          "tedarikciler, notlar | -: ekip, cikis\n"
                          "hızlı: siparisAl · musteriler · rotaGunu · aracStogu · notlar"));
    // The suffix is printed for a context without an account; the context in TextForms, which
    // leaves hesapli at its default, prints without it.
    EXPECT_TRUE(c.toString().endsWith(QStringLiteral(", hesapli: false)")));
}

TEST(NavigationPolicy, FeatureChoiceThinsDrawerAndQuickActionsButNeverTabs)
{
    struct Case
    {
        const char *name;
        NavigationContext context;
        QList<G> chosen; // empty: nothing chosen yet, every target on
        const char *plan;
    };
    // For the retail owner keeping credit, hizliKayit stays because its group is credit, urunler
    // and hizliUrun leave with stock, and kasa and notlar stay because they have no group. That
    // gives hizliKayit, kasa, notlar. The malim tab remains although it belongs to stock, since
    // tabs are not filtered.
    const Case cases[] = {
        { "nothing chosen leaves the plan as it is",
            context(retail, TeamRole::owner, true, true, false), {},
            "sekmeler: panel · defter · malim · param\n"
            "drawer: -: kasa, ara, fiyatKontrol, veresiye, tahsilat, tedarikciler, dukkanStok, "
            "stokYonetimi, stokGecmisi, kasaTakibi, isletmeCiro, bugunuKapat, notlar | "
            "-: ekip, cikis\n"
            "hızlı: hizliKayit · kasa · urunler · hizliUrun · notlar" },
        { "retail owner keeping only credit: stock, suppliers and money entries leave",
            context(retail, TeamRole::owner, true, true, false), { G::credit },
            "sekmeler: panel · defter · malim · param\n"
            "drawer: -: kasa, ara, veresiye, tahsilat, notlar | -: ekip, cikis\n"
            "hızlı: hizliKayit · kasa · notlar" },
        { "wholesale owner keeping only stock: the field section goes with its title",
            context(wholesale, TeamRole::owner, true, true, true), { G::stock },
            "sekmeler: panel · bugun · musteriler · param\n"
            "drawer: -: kasa, ara, fiyatKontrol, urunler, stokYonetimi, notlar | "
            "-: ekip, isletmeDegistir, cikis\n"
            "hızlı: notlar" },
        { "retail staff keeping only stock", context(retail, TeamRole::staff, true, true, false),
            { G::stock },
            "sekmeler: panel · defter · malim · kasa\n"
            "drawer: -: ara, fiyatKontrol, dukkanStok, stokYonetimi, stokGecmisi, notlar | "
            "-: cikis\n"
            "hızlı: kasa · urunler · hizliUrun · notlar" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps a target in three cases: nothing has been chosen, the target belongs to no group,
        // or its group is among the chosen ones. The middle case is what keeps cikis and ara
        // reachable under any choice.
        const auto enabled = [&](NavHedef t) {
            const auto group = featureGroupOf(t);
            return c.chosen.isEmpty() || !group || c.chosen.contains(*group);
        };
        // The unfiltered plan is kept so that the tabs and the bar can be compared before and
        // after filtering.
        const NavigationPlan planned = NavigationPolicy::plan(c.context);
        const NavigationPlan filtered = filterPlanByFeatures(planned, enabled);
        EXPECT_EQ(filtered.toString(), QString::fromUtf8(c.plan));
        EXPECT_EQ(filtered.tabs, planned.tabs);
        EXPECT_EQ(filtered.showBottomBar, planned.showBottomBar);
    }
}

TEST(NavigationPolicy, GroupsOfTargets)
{
    // One row for each feature group, plus a last row for targets without a group, which no
    // feature choice can hide. A new target has to be entered here, or the count below fails.
    const QList<QPair<std::optional<G>, QList<T>>> table = {
        { G::credit, { T::defter, T::musteriler, T::tahsilat, T::veresiye, T::hizliKayit } },
        { G::stock,
            { T::malim, T::urunler, T::dukkanStok, T::stokYonetimi, T::stokGecmisi, T::fiyatKontrol,
                T::hizliUrun } },
        { G::suppliers, { T::tedarikciler } },
        { G::cashAndReports,
            { T::param, T::kasaTakibi, T::isletmeCiro, T::raporlar, T::muhasebeciyeGonder,
                T::bugunuKapat } },
        { G::orders,
            { T::bugun, T::siparisAl, T::siparisler, T::rotaGunu, T::aracStogu, T::gunSonu,
                T::kasaTeslimi, T::sahadakiler } },
        { std::nullopt,
            { T::panel, T::kasa, T::ara, T::notlar, T::isletmeDegistir, T::ayarlar, T::cikis,
                T::ekip } },
    };
    // Counts the table's entries: 5 + 7 + 1 + 6 + 8 + 8 = 35, which must equal kNavHedefCount. A
    // target entered under two groups would already fail the group check in one of them.
    int listed = 0;
    for (const auto &[group, targets] : table)
        for (const T target : targets) {
            SCOPED_TRACE(toString(target).toStdString());
            EXPECT_EQ(featureGroupOf(target), group);
            ++listed;
        }
    EXPECT_EQ(listed, kNavHedefCount) << "every target belongs to exactly one row of the table";
}

TEST(NavigationPolicy, TilesLeadToExistingRoutesAndOnlyTabTargetsHaveNone)
{
    const QStringList routes = routeNames();
    // Targets whose tile carries no route. Being a tab does not put a target here: musteriler and
    // kasa have tab screens as well, yet their tiles must carry a route.
    const QList<T> routeless = { T::panel, T::defter, T::malim, T::bugun, T::param, T::cikis };
    for (const T target : allNavTargets()) {
        SCOPED_TRACE(toString(target).toStdString());
        // Both modes are tried for each target, even for targets that the plan of that mode does
        // not offer, so the tile lookup has to cover the full grid.
        for (const BusinessMode mode : { retail, wholesale }) {
            const FeatureTile tile = featureTileFor(target, mode);
            EXPECT_FALSE(tile.labelKey.isEmpty());
            EXPECT_FALSE(tile.icon.isEmpty());
            // Checks both directions at once: a listed target must have no route, and an unlisted
            // one must have one.
            EXPECT_EQ(!tile.route.has_value(), routeless.contains(target));
            if (tile.route) {
                EXPECT_TRUE(routes.contains(*tile.route)) << tile.route->toStdString();
            }
        }
    }
    // The same target is worded by business mode, which is why featureTileFor needs the mode as
    // well as the target.
    EXPECT_EQ(featureTileFor(T::musteriler, retail).labelKey, QStringLiteral("Müşteriler"));
    EXPECT_EQ(featureTileFor(T::musteriler, wholesale).labelKey, QStringLiteral("Bayiler"));
    EXPECT_EQ(featureTileFor(T::kasa, retail),
        (FeatureTile { QStringLiteral("Kasa"), QStringLiteral("⊞"),
            QStringLiteral("/cash-register"),
            QStringLiteral("Barkod okut, sepete ekle, satışı tamamla") }));
}

TEST(NavigationPolicy, TabTargetsHaveScreensAndOtherTargetsAreRefused)
{
    // defter and musteriler open the same screen; they are the second tab of retail and the third
    // tab of wholesale.
    const QList<QPair<T, const char *>> tabs = { { T::panel, "DashboardScreen" },
        { T::defter, "CustomerListScreen" }, { T::musteriler, "CustomerListScreen" },
        { T::malim, "ProductListScreen" }, { T::bugun, "TodayTab" }, { T::param, "MoneyTab" },
        { T::kasa, "CashRegisterScreen" } };
    for (const auto &[target, screen] : tabs)
        EXPECT_EQ(tabScreenFor(target), QString::fromUtf8(screen));
    // Written as try and catch rather than EXPECT_THROW because the message is checked too, not
    // just the exception type.
    try {
        tabScreenFor(T::raporlar);
        ADD_FAILURE() << "a route target was accepted as a tab";
    } catch (const std::logic_error &e) {
        // Only the start is compared, so the exception may add details after this sentence.
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
            QStringLiteral("NavHedef.raporlar sekme değil; rota üzerinden açılmalı.")));
    }
}

TEST(NavigationPolicy, TextForms)
{
    EXPECT_EQ(toString(T::hizliKayit), QStringLiteral("NavHedef.hizliKayit"));
    EXPECT_EQ(toString(T::cikis), QStringLiteral("NavHedef.cikis"));
    // Fixes the numeric value as well as the name, so reordering the targets does not go
    // unnoticed.
    EXPECT_EQ(int(T::cikis), 33);
    EXPECT_EQ(toString(G::cashAndReports), QStringLiteral("AppFeaturePreference.cashAndReports"));
    EXPECT_EQ(parseFeatureGroup(QStringLiteral("orders")), G::orders);
    // Parsing is case-sensitive, and an unknown name gives an empty optional rather than a default
    // group.
    EXPECT_EQ(parseFeatureGroup(QStringLiteral("Orders")), std::nullopt);
    // saha is printed although the helper does not set it; for this wholesale context it comes out
    // true.
    EXPECT_EQ(context(wholesale, TeamRole::admin, true, true, false).toString(),
        QStringLiteral("NavigationContext(wholesale, admin, rolBiliniyor: true, masaustu: true, "
                       "saha: true, cokIsletme: false)"));
    EXPECT_EQ((NavSection { QStringLiteral("SAHA"), { { T::kasaTeslimi }, { T::sahadakiler } } })
                  .toString(),
        QStringLiteral("SAHA: kasaTeslimi, sahadakiler"));
}

TEST(NavigationPolicy, QuickActionTilesDropTilesWithoutRoute)
{
    // Built by hand, since the policy's own quick actions in the tables above contain no target
    // without a route. panel and cikis have none, so four entries become two rows in their
    // original order.
    NavigationPlan plan;
    plan.quickActions = { { T::hizliKayit }, { T::panel }, { T::kasa }, { T::cikis } };
    const QVector<NavTileRow> rows = quickActionTiles(plan, retail);
    // Fatal on purpose: the lines below index rows[0] and rows[1].
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].hedef(), T::hizliKayit);
    EXPECT_EQ(rows[0].route, QStringLiteral("/transactions/quick"));
    EXPECT_EQ(rows[1].hedef(), T::kasa);
    EXPECT_EQ(rows[1].description, QStringLiteral("Barkod okut, sepete ekle, satışı tamamla"));

    // Unlike the quick actions, drawer rows keep a target without a route: cikis still appears, as
    // the last row.
    const auto drawer = drawerRows(
        NavigationPolicy::drawerFor(context(wholesale, TeamRole::owner, true, true, false)),
        wholesale);
    // Flattens the rows to text, with the section title in brackets before the first row of each
    // section. An untitled section gives an empty pair, so the start of Ekip's section is visible
    // as []Ekip.
    QStringList marks;
    for (const NavTileRow &r : drawer)
        marks << (r.firstInSection ? QStringLiteral("[") + r.sectionTitle + QStringLiteral("]")
                                   : QString())
                + r.label;
    EXPECT_EQ(marks.join(QLatin1Char(',')),
        QStringLiteral("[]Kasa,Ara,Fiyat Kontrol,Ürün Listesi,Stok Yönetimi,Toptancılar,Notlar,"
                       "[SAHA]Kasa Teslimi,Sahadakiler,[]Ekip,Çıkış Yap"));
}

} // namespace
} // namespace kp
