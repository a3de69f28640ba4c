/*
 * Decides what the home offers a user and describes how each target is drawn. A NavigationContext
 * condenses mode, team standing, platform, number of businesses and sign-in; the NavigationPolicy
 * functions turn it into tabs, drawer sections and quick actions without reading anything else.
 * filterPlanByFeatures then thins that plan through a predicate the caller supplies. The tables
 * keyed by NavHedef give a target's tile, feature group and tab screen, so a new target has to be
 * entered in the tables that apply to it.
 */
#include "features/home/navigation_policy.h"

#include "core/platform.h"
#include "features/business/business_service.h"
#include "features/business/team_service.h"

#include <QMetaEnum>
#include <QStringList>

#include <stdexcept>

namespace kp {

namespace {

using T = NavHedef;

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

QString joined(const QList<NavEntry> &entries, const QString &separator)
{
    QStringList names;
    for (const NavEntry &e : entries)
        names.append(e.toString());
    return names.join(separator);
}

// Null pointers leave the optional fields unset, so tile("Panel", "▦") has neither route nor
// description. The literals are decoded as UTF-8 because labels and glyphs contain non-ASCII
// characters.
FeatureTile tile(const char *label, const char *icon, const char *route = nullptr,
    const char *description = nullptr)
{
    FeatureTile t { QString::fromUtf8(label), QString::fromUtf8(icon) };
    if (route)
        t.route = QString::fromUtf8(route);
    if (description)
        t.descriptionKey = QString::fromUtf8(description);
    return t;
}

} // namespace

QList<NavHedef> allNavTargets()
{
    QList<NavHedef> all;
    // Casting the index works because NavHedef numbers its members from 0 without gaps.
    // kNavHedefCount is derived from `ekip`, so a member added after it would be missed here
    // unless that constant is changed too.
    for (int i = 0; i < kNavHedefCount; ++i)
        all.append(NavHedef(i));
    return all;
}

QString navTargetName(NavHedef target)
{
    // valueToKey returns null for a number that is no member, which makes the name an empty
    // string.
    return QString::fromLatin1(QMetaEnum::fromType<NavHedef>().valueToKey(int(target)));
}

QString toString(NavHedef target)
{
    return QStringLiteral("NavHedef.") + navTargetName(target);
}

QList<AppFeaturePreference> allFeatureGroups()
{
    using G = AppFeaturePreference;
    // Written out by hand, and parseFeatureGroup searches only this list: a new group that is not
    // added here could be named but not parsed back.
    return { G::credit, G::stock, G::suppliers, G::cashAndReports, G::orders };
}

QString featureGroupName(AppFeaturePreference group)
{
    return QString::fromLatin1(QMetaEnum::fromType<AppFeaturePreference>().valueToKey(int(group)));
}

std::optional<AppFeaturePreference> parseFeatureGroup(const QString &name)
{
    // The comparison is case-sensitive: "stock" gives G::stock, while "Stock" or an empty text
    // gives none.
    for (const AppFeaturePreference g : allFeatureGroups())
        if (featureGroupName(g) == name)
            return g;
    return std::nullopt;
}

QString toString(AppFeaturePreference group)
{
    return QStringLiteral("AppFeaturePreference.") + featureGroupName(group);
}

FeatureTile featureTileFor(NavHedef target, BusinessMode mode)
{
    // There is no default branch, so compilers that check enum switches can warn when a new target
    // has no tile. The empty tile after the switch is reached only by a value outside the
    // enumeration.
    switch (target) {
    case T::panel:
        return tile("Panel", "▦");
    case T::defter:
        return tile("Defter", "✎");
    case T::malim:
        return tile("Ürünler", "▤");
    case T::bugun:
        return tile("Bugün", "☀");
    case T::param:
        return tile("Param", "₺");
    case T::kasa:
        return tile("Kasa", "⊞", "/cash-register", "Barkod okut, sepete ekle, satışı tamamla");
    case T::ara:
        return tile("Ara", "⌕", "/find");
    case T::urunler:
        return tile("Ürün Listesi", "▤", "/products", "Ürün ekle, fiyat ve barkod düzenle");
    case T::dukkanStok:
        return tile(
            "Dükkan Stok", "▣", "/shop-stock", "Kutu ve koli gir, ürünleri adet olarak takip et");
    case T::isletmeCiro:
        return tile("İşletmelerin Cirosu", "∑", "/business-revenue",
            "Tüm işletmeler, nakit ve kredi kartı");
    case T::stokYonetimi:
        return tile("Stok Yönetimi", "▥", "/stock", "Nesi azaldı, nesi bitti, kimden alacaksın");
    case T::stokGecmisi:
        return tile(
            "Stok Geçmişi", "↺", "/stock/history", "Hangi mal ne zaman girdi, ne zaman çıktı");
    case T::fiyatKontrol:
        return tile(
            "Fiyat Kontrol", "⌁", "/barcode/price-check", "Barkodu okut, müşteriye fiyatı söyle");
    case T::notlar:
        return tile("Notlar", "✐", "/notes", "Aklında kalmasın: sipariş, hatırlatma, kısa not");
    // The only tile whose text depends on the mode; route and description are the same for both.
    case T::musteriler:
        return tile(mode == BusinessMode::wholesale ? "Bayiler" : "Müşteriler", "☺", "/customers",
            "Müşteri listesi; kimin ne kadar borcu var");
    case T::tahsilat:
        return tile("Tahsilat", "⇩", "/transactions/receivables", "Vadesi geçen alacaklar");
    case T::veresiye:
        return tile("Veresiye", "✎", "/transactions", "Deftere yaz: kim ne aldı, borcu ne oldu");
    case T::hizliKayit:
        return tile("Hızlı Kayıt", "+", "/transactions/quick");
    case T::siparisAl:
        return tile("Sipariş Al", "✚", "/orders/form");
    case T::hizliUrun:
        return tile("Hızlı Ürün", "⊕", "/products/quick-entry");
    case T::siparisler:
        return tile(
            "Siparişler", "☰", "/orders", "Bekleyen, hazırlanan ve teslim edilen siparişler");
    case T::tedarikciler:
        return tile("Toptancılar", "⚑", "/suppliers", "Toptancıya borcun ne kadar, ne ödedin");
    case T::kasaTakibi:
        return tile(
            "Gelir ve Gider", "⇅", "/finance", "Kasaya giren para, çıkan gider, toptancı ödemesi");
    case T::raporlar:
        return tile("Raporlar", "▁▃▅", "/reports", "Ne kadar sattın, ne kazandın, ne kaldı");
    case T::muhasebeciyeGonder:
        return tile("Muhasebeciye Gönder", "✉", "/reports/accountant", "Aylık işlem dökümü");
    case T::rotaGunu:
        return tile("Rota Günü", "➜", "/orders/route-day", "Duraklar ve araca yükleme listesi");
    case T::aracStogu:
        return tile("Araç Stoğu", "⊟", "/orders/van-stock", "Yükleme, iade ve akşam sayımı");
    case T::gunSonu:
        return tile("Gün Sonu", "☾", "/orders/day-end", "Kasa ve araçta kalan mal");
    case T::bugunuKapat:
        return tile("Bugünü Kapat", "✓", "/reports/bugunu-kapat", "Günün özeti ve yarına kalanlar");
    case T::kasaTeslimi:
        return tile("Kasa Teslimi", "⇄", "/orders/cash-handover");
    case T::sahadakiler:
        return tile("Sahadakiler", "◉", "/orders/field-map", "Ekibin canlı konumu");
    case T::isletmeDegistir:
        return tile("İşletme Değiştir", "⇆", "/business-selection");
    case T::ayarlar:
        return tile("Ayarlar", "⚙", "/settings");
    case T::cikis:
        return tile("Çıkış Yap", "↪");
    case T::ekip:
        return tile("Ekip", "☺", "/settings/team", "Kişi davet et, yetkileri ve talepleri yönet");
    }
    return {};
}

bool needsAccount(NavHedef target)
{
    return target == T::kasaTeslimi || target == T::sahadakiler;
}

std::optional<AppFeaturePreference> featureGroupOf(NavHedef target)
{
    using G = AppFeaturePreference;
    // Every target is listed, also those without a group, so that a new member has to be assigned
    // deliberately. A target left out would fall through to the last return and count as belonging
    // to no group.
    switch (target) {
    case T::defter:
    case T::musteriler:
    case T::tahsilat:
    case T::veresiye:
    case T::hizliKayit:
        return G::credit;
    case T::malim:
    case T::urunler:
    case T::dukkanStok:
    case T::stokYonetimi:
    case T::stokGecmisi:
    case T::fiyatKontrol:
    case T::hizliUrun:
        return G::stock;
    case T::tedarikciler:
        return G::suppliers;
    case T::param:
    case T::kasaTakibi:
    case T::isletmeCiro:
    case T::raporlar:
    case T::muhasebeciyeGonder:
    case T::bugunuKapat:
        return G::cashAndReports;
    case T::bugun:
    case T::siparisAl:
    case T::siparisler:
    case T::rotaGunu:
    case T::aracStogu:
    case T::gunSonu:
    case T::kasaTeslimi:
    case T::sahadakiler:
        return G::orders;
    case T::panel:
    case T::kasa:
    case T::ara:
    case T::notlar:
    case T::isletmeDegistir:
    case T::ayarlar:
    case T::cikis:
    case T::ekip:
        return std::nullopt;
    }
    return std::nullopt;
}

NavigationContext NavigationContext::fromSession(
    BusinessMode mode, const TeamService &team, const BusinessService &businesses)
{
    NavigationContext c;
    c.mode = mode;
    c.rolBiliniyor = team.isMembershipKnown();
    // While membership is not known, the default standing is used instead of whatever the team
    // service holds. canManage() also tests rolBiliniyor, so manager entries appear only after
    // confirmation.
    c.rights = c.rolBiliniyor ? team.membership() : Yetkiler::defaultStanding();
    c.masaustu = isDesktopPlatform();
    c.saha = true;
    // One business or none gives false; from two on, the drawer offers the business switch.
    c.cokIsletme = businesses.businesses().size() > 1;
    c.hesapli = businesses.signedInUserId().has_value();
    return c;
}

QString NavigationContext::toString() const
{
    return QStringLiteral("NavigationContext(") + businessModeKey(mode) + QStringLiteral(", ")
        + teamRoleKey(rights.role) + QStringLiteral(", rolBiliniyor: ") + boolText(rolBiliniyor)
        + QStringLiteral(", masaustu: ") + boolText(masaustu) + QStringLiteral(", saha: ")
        + boolText(saha) + QStringLiteral(", cokIsletme: ") + boolText(cokIsletme)
        + (hesapli ? QString() : QStringLiteral(", hesapli: false")) + QLatin1Char(')');
}

QString NavSection::toString() const
{
    // An untitled section prints as "-: ekip, cikis", a titled one as "SAHA: kasaTeslimi,
    // sahadakiler".
    return titleKey.value_or(QStringLiteral("-")) + QStringLiteral(": ")
        + joined(entries, QStringLiteral(", "));
}

QString NavigationPlan::toString() const
{
    QStringList sections;
    for (const NavSection &s : drawer)
        sections.append(s.toString());
    return QStringLiteral("sekmeler: ") + joined(tabs, QStringLiteral(" · "))
        + QStringLiteral("\ndrawer: ") + sections.join(QStringLiteral(" | "))
        + QStringLiteral("\nhızlı: ") + joined(quickActions, QStringLiteral(" · "));
}

namespace NavigationPolicy {

NavigationPlan plan(const NavigationContext &context)
{
    // Aggregate initialisation: the order must match the fields of NavigationPlan. The last value
    // is the bottom bar, shown when the platform is not a desktop.
    return { tabsFor(context), drawerFor(context), quickActionsFor(context), !context.masaustu };
}

QList<NavEntry> tabsFor(const NavigationContext &context)
{
    const bool wholesale = context.mode == BusinessMode::wholesale;
    // Always four tabs. A confirmed retail owner gets panel, defter, malim, param; wholesale staff
    // get panel, bugun, musteriler, kasa. Each target returned here needs a case in tabScreenFor,
    // which throws for others.
    return { { T::panel }, { wholesale ? T::bugun : T::defter },
        { wholesale ? T::musteriler : T::malim }, { context.moneyTarget() } };
}

QList<NavSection> drawerFor(const NavigationContext &context)
{
    const bool manage = context.canManage();
    QList<NavEntry> main;
    // The cash register goes into the drawer only when it is not already the fourth tab. That is
    // the case for managers, whose money tab is `param`; for the others a drawer entry would
    // duplicate the tab.
    if (context.moneyTarget() != T::kasa)
        main.append({ T::kasa });
    main.append({ T::ara });
    main.append({ T::fiyatKontrol });
    QList<NavEntry> field;
    if (context.mode == BusinessMode::wholesale) {
        main.append({ T::urunler });
        main.append({ T::stokYonetimi });
        if (manage)
            main.append({ T::tedarikciler });
        field.append({ T::kasaTeslimi });
        if (manage)
            field.append({ T::sahadakiler });
        // Both field entries need an account, so without one the list ends up empty and the "SAHA"
        // section is dropped below.
        if (!context.hesapli)
            field.removeIf([](const NavEntry &e) { return needsAccount(e.target); });
    } else {
        main.append({ T::veresiye });
        main.append({ T::tahsilat });
        if (manage)
            main.append({ T::tedarikciler });
        main.append({ T::dukkanStok });
        main.append({ T::stokYonetimi });
        main.append({ T::stokGecmisi });
        // The money entries are for confirmed owners and admins only; the stock entries above are
        // shown to every retail user.
        if (manage) {
            main.append({ T::kasaTakibi });
            main.append({ T::isletmeCiro });
            main.append({ T::bugunuKapat });
        }
    }
    // The notes have no tab or card of their own: the drawer and the quick actions lead there.
    main.append({ T::notlar });
    QList<NavEntry> account;
    // The team screen stays reachable however many members there are: the home's team cards
    // leave once a second member exists, and rights, removals and invites live there.
    if (manage)
        account.append({ T::ekip });
    if (context.cokIsletme)
        account.append({ T::isletmeDegistir });
    // Added without a condition, so the account section is never empty and sign-out is in every
    // planned drawer.
    account.append({ T::cikis });

    QList<NavSection> sections;
    // The order of this list is the order in the drawer. Elements of an initializer list are
    // const, so the loop takes each section by value to be able to move it on. In retail `field`
    // has no entries and its section is skipped.
    for (NavSection s : { NavSection { std::nullopt, main },
             NavSection { QStringLiteral("SAHA"), field }, NavSection { std::nullopt, account } })
        if (!s.entries.isEmpty())
            sections.append(std::move(s));
    return sections;
}

QList<NavEntry> quickActionsFor(const NavigationContext &context)
{
    // The notes close every row: a note is written in passing, so it is one click from the
    // home as well as in the drawer.
    if (context.mode == BusinessMode::wholesale)
        return { { T::siparisAl }, { T::musteriler }, { T::rotaGunu }, { T::aracStogu },
            { T::notlar } };
    // The fourth place depends on the platform: quick product entry on a desktop, price check
    // elsewhere. Price check stays reachable on the desktop because drawerFor lists it in both
    // modes.
    return { { T::hizliKayit }, { T::kasa }, { T::urunler },
        { context.masaustu ? T::hizliUrun : T::fiyatKontrol }, { T::notlar } };
}

} // namespace NavigationPolicy

NavigationPlan filterPlanByFeatures(
    const NavigationPlan &plan, const std::function<bool(NavHedef)> &isTargetEnabled)
{
    // Keeps the entries the predicate accepts, in their order. With a predicate that refuses the
    // stock group, the desktop retail actions hizliKayit, kasa, urunler, hizliUrun, notlar become
    // hizliKayit, kasa, notlar. The predicate must hold a callable, since calling an empty
    // std::function throws.
    const auto keep = [&](const QList<NavEntry> &entries) {
        QList<NavEntry> kept;
        for (const NavEntry &e : entries)
            if (isTargetEnabled(e.target))
                kept.append(e);
        return kept;
    };
    NavigationPlan filtered;
    // Copied without asking the predicate, so the shell keeps its four tabs even when the group of
    // one of them, such as `defter` in credit, is switched off.
    filtered.tabs = plan.tabs;
    for (const NavSection &s : plan.drawer) {
        // The title travels with the thinned entries, so a section whose entries all go leaves no
        // heading behind. Both "SAHA" entries are in the orders group, so refusing that group
        // removes the whole section.
        NavSection thinned { s.titleKey, keep(s.entries) };
        if (!thinned.entries.isEmpty())
            filtered.drawer.append(std::move(thinned));
    }
    filtered.quickActions = keep(plan.quickActions);
    filtered.showBottomBar = plan.showBottomBar;
    return filtered;
}

QString tabScreenFor(NavHedef target)
{
    // The cases cover exactly the targets tabsFor can return. `defter` and `musteriler` share one
    // screen: the second tab in retail and the third in wholesale both show the customer list.
    switch (target) {
    case T::panel:
        return QStringLiteral("DashboardScreen");
    case T::defter:
    case T::musteriler:
        return QStringLiteral("CustomerListScreen");
    case T::malim:
        return QStringLiteral("ProductListScreen");
    case T::bugun:
        return QStringLiteral("TodayTab");
    case T::param:
        return QStringLiteral("MoneyTab");
    case T::kasa:
        return QStringLiteral("CashRegisterScreen");
    // Because of this default the compiler will not point out a new tab target without a case; the
    // omission shows only as the exception at run time.
    default:
        break;
    }
    // std::logic_error takes a std::string, so the Turkish text is converted to UTF-8.
    throw std::logic_error((toString(target)
        + QStringLiteral(" sekme değil; rota üzerinden açılmalı. NavigationPolicy bunu sekme "
                         "listesine koymamalıydı."))
                               .toStdString());
}

} // namespace kp
