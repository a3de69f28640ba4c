/*
 * Checks how the home shell turns a session, a team standing and the chosen home features into
 * tabs, drawer rows, hubs and prompts, with no window involved. A test scripts the session and
 * opens the shell, or opens it first and lets the session's changed() signal bring the news. Work
 * the shell puts off until after a frame sits in the fixture's list until runFrames() is called,
 * and delayed work waits for runLater(), so a test can look at the state before and after each.
 * Loads that were started need settle() before their result can be read. Outcomes are read from
 * the shell's plan and models, the team service, the preferences and the recorded screen names.
 */
#include "home_shell_fixture.h"

#include "core/translation_service.h"
#include "support/qstring_printing.h"

#include <gtest/gtest.h>

namespace kp {
namespace {

using test::HomeShellFixture;

// Adds nothing to the fixture; it gives the suite its name. GoogleTest builds a new object for
// each test, so session, preferences and counters start fresh there, while singletons such as
// TranslationService carry over.
class HomeShellStateTest : public HomeShellFixture
{
};

// The plan is compared as one text of three lines: tabs, drawer and quick actions. In the drawer
// line " | " separates sections and "-" stands for a section without a title, so a single
// comparison covers content, order and grouping.
TEST_F(HomeShellStateTest, PlanFollowsModeStandingAndBusinessCount)
{
    struct Case
    {
        const char *name;
        const char *mode;
        std::optional<TeamRole> standing; // none: the standing never loads
        int businesses;
        const char *plan;
        QStringList screens;
        HomeShellState::MoneyView money;
        const char *newEntryRoute;
        /// An account is signed in; a shop without one is not offered the server's screens.
        bool signedIn = true;
    };
    using M = HomeShellState::MoneyView;
    // The last tab is param for owners and admins, and kasa for staff or an unknown standing. The
    // money view follows it: a hub for the wholesale owner, the reports for the retail admin, none
    // where the tab is kasa. isletmeDegistir shows up only in the case with two businesses. Cases
    // that leave out the final value count as signed in.
    const Case cases[] = {
        { "retail staff with one business", "retail", TeamRole::staff, 1,
            "sekmeler: panel · defter · malim · kasa\n"
            "drawer: -: ara, fiyatKontrol, veresiye, tahsilat, dukkanStok, stokYonetimi, "
            "stokGecmisi, notlar | -: cikis\n"
            "hızlı: hizliKayit · kasa · urunler · hizliUrun · notlar",
            { "DashboardScreen", "CustomerListScreen", "ProductListScreen", "CashRegisterScreen" },
            M::None, "/transactions/quick" },
        { "wholesale owner with two businesses", "wholesale", TeamRole::owner, 2,
            "sekmeler: panel · bugun · musteriler · param\n"
            "drawer: -: kasa, ara, fiyatKontrol, urunler, stokYonetimi, tedarikciler, notlar | "
            "SAHA: kasaTeslimi, sahadakiler | -: ekip, isletmeDegistir, cikis\n"
            "hızlı: siparisAl · musteriler · rotaGunu · aracStogu · notlar",
            { "DashboardScreen", "TodayTab", "CustomerListScreen", "MoneyTab" }, M::Hub,
            "/transactions/credit-options" },
        { "a wholesale owner without an account: no cash handover, no live map", "wholesale",
            TeamRole::owner, 1,
            "sekmeler: panel · bugun · musteriler · param\n"
            "drawer: -: kasa, ara, fiyatKontrol, urunler, stokYonetimi, tedarikciler, notlar | "
            "-: ekip, cikis\n"
            "hızlı: siparisAl · musteriler · rotaGunu · aracStogu · notlar",
            { "DashboardScreen", "TodayTab", "CustomerListScreen", "MoneyTab" }, M::Hub,
            "/transactions/credit-options", false },
        { "retail admin: the money tab is the reports screen", "retail", TeamRole::admin, 1,
            "sekmeler: panel · defter · malim · param\n"
            "drawer: -: kasa, ara, fiyatKontrol, veresiye, tahsilat, tedarikciler, dukkanStok, "
            "stokYonetimi, stokGecmisi, kasaTakibi, isletmeCiro, bugunuKapat, notlar | "
            "-: ekip, cikis\n"
            "hızlı: hizliKayit · kasa · urunler · hizliUrun · notlar",
            { "DashboardScreen", "CustomerListScreen", "ProductListScreen", "MoneyTab" },
            M::Reports, "/transactions/quick" },
        { "an owner whose standing is unknown gets the cash register", "retail", std::nullopt, 1,
            "sekmeler: panel · defter · malim · kasa\n"
            "drawer: -: ara, fiyatKontrol, veresiye, tahsilat, dukkanStok, stokYonetimi, "
            "stokGecmisi, notlar | -: cikis\n"
            "hızlı: hizliKayit · kasa · urunler · hizliUrun · notlar",
            { "DashboardScreen", "CustomerListScreen", "ProductListScreen", "CashRegisterScreen" },
            M::None, "/transactions/quick" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetWorld();
        // resetWorld() does not touch this flag, so every case has to set it, or it would inherit
        // the one before.
        session.authenticated = c.signedIn;
        session.setBusiness(business("b1", "u1", c.mode), c.businesses);
        // The repository is new in each case. Without an insert it knows nothing of b1, which is
        // how the standing stays unknown.
        if (c.standing)
            teamRepository->standings.insert(
                QStringLiteral("b1"), Yetkiler { *c.standing, false, false });
        shell->open();
        // The order matters: the work after the frame comes first, then the team load gets time to
        // finish. Read too early, the owner's plan could still be that of an unknown standing,
        // with kasa as its last tab.
        runFrames();
        settleTeam();
        EXPECT_EQ(shell->plan().toString(), QString::fromUtf8(c.plan));
        EXPECT_EQ(shell->tabScreens(), c.screens);
        EXPECT_EQ(shell->moneyView(), c.money);
        EXPECT_EQ(shell->newEntryRoute(), QString::fromUtf8(c.newEntryRoute));
        EXPECT_EQ(shell->tabs()->count(), 4);
        // The fixture builds the shell with desktop set to true, and no case here shows a bottom
        // bar.
        EXPECT_FALSE(shell->showBottomBar());
    }
}

// back() answers whether the shell used the press itself. From tab 2 it moves to 0 and returns
// true; on tab 0 it returns false and leaves the press to the caller.
TEST_F(HomeShellStateTest, BackGoesToTheFirstTabThenLeaves)
{
    session.setBusiness(business("b1", "u1", "retail"), 1);
    shell->open();
    shell->selectTab(2);
    EXPECT_EQ(shell->currentTab(), 2);
    EXPECT_TRUE(shell->back());
    EXPECT_EQ(shell->currentTab(), 0);
    EXPECT_FALSE(shell->back());
    EXPECT_EQ(shell->currentTab(), 0);
    // With four tabs the valid indexes are 0 to 3, so 7 is ignored and the selection stays at 0.
    shell->selectTab(7); // not a tab
    EXPECT_EQ(shell->currentTab(), 0);
}

// Opening counts as showing the first tab, so it is recorded too. Traced: open() gives
// sekme_panel, the first selectTab(2) sekme_malim, its repeat and the touch() nothing, then 1
// gives sekme_defter and 0 sekme_panel again. A name may come back, but only after a real change.
TEST_F(HomeShellStateTest, EachTabChangeIsTrackedOnce)
{
    session.setBusiness(business("b1", "u1", "retail"), 1);
    shell->open();
    shell->selectTab(2);
    shell->selectTab(2);
    session.touch(); // a rebuild with the same tab sends nothing
    shell->selectTab(1);
    shell->selectTab(0);
    EXPECT_EQ(recorder.screens,
        (QStringList { "sekme_panel", "sekme_malim", "sekme_defter", "sekme_panel" }));
}

TEST_F(HomeShellStateTest, AccountLessShopIsOwnedWithoutAskingTheTeam)
{
    // The owner id "guest-local-user" marks a shop without an account. No standing is put in the
    // repository, so the owner role seen below cannot have come from there.
    session.setBusiness(business("g1", "guest-local-user", "retail"), 1);
    shell->open();
    runFrames();
    EXPECT_TRUE(team->isMembershipKnown());
    EXPECT_EQ(team->role(), TeamRole::owner);
    EXPECT_EQ(team->businessId(), QStringLiteral("g1"));
    EXPECT_TRUE(pendingLater.isEmpty()) << "no rating check for a guest shop";
    // The owner's plan: the money tab and the managers' entries.
    EXPECT_EQ(shell->plan().tabs.last().target, NavHedef::param);

    // useGuestOwner on the business already held keeps the standing as it is.
    int notified = 0;
    // Connected after the start-up, so only the two calls below are counted.
    QObject::connect(team.get(), &TeamService::teamChanged, [&] { ++notified; });
    team->useGuestOwner(QStringLiteral("g1"));
    EXPECT_EQ(notified, 0);
    // Another id is a real change: one signal, and the team now belongs to g2.
    team->useGuestOwner(QStringLiteral("g2"));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(team->businessId(), QStringLiteral("g2"));
}

TEST_F(HomeShellStateTest, SignedInBusinessLoadsTheTeamAndConsidersRatingAfterEightSeconds)
{
    teamRepository->standings.insert(QStringLiteral("b1"), Yetkiler { TeamRole::staff });
    session.setBusiness(business("b1", "u1", "retail"), 1);
    shell->open();
    runFrames();
    settleTeam();
    EXPECT_TRUE(team->isMembershipKnown());
    EXPECT_EQ(team->role(), TeamRole::staff);
    // An ASSERT, because first() on the next line needs a non-empty list.
    ASSERT_EQ(pendingLater.size(), 1);
    EXPECT_EQ(pendingLater.first().first, HomeShellState::kRatingDelayMs);
    // No time passes: the fixture only noted the delay and now runs the work at once, emptying the
    // list. The single entry found further down therefore belongs to b2.
    runLater();
    EXPECT_EQ(ratingAsked, 1);

    // A check that comes due after the shell closed does nothing.
    session.setBusiness(business("b2", "u1", "retail"), 1);
    runFrames();
    ASSERT_EQ(pendingLater.size(), 1);
    // The check for b2 is still in the list and runLater() will run it, so the shell itself has to
    // notice that it was closed. The count stays at 1.
    shell->close();
    runLater();
    EXPECT_EQ(ratingAsked, 1);
}

TEST_F(HomeShellStateTest, ComingBackToTheForegroundReadsTheTeamAgain)
{
    teamRepository->standings.insert(QStringLiteral("b1"), Yetkiler { TeamRole::staff });
    session.setBusiness(business("b1", "u1", "retail"), 1);
    shell->open();
    runFrames();
    settle();
    // Makes sure the first read has ended, so that the admin role seen later can only come from
    // the second.
    ASSERT_EQ(team->role(), TeamRole::staff);
    // Meanwhile the owner made the user a partner.
    teamRepository->standings.insert(QStringLiteral("b1"), Yetkiler { TeamRole::admin });
    // Changing the repository informs nobody; the new standing arrives because resumed() starts
    // another read. The role goes from staff to admin, and with it the last tab becomes param.
    shell->resumed();
    settle();
    EXPECT_EQ(team->role(), TeamRole::admin);
    EXPECT_EQ(shell->plan().tabs.last().target, NavHedef::param);

    // An account-less shop keeps its owner standing; nothing is read.
    session.setBusiness(business("g1", "guest-local-user", "retail"), 1);
    runFrames();
    // A staff standing is planted for the guest shop on purpose: if resumed() read the team here,
    // the role would drop from owner to staff.
    teamRepository->standings.insert(QStringLiteral("g1"), Yetkiler { TeamRole::staff });
    shell->resumed();
    settle();
    EXPECT_EQ(team->role(), TeamRole::owner);
}

// Goes from A to B and back to A, since the return is the risky step: a shell that remembered A as
// already handled would keep B's features.
TEST_F(HomeShellStateTest, SwitchingBusinessesReloadsFeaturesAndTeamEachTime)
{
    storeFeatures(QStringLiteral("A"), { QStringLiteral("stock") });
    storeFeatures(QStringLiteral("B"), { QStringLiteral("orders") });
    QStringList reactions;
    // Connected before open() so that no reaction is missed. The shell opens with no business, and
    // the expected list of exactly three ids shows that this causes no reaction.
    QObject::connect(
        shell.get(), &HomeShellState::teamReactionRan, [&](const QString &id) { reactions << id; });
    shell->open();
    QStringList loaded;
    for (const char *id : { "A", "B", "A" }) {
        session.setBusiness(business(id, "u1", "retail"), 2);
        runFrames();
        // Joins the business id and its enabled features, as in "A:stock", so features left over
        // from the other business would show up as a wrong pair.
        loaded << features->businessIdText() + QLatin1Char(':')
                + features->enabledNames().join('+');
    }
    EXPECT_EQ(reactions, (QStringList { "A", "B", "A" }));
    EXPECT_EQ(loaded, (QStringList { "A:stock", "B:orders", "A:stock" }));
    // The drawer follows the business's features: only stock entries are left for A.
    QStringList labels;
    // The last business is A, with no standing in the repository, so no managers' entries appear.
    // "İşletme Değiştir" is there because the session reports two businesses.
    for (const NavTileRow &row : shell->drawer()->rows())
        labels << row.label;
    EXPECT_EQ(labels,
        (QStringList { "Ara", "Fiyat Kontrol", "Dükkan Stok", "Stok Yönetimi", "Stok Geçmişi",
            "Notlar", "İşletme Değiştir", "Çıkış Yap" }));
}

TEST_F(HomeShellStateTest, HubsKeepOnlyEnabledTargets)
{
    teamRepository->standings.insert(QStringLiteral("w1"), Yetkiler { TeamRole::owner });
    // Being signed in is what brings kasaTeslimi into the Bugün hub; the next test leaves this out
    // and loses that one card.
    session.authenticated = true;
    session.setBusiness(business("w1", "u1", "wholesale"), 1);
    shell->open();
    runFrames();
    settleTeam();
    // Compares targets and not labels, so the result does not depend on the language or the
    // wording.
    const auto targets = [](NavTileListModel *m) {
        QList<NavHedef> t;
        for (const NavTileRow &r : m->rows())
            t << r.hedef();
        return t;
    };
    using T = NavHedef;
    EXPECT_EQ(targets(shell->todayHub()),
        (QList<T> {
            T::rotaGunu, T::siparisler, T::dukkanStok, T::aracStogu, T::gunSonu, T::kasaTeslimi }));
    EXPECT_EQ(targets(shell->moneyHub()),
        (QList<T> { T::kasa, T::isletmeCiro, T::kasaTakibi, T::raporlar }));

    test::awaitTask(features->saveChosen(
        QStringLiteral("w1"), { AppFeaturePreference::credit }, std::nullopt, "manual"));
    // Only the credit group is left on. The Bugün hub goes from six cards to none, the money hub
    // from four to kasa alone, and of the wholesale quick actions just musteriler and notlar
    // remain.
    EXPECT_TRUE(shell->todayHub()->rows().isEmpty()) << "every card of the Bugün hub is off";
    EXPECT_EQ(targets(shell->moneyHub()), QList<T> { T::kasa });
    QList<T> quick;
    for (const NavTileRow &row : shell->quickActions()->rows())
        quick << row.hedef();
    EXPECT_EQ(quick, (QList<T> { T::musteriler, T::notlar }))
        << "the notes belong to no group and stay";
}

// A wholesale shop without an account finds the cash handover nowhere: the Bugün hub leaves it
// as the side menu does, since only a server keeps it.
TEST_F(HomeShellStateTest, TheBugunHubOfAShopWithoutAnAccountLeavesTheServersScreens)
{
    teamRepository->standings.insert(QStringLiteral("w1"), Yetkiler { TeamRole::owner });
    // The flag for a signed-in account keeps its default, false. The owner id is an ordinary one
    // and the standing is still that of an owner, so it is the missing account that takes the hub
    // from six cards to five.
    session.setBusiness(business("w1", "u1", "wholesale"), 1);
    shell->open();
    runFrames();
    settleTeam();
    QList<NavHedef> today;
    for (const NavTileRow &r : shell->todayHub()->rows())
        today << r.hedef();
    using T = NavHedef;
    EXPECT_EQ(
        today, (QList<T> { T::rotaGunu, T::siparisler, T::dukkanStok, T::aracStogu, T::gunSonu }));
}

TEST_F(HomeShellStateTest, DrawerHeaderAndAccountTile)
{
    // Opened with no business at all, so title and initial both come from the fallback text.
    shell->open();
    EXPECT_FALSE(shell->hasBusiness());
    EXPECT_EQ(shell->businessTitle(), QStringLiteral("İşletme Seçilmedi"));
    EXPECT_EQ(shell->businessInitial(), QStringLiteral("İ"));
    EXPECT_FALSE(shell->signedIn());

    auto b = business("b1", "u1", "retail");
    b.name = QStringLiteral("  ismail bakkal ");
    session.authenticated = true;
    session.account = QStringLiteral("0532 123 45 67");
    session.setBusiness(b, 1);
    // The name is trimmed, and its first letter is raised by Turkish rules: "i" becomes "İ", not
    // "I". The fallback has the same initial, so "çiçekçi" below, giving "Ç", shows that the
    // letter really comes from the name.
    EXPECT_EQ(shell->businessTitle(), QStringLiteral("ismail bakkal"));
    EXPECT_EQ(shell->businessInitial(), QStringLiteral("İ"));
    EXPECT_TRUE(shell->signedIn());
    EXPECT_EQ(shell->accountName(), QStringLiteral("0532 123 45 67"));
    b.name = QStringLiteral("çiçekçi");
    session.setBusiness(b, 1);
    EXPECT_EQ(shell->businessInitial(), QStringLiteral("Ç"));
    // A name of blanks only is empty once trimmed and counts as no name, so the fallback title and
    // initial return although a business is set.
    b.name = QStringLiteral("   ");
    session.setBusiness(b, 1);
    EXPECT_EQ(shell->businessInitial(), QStringLiteral("İ"));
    EXPECT_EQ(shell->businessTitle(), QStringLiteral("İşletme Seçilmedi"));
}

// The two cases share one set of preferences, as resetWorld() keeps them. The first must therefore
// use up its replay request, or the second would see a tour nobody asked for.
TEST_F(HomeShellStateTest, StartUpAsksForTheNameAndConsumesTheTourRequest)
{
    struct Case
    {
        const char *name;
        bool replayAsked;
        bool needsName;
    };
    for (const Case c :
        { Case { "a replay was asked", true, true }, Case { "nothing asked", false, false } }) {
        SCOPED_TRACE(c.name);
        resetWorld();
        if (c.replayAsked)
            prefs.setValue(HomeShellState::kTourReplayKey, true);
        session.needsName = c.needsName;
        session.setBusiness(business("g1", "guest-local-user", "retail"), 1);
        int asked = 0;
        // Has to follow resetWorld(), which makes a new shell; a connection to the old one would
        // never fire.
        QObject::connect(shell.get(), &HomeShellState::businessNameNeeded, [&] { ++asked; });
        shell->open();
        EXPECT_EQ(asked, 0) << "the start-up waits for the first frame";
        runFrames();
        EXPECT_EQ(asked, c.needsName ? 1 : 0);
        EXPECT_EQ(shell->tourRequested(), c.replayAsked);
        // The request is removed once it is read, so one request leads to one tour. The mark that
        // the tour was shown is stored in both cases.
        EXPECT_FALSE(prefs.contains(HomeShellState::kTourReplayKey));
        EXPECT_TRUE(prefs.value(HomeShellState::kTourShownKey).toBool());
    }
}

TEST_F(HomeShellStateTest, AShopThatArrivesAfterTheStartUpIsAskedForItsNameOnce)
{
    session.needsName = true;
    int asked = 0;
    // Connected before open(), so a question asked too early, while there is no business, would be
    // counted.
    QObject::connect(shell.get(), &HomeShellState::businessNameNeeded, [&] { ++asked; });
    shell->open();
    runFrames();
    EXPECT_EQ(asked, 0) << "no business yet";
    session.setBusiness(business("g1", "guest-local-user", "retail"), 1);
    runFrames();
    EXPECT_EQ(asked, 1);
    // needsName is still true here, so a shell that looked only at the session would ask again on
    // every change.
    session.touch();
    runFrames();
    EXPECT_EQ(asked, 1) << "asked once per business and opening";
}

} // namespace
} // namespace kp

namespace kp {
namespace {

TEST_F(HomeShellStateTest, ALanguageSwitchRelabelsEverythingTheShellMade)
{
    session.authenticated = true;
    session.setBusiness(business("w1", "u1", "wholesale"), 1);
    shell->open();
    // Reads the three models afresh at each call, so the same lambda serves before and after the
    // switch. Each gives a word to look for: the tabs "Dealers", the Bugün hub "Route Day", and
    // the drawer "Cash Handover".
    const auto labels = [&] {
        QStringList all;
        for (NavTileListModel *model : { shell->tabs(), shell->drawer(), shell->todayHub() })
            for (const NavTileRow &row : model->rows())
                all << row.label;
        return all;
    };
    // Asserted before the language changes, so that stopping here leaves Turkish in place.
    ASSERT_TRUE(labels().contains(QStringLiteral("Bayiler")));
    TranslationService::instance().setCurrentLanguage(QStringLiteral("en"));
    int headerChanged = 0;
    // Connected after the language was set, so the count covers what refreshTexts() announces.
    QObject::connect(shell.get(), &HomeShellState::wholesaleChanged, [&] { ++headerChanged; });
    shell->refreshTexts();
    const QStringList english = labels();
    // The language belongs to the whole process. It is put back before the checks, which work on
    // the copied labels, so a failure cannot leave English behind for later tests.
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    EXPECT_TRUE(english.contains(QStringLiteral("Dealers")));
    EXPECT_TRUE(english.contains(QStringLiteral("Route Day")));
    EXPECT_TRUE(english.contains(QStringLiteral("Cash Handover")));
    EXPECT_FALSE(english.contains(QStringLiteral("Bayiler")));
    EXPECT_EQ(headerChanged, 1) << "the new-record button's label is read again";
}

} // namespace
} // namespace kp
