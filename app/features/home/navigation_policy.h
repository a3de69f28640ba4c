#pragma once

// Which tabs, drawer entries and quick actions the home shows, as one pure rule set. The shell
// describes the user's situation in a NavigationContext (business mode, standing in the team,
// platform, number of businesses) and asks NavigationPolicy for a NavigationPlan; the plan is
// then thinned by the business's chosen home features. Nothing here stores or reads anything,
// so the plan can be recomputed on every change and tested as a table.
//
//   const auto context = NavigationContext::fromSession(mode, team, businesses);
//   const NavigationPlan plan = filterPlanByFeatures(NavigationPolicy::plan(context), features);
//   // plan.tabs: four targets; plan.drawer: titled sections; plan.quickActions

#include "features/business/business_mode.h"
#include "features/business/team_role.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kp {

class BusinessService;
class TeamService;

namespace nav {
Q_NAMESPACE

/// Every place the home can lead to. Members 0 to 4 exist only as tabs; the rest are routes,
/// except `cikis`, which the drawer draws as the account tile. The order is the enumeration's
/// only meaning; it is stored nowhere.
enum class NavHedef {
    panel,
    defter,
    malim,
    bugun,
    param,
    kasa,
    ara,
    urunler,
    dukkanStok,
    isletmeCiro,
    stokYonetimi,
    stokGecmisi,
    fiyatKontrol,
    notlar,
    musteriler,
    tahsilat,
    veresiye,
    hizliKayit,
    siparisAl,
    hizliUrun,
    siparisler,
    tedarikciler,
    kasaTakibi,
    raporlar,
    muhasebeciyeGonder,
    rotaGunu,
    aracStogu,
    gunSonu,
    bugunuKapat,
    kasaTeslimi,
    sahadakiler,
    isletmeDegistir,
    ayarlar,
    cikis,
    /// The team screen: members, rights, invites and join requests (owners and partners).
    ekip,
};
Q_ENUM_NS(NavHedef)

/// The feature groups a business can switch off its home screen; stored by member name.
enum class AppFeaturePreference { credit, stock, suppliers, cashAndReports, orders };
Q_ENUM_NS(AppFeaturePreference)

/// Ready-made choices of groups the usage-focus screen offers (presetGroups gives each one's
/// groups).
enum class FeatureSetupPreset { credit, salesAndStock, ordersAndDelivery, incomeAndExpense, all };
Q_ENUM_NS(FeatureSetupPreset)

} // namespace nav

using nav::AppFeaturePreference;
using nav::FeatureSetupPreset;
using nav::NavHedef;

/// Number of NavHedef members.
inline constexpr int kNavHedefCount = int(NavHedef::ekip) + 1;
/// Every target in index order.
QList<NavHedef> allNavTargets();
/// The member name ("hizliKayit").
QString navTargetName(NavHedef target);
/// "NavHedef." followed by the member name.
QString toString(NavHedef target);

/// The five groups in their fixed order.
QList<AppFeaturePreference> allFeatureGroups();
/// The member name ("cashAndReports"), which is also the stored form.
QString featureGroupName(AppFeaturePreference group);
/// The group whose member name equals the text exactly; none for anything else.
std::optional<AppFeaturePreference> parseFeatureGroup(const QString &name);
/// "AppFeaturePreference." followed by the member name.
QString toString(AppFeaturePreference group);

/// How every view draws a target: a label key, a glyph, the route it opens (none for the tab
/// targets and `cikis`) and an optional description key. Keys are Turkish and translated where
/// they are shown.
struct FeatureTile
{
    QString labelKey;
    QString icon;
    std::optional<QString> route {};
    std::optional<QString> descriptionKey {};
    bool operator==(const FeatureTile &) const = default;
};

/// The tile of a target; `musteriler` reads "Bayiler" in a wholesale business.
FeatureTile featureTileFor(NavHedef target, BusinessMode mode);

/// The target's screen is kept on the server (the cash handover, the live map): a shop without
/// an account is not offered it anywhere.
bool needsAccount(NavHedef target);

/// The group a target belongs to; none for targets that are never switched off (the panel, the
/// cash register, search, notes, business switch, settings, sign-out).
std::optional<AppFeaturePreference> featureGroupOf(NavHedef target);

/// The user's situation, as far as the home's navigation depends on it.
struct NavigationContext
{
    BusinessMode mode = BusinessMode::retail;
    /// The confirmed standing, else staff without rights.
    Yetkiler rights {};
    /// The standing in the team is confirmed.
    bool rolBiliniyor = false;
    /// The program runs on a desktop platform.
    bool masaustu = true;
    /// Always true; no rule reads it.
    bool saha = true;
    /// The user's business list holds more than one business.
    bool cokIsletme = false;
    /// An account is signed in. The field's cash handover and live map are kept on the server
    /// and need one; a shop without an account is not offered them.
    bool hesapli = true;

    /// A confirmed owner or admin.
    bool canManage() const { return rolBiliniyor && rights.isOwnerOrAdmin(); }
    /// The fourth tab: `param` for managers, `kasa` for everybody else.
    NavHedef moneyTarget() const { return canManage() ? NavHedef::param : NavHedef::kasa; }

    /// The context of the running session: the team's standing (staff while not known), this
    /// platform, and whether the business list holds more than one business.
    static NavigationContext fromSession(
        BusinessMode mode, const TeamService &team, const BusinessService &businesses);

    /// "NavigationContext(retail, staff, rolBiliniyor: false, masaustu: true, saha: true,
    /// cokIsletme: false)", with ", hesapli: false" before the ")" without an account.
    QString toString() const;
    bool operator==(const NavigationContext &) const = default;
};

/// One drawer or quick-action entry; equal when the targets are.
struct NavEntry
{
    NavHedef target = NavHedef::panel;
    /// The member name.
    QString toString() const { return navTargetName(target); }
    bool operator==(const NavEntry &) const = default;
};

/// One drawer section: an optional title key (only "SAHA" is used) and its entries.
struct NavSection
{
    std::optional<QString> titleKey {};
    QList<NavEntry> entries {};
    /// The title (or "-") + ": " + the entries joined with ", ".
    QString toString() const;
    bool operator==(const NavSection &) const = default;
};

/// What the home shows: four tabs, the drawer's sections, the quick actions, and whether a
/// bottom bar is drawn (phones and tablets only).
struct NavigationPlan
{
    QList<NavEntry> tabs {};
    QList<NavSection> drawer {};
    QList<NavEntry> quickActions {};
    bool showBottomBar = false;
    /// "sekmeler: a · b · c · d\ndrawer: … | …\nhızlı: …", for logs.
    QString toString() const;
    bool operator==(const NavigationPlan &) const = default;
};

/// The rule set: pure functions of a context.
namespace NavigationPolicy {
/// tabsFor, drawerFor, quickActionsFor, and a bottom bar off the desktop.
NavigationPlan plan(const NavigationContext &context);
/// `panel`; `bugun` (wholesale) or `defter`; `musteriler` (wholesale) or `malim`; the money
/// target.
QList<NavEntry> tabsFor(const NavigationContext &context);
/// The main section, the field section "SAHA" (wholesale) and the account section; a section
/// without entries is left out.
QList<NavSection> drawerFor(const NavigationContext &context);
/// Five actions: the order round's four for wholesale, the counter's four for retail, then the
/// notes.
QList<NavEntry> quickActionsFor(const NavigationContext &context);
} // namespace NavigationPolicy

/// The plan with the drawer entries and quick actions of switched-off targets removed. Tabs
/// stay as planned (a switched-off group never removes a tab); a drawer section left empty goes
/// with its title.
NavigationPlan filterPlanByFeatures(
    const NavigationPlan &plan, const std::function<bool(NavHedef)> &isTargetEnabled);

/// The screen a tab target shows: "DashboardScreen", "CustomerListScreen",
/// "ProductListScreen", "TodayTab", "MoneyTab", "CashRegisterScreen". Only the tab targets have
/// one; asking for any other target is a programming error and throws std::logic_error with the
/// target's text form followed by " sekme değil; …".
QString tabScreenFor(NavHedef target);

} // namespace kp
