/*
 * Checks how a route name and its argument become a plan: the kind of page, the screen with its
 * inputs, the gate and the frame. Most tests are tables of rows that are passed to routeTable()
 * and compared field by field with the plan it returns. Arguments are judged by their kind, so the
 * suite first registers small types of its own under the kind names the table asks for. Two more
 * tests check the list of names as a whole and the map that QML receives.
 */
#include "shell/routes/route_arguments.h"
#include "shell/routes/route_table.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace kp;

namespace {

// Accepted where the table asks for a "Product", because the suite registers it under that name.
// The tests therefore do not depend on the app's product type.
struct FakeProduct
{
    QString id;
};
struct FakeReportPeriod
{
    int member = 1;
};
struct FakeParseResult
{
    int lines = 0;
};

class RouteTableTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, as the kinds are tied to meta types and not to
    // a single call of routeTable().
    static void SetUpTestSuite()
    {
        // The text is what joins a C++ type to the table's check: a FakeProduct passes for
        // "Product", while the text "p-1" for the same route gives the error page.
        registerRouteArgumentKind(QMetaType::fromType<FakeProduct>(), QStringLiteral("Product"));
        registerRouteArgumentKind(
            QMetaType::fromType<FakeReportPeriod>(), QStringLiteral("ReportPeriod"));
        registerRouteArgumentKind(
            QMetaType::fromType<FakeParseResult>(), QStringLiteral("VoiceParseResult"));
    }
};

// Builds the argument and input maps of the rows. A key given twice keeps the later value, since
// insert() replaces.
QVariantMap map(std::initializer_list<std::pair<const char *, QVariant>> entries)
{
    QVariantMap m;
    for (const auto &[k, v] : entries)
        m.insert(QString::fromLatin1(k), v);
    return m;
}

const char *kindName(RouteKind k)
{
    switch (k) {
    case RouteKind::screen:
        return "screen";
    case RouteKind::errorPage:
        return "error";
    case RouteKind::notFound:
        break;
    }
    // Also reached for a value outside the enum, so EXPECT_STREQ gets a real text in that case as
    // well.
    return "notFound";
}

} // namespace

TEST_F(RouteTableTest, PagesForNamesAndArguments)
{
    struct Case
    {
        // Empty for a route without a name, which is a case of its own: its page text ends in
        // "null".
        std::optional<QString> name;
        QVariant argument;
        const char *kind;
        QString screen;
        QString pageText;
        // Holds the complete inputs, so an input too many fails as surely as one too few.
        QVariantMap inputs;
    };
    // A plain text can fill one input: "c-3" becomes the customerId of /transactions/quick, "b-2"
    // the businessId of /transactions/add. Where a route expects a map, as /orders does, the text
    // is ignored. A flag of the wrong kind reads as false: secimIcin given as 1 opens the form
    // with false. Numbers arrive as doubles, so tutar 250 becomes 250.0. An empty text counts as
    // absent, as /stock/quick-entry shows. An import route sets its kind itself: /products/import
    // keeps "products" although "customers" was passed.
    const Case cases[] = {
        // Missing required arguments open the route's error page, never the screen.
        { "/customers/detail", {}, "error", {}, "Geçersiz müşteri ID", {} },
        { "/customers/edit", {}, "error", {}, "Geçersiz müşteri ID", {} },
        { "/products/detail", {}, "error", {}, "Geçersiz ürün ID", {} },
        { "/products/edit", {}, "error", {}, "Geçersiz ürün ID", {} },
        { "/stock/product-history", {}, "error", {}, "Geçersiz ürün ID", {} },
        { "/orders/detail", {}, "error", {}, "Geçersiz sipariş ID", {} },
        { "/transactions/detail", {}, "error", {}, "Geçersiz işlem ID", {} },
        { "/barcode/generator", {}, "error", {}, "Geçersiz ürün bilgisi", {} },
        { "/voice-credit/review", {}, "error", {}, "Geçersiz parametreler", {} },
        { "/reports/accountant", QStringLiteral("x"), "error", {}, "Bu özellik kaldırıldı.", {} },
        // Names are whole, case-sensitive texts; nothing is parsed out of them.
        { "/Customers", {}, "notFound", {}, "Sayfa bulunamadı: /Customers", {} },
        { "/customers?x=1", {}, "notFound", {}, "Sayfa bulunamadı: /customers?x=1", {} },
        { "/customers/", {}, "notFound", {}, "Sayfa bulunamadı: /customers/", {} },
        { std::nullopt, {}, "notFound", {}, "Sayfa bulunamadı: null", {} },
        // Screens with their inputs.
        { "/customers/detail", QStringLiteral("c-1"), "screen", "CustomerDetailScreen", {},
            map({ { "customerId", QStringLiteral("c-1") } }) },
        { "/customers/add", map({ { "secimIcin", true } }), "screen", "CustomerFormScreen", {},
            map({ { "secimIcin", true } }) },
        { "/customers/contacts", {}, "screen", "ImportContactsScreen", {}, {} },
        { "/orders/deliver",
            map({ { "orderId", QStringLiteral("o-1") }, { "dealerName", QStringLiteral("Bayi") } }),
            "screen", "DeliverySheetScreen", {},
            map({ { "orderId", QStringLiteral("o-1") },
                { "dealerName", QStringLiteral("Bayi") } }) },
        { "/customers/import", {}, "screen", "ImportScreen", {},
            map({ { "kind", QStringLiteral("customers") } }) },
        { "/products/import", QStringLiteral("customers"), "screen", "ImportScreen", {},
            map({ { "kind", QStringLiteral("products") } }) },
        { "/customers/add", map({ { "secimIcin", 1 } }), "screen", "CustomerFormScreen", {},
            map({ { "secimIcin", false } }) },
        { "/", {}, "screen", "WelcomeScreen", {}, {} },
        { "/splash", {}, "screen", "SplashScreen", {}, {} },
        { "/login", QStringLiteral("Oturum bitti"), "screen", "LoginScreen", {},
            map({ { "notice", QStringLiteral("Oturum bitti") } }) },
        { "/telefonla-devam", map({ { "kayit", true }, { "numara", QStringLiteral("0532") } }),
            "screen", "PhoneContinueScreen", {},
            map({ { "kayit", true }, { "numara", QStringLiteral("0532") } }) },
        { "/telefonla-devam", QStringLiteral("0532"), "screen", "PhoneContinueScreen", {},
            map({ { "kayit", false } }) },
        { "/business-selection", true, "screen", "BusinessSelectionScreen", {},
            map({ { "isSwitch", true } }) },
        { "/business-selection", QStringLiteral("true"), "screen", "BusinessSelectionScreen", {},
            map({ { "isSwitch", false } }) },
        { "/settings/home-features", true, "screen", "HomeFeaturesScreen", {},
            map({ { "firstTime", true } }) },
        { "/products/quick-entry", QStringLiteral("cihaz"), "screen", "QuickProductEntryScreen", {},
            map({ { "deviceMode", true } }) },
        { "/products/quick-entry", {}, "screen", "QuickProductEntryScreen", {},
            map({ { "deviceMode", false } }) },
        { "/orders",
            map({ { "customerId", QStringLiteral("c-2") },
                { "customerName", QStringLiteral("Ali") } }),
            "screen", "OrdersListScreen", {},
            map({ { "customerId", QStringLiteral("c-2") },
                { "customerName", QStringLiteral("Ali") } }) },
        { "/orders", QStringLiteral("c-2"), "screen", "OrdersListScreen", {}, {} },
        { "/orders/route-map", map({ { "memberId", QStringLiteral("u-2") } }), "screen",
            "RouteMapScreen", {}, map({ { "memberId", QStringLiteral("u-2") } }) },
        { "/orders/cash-handover", map({ { "tutar", 250 } }), "screen", "CashHandoverScreen", {},
            map({ { "tutar", 250.0 } }) },
        { "/transactions/quick", QStringLiteral("c-3"), "screen", "QuickTransactionScreen", {},
            map({ { "customerId", QStringLiteral("c-3") }, { "collectionMode", false } }) },
        { "/transactions/quick",
            map({ { "customerId", QStringLiteral("c-3") }, { "collectionMode", true } }), "screen",
            "QuickTransactionScreen", {},
            map({ { "customerId", QStringLiteral("c-3") }, { "collectionMode", true } }) },
        { "/transactions/quick", {}, "screen", "QuickTransactionScreen", {},
            map({ { "collectionMode", false } }) },
        { "/transactions/add", map({ { "barkod", true } }), "screen", "AddCreditScreen", {},
            map({ { "barkod", true } }) },
        { "/transactions/add",
            map({ { "customerId", QStringLiteral("c-4") }, { "businessId", QStringLiteral("b-1") },
                { "asOrder", false },
                { "tekrarUrunleri",
                    QVariantList {
                        map({ { "productId", QStringLiteral("p-1") }, { "quantity", 2 } }) } } }),
            "screen", "AddCreditScreen", {},
            map({ { "barkod", false }, { "customerId", QStringLiteral("c-4") },
                { "businessId", QStringLiteral("b-1") },
                { "tekrarUrunleri",
                    QVariantList {
                        map({ { "productId", QStringLiteral("p-1") }, { "quantity", 2 } }) } } }) },
        { "/transactions/add", QStringLiteral("b-2"), "screen", "AddCreditScreen", {},
            map({ { "barkod", false }, { "businessId", QStringLiteral("b-2") } }) },
        { "/transactions/add", map({ { "tekrarUrunleri", QStringLiteral("p-1") } }), "screen",
            "AddCreditScreen", {}, map({ { "barkod", false } }) },
        { "/ocr/stock-entry", {}, "screen", "PhotoCaptureScreen", {},
            map({ { "initialMode", QStringLiteral("stockEntry") } }) },
        { "/barcode/transaction", {}, "screen", "CashRegisterScreen", {}, {} },
        { "/barcode/generator", QVariant::fromValue(FakeProduct { "p-1" }), "screen",
            "BarcodeLabelScreen", {}, {} },
        { "/stock/quick-entry", QString(), "screen", "QuickStockEntryScreen", {}, {} },
        { "/stock/quick-entry", QStringLiteral("p-9"), "screen", "QuickStockEntryScreen", {},
            map({ { "productId", QStringLiteral("p-9") } }) },
        { "/stock/quick-entry", map({ { "productId", QStringLiteral("p-8") } }), "screen",
            "QuickStockEntryScreen", {}, map({ { "productId", QStringLiteral("p-8") } }) },
        { "/reports", QStringLiteral("weekly"), "screen", "ReportsScreen", {}, {} },
        { "/voice-credit/advanced",
            map({ { "autoStart", true }, { "asOrder", QStringLiteral("true") } }), "screen",
            "VoiceCreditScreen", {}, map({ { "autoStart", true }, { "asOrder", false } }) },
        { "/join-team", QStringLiteral("AB12CD34"), "screen", "JoinTeamScreen", {},
            map({ { "code", QStringLiteral("AB12CD34") } }) },
    };
    for (const Case &c : cases) {
        // Names the failing row. Maps and the suite's own types have no text form, so for them the
        // trace shows just the route name.
        SCOPED_TRACE((c.name.value_or("<none>") + " " + c.argument.toString()).toStdString());
        const RoutePlan plan = routeTable(c.name, c.argument);
        EXPECT_STREQ(kindName(plan.kind), c.kind);
        // Screen and page text are checked for each row, so an error page must name no screen and
        // a screen must carry no page text.
        EXPECT_EQ(plan.screen, c.screen);
        EXPECT_EQ(plan.pageText(), c.pageText);
        // FakeProduct has no operator==, so a QVariant holding one cannot be compared by value;
        // that route is checked by kind and screen. For pages that are no screens the inputs are
        // not compared.
        if (plan.kind == RouteKind::screen && c.name != QStringLiteral("/barcode/generator")) {
            EXPECT_EQ(plan.inputs, c.inputs);
        }
    }
}

TEST_F(RouteTableTest, ArgumentsOfTheWrongKindAreNeverCoerced)
{
    // A required text given as a number is missing: the error page, not customer "5".
    EXPECT_EQ(routeTable(QStringLiteral("/customers/detail"), 5).kind, RouteKind::errorPage);
    // A bool is not read as the text "true" either, so the required id is still missing.
    EXPECT_EQ(routeTable(QStringLiteral("/products/edit"), true).kind, RouteKind::errorPage);
    // The right id in the wrong kind is no help: this route wants a registered product, not a
    // product's id.
    EXPECT_EQ(routeTable(QStringLiteral("/barcode/generator"), QStringLiteral("p-1")).kind,
        RouteKind::errorPage);
    // Optional values of another kind count as absent, so the screen's default applies.
    EXPECT_TRUE(routeTable(QStringLiteral("/login"), 42).inputs.isEmpty());
    // The number 7 is not turned into the text "7". The key is left out altogether, so the list
    // opens without a customer filter.
    EXPECT_TRUE(
        routeTable(QStringLiteral("/orders"), map({ { "customerId", 7 } })).inputs.isEmpty());
    // Both texts could be parsed, "250" as an amount and "2025-01-01" as a day, but neither is;
    // the two inputs are dropped without an error page.
    EXPECT_TRUE(routeTable(QStringLiteral("/orders/cash-handover"),
        map({ { "tutar", QStringLiteral("250") }, { "gun", QStringLiteral("2025-01-01") } }))
                    .inputs.isEmpty());
    // QVariant can convert a bool to a number, so a check by convertibility would open the screen
    // with an amount of 1. The kind itself has to be tested.
    EXPECT_TRUE(routeTable(QStringLiteral("/orders/cash-handover"), map({ { "tutar", true } }))
                    .inputs.isEmpty());
    const QDateTime day(QDate(2025, 3, 4), QTime(10, 0));
    // A real QDateTime passes through unchanged, with its time of day.
    EXPECT_EQ(routeTable(QStringLiteral("/orders/cash-handover"), map({ { "gun", day } })).inputs,
        map({ { "gun", day } }));
    // The voice review needs both entries of their kinds.
    const QVariant parsed = QVariant::fromValue(FakeParseResult { 2 });
    // Here the parse result is right and the transcript is wrong; the next check turns this round.
    // With one entry wrong at a time, each of the two requirements is proved by itself.
    EXPECT_EQ(routeTable(QStringLiteral("/voice-credit/review"),
                  map({ { "parseResult", parsed }, { "originalTranscript", 5 } }))
                  .kind,
        RouteKind::errorPage);
    EXPECT_EQ(routeTable(QStringLiteral("/voice-credit/review"),
                  map({ { "parseResult", QStringLiteral("x") },
                      { "originalTranscript", QStringLiteral("t") } }))
                  .kind,
        RouteKind::errorPage);
    const RoutePlan review = routeTable(QStringLiteral("/voice-credit/review"),
        map({ { "parseResult", parsed }, { "originalTranscript", QStringLiteral("iki ekmek") } }));
    // The checks below read the inputs of a screen, so an error page has to end the test here.
    ASSERT_EQ(review.kind, RouteKind::screen);
    EXPECT_EQ(review.inputs.value(QStringLiteral("originalTranscript")).toString(),
        QStringLiteral("iki ekmek"));
    // The map gave no asOrder, yet the input is there and false: this flag is filled in rather
    // than left out.
    EXPECT_EQ(review.inputs.value(QStringLiteral("asOrder")), QVariant(false));
    EXPECT_EQ(routeTable(QStringLiteral("/voice-credit/review"),
                  map({ { "parseResult", parsed }, { "originalTranscript", QStringLiteral("t") },
                      { "asOrder", true } }))
                  .inputs.value(QStringLiteral("asOrder")),
        QVariant(true)); // the voice screen's order mode
    // A report period opens the reports with it; anything else without one.
    const RoutePlan reports
        = routeTable(QStringLiteral("/reports"), QVariant::fromValue(FakeReportPeriod { 2 }));
    // Just the presence of the key is checked, as FakeReportPeriod has no operator==. The opposite
    // case, the text "weekly" that leaves the inputs empty, is in the table of
    // PagesForNamesAndArguments.
    EXPECT_TRUE(reports.inputs.contains(QStringLiteral("initialPeriod")));
}

TEST_F(RouteTableTest, GatesAndFramesByRoute)
{
    struct Case
    {
        const char *name;
        QVariant argument;
        // Empty means that the route opens for everyone who reaches it. A gate is compared as a
        // whole: title, predicate and denial text.
        std::optional<GateRule> gate;
        RouteFrame frame;
    };
    // Two routes bring a denial text of their own that also tells members what they may still do.
    const QString productDenial = QStringLiteral(
        "Ürün kartını ve fiyatı düzenlemek size kapalı. İşletme sahibi Ayarlar → Ekip bölümünden "
        "bunu size açabilir. Stok girişi ve satış yapmaya devam edebilirsiniz.");
    const QString fieldDenial = QStringLiteral(
        "Ekibin canlı konumunu işletme sahibi ve ortaklar görebiliyor. Kendi konumunuzu "
        "paylaşmaya ve rotanızı yürütmeye devam edebilirsiniz.");
    using P = GatePredicate;
    // An empty third field means the route brings no denial text; PageMapForQml shows that
    // /reports then gets a general sentence. /products/edit is given "p" because without an id the
    // table plans an error page instead of the screen. The narrow frame belongs to the pages for
    // signing in, the account and setting up a business; /business/edit has a similar name but no
    // frame.
    const Case cases[] = {
        { "/products/quick-entry", {}, GateRule { "Hızlı Ürün Ekle", P::canEditProducts, {} },
            RouteFrame::none },
        { "/products/add", {}, GateRule { "Ürün Ekle", P::canEditProducts, {} }, RouteFrame::none },
        { "/products/edit", QStringLiteral("p"),
            GateRule { "Ürün Düzenle", P::canEditProducts, productDenial }, RouteFrame::none },
        { "/orders/field-map", {}, GateRule { "Sahadakiler", P::canManage, fieldDenial },
            RouteFrame::none },
        { "/business-revenue", {}, GateRule { "İşletmelerin Cirosu", P::canManage, {} },
            RouteFrame::none },
        { "/reports", {}, GateRule { "Raporlar", P::canManage, {} }, RouteFrame::none },
        { "/reports/bugunu-kapat", {}, GateRule { "Bugünü Kapat", P::canManage, {} },
            RouteFrame::none },
        { "/suppliers", {}, GateRule { "Tedarikçiler", P::canManage, {} }, RouteFrame::none },
        { "/finance", {}, GateRule { "Gelir ve Gider", P::canManage, {} }, RouteFrame::none },
        { "/login", {}, std::nullopt, RouteFrame::narrow },
        { "/register", {}, std::nullopt, RouteFrame::narrow },
        { "/telefonla-devam", {}, std::nullopt, RouteFrame::narrow },
        { "/forgot-password", {}, std::nullopt, RouteFrame::narrow },
        { "/reset-password", {}, std::nullopt, RouteFrame::narrow },
        { "/change-password", {}, std::nullopt, RouteFrame::narrow },
        { "/email-verification", {}, std::nullopt, RouteFrame::narrow },
        { "/business-setup", {}, std::nullopt, RouteFrame::narrow },
        { "/business-selection", {}, std::nullopt, RouteFrame::narrow },
        { "/create-business", {}, std::nullopt, RouteFrame::narrow },
        { "/business/edit", {}, std::nullopt, RouteFrame::none },
        { "/home", {}, std::nullopt, RouteFrame::none },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RoutePlan plan = routeTable(QString::fromUtf8(c.name), c.argument);
        // Compares two optionals, so a gate where none is expected fails just as a missing or
        // different one does.
        EXPECT_EQ(plan.gate, c.gate);
        EXPECT_EQ(plan.frame, c.frame);
    }
    // Every other route opens without a gate.
    int gated = 0;
    // has_value() adds 1 for a gated route and 0 otherwise. The text "x" serves as the id where a
    // route requires a text, so those routes open their screens here.
    for (const QString &name : routeNames())
        gated += routeTable(name, QStringLiteral("x")).gate.has_value();
    // The table above has nine rows with a gate. A gate added to another route, or one lost,
    // changes this sum, so a new gate needs both a row and a new count.
    EXPECT_EQ(gated, 9);
}

TEST_F(RouteTableTest, RoutePlanningTakesAWeekdayOfOneToSeven)
{
    // A weekday outside 1 to 7 falls back to 1 and is not pulled to the nearest end: 9 gives 1,
    // not 7. A route opened without an argument gets 1 as well, so the screen can rely on a usable
    // day.
    const struct
    {
        QVariant argument;
        int weekday;
    } cases[] = {
        { QVariantMap { { "weekday", 5 }, { "memberId", "u2" } }, 5 },
        { QVariantMap { { "weekday", 9 } }, 1 },
        { QVariantMap { { "weekday", 0 } }, 1 },
        { QVariant(), 1 },
    };
    for (const auto &c : cases) {
        const RoutePlan plan = routeTable(QStringLiteral("/orders/route-planning"), c.argument);
        EXPECT_EQ(plan.screen, QStringLiteral("RoutePlanningScreen"));
        EXPECT_EQ(plan.inputs.value("weekday").toInt(), c.weekday) << c.weekday;
    }
    // The member passes through beside the weekday. QVariant stores a string literal as a QString,
    // so "u2" counts as text here.
    EXPECT_EQ(routeTable(QStringLiteral("/orders/route-planning"),
                  QVariantMap { { "weekday", 2 }, { "memberId", "u2" } })
                  .inputs.value("memberId"),
        QVariant(QStringLiteral("u2")));
}

TEST_F(RouteTableTest, MemberDayCarriesTheMemberAndOnlyAPositionMap)
{
    // Latitude and longitude travel as a nested map, which has to reach the screen unchanged.
    const QVariantMap position { { "latitude", 41.0 }, { "longitude", 29.0 } };
    const RoutePlan plan = routeTable(QStringLiteral("/orders/member-day"),
        QVariantMap { { "memberId", "u2" }, { "memberName", "Ayşe" }, { "position", position } });
    EXPECT_EQ(plan.screen, QStringLiteral("FieldMemberDayScreen"));
    EXPECT_EQ(plan.inputs.value("memberId"), QVariant(QStringLiteral("u2")));
    EXPECT_EQ(plan.inputs.value("memberName"), QVariant(QStringLiteral("Ayşe")));
    EXPECT_EQ(plan.inputs.value("position").toMap(), position);
    // The position is given as the text "41,29", which is not taken apart into two numbers. The
    // key is left out and the rest of the plan stands, so the screen has to cope without a
    // position.
    const RoutePlan bare = routeTable(QStringLiteral("/orders/member-day"),
        QVariantMap { { "memberId", "u2" }, { "position", QStringLiteral("41,29") } });
    EXPECT_FALSE(bare.inputs.contains("position"));
}

TEST_F(RouteTableTest, TableHoldsEveryRouteOnce)
{
    // The 77 screens' routes and the page of a link that cannot be opened.
    const QStringList names = routeNames();
    // A new route has to raise this number and the one in the next check.
    EXPECT_EQ(names.size(), 78);
    // A set drops duplicates, so a name listed twice would leave 77 here although the list still
    // counts 78.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 78);
    // Called without an argument, so routes that require one answer with their error page. That is
    // accepted; notFound alone would mean a name that is listed but not handled.
    for (const QString &name : names)
        EXPECT_NE(routeTable(name).kind, RouteKind::notFound) << name.toStdString();
}

TEST_F(RouteTableTest, PageMapForQml)
{
    // The plan becomes a map of plain values for QML, with the kind and the gate's predicate as
    // texts. Renaming one of these keys or texts breaks the QML that reads them without an error
    // from the C++ compiler.
    const QVariantMap page
        = routeTable(QStringLiteral("/products/edit"), QStringLiteral("p-1")).toVariant();
    EXPECT_EQ(page.value("kind").toString(), QStringLiteral("screen"));
    EXPECT_EQ(page.value("screen").toString(), QStringLiteral("ProductEditScreen"));
    const QVariantMap gate = page.value("gate").toMap();
    EXPECT_EQ(gate.value("predicate").toString(), QStringLiteral("canEditProducts"));
    EXPECT_EQ(gate.value("title").toString(), QStringLiteral("Ürün Düzenle"));
    const QVariantMap reports = routeTable(QStringLiteral("/reports")).toVariant();
    // The gate of /reports has no denial text of its own, so the general one has to be filled in
    // by the time QML reads the map. The start of the sentence is enough to recognise it.
    EXPECT_TRUE(
        reports.value("gate")
            .toMap()
            .value("denialText")
            .toString()
            .startsWith(QStringLiteral("Bu ekranı işletme sahibi ve ortaklar görebiliyor.")));
    // An open route gives an invalid value for the gate and not an empty map, so QML can test for
    // the gate itself.
    EXPECT_FALSE(routeTable(QStringLiteral("/")).toVariant().value("gate").isValid());
}
