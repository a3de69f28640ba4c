// The real program, walked from outside: every route of the route table opened and every
// enabled action of every screen and dialog pressed once, in Turkish and in English; and the
// documents a shop owner makes one after another (twenty receipts, a statement, a shipping
// list, a label sheet), each read back. The program runs on an X server of its own, in the
// threaded render loop, and any crash, abort, QML error line or unanswered press fails.

#include "walked_program.h"

#include "auth_client.h"

#include "core/utils/money_input_cases.h"
#include "shell/routes/route_table.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <string_view>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::WalkedProgram;

namespace {

QProcessEnvironment entries(std::initializer_list<std::pair<const char *, QString>> list)
{
    QProcessEnvironment env;
    for (const auto &[name, value] : list)
        env.insert(QString::fromLatin1(name), value);
    return env;
}

/// The text pdftotext reads out of the file; empty when it reads nothing.
QString pdfText(const QString &path)
{
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"), { path, QStringLiteral("-") });
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0)
        return {};
    return QString::fromUtf8(reader.readAllStandardOutput());
}

/// The walk's language and its share of the routes: the routes are walked in kShares programs
/// side by side, every kShares-th route of the table in each. The Turkish walks run in the light
/// look at the program's own size, the English ones in the dark look in the smallest window, so
/// every route is judged in both looks and both sizes without walks of their own.
struct Walk
{
    const char *language;
    int share;
    const char *look() const { return language == std::string_view("en") ? "dark" : "light"; }
    const char *size() const { return language == std::string_view("en") ? "800x600" : ""; }
};
constexpr int kShares = 8;

void PrintTo(const Walk &walk, std::ostream *out)
{
    *out << walk.language << " " << walk.share << "/" << kShares;
}

class ActionWalk : public ::testing::TestWithParam<Walk>
{
};

/// The report's "look …" lines of one kind ("faint": a text too faint on what is behind it,
/// "words": a text left in the other language, "stray": a tooltip of an item not shown), on a
/// screen or dialog the walk showed.
QStringList lookFaults(const WalkedProgram &program, const QString &kind)
{
    QStringList faults;
    for (const QString &line : program.report())
        if (line.startsWith(QStringLiteral("look ") + kind + u' '))
            faults << line.mid(5);
    return faults;
}

} // namespace

TEST_P(ActionWalk, EveryRouteAndEveryActionLeavesTheProgramAnswering)
{
    const Walk walk = GetParam();
    WalkedProgram program(QString::fromLatin1(walk.language));
    QProcessEnvironment extra = entries({ { "KP_WALK_MODE", QStringLiteral("walk") },
        { "KP_WALK_SHARD", QStringLiteral("%1/%2").arg(walk.share).arg(kShares) },
        { "KP_WALK_LOOK", QString::fromLatin1(walk.look()) } });
    if (*walk.size())
        extra.insert(QStringLiteral("KP_WALK_SIZE"), QString::fromLatin1(walk.size()));
    if (const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR"); !dir.isEmpty())
        extra.insert(QStringLiteral("KP_WALK_SHOTS"),
            QStringLiteral("%1/walk_%2_%3")
                .arg(dir, QString::fromLatin1(walk.language))
                .arg(walk.share));
    program.run(extra);
    ASSERT_TRUE(program.verdict().isEmpty()) << program.verdict().toStdString();
    if (*walk.size()) {
        EXPECT_EQ(program.reported(QStringLiteral("size ")), QString::fromLatin1(walk.size()));
    }

    // The walk went where the route table goes: every route of its share was opened, in the
    // walk's own language.
    int share = 0;
    for (int i = walk.share - 1; i < routeNames().size(); i += kShares)
        ++share;
    EXPECT_EQ(program.reported(QStringLiteral("routes ")),
        QStringLiteral("%1 of %2").arg(share).arg(routeNames().size()));
    EXPECT_EQ(program.reported(QStringLiteral("visited ")), QStringLiteral("%1 of %1").arg(share))
        << program.reported(QStringLiteral("not visited: ")).toStdString();
    EXPECT_EQ(program.reported(QStringLiteral("language ")), QString::fromLatin1(walk.language));
    // Every screen and dialog shown reads in the walk's language, and each text reads clearly
    // on what is behind it in the walk's look.
    EXPECT_GT(program.reported(QStringLiteral("judged ")).toInt(), share);
    const QStringList words = lookFaults(program, QStringLiteral("words"));
    EXPECT_TRUE(words.isEmpty()) << words.join(u'\n').toStdString();
    const QStringList faint = lookFaults(program, QStringLiteral("faint"))
        + lookFaults(program, QStringLiteral("stray"));
    EXPECT_TRUE(faint.isEmpty()) << faint.join(u'\n').toStdString();
    const int pressed = program.reported(QStringLiteral("pressed ")).toInt();
    EXPECT_GT(pressed, share);
    // The dialogs the presses opened were walked themselves, not the screen under their dim.
    const int inDialogs = program.reported(QStringLiteral("pressed in dialogs ")).toInt();
    EXPECT_GT(inDialogs, 0);
    std::printf("walk %s %d/%d (%s): %s routes visited, %d actions pressed (%d in dialogs, %s "
                "dialogs closed by the walk), %s\n",
        walk.language, walk.share, kShares, walk.look(),
        qPrintable(program.reported(QStringLiteral("visited "))), pressed, inDialogs,
        qPrintable(program.reported(QStringLiteral("dialogs closed by the walk "))),
        qPrintable(program.reported(QStringLiteral("reached "))));
}

namespace {

/// Every share of the routes in both languages.
std::vector<Walk> everyWalk()
{
    std::vector<Walk> walks;
    for (const char *language : { "tr", "en" })
        for (int share = 1; share <= kShares; ++share)
            walks.push_back({ language, share });
    return walks;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Routes, ActionWalk, ::testing::ValuesIn(everyWalk()),
    [](const ::testing::TestParamInfo<Walk> &info) {
        return std::string(info.param.language) + "_" + std::to_string(info.param.share) + "of"
            + std::to_string(kShares);
    });

/// A look the program is walked in: the theme and the window's size.
struct LookWalkCase
{
    const char *look;
    const char *size;
    int share;
};
constexpr int kLookShares = kShares;

void PrintTo(const LookWalkCase &c, std::ostream *out)
{
    *out << c.look << " " << c.size << " " << c.share << "/" << kLookShares;
}

class LookWalk : public ::testing::TestWithParam<LookWalkCase>
{
};

// Every route's screen and every dialog its presses open, in a look and a window size: each
// text readable on what is behind it, none left in English. The route walks already judge
// light at the program's size and dark at 800×600; these add the other pairings (and repeat
// dark at 800×600 a dialog level shallower), each in as many shares as the route walks, so a
// share ends well within the walk's time. KP_SCREENSHOT_DIR keeps the pictures.
TEST_P(LookWalk, EveryScreenAndDialogReadsClearlyInThisLook)
{
    const LookWalkCase c = GetParam();
    WalkedProgram program(QStringLiteral("tr"));
    QProcessEnvironment extra = entries({ { "KP_WALK_MODE", QStringLiteral("walk") },
        { "KP_WALK_DEPTH", QStringLiteral("1") }, { "KP_WALK_LOOK", QString::fromLatin1(c.look) },
        { "KP_WALK_SIZE", QString::fromLatin1(c.size) },
        { "KP_WALK_SHARD", QStringLiteral("%1/%2").arg(c.share).arg(kLookShares) } });
    // The first share also shows the questions no press alone opens (a typed form left, a
    // basket cleared), so each is judged in each pairing.
    if (c.share == 1)
        extra.insert(QStringLiteral("KP_WALK_QUESTIONS"), QStringLiteral("1"));
    if (const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR"); !dir.isEmpty())
        extra.insert(QStringLiteral("KP_WALK_SHOTS"),
            QStringLiteral("%1/looks_%2_%3_%4")
                .arg(dir, QString::fromLatin1(c.look), QString::fromLatin1(c.size))
                .arg(c.share));
    program.run(extra);
    ASSERT_TRUE(program.verdict().isEmpty()) << program.verdict().toStdString();
    EXPECT_EQ(program.reported(QStringLiteral("size ")), QString::fromLatin1(c.size));
    EXPECT_EQ(program.reported(QStringLiteral("visited ")).section(u' ', 0, 0),
        program.reported(QStringLiteral("visited ")).section(u' ', 2, 2))
        << program.reported(QStringLiteral("not visited: ")).toStdString();
    EXPECT_GT(program.reported(QStringLiteral("judged ")).toInt(), 0);
    if (c.share == 1) {
        for (const char *question : { "unsaved changes", "clear the basket" })
            EXPECT_TRUE(
                program.report().contains(QStringLiteral("asked ") + QLatin1String(question)))
                << question;
    }
    const QStringList faults = lookFaults(program, QStringLiteral("faint"))
        + lookFaults(program, QStringLiteral("words"))
        + lookFaults(program, QStringLiteral("stray"));
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

namespace {

/// Every share of the routes in each of the other pairings of look and size.
std::vector<LookWalkCase> everyLookWalk()
{
    std::vector<LookWalkCase> walks;
    for (const auto &[look, size] : { std::pair { "dark", "1280x720" },
             std::pair { "dark", "800x600" }, std::pair { "light", "800x600" } })
        for (int share = 1; share <= kLookShares; ++share)
            walks.push_back({ look, size, share });
    return walks;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Looks, LookWalk, ::testing::ValuesIn(everyLookWalk()),
    [](const ::testing::TestParamInfo<LookWalkCase> &info) {
        return std::string(info.param.look) + "_" + std::string(info.param.size) + "_"
            + std::to_string(info.param.share) + "of" + std::to_string(kLookShares);
    });
namespace {

/// A route none of the shop kinds' presses leads to, and why that is right.
struct NoWayIn
{
    const char *route;
    const char *why;
};
const NoWayIn kNoWayIn[] = {
    { "/", "the welcome screen: shown before a shop exists and after signing out" },
    { "/onboarding", "the first start's introduction, shown once before the shop is made" },
    { "/splash", "shown while the program starts" },
    { "/forgot-password",
        "the sign-in screen offers it before an account is signed in; the walks start at "
        "the home" },
    { "/link-error", "opened by a link the program cannot read, never by a press" },
    { "/reset-password", "opened by the password-reset link of the e-mail" },
    { "/email-verification", "follows an e-mail sign-up, before the home" },
    { "/business-setup", "a signed-in account's first business, before it has one" },
    { "/dashboard", "the home's first tab shows the same view; the route serves links" },
    { "/customers/contacts", "choosing from a phone's contacts; the desktop has no contacts book" },
    { "/ocr/capture", "photo entry reads through the services a server names; none here" },
    { "/ocr/stock-entry", "photo entry reads through the services a server names; none here" },
    { "/ocr/review", "the review of a photo that was read" },
    { "/voice-cash-sales", "voice entry reads through the services a server names; none here" },
    { "/voice-credit/advanced",
        "voice entry reads through the services a server names; none here" },
    { "/voice-credit/review", "the review of a spoken entry that was read" },
    { "/barcode/transaction",
        "the cash register under the barcode link's name; presses open "
        "\"/cash-register\"" },
    { "/reports/accountant", "a removed feature: the route answers with its error page" },
    { "/sync-conflicts", "offered when a sync met a change made elsewhere" },
};

/// Routes only a signed-in account offers: a shop without an account reaches none of them (it
/// offers nothing it cannot do), a signed-in shop of a kind that offers them reaches each.
const NoWayIn kAccountOnly[] = {
    { "/change-password", "a settings tile of a signed-in account" },
    { "/products/import", "the list's file import is offered to a signed-in account" },
    { "/customers/import", "the list's file import is offered to a signed-in account" },
    { "/orders/field-map",
        "the live map is kept on the server: offered to a dealer with an account" },
    { "/orders/cash-handover",
        "the cash handover is kept on the server: offered to a dealer with an account" },
    { "/orders/member-day", "a team member's day, opened from the live map" },
};

/// Routes only a shop without an account offers: signing in and opening an account.
const NoWayIn kWithoutAccountOnly[] = {
    { "/telefonla-devam", "the side menu's \"Ücretsiz hesap aç\": a signed-in account has one" },
    { "/login", "signing in, from the account's opening: a signed-in account is in" },
    { "/register", "opening an account by e-mail: a signed-in account has one" },
};

/// A shop kind the navigation walk walks: made at the first start without an account, or an
/// account's business on a gateway, signed in by e-mail; and the routes its kind does not
/// offer (another kind's screens), each with why.
struct ShopKind
{
    const char *name;
    const char *mode;
    bool account;
    std::vector<NoWayIn> notOffered;
};
const std::vector<NoWayIn> kNotRetail {
    { "/orders", "orders are a wholesale dealer's" },
    { "/orders/form", "orders are a wholesale dealer's" },
    { "/orders/detail", "orders are a wholesale dealer's" },
    { "/orders/deliver", "orders are a wholesale dealer's" },
    { "/orders/route-day", "the route day is a wholesale dealer's" },
    { "/orders/route-planning", "the route day is a wholesale dealer's" },
    { "/orders/route-map", "the route day is a wholesale dealer's" },
    { "/orders/day-end", "the van's day end is a wholesale dealer's" },
    { "/orders/van-stock", "the van is a wholesale dealer's" },
    { "/orders/field-map", "the team's live map is a wholesale dealer's" },
    { "/orders/cash-handover", "the cash handover of the team is a wholesale dealer's" },
    { "/orders/member-day", "the team's live map is a wholesale dealer's" },
    { "/transactions/credit-options",
        "the choice between an order and a credit is a wholesale dealer's" },
    { "/batch-upload",
        "many photos at once is offered by the photo choice of the order-or-credit "
        "screen, a wholesale dealer's" },
};
const std::vector<NoWayIn> kNotWholesale {
    { "/transactions/receivables", "the collections list is the counter's drawer entry" },
    { "/reports/bugunu-kapat",
        "closing the day is the counter's drawer entry; the "
        "dealer closes the van's day" },
};
const ShopKind kShopKinds[] = {
    { "retail", "retail", false, kNotRetail },
    { "wholesale", "wholesale", false, kNotWholesale },
    { "retail_account", "retail", true, kNotRetail },
    { "wholesale_account", "wholesale", true, kNotWholesale },
};

/// A link the desktop hands to the running program, and the route it opens in each kind.
struct LinkCase
{
    const char *link;
    const char *retail;
    const char *wholesale;
    bool account;
};
const LinkCase kLinks[] = {
    { "kalvorenplus://find", "/find", "/find", false },
    { "kalvorenplus://customers", "/customers", "/customers", false },
    { "kalvorenplus://add-customer", "/customers/add", "/customers/add", false },
    { "kalvorenplus://quick-entry", "/transactions/quick", "/transactions/quick", false },
    { "kalvorenplus://cash-register", "/cash-register", "/cash-register", false },
    { "kalvorenplus://price-check", "/barcode/price-check", "/barcode/price-check", false },
    { "kalvorenplus://add-product", "/products/add", "/products/add", false },
    { "kalvorenplus://add-credit", "/transactions/quick", "/transactions/credit-options", false },
    { "https://kalvorenplus.com/app/musteriler", "/customers", "/customers", false },
    { "kalvorenplus://team", "/settings/team", "/settings/team", true },
};

void PrintTo(const ShopKind &shop, std::ostream *out)
{
    *out << shop.name;
}

bool listed(const NoWayIn *begin, const NoWayIn *end, const QString &route)
{
    for (const NoWayIn *n = begin; n != end; ++n)
        if (route == QLatin1String(n->route))
            return true;
    return false;
}

bool hasNoWayIn(const QString &route)
{
    return listed(std::begin(kNoWayIn), std::end(kNoWayIn), route);
}

bool accountOnly(const QString &route)
{
    return listed(std::begin(kAccountOnly), std::end(kAccountOnly), route);
}

bool withoutAccountOnly(const QString &route)
{
    return listed(std::begin(kWithoutAccountOnly), std::end(kWithoutAccountOnly), route);
}

bool offered(const ShopKind &shop, const QString &route)
{
    for (const NoWayIn &n : shop.notOffered)
        if (route == QLatin1String(n.route))
            return false;
    return shop.account ? !withoutAccountOnly(route) : !accountOnly(route);
}

/// The walk's links, by commas.
QString linksOf(const ShopKind &shop)
{
    QStringList links;
    for (const LinkCase &l : kLinks)
        if (!l.account || shop.account)
            links << QString::fromLatin1(l.link);
    return links.join(u',');
}

/// Starts the navigation walk of the shop (with these extra entries: the gateway and the
/// account of a signed-in shop) and checks where its presses and links led.
void walkTheNavigation(const ShopKind &shop, QProcessEnvironment extra)
{
    WalkedProgram program(QStringLiteral("tr"));
    program.setWholeRunLimit(1320000);
    extra.insert(entries({ { "KP_WALK_MODE", QStringLiteral("navigate") },
        { "KP_WALK_SHOP", QString::fromLatin1(shop.mode) }, { "KP_WALK_LINKS", linksOf(shop) } }));
    if (const QString shots = qEnvironmentVariable("KP_SCREENSHOT_DIR"); !shots.isEmpty()) {
        const QString dir = QDir(shots).filePath(QStringLiteral("navigation_") + shop.name);
        QDir().mkpath(dir);
        extra.insert(QStringLiteral("KP_WALK_SHOTS"), dir);
    }
    QElapsedTimer clock;
    clock.start();
    program.run(extra);
    ASSERT_TRUE(program.verdict().isEmpty()) << program.verdict().toStdString();

    QHash<QString, QString> reached;
    QHash<QString, QString> linked;
    for (const QString &line : program.report()) {
        for (const auto &[prefix, into] : { std::pair { QStringLiteral("reached-by "), &reached },
                 std::pair { QStringLiteral("linked "), &linked } })
            if (line.startsWith(prefix)) {
                const QString rest = line.mid(prefix.size());
                const qsizetype split = rest.indexOf(QStringLiteral(" :: "));
                into->insert(rest.left(split), rest.mid(split + 4));
            }
    }
    QStringList missed;
    for (const QString &route : routeNames()) {
        if (hasNoWayIn(route) || (accountOnly(route) && !shop.account)) {
            EXPECT_FALSE(reached.contains(route))
                << route.toStdString() << " is listed as having no way in for the " << shop.name
                << " shop, yet " << reached.value(route).toStdString() << " reaches it";
            continue;
        }
        if (offered(shop, route) && !reached.contains(route))
            missed << route;
    }
    EXPECT_TRUE(missed.isEmpty()) << "no press of a " << shop.name
                                  << " shop reaches: " << missed.join(u' ').toStdString();
    const bool wholesale = shop.mode == std::string_view("wholesale");
    for (const LinkCase &l : kLinks) {
        if (l.account && !shop.account)
            continue;
        EXPECT_EQ(linked.value(QString::fromLatin1(l.link)),
            QString::fromLatin1(wholesale ? l.wholesale : l.retail))
            << l.link;
    }
    std::printf("navigation %s: %lld routes reached, %s actions pressed, %lld links, %lld s\n",
        shop.name, static_cast<long long>(reached.size()),
        qPrintable(program.reported(QStringLiteral("pressed "))),
        static_cast<long long>(linked.size()), static_cast<long long>(clock.elapsed() / 1000));
}

/// The shop kinds made without an account, or those of an account.
std::vector<ShopKind> shopKinds(bool account)
{
    std::vector<ShopKind> kinds;
    for (const ShopKind &shop : kShopKinds)
        if (shop.account == account)
            kinds.push_back(shop);
    return kinds;
}

class NavigationWalk : public ::testing::TestWithParam<ShopKind>
{
};

/// A signed-in shop's walk: its gateway on a thread of its own (the walk's watching blocks
/// this one), the owner's account and a staff member's confirmed by e-mail, the business with
/// the staff member on the server.
class SignedInWalk : public kpb::test::AuthFixture
{
protected:
    static inline const QString kPassword = QStringLiteral("Gizli-Parola-93!");
    static inline const QString kOwner = QStringLiteral("patron@example.com");
    static inline const QString kStaff = QStringLiteral("eleman@example.com");
    bool gatewayOnItsOwnThread() const override { return true; }

    QString accountId(const QString &email)
    {
        return signedUpByEmail(email, kPassword).value("user").toObject().value("id").toString();
    }
    /// The owner's business "b-walk" of the mode, with the staff member.
    void seedBusiness(const QString &mode)
    {
        const QString owner = accountId(kOwner);
        const QString staff = accountId(kStaff);
        ASSERT_FALSE(owner.isEmpty());
        ASSERT_FALSE(staff.isEmpty());
        seed(QStringLiteral("businesses"),
            { kpb::test::row({ { "id", "b-walk" }, { "user_id", owner },
                { "name", QStringLiteral("Ayşe’nin Bakkalı") }, { "business_mode", mode } }) });
        seed(QStringLiteral("business_members"),
            { kpb::test::row(
                { { "business_id", "b-walk" }, { "user_id", staff }, { "role", "staff" } }) });
    }
    /// The program pointed at the gateway, signing in with the account.
    QProcessEnvironment signingIn(const QString &email) const
    {
        return entries({ { "SUPABASE_URL", m_gateway->url() },
            { "SUPABASE_ANON_KEY", QString::fromLatin1(m_gateway->anonKey()) },
            { "KP_WALK_EMAIL", email }, { "KP_WALK_PASSWORD", kPassword } });
    }
};

class SignedInNavigationWalk : public SignedInWalk, public ::testing::WithParamInterface<ShopKind>
{
protected:
    void SetUp() override
    {
        // A walk of a shop takes ten minutes and more: run when asked for.
        if (!qEnvironmentVariableIsSet("KP_NAVIGATION_WALK"))
            GTEST_SKIP() << "set KP_NAVIGATION_WALK=1 to walk every shop kind's navigation";
        SignedInWalk::SetUp();
    }
};

} // namespace

// Every route of the table has a way in a user can find: a shop without an account, made as a
// new user makes it, is walked only by presses from its home (drawer entries, tabs, quick
// actions, cards, links, sheets), and every route its kind offers is reached; the log stays
// free of QML errors and no press goes unanswered. The links the desktop hands over open
// their screens.
TEST_P(NavigationWalk, EveryRouteTheShopOffersIsReachedByPressesFromTheHome)
{
    // A walk of a shop takes ten minutes and more: run when asked for, not in the default run.
    if (!qEnvironmentVariableIsSet("KP_NAVIGATION_WALK"))
        GTEST_SKIP() << "set KP_NAVIGATION_WALK=1 to walk every shop kind's navigation";
    walkTheNavigation(GetParam(), {});
}

INSTANTIATE_TEST_SUITE_P(Shops, NavigationWalk, ::testing::ValuesIn(shopKinds(false)),
    [](const ::testing::TestParamInfo<ShopKind> &info) { return std::string(info.param.name); });

// The same for an account's business, signed in by e-mail through the welcome screen: the
// screens only an account offers (the team, the live map, the cash handover, the imports, the
// password) are reached too; should a press sign the account out, the walk signs in again.
TEST_P(SignedInNavigationWalk, EveryRouteTheShopOffersIsReachedByPressesFromTheHome)
{
    const ShopKind shop = GetParam();
    seedBusiness(QString::fromLatin1(shop.mode));
    if (HasFatalFailure())
        return;
    walkTheNavigation(shop, signingIn(kOwner));
}

INSTANTIATE_TEST_SUITE_P(Shops, SignedInNavigationWalk, ::testing::ValuesIn(shopKinds(true)),
    [](const ::testing::TestParamInfo<ShopKind> &info) { return std::string(info.param.name); });

// A staff member of an account's shop, in the real program: the side rail's "Kasa" from the
// home, and the product's code typed at a reader's speed as soon as the scan field shows, five
// times; every first scan lands in the cart.
TEST_F(SignedInWalk, AStaffMembersFirstScanAfterOpeningTheRegisterFromTheRailLandsInTheCart)
{
    seedBusiness(QStringLiteral("retail"));
    if (HasFatalFailure())
        return;
    WalkedProgram program(QStringLiteral("tr"));
    QProcessEnvironment extra = signingIn(kStaff);
    extra.insert(entries(
        { { "KP_WALK_MODE", QStringLiteral("scan") }, { "KP_WALK_SCANS", QStringLiteral("5") } }));
    program.run(extra);
    ASSERT_TRUE(program.verdict().isEmpty()) << program.verdict().toStdString();
    QStringList scans;
    for (const QString &line : program.report())
        if (line.startsWith(QStringLiteral("scan ")))
            scans << line;
    EXPECT_EQ(program.reported(QStringLiteral("scans landed ")), QStringLiteral("5 of 5"))
        << scans.join(u'\n').toStdString();
}

// The cash handover's amount in the real program, for the owner of a wholesale account's
// business with a field member: every text of the money table typed key by key in Turkish and
// English reads as the table says, each refused text shows its refusal beside the field, and
// the server keeps exactly what was saved: Turkish "1.250" as 1250 and English "1,234.56" as
// 1234.56; the refused English "1.250" (once read as 1,25) saves nothing.
TEST_F(SignedInWalk, TheCashHandoverAmountReadsTheMoneyTableAndTheServerKeepsWhatWasSaved)
{
    seedBusiness(QStringLiteral("wholesale"));
    if (HasFatalFailure())
        return;
    WalkedProgram program(QStringLiteral("tr"));
    QProcessEnvironment extra = signingIn(kOwner);
    extra.insert(QStringLiteral("KP_WALK_MODE"), QStringLiteral("money"));
    if (const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR"); !dir.isEmpty())
        extra.insert(QStringLiteral("KP_WALK_SHOTS"), QDir(dir).filePath(QStringLiteral("money")));
    program.run(extra);
    ASSERT_TRUE(program.verdict().isEmpty()) << program.verdict().toStdString();

    QStringList faults;
    for (const QString &line : program.report())
        if (line.startsWith(QStringLiteral("money fault ")))
            faults << line.mid(12);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    const qsizetype rows = qsizetype(std::size(kp::test::kMoneyInputCases));
    EXPECT_EQ(
        program.reported(QStringLiteral("money typed ")), QStringLiteral("%1 of %1").arg(rows));
    for (const char *saved : { "tr \"1.250\"", "en \"1,234.56\"" })
        EXPECT_TRUE(
            program.report().contains(QStringLiteral("money saved ") + QLatin1String(saved)))
            << saved;
    const QString refused = program.reported(QStringLiteral("money refused save: "));
    EXPECT_TRUE(refused.startsWith(QStringLiteral("the field holds \"1.250\", the refusal beside")))
        << refused.toStdString();

    QList<double> amounts;
    for (const QJsonValue &row : dump(QStringLiteral("cash_handovers"))) {
        EXPECT_EQ(row[QStringLiteral("business_id")].toString(), QStringLiteral("b-walk"));
        amounts << row[QStringLiteral("amount")].toVariant().toDouble();
    }
    std::sort(amounts.begin(), amounts.end());
    EXPECT_EQ(amounts, (QList<double> { 1234.56, 1250 }));
    std::printf("cash handover: %s texts typed, %lld records kept, refused save: %s\n",
        qPrintable(program.reported(QStringLiteral("money typed "))),
        static_cast<long long>(amounts.size()), qPrintable(refused));
}

// The tables above cover the route table: every route is either offered to some shop kind, and
// so walked to, or said to have no way in; no entry names a route that does not exist.
TEST(NavigationWalkTables, EveryRouteIsWalkedToInSomeShopOrSaidToHaveNoWayIn)
{
    for (const QString &route : routeNames()) {
        bool somewhere = false;
        for (const ShopKind &shop : kShopKinds) {
            somewhere = somewhere || offered(shop, route);
            if (hasNoWayIn(route)) {
                EXPECT_TRUE(offered(shop, route))
                    << route.toStdString() << " is listed twice for the " << shop.name << " shop";
            }
        }
        EXPECT_TRUE(somewhere || hasNoWayIn(route))
            << route.toStdString() << " is walked to in no shop and not said to have no way in";
        EXPECT_LE(
            int(hasNoWayIn(route)) + int(accountOnly(route)) + int(withoutAccountOnly(route)), 1)
            << route.toStdString()
            << " is listed in more than one of: no way in, an account's, without an account";
    }
    for (const NoWayIn &n : kNoWayIn)
        EXPECT_TRUE(routeNames().contains(QLatin1String(n.route))) << n.route;
    for (const NoWayIn &n : kAccountOnly)
        EXPECT_TRUE(routeNames().contains(QLatin1String(n.route))) << n.route;
    for (const NoWayIn &n : kWithoutAccountOnly)
        EXPECT_TRUE(routeNames().contains(QLatin1String(n.route))) << n.route;
    for (const ShopKind &shop : kShopKinds)
        for (const NoWayIn &n : shop.notOffered)
            EXPECT_TRUE(routeNames().contains(QLatin1String(n.route))) << n.route;
    for (const LinkCase &l : kLinks)
        for (const char *route : { l.retail, l.wholesale })
            EXPECT_TRUE(routeNames().contains(QLatin1String(route))) << l.link;
}

TEST(DocumentWalk, TwentyReceiptsThenAStatementAShippingListAndALabelSheetAllReadBack)
{
    WalkedProgram program(QStringLiteral("tr"));
    program.run(entries({ { "KP_WALK_MODE", QStringLiteral("documents") },
        { "KP_WALK_RECEIPTS", QStringLiteral("20") },
        { "KP_WALK_EXTRA_ROWS", QStringLiteral("6") } }));
    ASSERT_TRUE(program.verdict().isEmpty()) << program.verdict().toStdString();

    const QDir desktop(program.desktop());
    const QStringList receipts = desktop.entryList({ QStringLiteral("fis_*.pdf") }, QDir::Files);
    EXPECT_EQ(receipts.size(), 20) << desktop.entryList().join(u' ').toStdString();
    int credits = 0;
    int payments = 0;
    for (const QString &name : receipts) {
        const QString text = pdfText(desktop.filePath(name));
        EXPECT_TRUE(text.contains(QStringLiteral("Fiş No:"))) << name.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Ayşe Yılmaz"))) << name.toStdString();
        credits += text.contains(QStringLiteral("Veresiye Fişi"));
        payments += text.contains(QStringLiteral("Ödeme Fişi"));
    }
    EXPECT_EQ(credits + payments, 20);
    EXPECT_GT(credits, 0);
    EXPECT_GT(payments, 0);

    // The statement, the label sheet and the shipping list (named after the dealer).
    const QStringList all = desktop.entryList({ QStringLiteral("*.pdf") }, QDir::Files);
    const QStringList statements
        = desktop.entryList({ QStringLiteral("dokum_*.pdf") }, QDir::Files);
    const QStringList labels = desktop.entryList({ QStringLiteral("*_barcode.pdf") }, QDir::Files);
    QStringList shipping;
    for (const QString &name : all)
        if (!receipts.contains(name) && !statements.contains(name) && !labels.contains(name))
            shipping << name;
    struct Document
    {
        const char *what;
        QStringList files;
        QString mustRead;
    };
    const Document others[] = {
        { "statement", statements, QStringLiteral("Ayşe Yılmaz") },
        { "shipping list", shipping, QStringLiteral("Çay 1 kg") },
        { "label sheet", labels, QStringLiteral("Çay 1 kg") },
    };
    for (const Document &d : others) {
        ASSERT_EQ(d.files.size(), 1) << d.what << ": " << all.join(u' ').toStdString();
        EXPECT_TRUE(pdfText(desktop.filePath(d.files.first())).contains(d.mustRead)) << d.what;
    }
}
