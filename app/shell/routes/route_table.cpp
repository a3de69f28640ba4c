/*
 * Maps a route name and its argument to a RoutePlan: the screen to open with its inputs, gate and
 * frame, or the error text to show. buildTable() lists a builder for each name; table() and
 * index() are filled once, on first use. routeTable() looks up the exact name, runs the builder on
 * the argument and stamps the name on the plan. Builders read arguments through the strict
 * readers, so a wrongly typed value ends as a missing input, a default or an error page.
 * toVariant() turns a plan into a map.
 */
#include "shell/routes/route_table.h"

#include "core/translation_service.h"
#include "shell/routes/route_arguments.h"

#include <QHash>

#include <functional>
#include <vector>

namespace kp {

namespace {

using Builder = std::function<RoutePlan(const QVariant &)>;

// One row of the table. The name is the full lookup key, leading slash included, and build runs
// anew for each lookup, so it must not keep anything from an earlier argument.
struct Entry
{
    QString name;
    Builder build;
};

RoutePlan screen(const QString &component, QVariantMap inputs = {})
{
    RoutePlan s;
    s.kind = RouteKind::screen;
    s.screen = component;
    s.inputs = std::move(inputs);
    return s;
}

// The message is translated while the plan is built, so the plan holds finished text. A GateRule
// differs: it carries keys that are translated later.
RoutePlan errorPage(const QString &messageKey)
{
    RoutePlan s;
    s.kind = RouteKind::errorPage;
    s.message = translate(messageKey);
    return s;
}

// Works on its own copy of the plan and changes just the frame, so an error page can be narrow as
// well.
RoutePlan narrow(RoutePlan s)
{
    s.frame = RouteFrame::narrow;
    return s;
}

// An empty denial is kept empty in the rule; denialTextKey() puts the general text in its place
// when the rule is read. The plan's kind is not looked at here, that is up to withGate.
RoutePlan gated(
    RoutePlan s, const QString &title, GatePredicate predicate, const QString &denial = {})
{
    s.gate = GateRule { title, predicate, denial };
    return s;
}

// An absent value leaves the key out of the map altogether, so a screen can tell "not given" from
// an empty text. A present value overwrites an entry already under that key.
void setIf(QVariantMap &inputs, const QString &key, const std::optional<QString> &value)
{
    if (value)
        inputs.insert(key, *value);
}

// The same rule for values that stay variants, such as a date from dateTimeValue() or a record
// from ofKind().
void setIf(QVariantMap &inputs, const QString &key, const std::optional<QVariant> &value)
{
    if (value)
        inputs.insert(key, *value);
}

/// A plain screen without inputs.
Builder plain(const QString &component)
{
    // The name is captured by value because the builder lives on in the static table long after
    // this call has returned. The other builder makers capture by value for the same reason.
    return [component](const QVariant &) { return screen(component); };
}

/// A screen whose one text input is required; without it the route's error page.
Builder requiredText(const QString &component, const QString &input, const QString &errorKey)
{
    return [=](const QVariant &arg) {
        const auto text = textArgument(arg);
        // Only a missing or non-text argument leads to the error page. For "/orders/detail" the
        // text "o1" gives the inputs { orderId: "o1" }, the number 5 gives the error page, and an
        // empty text is passed on as it is.
        return text ? screen(component, { { input, *text } }) : errorPage(errorKey);
    };
}

/// The file import screen for one kind of record ("customers", "products").
Builder importOf(const QString &kind)
{
    return [kind](const QVariant &) {
        return screen(QStringLiteral("ImportScreen"), { { QStringLiteral("kind"), kind } });
    };
}

/// A screen with one optional text input taken from a text argument.
Builder optionalText(const QString &component, const QString &input)
{
    return [=](const QVariant &arg) {
        QVariantMap inputs;
        // Without a text argument the screen still opens, with an empty input map.
        setIf(inputs, input, textArgument(arg));
        return screen(component, inputs);
    };
}

/// A screen whose text inputs are entries of a map argument.
Builder textEntries(const QString &component, const QStringList &keys)
{
    // Each entry stands alone: a map with a text "customerId" and a number under "customerName"
    // passes only the first. An argument that is not a map yields no inputs and still opens the
    // screen.
    return [=](const QVariant &arg) {
        QVariantMap inputs;
        for (const QString &k : keys)
            setIf(inputs, k, textEntry(arg, k));
        return screen(component, inputs);
    };
}

/// A screen whose flags are entries of a map argument, each true only for true.
Builder flagEntries(const QString &component, const QStringList &keys)
{
    // Unlike textEntries(), this sets every key on every call, so the screen receives an explicit
    // false for a missing entry or an argument that is not a map.
    return [=](const QVariant &arg) {
        QVariantMap inputs;
        for (const QString &k : keys)
            inputs.insert(k, isTrue(mapEntry(arg, k)));
        return screen(component, inputs);
    };
}

/// A screen with one flag that is true only when the argument is the boolean true.
Builder flagArgument(const QString &component, const QString &input)
{
    return [=](const QVariant &arg) { return screen(component, { { input, isTrue(arg) } }); };
}

// Passes a record on only if its type was registered under this kind. Until the owning feature has
// registered it, a correct record counts as absent too, and "/barcode/generator" answers with its
// error page.
std::optional<QVariant> ofKind(const QVariant &value, const QString &kind)
{
    if (routeArgumentKind(value) == kind)
        return value;
    return std::nullopt;
}

const QString kProductIdError = QStringLiteral("Geçersiz ürün ID");

/// The quick entry: a customer id text, or a map of "customerId" and "collectionMode" (only a
/// payment for that customer, for screens that open it to take a payment).
RoutePlan quickTransaction(const QVariant &a)
{
    // Set in every case: for a text argument mapEntry() finds nothing, so the flag is false.
    QVariantMap inputs { { QStringLiteral("collectionMode"),
        isTrue(mapEntry(a, QStringLiteral("collectionMode"))) } };
    // An argument is either a text or a map, so at most one of these two lines sets the customer.
    // The text "c7" gives collectionMode false and customerId "c7"; a map can set both values.
    setIf(inputs, QStringLiteral("customerId"), textArgument(a));
    setIf(inputs, QStringLiteral("customerId"), textEntry(a, QStringLiteral("customerId")));
    return screen(QStringLiteral("QuickTransactionScreen"), inputs);
}

/// The full credit form: a business id text, or a map of "businessId", "customerId", the
/// repeated lines "tekrarUrunleri" (a list) and the "barkod" flag; other keys are ignored.
RoutePlan addCredit(const QVariant &a)
{
    QVariantMap inputs { { QStringLiteral("barkod"),
        isTrue(mapEntry(a, QStringLiteral("barkod"))) } };
    const auto text = textArgument(a);
    // An empty text is treated as no business id. The map entries read below are not tested this
    // way, so an empty text there is passed on.
    if (text && !text->isEmpty())
        inputs.insert(QStringLiteral("businessId"), *text);
    for (const QString &key : { QStringLiteral("businessId"), QStringLiteral("customerId") })
        setIf(inputs, key, textEntry(a, key));
    const QVariant repeat = mapEntry(a, QStringLiteral("tekrarUrunleri"));
    // The type must be exactly a variant list. A QStringList is another type and would be left
    // out, leaving the form without repeated lines.
    if (repeat.typeId() == QMetaType::QVariantList)
        inputs.insert(QStringLiteral("tekrarUrunleri"), repeat);
    return screen(QStringLiteral("AddCreditScreen"), inputs);
}

// Runs once, for table(). Names must be unique: index() would keep the last of two equal names,
// while routeNames() would list both. The order of the rows is the order routeNames() returns.
std::vector<Entry> buildTable()
{
    const QString productsEditDenial = QStringLiteral(
        "Ürün kartını ve fiyatı düzenlemek size kapalı. İşletme sahibi Ayarlar → Ekip "
        "bölümünden bunu size açabilir. Stok girişi ve satış yapmaya devam edebilirsiniz.");
    const QString fieldMapDenial = QStringLiteral(
        "Ekibin canlı konumunu işletme sahibi ve ortaklar görebiliyor. Kendi konumunuzu "
        "paylaşmaya ve rotanızı yürütmeye devam edebilirsiniz.");
    // Wraps a builder in another one that runs it first and then narrows its plan, so the wrapper
    // fits around whichever builder a row uses.
    auto withNarrow = [](Builder b) { return [b](const QVariant &a) { return narrow(b(a)); }; };
    auto withGate = [](Builder b, QString title, GatePredicate p, QString denial = {}) {
        return [=](const QVariant &a) {
            RoutePlan s = b(a);
            // The gate is put on screens only. When "/products/edit" comes without a product id,
            // the inner builder returns an error page, and that page is shown to everyone,
            // whatever their rights.
            return s.kind == RouteKind::screen ? gated(s, title, p, denial) : s;
        };
    };
    using P = GatePredicate;

    return {
        { "/products/quick-entry",
            withGate(
                [](const QVariant &a) {
                    // An absent text compares unequal to "cihaz", so deviceMode is false for no
                    // argument, for another type and for any other text.
                    return screen(QStringLiteral("QuickProductEntryScreen"),
                        { { QStringLiteral("deviceMode"),
                            textArgument(a) == QStringLiteral("cihaz") } });
                },
                QStringLiteral("Hızlı Ürün Ekle"), P::canEditProducts) },
        { "/", plain("WelcomeScreen") },
        { "/onboarding", plain("OnboardingScreen") },
        { "/splash", plain("SplashScreen") },
        { "/login", withNarrow(optionalText("LoginScreen", "notice")) },
        { "/register", withNarrow(plain("RegisterScreen")) },
        { "/telefonla-devam", withNarrow([](const QVariant &a) {
             // The flag is set in every case, while the number is passed only when the map holds
             // it as a text.
             QVariantMap inputs { { QStringLiteral("kayit"),
                 isTrue(mapEntry(a, QStringLiteral("kayit"))) } };
             setIf(inputs, QStringLiteral("numara"), textEntry(a, QStringLiteral("numara")));
             return screen(QStringLiteral("PhoneContinueScreen"), inputs);
         }) },
        { "/forgot-password", withNarrow(plain("ForgotPasswordScreen")) },
        { "/link-error",
            [](const QVariant &) {
                // The argument is ignored: opening this name gives the error page in every case.
                return errorPage(QStringLiteral("Bu bağlantı açılamadı: gereken bilgi eksik ya da "
                                                "hatalı. Bağlantıyı yeniden isteyin."));
            } },
        { "/reset-password", withNarrow(plain("ResetPasswordScreen")) },
        { "/change-password", withNarrow(plain("ChangePasswordScreen")) },
        { "/email-verification", withNarrow(plain("EmailVerificationScreen")) },
        { "/business-setup", withNarrow(plain("BusinessSetupScreen")) },
        { "/business-selection", withNarrow(flagArgument("BusinessSelectionScreen", "isSwitch")) },
        { "/create-business", withNarrow(plain("CreateBusinessScreen")) },
        { "/business/edit", plain("BusinessEditScreen") },
        { "/settings/home-features", flagArgument("HomeFeaturesScreen", "firstTime") },
        { "/orders", textEntries("OrdersListScreen", { "customerId", "customerName" }) },
        { "/orders/form", textEntries("OrderFormScreen", { "orderId", "customerId" }) },
        { "/orders/route-day", plain("RouteDayScreen") },
        { "/orders/route-planning",
            [](const QVariant &a) {
                QVariantMap inputs;
                const auto weekday = realValue(mapEntry(a, QStringLiteral("weekday")));
                // The day must lie from 1 to 7; a missing, non-numeric or outside value becomes 1.
                // The range is tested before the fraction is cut off, so 3.9 gives 3, while 7.5 is
                // already too large and gives 1.
                inputs.insert(QStringLiteral("weekday"),
                    weekday && *weekday >= 1 && *weekday <= 7 ? int(*weekday) : 1);
                setIf(inputs, QStringLiteral("memberId"), textEntry(a, QStringLiteral("memberId")));
                return screen(QStringLiteral("RoutePlanningScreen"), inputs);
            } },
        { "/orders/day-end", plain("DayEndScreen") },
        { "/orders/van-stock", plain("VanDayScreen") },
        { "/orders/field-map",
            withGate(plain("FieldMapScreen"), QStringLiteral("Sahadakiler"), P::canManage,
                fieldMapDenial) },
        { "/orders/route-map", textEntries("RouteMapScreen", { "memberId", "memberName" }) },
        { "/orders/member-day",
            [](const QVariant &a) {
                // Builds the plan from the two text entries first and then adds to it. The
                // position goes in only when it is itself a map; otherwise the screen opens
                // without it.
                RoutePlan s = textEntries("FieldMemberDayScreen", { "memberId", "memberName" })(a);
                const QVariant position = mapEntry(a, QStringLiteral("position"));
                if (s.kind == RouteKind::screen && position.typeId() == QMetaType::QVariantMap)
                    s.inputs.insert(QStringLiteral("position"), position);
                return s;
            } },
        { "/orders/cash-handover",
            [](const QVariant &a) {
                QVariantMap inputs;
                // The condition tests whether a number was given, not its value, so an amount of 0
                // is passed on.
                if (const auto amount = realValue(mapEntry(a, QStringLiteral("tutar"))))
                    inputs.insert(QStringLiteral("tutar"), *amount);
                // An invalid date and time counts as absent, and the key is then left out.
                setIf(inputs, QStringLiteral("gun"),
                    dateTimeValue(mapEntry(a, QStringLiteral("gun"))));
                return screen(QStringLiteral("CashHandoverScreen"), inputs);
            } },
        { "/orders/detail", requiredText("OrderDetailScreen", "orderId", "Geçersiz sipariş ID") },
        { "/orders/deliver",
            textEntries("DeliverySheetScreen", { "orderId", "dealerName", "currency" }) },
        { "/home", plain("HomeScreen") },
        { "/dashboard", plain("DashboardScreen") },
        { "/products", plain("ProductListScreen") },
        { "/products/import", importOf(QStringLiteral("products")) },
        { "/products/add",
            withGate(plain("ProductAddScreen"), QStringLiteral("Ürün Ekle"), P::canEditProducts) },
        { "/products/edit",
            withGate(requiredText("ProductEditScreen", "productId", kProductIdError),
                QStringLiteral("Ürün Düzenle"), P::canEditProducts, productsEditDenial) },
        { "/products/detail", requiredText("ProductDetailScreen", "productId", kProductIdError) },
        { "/customers", plain("CustomerListScreen") },
        { "/customers/import", importOf(QStringLiteral("customers")) },
        { "/customers/contacts", plain("ImportContactsScreen") },
        { "/customers/add", flagEntries("CustomerFormScreen", { "secimIcin" }) },
        { "/customers/edit",
            requiredText("CustomerFormScreen", "customerId", "Geçersiz müşteri ID") },
        { "/customers/detail",
            requiredText("CustomerDetailScreen", "customerId", "Geçersiz müşteri ID") },
        { "/transactions", textEntries("TransactionListScreen", { "customerId", "customerName" }) },
        { "/transactions/credit-options", optionalText("CreditOptionsScreen", "customerId") },
        { "/transactions/receivables", plain("ReceivablesScreen") },
        { "/transactions/quick", quickTransaction },
        { "/transactions/add", addCredit },
        { "/cash-register", plain("CashRegisterScreen") },
        { "/transactions/detail",
            requiredText("TransactionDetailScreen", "saleId", "Geçersiz işlem ID") },
        { "/ocr/capture", textEntries("PhotoCaptureScreen", { "imagePath" }) },
        { "/ocr/stock-entry",
            [](const QVariant &a) {
                // Opens the same component as "/ocr/capture"; initialMode is what sets this route
                // apart, and the caller's map cannot change it.
                QVariantMap inputs { { QStringLiteral("initialMode"),
                    QStringLiteral("stockEntry") } };
                setIf(
                    inputs, QStringLiteral("imagePath"), textEntry(a, QStringLiteral("imagePath")));
                return screen(QStringLiteral("PhotoCaptureScreen"), inputs);
            } },
        { "/ocr/review", plain("PhotoReviewScreen") },
        { "/batch-upload", plain("BatchUploadScreen") },
        { "/voice-cash-sales", plain("VoiceCashSaleScreen") },
        { "/shop-stock", plain("ShopStockScreen") },
        { "/business-revenue",
            withGate(plain("BusinessRevenueScreen"), QStringLiteral("İşletmelerin Cirosu"),
                P::canManage) },
        { "/stock", plain("StockScreen") },
        { "/stock/quick-entry",
            [](const QVariant &a) {
                QVariantMap inputs;
                const auto text = textArgument(a);
                // An empty text goes to the other branch, where textEntry() finds no map, so the
                // screen opens without a product. An empty text inside a map is passed on
                // unchanged.
                if (text && !text->isEmpty())
                    inputs.insert(QStringLiteral("productId"), *text);
                else
                    setIf(inputs, QStringLiteral("productId"),
                        textEntry(a, QStringLiteral("productId")));
                return screen(QStringLiteral("QuickStockEntryScreen"), inputs);
            } },
        { "/stock/history", plain("StockHistoryScreen") },
        { "/stock/product-history",
            requiredText("ProductStockHistoryScreen", "productId", kProductIdError) },
        { "/barcode/price-check", plain("PriceCheckScreen") },
        { "/barcode/generator",
            [](const QVariant &a) {
                // The whole record is handed to the screen, so it is required here; a product id
                // given as text leads to the error page.
                const auto product = ofKind(a, QStringLiteral("Product"));
                return product ? screen(QStringLiteral("BarcodeLabelScreen"),
                           { { QStringLiteral("product"), *product } })
                               : errorPage(QStringLiteral("Geçersiz ürün bilgisi"));
            } },
        { "/barcode/transaction", plain("CashRegisterScreen") },
        { "/reports",
            withGate(
                [](const QVariant &a) {
                    QVariantMap inputs;
                    // Here the record is optional: an argument of another kind is dropped and the
                    // reports open without an initial period.
                    setIf(inputs, QStringLiteral("initialPeriod"),
                        ofKind(a, QStringLiteral("ReportPeriod")));
                    return screen(QStringLiteral("ReportsScreen"), inputs);
                },
                QStringLiteral("Raporlar"), P::canManage) },
        { "/reports/bugunu-kapat",
            withGate(plain("DayCloseScreen"), QStringLiteral("Bugünü Kapat"), P::canManage) },
        { "/reports/accountant",
            [](const QVariant &) { return errorPage(QStringLiteral("Bu özellik kaldırıldı.")); } },
        { "/find", plain("SearchScreen") },
        { "/settings", plain("SettingsScreen") },
        { "/settings/privacy-policy", plain("PrivacyPolicyScreen") },
        { "/settings/geri-bildirim", plain("FeedbackScreen") },
        { "/settings/team", plain("TeamScreen") },
        { "/join-team", optionalText("JoinTeamScreen", "code") },
        { "/notes", plain("NotesScreen") },
        { "/voice-credit/advanced", flagEntries("VoiceCreditScreen", { "autoStart", "asOrder" }) },
        { "/suppliers",
            withGate(plain("SuppliersScreen"), QStringLiteral("Tedarikçiler"), P::canManage) },
        { "/finance",
            withGate(plain("FinanceScreen"), QStringLiteral("Gelir ve Gider"), P::canManage) },
        { "/sync-conflicts", plain("SyncConflictsScreen") },
        { "/voice-credit/review",
            [](const QVariant &a) {
                // Both the parsed record and the transcript are required, and one without the
                // other gives the error page. An empty transcript counts as given, and a missing
                // "asOrder" is false.
                const auto parsed = ofKind(
                    mapEntry(a, QStringLiteral("parseResult")), QStringLiteral("VoiceParseResult"));
                const auto transcript = textEntry(a, QStringLiteral("originalTranscript"));
                if (!parsed || !transcript)
                    return errorPage(QStringLiteral("Geçersiz parametreler"));
                return screen(QStringLiteral("VoiceCreditReviewScreen"),
                    { { QStringLiteral("parseResult"), *parsed },
                        { QStringLiteral("originalTranscript"), *transcript },
                        { QStringLiteral("asOrder"),
                            isTrue(mapEntry(a, QStringLiteral("asOrder"))) } });
            } },
    };
}

const std::vector<Entry> &table()
{
    // Built on the first call and never changed afterwards. index() keeps pointers into this
    // vector, so adding rows later could move the entries and leave those pointers dangling.
    static const std::vector<Entry> entries = buildTable();
    return entries;
}

// Finds an entry by name without walking the table. It is filled once from table(), whose static
// vector lives on, so the stored addresses stay valid.
const QHash<QString, const Entry *> &index()
{
    static const QHash<QString, const Entry *> byName = [] {
        QHash<QString, const Entry *> h;
        for (const Entry &e : table())
            h.insert(e.name, &e);
        return h;
    }();
    return byName;
}

// These are the texts GateCheck takes as its predicate, so they must match the comparison in
// decide(), which reads an unknown text as canManage.
QString predicateName(GatePredicate p)
{
    return p == GatePredicate::canManage ? QStringLiteral("canManage")
                                         : QStringLiteral("canEditProducts");
}

} // namespace

QString RoutePlan::pageText() const
{
    // An error message was translated when the plan was built; the not-found text is translated
    // here, with the route name put in for {0}. An absent name is passed as an invalid variant,
    // and a screen gives a null text.
    switch (kind) {
    case RouteKind::errorPage:
        return message;
    case RouteKind::notFound:
        return translate(
            QStringLiteral("Sayfa bulunamadı: {0}"), { name ? QVariant(*name) : QVariant() });
    case RouteKind::screen:
        break;
    }
    return {};
}

QVariantMap RoutePlan::toVariant() const
{
    // Indexed by the number of the kind, so the order must follow the enumerators of RouteKind,
    // and a new enumerator needs its text here.
    static const char *kinds[] = { "screen", "error", "notFound" };
    QVariant gateValue;
    // Without a gate the value stays an invalid variant. With one, the denial text is already
    // resolved, so a reader of the map never meets the empty text that stands for the general
    // explanation.
    if (gate)
        gateValue = QVariantMap { { QStringLiteral("title"), gate->title },
            { QStringLiteral("predicate"), predicateName(gate->predicate) },
            { QStringLiteral("denialText"), denialTextKey(*gate) } };
    return { { QStringLiteral("name"), name ? QVariant(*name) : QVariant() },
        { QStringLiteral("kind"), QString::fromLatin1(kinds[int(kind)]) },
        { QStringLiteral("screen"), screen }, { QStringLiteral("inputs"), inputs },
        { QStringLiteral("gate"), gateValue },
        { QStringLiteral("frame"),
            frame == RouteFrame::narrow ? QStringLiteral("narrow") : QStringLiteral("none") },
        { QStringLiteral("pageText"), pageText() } };
}

// The name must match exactly, so "/orders?x=1" does not find "/orders". An absent or unknown name
// leaves the plan as RoutePlan's defaults make it, and the argument is then not read.
RoutePlan routeTable(const std::optional<QString> &name, const QVariant &argument)
{
    const Entry *entry = name ? index().value(*name) : nullptr;
    RoutePlan plan;
    if (entry)
        plan = entry->build(argument);
    // Set last because the builder's plan replaces the whole object. An unknown name is stored
    // too, which lets pageText() quote it.
    plan.name = name;
    return plan;
}

// Lists the names in table order, which the hash behind index() would not keep; collected once and
// then shared by reference.
const QStringList &routeNames()
{
    static const QStringList names = [] {
        QStringList n;
        for (const Entry &e : table())
            n << e.name;
        return n;
    }();
    return names;
}

} // namespace kp
