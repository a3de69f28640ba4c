/*
 * Tests the home card that tells an owner or admin how much overdue credit was collected this
 * month. Sales, credits and payments are written to a test ledger, ReceivablesSummaryService
 * computes the figure from them, and OverdueCollectionCardState decides whether it is shown and
 * how it is worded. Reads are asynchronous and pass through a counting wrapper, so the tests wait
 * for a number of finished reads before judging the card. Loading depends on the chosen business,
 * while showing depends also on the user's standing.
 */
#include "features/ledger/ledger_fixture.h"

#include "features/business/business_fixture.h"
#include "features/business/fixed_team_repository.h"
#include "features/business/team_service.h"
#include "features/home/overdue_collection_card_state.h"
#include "support/qml_harness.h"

#include <QDir>

using namespace kp;
using namespace kp::db;

namespace {

const QTimeZone kIstanbul(QByteArrayLiteral("Europe/Istanbul"));

// Builds a time in the same zone that the service is given, so day and month boundaries in the
// data match those in the calculation.
QDateTime at(int y, int m, int d, int h = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, 0), kIstanbul);
}

/// Reads through the service and counts the reads that ended, so a test can wait for an
/// answer that must change nothing.
QCoro::Task<Result<CollectionSummary>> countedRead(
    ReceivablesSummaryService *service, QString businessId, int *ended)
{
    auto task = service->computeReceivablesSummary(businessId);
    Result<CollectionSummary> result = co_await task;
    // Counted after the await whatever the result holds, so a failed read is waited for in the
    // same way as a successful one.
    ++*ended;
    co_return result;
}

// Fixes the clock at noon on 20 March 2024, which makes March the current month. The one customer
// belongs to b1, so b2 has nothing to report and serves as the business to switch to.
class OverdueCollectionCardTest : public test::LedgerFixture
{
protected:
    OverdueCollectionCardTest()
    {
        clock.set(at(2024, 3, 20, 12));
        addBusiness(QStringLiteral("b1"));
        addBusiness(QStringLiteral("b2"));
        addCustomer(QStringLiteral("c1"), QStringLiteral("b1"), 0, QStringLiteral("Ali"));
    }

    /// A credit of `total` sold on `sold`, due on `due`.
    void addCredit(const QString &id, double total, const QDateTime &sold, const QDateTime &due)
    {
        // The credit row points at the sale through saleId and carries the same customer, amount
        // and date, so the two describe one transaction and are written together.
        run([=](SqliteConnection &c) {
            AppDatabase::insertSale(c,
                SalesCompanion::insert(id, "u1", "b1", "VRS-" + id, "credit", total,
                    { .customerId = QStringLiteral("c1"), .saleDate = sold }));
            AppDatabase::insertCredit(c,
                CreditsCompanion::insert("cr-" + id, "u1", "b1", "c1", total,
                    { .saleId = id, .dueDate = due, .createdAt = sold }));
        });
    }

    void addPayment(const QString &id, double amount, const QDateTime &when)
    {
        // A payment is a row in the sales table with type "payment", which is why a test can
        // remove it by sale_type.
        run([=](SqliteConnection &c) {
            AppDatabase::insertSale(c,
                SalesCompanion::insert(id, "u1", "b1", "ODM-" + id, "payment", amount,
                    { .customerId = QStringLiteral("c1"),
                        .paidAmount = amount,
                        .saleDate = when,
                        .status = QStringLiteral("completed") }));
        });
    }

    /// The shop of the example: 100 on credit from 20 February, due 5 March.
    void addFebruaryCredit()
    {
        addCredit(QStringLiteral("s1"), 100, at(2024, 2, 20), at(2024, 3, 5));
    }

    // Takes the total since the fixture was built, not the number of new reads, and compares for
    // equality, so a test must count the reads of earlier steps too.
    bool waitForReads(int count)
    {
        return ledger.settleUntil([&] { return ended == count; });
    }

    // Order matters: the card's loader uses the service and the counter, so both are declared
    // before the card and destroyed after it.
    ReceivablesSummaryService service { accessor(), clock, kIstanbul };
    int ended = 0;
    OverdueCollectionCardState card { [this](QString businessId) {
        return countedRead(&service, businessId, &ended);
    } };
};

} // namespace

// The credit of 100 fell due on 5 March and 60 was paid on 10 March, so 60 counts as collected
// late, from one customer.
TEST_F(OverdueCollectionCardTest, ALatePaymentThisMonthShowsTheAmountAndOneCustomer)
{
    addFebruaryCredit();
    addPayment(QStringLiteral("p1"), 60, at(2024, 3, 10));

    card.setOwnerOrAdmin(true);
    card.setBusiness(QStringLiteral("b1"), QStringLiteral("TRY"));
    EXPECT_FALSE(card.shown()) << "nothing is shown before the figure arrives";
    ASSERT_TRUE(waitForReads(1));

    EXPECT_TRUE(card.shown());
    EXPECT_EQ(card.headline(), "Mart ayında geciken alacaktan tahsil ettiğin");
    EXPECT_EQ(card.amountText(), "₺60,00");
    EXPECT_EQ(card.customerText(), "Vadesi geçmişken ödendi · 1 müşteri");
}

TEST_F(OverdueCollectionCardTest, TheAmountIsInTheBusinesssCurrency)
{
    addFebruaryCredit();
    addPayment(QStringLiteral("p1"), 60, at(2024, 3, 10));

    card.setOwnerOrAdmin(true);
    card.setBusiness(QStringLiteral("b1"), QStringLiteral("EUR"));
    ASSERT_TRUE(waitForReads(1));
    // The euro form puts a no-break space before the sign, so the expected text spells it out as
    // an escape; the dollar form below uses a point and a leading sign.
    EXPECT_EQ(card.amountText(), QStringLiteral("60,00\u00A0€"));

    // The same business with a changed currency keeps its figure and writes it anew.
    card.setBusiness(QStringLiteral("b1"), QStringLiteral("USD"));
    EXPECT_EQ(card.amountText(), "$60.00");
    // Lets a needless second read finish first; without this the count could still be 1 merely
    // because that read was pending.
    ledger.settle();
    EXPECT_EQ(ended, 1) << "the figure is loaded once per business";
}

TEST_F(OverdueCollectionCardTest, StaffNeverSeeTheLoadedFigure)
{
    addFebruaryCredit();
    addPayment(QStringLiteral("p1"), 60, at(2024, 3, 10));

    // The business is set without any standing, which shows that the figure is loaded for staff as
    // well and only its display is withheld. Changing the standing later shows or hides it at
    // once, without another read.
    card.setBusiness(QStringLiteral("b1"), QStringLiteral("TRY"));
    ASSERT_TRUE(waitForReads(1));
    ASSERT_TRUE(card.summary().has_value());
    EXPECT_FALSE(card.shown()) << "an unknown standing counts as staff";

    card.setOwnerOrAdmin(true);
    EXPECT_TRUE(card.shown());
    card.setOwnerOrAdmin(false);
    EXPECT_FALSE(card.shown());
}

TEST_F(OverdueCollectionCardTest, NoLatePaymentThisMonthShowsNoCard)
{
    struct Case
    {
        const char *name;
        QDateTime paidAt;
    };
    // Paid before the due date; paid late but last month.
    const Case cases[] = {
        { "paid before due", at(2024, 3, 1) },
        { "paid late last month", at(2024, 2, 28) },
    };
    addFebruaryCredit();
    card.setOwnerOrAdmin(true);
    int reads = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the payment of the previous round, which would otherwise count in this one and
        // clash with the reused id "p1".
        exec(QStringLiteral("DELETE FROM sales WHERE sale_type = 'payment'"));
        addPayment(QStringLiteral("p1"), 60, c.paidAt);
        // Each business is read once: switch away and back to read again.
        card.setBusiness(QStringLiteral("b2"), QStringLiteral("TRY"));
        card.setBusiness(QStringLiteral("b1"), QStringLiteral("TRY"));
        // Both switches start a read, so the running total is 2 after the first round and 4 after
        // the second. Waiting for both ensures that b1's answer is in before the card is checked.
        reads += 2;
        ASSERT_TRUE(waitForReads(reads));
        EXPECT_FALSE(card.summary().has_value());
        EXPECT_FALSE(card.shown());
        EXPECT_TRUE(card.amountText().isEmpty());
    }
}

TEST_F(OverdueCollectionCardTest, AFigureArrivingAfterABusinessSwitchIsDropped)
{
    addFebruaryCredit();
    addPayment(QStringLiteral("p1"), 60, at(2024, 3, 10));
    card.setOwnerOrAdmin(true);

    // b1's figure is read while b2 is chosen; b2 has no late collections.
    ledger.hold();
    card.setBusiness(QStringLiteral("b1"), QStringLiteral("TRY"));
    card.setBusiness(QStringLiteral("b2"), QStringLiteral("TRY"));
    ledger.release();
    // Two finished reads mean that the outdated answer has really come in; waiting for one could
    // end the test before it had a chance to do harm.
    ASSERT_TRUE(waitForReads(2));
    EXPECT_FALSE(card.summary().has_value());
    EXPECT_FALSE(card.shown());

    // Back on b1 its own figure is read and shown.
    card.setBusiness(QStringLiteral("b1"), QStringLiteral("TRY"));
    ASSERT_TRUE(waitForReads(3));
    EXPECT_TRUE(card.shown());
    EXPECT_EQ(card.amountText(), "₺60,00");
}

TEST_F(OverdueCollectionCardTest, AFailedReadShowsNoCard)
{
    // This service sits on a closed ledger, so its read ends in a failure. The fixture's own card
    // is given no business here, so the shared counter covers this card alone.
    ReceivablesSummaryService unopened(test::closedLedger(), clock, kIstanbul);
    OverdueCollectionCardState closed(
        [&](QString businessId) { return countedRead(&unopened, businessId, &ended); });
    closed.setOwnerOrAdmin(true);
    closed.setBusiness(QStringLiteral("b1"), QStringLiteral("TRY"));
    ASSERT_TRUE(waitForReads(1));
    EXPECT_FALSE(closed.summary().has_value());
    EXPECT_FALSE(closed.shown());
}

// Months count from 1, as QDate does, and a number past December gives an empty name.
TEST(OverdueCollectionMonthName, NamesEveryMonthFromJanuary)
{
    EXPECT_EQ(overdueCollectionMonthName(1), "Ocak");
    EXPECT_EQ(overdueCollectionMonthName(12), "Aralık");
    EXPECT_TRUE(overdueCollectionMonthName(13).isEmpty());
}

TEST_F(OverdueCollectionCardTest, TheCardShowsTheFiguresAndTakesNoRoomWithoutThem)
{
    addFebruaryCredit();
    addPayment(QStringLiteral("p1"), 60, at(2024, 3, 10));
    card.setBusiness(QStringLiteral("b1"), QStringLiteral("TRY"));
    ASSERT_TRUE(waitForReads(1));

    // The card's 448 plus a margin of 16 on both sides fills the window width of 480.
    test::QmlHarness h({ 480, 240 });
    h.setContextProperty(QStringLiteral("testCardState"), &card);
    ASSERT_TRUE(h.load(QStringLiteral("Item { OverdueCollectionCard { objectName: \"card\"; "
                                      "x: 16; y: 16; width: 448; cardState: testCardState } }")));
    // The item exists even while it shows nothing, so the same pointer can be measured before and
    // after the standing changes.
    QQuickItem *shown = h.findByObjectName(QStringLiteral("card"));
    ASSERT_NE(shown, nullptr);
    // Staff: nothing drawn and no room taken.
    EXPECT_EQ(shown->implicitHeight(), 0);
    EXPECT_EQ(h.findText(QStringLiteral("₺60,00")), nullptr);

    card.setOwnerOrAdmin(true);
    ASSERT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("₺60,00")) != nullptr; }));
    EXPECT_NE(h.findText(QStringLiteral("Mart ayında geciken alacaktan tahsil ettiğin")), nullptr);
    EXPECT_NE(h.findText(QStringLiteral("Vadesi geçmişken ödendi · 1 müşteri")), nullptr);
    EXPECT_GT(shown->implicitHeight(), 0);

    const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        // Saving an image does not create missing folders, so the folder is made first.
        QDir().mkpath(dir);
        h.settle();
        ASSERT_TRUE(h.grab().save(dir + QStringLiteral("/overdue_collection_card.png")));
    }
}

// Uses two ledgers: the world's holds the business with its currency, the fixture's holds the
// sales behind the figure. They meet through the shared id "b1", so the card must take the euro
// from one and the 60 from the other.
TEST_F(OverdueCollectionCardTest, FollowsTheCurrentBusinessAndTheStanding)
{
    addFebruaryCredit();
    addPayment(QStringLiteral("p1"), 60, at(2024, 3, 10));

    // The app's holders: a guest business "b1" kept in euros, and the guest's standing.
    test::BusinessWorld world;
    test::addBusinessRow(world.ledger, QStringLiteral("b1"), QStringLiteral("guest"));
    world.ledger.exec(QStringLiteral("UPDATE businesses SET currency = 'EUR' WHERE id = 'b1'"));
    // Read back after the update, so the object handed to the service already carries the euro.
    const Business b1 = world.ledger.sync(
        [](SqliteConnection &c) { return *findRecordById<Business>(c, QStringLiteral("b1")); });
    TeamService team(std::make_shared<test::FixedTeamRepository>(),
        [&]() -> BackendClient & { return world.backend; });

    // Following starts before a business is chosen; the card must then react to each later change
    // by itself, without calls to setBusiness or setOwnerOrAdmin.
    card.follow(*world.service, team);
    ledger.settle();
    EXPECT_EQ(ended, 0) << "no business, nothing to load";

    test::awaitTask(world.service->setGuestBusiness(b1));
    ASSERT_TRUE(waitForReads(1));
    EXPECT_FALSE(card.shown()) << "the standing is not known yet";
    // Only the standing changes here, and the figure loaded a moment ago appears without waiting
    // for a read.
    team.setGuestOwner(QStringLiteral("b1"));
    EXPECT_TRUE(card.shown());
    EXPECT_EQ(card.amountText(), QStringLiteral("60,00\u00A0€"));
}
