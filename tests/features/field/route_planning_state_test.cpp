// The weekly route plan of one member: which dealers start ticked, the order ticks give, the
// search, what a save writes (days, responsibility, positions) and what the page says when the
// dealers cannot be read.

#include "features/field/field_fixture.h"

#include "features/field/route_planning_state.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"

namespace kp::test {
namespace {

// Drives the weekly plan page against a test ledger: openPlan() sets the weekday and member names,
// starts the load and waits for it, and the tests then toggle dealers, search or save. shown()
// turns the rows into short texts that carry name and position, close() saves and returns the
// value the page closes with, and column() reads what reached the customers table. The session
// must be the shared instance before a plan is built. The snack bar is shared too, so its last
// message can be checked after a save or a failed read.
class RoutePlanningTest : public FieldFixture
{
protected:
    RoutePlanningTest()
    {
        addBusiness(QStringLiteral("b1"));
        session.setBusinessId(QStringLiteral("b1"));
        session.setSignedInUserId(QStringLiteral("u1"));
        session.setWholesale(true);
        session.setClock(&clock);
        session.setIds(&ids);
        session.setDatabase(&ledger.database());
        LedgerScreenSession::setInstance(&session);
        // The snack bar outlives a test, so a message left by an earlier one is cleared before it
        // can be read here.
        SnackBars::instance().dismiss();
    }
    // The shared pointer must not outlive the session, which is a member of this fixture.
    ~RoutePlanningTest() override { LedgerScreenSession::setInstance(nullptr); }

    /// A plan of Monday for u1, loaded.
    std::unique_ptr<RoutePlanningState> openPlan(int weekday = 1)
    {
        auto plan = std::make_unique<RoutePlanningState>();
        plan->setRepository(repository);
        plan->setWeekday(weekday);
        // Only u2 has a name here, so another member's dealer has to be described without one.
        plan->setMemberNames({ { QStringLiteral("u2"), QStringLiteral("Mehmet") } });
        plan->start();
        // An expectation and not an assertion, because a function that returns a value cannot use
        // ASSERT.
        EXPECT_TRUE(eventually([&] { return !plan->loading(); }));
        return plan;
    }
    /// Shown rows as "name#position" (position 0 when not ticked).
    static QStringList shown(const RoutePlanningState &plan)
    {
        QStringList out;
        for (const QVariant &row : plan.rows()) {
            const QVariantMap m = row.toMap();
            // Holds for each row: a ticked dealer has a position from 1 on, an unticked one has 0.
            EXPECT_EQ(m.value("ticked").toBool(), m.value("position").toInt() > 0);
            out << m.value("name").toString() + "#" + m.value("position").toString();
        }
        return out;
    }
    QString subtitleOf(const RoutePlanningState &plan, const QString &id)
    {
        for (const QVariant &row : plan.rows())
            if (row.toMap().value("id") == id)
                return row.toMap().value("subtitle").toString();
        ADD_FAILURE() << "no row " << id.toStdString();
        return {};
    }
    QVariant close(RoutePlanningState &plan)
    {
        QVariant result;
        // Connected before save(), so that a close request sent at once is not missed.
        QObject::connect(
            &plan, &ScreenStateBase::closeRequested, [&](const QVariant &r) { result = r; });
        plan.save();
        // The result stays invalid until the page asks to close; if it never does, the snack bar's
        // message tells why.
        EXPECT_TRUE(eventually([&] { return result.isValid(); }))
            << SnackBars::instance().message().toStdString();
        return result;
    }
    QVariant column(const QString &column, const QString &customer)
    {
        // Column names come from this test only.
        return scalar(
            QStringLiteral("SELECT ") + column + QStringLiteral(" FROM customers WHERE id = ?"),
            { customer });
    }

    LedgerScreenSession session { nullptr };
    std::shared_ptr<RouteRepository> repository
        = std::make_shared<RouteRepository>(accessor(), clock, zone, ids);
};

TEST_F(RoutePlanningTest, PlannedDealersStartTickedInRouteOrderAndTicksNumberOnward)
{
    addDealer({ .id = "a", .name = "Akın", .visitDays = "1,3", .routeOrder = 2 });
    addDealer({ .id = "b", .name = "Bora", .visitDays = "1", .routeOrder = 0, .member = "u1" });
    addDealer({ .id = "c", .name = "Cem", .visitDays = std::nullopt });
    addDealer({ .id = "d", .name = "Deniz", .visitDays = "1", .routeOrder = 1 });
    addDealer({ .id = "e", .name = "Ece", .visitDays = "1,5", .member = "u2" });
    addDealer({ .id = "f", .name = "Fırat", .visitDays = "1", .member = "u9" });
    addDealer({ .id = "gone", .name = "Gone", .deleted = true });
    addDealer({ .id = "idle", .name = "Idle", .active = false });

    auto plan = openPlan();
    EXPECT_EQ(plan->title(), QStringLiteral("Pazartesi Rotası"));
    // d (position 1), a (2), b (none: last); e and f belong to other members.
    EXPECT_EQ(
        shown(*plan), (QStringList { "Akın#2", "Bora#3", "Cem#0", "Deniz#1", "Ece#0", "Fırat#0" }));
    // Counts the ticked dealers, not the six rows shown.
    EXPECT_EQ(plan->countText(), QStringLiteral("3 bayi"));
    EXPECT_FALSE(plan->hasChanges());
    EXPECT_FALSE(plan->showSearch());
    // The plan's own day is left out: "1,3" opened on Monday leaves Wednesday.
    EXPECT_EQ(subtitleOf(*plan, "a"), QStringLiteral("Ayrıca: Çarşamba"));
    EXPECT_EQ(subtitleOf(*plan, "e"), QStringLiteral("Ayrıca: Cuma · Sorumlusu: Mehmet"));
    // u9 is not among the member names given, so the text stays general.
    EXPECT_EQ(subtitleOf(*plan, "f"), QStringLiteral("Sorumlusu: başka personel"));
    EXPECT_EQ(subtitleOf(*plan, "c"), QString());

    // Ticking c, then e, numbers them after the planned ones; unticking renumbers the rest.
    plan->toggle("c");
    plan->toggle("e");
    // The rows stay sorted by name, while order() gives the route: the three planned dealers, then
    // c and e as they were ticked.
    EXPECT_EQ(plan->order(), (QStringList { "d", "a", "b", "c", "e" }));
    // Without a the route is d, b, c, e, so Bora moves from 3 to 2, Cem to 3 and Ece to 4.
    plan->toggle("a");
    EXPECT_EQ(
        shown(*plan), (QStringList { "Akın#0", "Bora#2", "Cem#3", "Deniz#1", "Ece#4", "Fırat#0" }));
    EXPECT_TRUE(plan->hasChanges());
    // Ticking and unticking the same dealer again leaves nothing to save.
    plan->toggle("a");
    plan->toggle("c");
    plan->toggle("e");
    // The ticked dealers are d, a and b again, as they were loaded.
    EXPECT_FALSE(plan->hasChanges());
    // With nothing to save the page still closes, and false tells the caller that nothing changed.
    EXPECT_EQ(close(*plan), QVariant(false));
}

TEST_F(RoutePlanningTest, SavingWritesDaysResponsibilityAndPositions)
{
    addDealer({ .id = "a", .name = "Akın", .visitDays = "1", .routeOrder = 1 });
    addDealer({ .id = "b", .name = "Bora", .visitDays = "1,3", .routeOrder = 2 });
    addDealer({ .id = "c", .name = "Cem", .visitDays = std::nullopt });
    addDealer({ .id = "e", .name = "Ece", .visitDays = "5", .member = "u2" });

    const struct
    {
        bool manager;
        // The responsible member expected for e: a staff member's plan leaves the colleague's
        // dealer with u2, a manager's plan takes it over for u1.
        QString eMember;
    } cases[] = { { false, "u2" }, { true, "u1" } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.manager ? "manager" : "staff");
        // Both rounds use the same ledger, so the first one's changes are put back before the plan
        // is loaded.
        exec("UPDATE customers SET visit_days = '1', route_order = 1, assigned_user_id = NULL "
             "WHERE id = 'a'");
        exec("UPDATE customers SET visit_days = '5', assigned_user_id = 'u2' WHERE id = 'e'");
        exec("UPDATE customers SET assigned_user_id = NULL WHERE id = 'b'");
        session.setOwnerOrAdmin(c.manager);
        auto plan = openPlan();
        plan->toggle("e");
        plan->toggle("c");
        plan->toggle("a"); // untick: Monday was its only day
        ASSERT_EQ(close(*plan), QVariant(true));
        // A dealer that loses its last day gets NULL, not an empty text.
        EXPECT_TRUE(column("visit_days", "a").isNull());
        EXPECT_EQ(column("visit_days", "c").toString(), QStringLiteral("1"));
        EXPECT_EQ(column("assigned_user_id", "c").toString(), QStringLiteral("u1"));
        EXPECT_EQ(column("visit_days", "e").toString(), QStringLiteral("1,5"));
        EXPECT_EQ(column("assigned_user_id", "e").toString(), c.eMember);
        // A planned dealer nobody was responsible for goes to the member.
        EXPECT_EQ(column("assigned_user_id", "b").toString(), QStringLiteral("u1"));
        // Positions follow the ticks: b (kept), e, c; a keeps its old one.
        EXPECT_EQ(column("route_order", "b").toInt(), 1);
        EXPECT_EQ(column("route_order", "e").toInt(), 2);
        EXPECT_EQ(column("route_order", "c").toInt(), 3);
        EXPECT_EQ(column("route_order", "a").toInt(), 1);
        // The four are the three ticked dealers and the unticked a, so the number differs from the
        // count of ticks.
        EXPECT_EQ(SnackBars::instance().message(),
            QStringLiteral("Pazartesi rotası güncellendi (4 bayi)"));
        // c had no day and no responsible member at first; without this the second round would
        // load it as ticked.
        exec("UPDATE customers SET visit_days = NULL, assigned_user_id = NULL WHERE id = 'c'");
    }
}

TEST_F(RoutePlanningTest, SearchShowsFromNineDealersAndIgnoresCase)
{
    for (int k = 1; k <= 8; ++k)
        addDealer({ .id = QString::number(k),
            .name = QStringLiteral("Market %1").arg(k),
            .visitDays = std::nullopt });
    // Eight dealers are one too few for the search; the ninth, added next, brings it up.
    EXPECT_FALSE(openPlan()->showSearch());
    addDealer({ .id = "9", .name = "ÖZ Bakkal", .visitDays = std::nullopt });
    auto plan = openPlan();
    EXPECT_TRUE(plan->showSearch());
    // The text is matched inside the name: "ark" is found in each "Market" and not in "ÖZ Bakkal".
    plan->setSearchText("ark");
    EXPECT_EQ(plan->rows().size(), 8);
    plan->setSearchText("bak");
    EXPECT_EQ(shown(*plan), (QStringList { "ÖZ Bakkal#0" }));
}

TEST_F(RoutePlanningTest, NoDealersAndAFailedReadEndTheLoading)
{
    auto empty = openPlan();
    EXPECT_TRUE(empty->noDealers());
    EXPECT_TRUE(empty->loadError().isEmpty());

    // A ledger that cannot be read: the page stops spinning and says why.
    exec("ALTER TABLE customers RENAME TO customers_gone");
    auto broken = openPlan();
    EXPECT_FALSE(broken->loading());
    // A failed read must not look like a business without dealers.
    EXPECT_FALSE(broken->noDealers());
    EXPECT_TRUE(broken->loadError().startsWith(QStringLiteral("Bayiler okunamadı")))
        << broken->loadError().toStdString();
    EXPECT_EQ(SnackBars::instance().message(), broken->loadError());
    exec("ALTER TABLE customers_gone RENAME TO customers");
}

} // namespace
} // namespace kp::test
