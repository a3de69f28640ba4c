// The pending-work list and the getting-started checklist, built from replaceable counts: which
// kinds a role and a business mode see, their order, their texts, and that a failing count
// drops only its own task.

#include "core/utils/language_guard.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"

#include "core/preferences.h"
#include "core/result.h"
#include "features/field/cash_handover_service.h"
#include "features/home/dashboard_repository.h"
#include "features/home/dashboard_tasks.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

namespace kp::test {
namespace {

/// A count that answers a fixed number, fails, or throws; it records that it was asked.
struct FakeCount
{
    // The way the fake ends: `value` answers Success, `failure` answers a Failure through Result,
    // and `thrown` leaves by an exception. The number in `value` matters only for the first.
    enum class Kind { value, failure, thrown };
    Kind kind = Kind::value;
    int value = 0;
};

// Builds a count whose outcome is fixed up front. The closure copies `count` and `name` but keeps
// only a pointer to `asked`, and a coroutine lambda reads its captures from the closure, so both
// the returned count and the list must live until the task has finished.
DashboardCount fake(FakeCount count, QStringList *asked, QString name)
{
    return [count, asked, name](QString businessId) -> QCoro::Task<Result<int>> {
        // Recorded before the outcome is chosen, so a failing or throwing count leaves its entry
        // too. With the name "orders" and business "b1" the entry is "orders:b1", the form the
        // tests search for.
        asked->append(name + QLatin1Char(':') + businessId);
        // Thrown inside a coroutine, so the exception is kept in the task and reaches the caller
        // when it awaits the result, not when it calls the count.
        if (count.kind == FakeCount::Kind::thrown)
            throw std::runtime_error("count broke");
        if (count.kind == FakeCount::Kind::failure)
            co_return Failure(AppFailure(QStringLiteral("okunamadı"), QStringLiteral("x")));
        co_return Success(count.value);
    };
}

FakeCount n(int value)
{
    return { FakeCount::Kind::value, value };
}
// `value` stays at its default 0 here and is never read, since neither kind reaches the Success
// branch.
const FakeCount kFails { FakeCount::Kind::failure };
const FakeCount kThrows { FakeCount::Kind::thrown };

struct Counts
{
    // The defaults make `Counts {}` the case where nothing is pending. Tables fill the struct by
    // position, in the order conflicts, overdue, orders, handovers.
    FakeCount conflicts = n(0);
    FakeCount overdue = n(0);
    FakeCount orders = n(0);
    FakeCount handovers = n(0);
};

// Flattens each task to "kind | text | route", so a single list comparison checks which tasks
// exist, their order, their wording and their target.
QStringList taskLines(const QVector<DashboardTask> &tasks)
{
    QStringList lines;
    for (const DashboardTask &t : tasks)
        lines << toString(t.kind) + QStringLiteral(" | ") + t.text + QStringLiteral(" | ")
                + t.route;
    return lines;
}

// Kept as optionals so that the tables can put std::nullopt, a user without rights, in the same
// column.
const std::optional<Yetkiler> kOwner = Yetkiler::owner();
const std::optional<Yetkiler> kAdmin = Yetkiler { TeamRole::admin, false, false };
// Staff carries true for both flags while the admin carries false, so the expected lists show that
// the role, not these flags, opens the overdue and handover tasks.
const std::optional<Yetkiler> kStaff = Yetkiler { TeamRole::staff, true, true };

// Runs one table through buildDashboardTasks. The role decides on overdue and handovers, the mode
// on orders and handovers, so the handover task needs both a manager and a wholesale business.
TEST(DashboardTasks, KindsFollowTheRoleAndTheModeInTheirFixedOrder)
{
    const QString conflicts
        = QStringLiteral("PanelGorevTipi.senkronCakismasi | 1 kayıt incelemenizi bekliyor | "
                         "/sync-conflicts");
    const QString overdue
        = QStringLiteral("PanelGorevTipi.vadesiGecenTahsilat | 3 müşteriden tahsilat bekleniyor | "
                         "/transactions/receivables");
    const QString orders
        = QStringLiteral("PanelGorevTipi.bekleyenSiparis | 2 sipariş teslim bekliyor | /orders");
    // The 12 comes from the `lowStock` argument. Stock has no count of its own to ask, so it
    // cannot fail and never appears in `asked`.
    const QString stock
        = QStringLiteral("PanelGorevTipi.kritikStok | 12 ürün kritik stokta | /stock");
    const QString handovers
        = QStringLiteral("PanelGorevTipi.kasaTeslimiOnayi | 1 kasa teslimi onay bekliyor | "
                         "/orders/cash-handover");
    // The numbers must match the expected lines above: 1 conflict, 3 overdue customers, 2 orders
    // and 1 handover.
    const Counts all { n(1), n(3), n(2), n(1) };

    struct Case
    {
        const char *name;
        Counts counts;
        int lowStock;
        BusinessMode mode;
        // When false, the rights are not relied on: the row that passes kOwner with false expects
        // the same list as staff.
        bool roleKnown;
        std::optional<Yetkiler> rights;
        // Compared as an ordered list, so the right tasks in the wrong order fail as well.
        QStringList expected;
        /// Counts that must not even be asked.
        QStringList neverAsked;
    };
    // In the last row conflicts fail and orders throw, while overdue answers 3 and handovers 1.
    // The expected list is therefore overdue, stock, handovers, with the survivors in their usual
    // order.
    const Case cases[] = {
        { "wholesale owner: every kind, conflicts first, handovers last", all, 12,
            BusinessMode::wholesale, true, kOwner, { conflicts, overdue, orders, stock, handovers },
            {} },
        { "wholesale admin is a manager too", all, 12, BusinessMode::wholesale, true, kAdmin,
            { conflicts, overdue, orders, stock, handovers }, {} },
        { "wholesale staff: no overdue and no handover task", all, 12, BusinessMode::wholesale,
            true, kStaff, { conflicts, orders, stock }, { "overdue", "handovers" } },
        { "an owner whose membership is not known yet counts as staff", all, 12,
            BusinessMode::wholesale, false, kOwner, { conflicts, orders, stock },
            { "overdue", "handovers" } },
        { "no rights at all count as staff", all, 12, BusinessMode::wholesale, true, std::nullopt,
            { conflicts, orders, stock }, { "overdue", "handovers" } },
        { "retail owner: no order and no handover task", all, 12, BusinessMode::retail, true,
            kOwner, { conflicts, overdue, stock }, { "orders", "handovers" } },
        { "counts of 0 give no task", Counts {}, 0, BusinessMode::wholesale, true, kOwner, {}, {} },
        { "a failing and a throwing count drop only their own task",
            { kFails, n(3), kThrows, n(1) }, 12, BusinessMode::wholesale, true, kOwner,
            { overdue, stock, handovers }, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each row, so an entry from an earlier case cannot satisfy or break the checks
        // below.
        QStringList asked;
        // The order here is overdue, orders, handovers, conflicts, which differs from Counts. The
        // four members are built the same way, so a swap would compile and show up only as wrong
        // results.
        DashboardTaskSources sources { fake(c.counts.overdue, &asked, QStringLiteral("overdue")),
            fake(c.counts.orders, &asked, QStringLiteral("orders")),
            fake(c.counts.handovers, &asked, QStringLiteral("handovers")),
            fake(c.counts.conflicts, &asked, QStringLiteral("conflicts")) };
        // Waits for the task to end, so `asked` is complete and `sources` is still alive while the
        // counts run.
        const QVector<DashboardTask> tasks = awaitTask(buildDashboardTasks(
            sources, QStringLiteral("b1"), c.lowStock, c.mode, c.roleKnown, c.rights));
        EXPECT_EQ(taskLines(tasks), c.expected);
        // Stricter than a missing line: a count that was asked and answered 0 would give no task
        // either, so only the record proves that it was skipped.
        for (const QString &name : c.neverAsked)
            EXPECT_FALSE(asked.contains(name + QStringLiteral(":b1"))) << name.toStdString();
        // Conflicts concern every role and mode in the table, so their count is asked even where
        // it answers 0 or fails.
        EXPECT_TRUE(asked.contains(QStringLiteral("conflicts:b1")));
    }
}

// The text form is the type name, a dot and the value name. The expected lines of the other tests
// are built on it, so a change here breaks those tables too.
TEST(DashboardTasks, TextFormsOfTheKindsAndStates)
{
    const std::pair<QString, QString> forms[] = {
        { toString(PanelGorevTipi::kasaTeslimiOnayi),
            QStringLiteral("PanelGorevTipi.kasaTeslimiOnayi") },
        { toString(BaslangicAdimTipi::ilkSiparis), QStringLiteral("BaslangicAdimTipi.ilkSiparis") },
        { toString(DashboardState::loaded), QStringLiteral("DashboardState.loaded") },
        { toString(DashboardState::error), QStringLiteral("DashboardState.error") },
        { toString(KasaTeslimDurumu::onayBekliyor),
            QStringLiteral("KasaTeslimDurumu.onayBekliyor") },
    };
    for (const auto &[form, expected] : forms)
        EXPECT_EQ(form, expected);
}

TEST(DashboardTasks, TextsAreTranslatedWithTheCount)
{
    // The Turkish checks must come before the guard below, because from there on the texts are
    // expected in English.
    EXPECT_EQ(
        panelGorevText(PanelGorevTipi::kritikStok, 1), QStringLiteral("1 ürün kritik stokta"));
    // A large count shows that the number is formatted for the language: 1000000 becomes
    // "1.000.000", with dots between the groups.
    EXPECT_EQ(panelGorevText(PanelGorevTipi::vadesiGecenTahsilat, 1'000'000),
        QStringLiteral("1.000.000 müşteriden tahsilat bekleniyor"));
    LanguageGuard english(QStringLiteral("en"));
    const std::pair<PanelGorevTipi, QString> texts[] = {
        { PanelGorevTipi::senkronCakismasi,
            QStringLiteral("2 records are waiting for your review") },
        { PanelGorevTipi::vadesiGecenTahsilat,
            QStringLiteral("Payment expected from 2 customers") },
        { PanelGorevTipi::bekleyenSiparis, QStringLiteral("2 orders waiting for delivery") },
        { PanelGorevTipi::kritikStok, QStringLiteral("2 products at critical stock") },
        { PanelGorevTipi::kasaTeslimiOnayi,
            QStringLiteral("2 cash handovers waiting for approval") },
    };
    for (const auto &[kind, text] : texts)
        EXPECT_EQ(panelGorevText(kind, 2), text);
}

/// An order count that answers, fails or throws, and says whether it was asked.
ChecklistSources orderCount(FakeCount count, QStringList *asked)
{
    // The name is fixed to "orders", the only count the checklist gets from outside. The customer
    // and product numbers and the record flag are passed as plain arguments.
    return { fake(count, asked, QStringLiteral("orders")) };
}

// Writes each step as "kind | title | done or open | required or optional | route". The
// checklist's `visible` flag is not part of the line and is checked separately.
QStringList stepLines(const GettingStartedChecklist &checklist)
{
    QStringList lines;
    for (const GettingStartedStep &s : checklist.steps)
        lines << toString(s.kind) + QStringLiteral(" | ") + s.title
                + (s.done ? QStringLiteral(" | done") : QStringLiteral(" | open"))
                + (s.required ? QStringLiteral(" | required | ") : QStringLiteral(" | optional | "))
                + s.route;
    return lines;
}

// The list stays while a required step is open. Retail requires a customer and a record, wholesale
// a dealer and an order; staff, an unknown membership and missing rights hide it whatever the
// numbers say.
TEST(GettingStartedChecklistRules, ShownToManagersOfABusinessHardlyUsedYet)
{
    const QString customerOpen
        = QStringLiteral("BaslangicAdimTipi.ilkMusteri | İlk müşterini ekle | open | required | "
                         "/customers/add");
    const QString customerDone
        = QStringLiteral("BaslangicAdimTipi.ilkMusteri | İlk müşterini ekle | done | required | "
                         "/customers/add");
    // The same kind and route as the customer step; only the title changes, because wholesale
    // calls its customers dealers.
    const QString dealerDone
        = QStringLiteral("BaslangicAdimTipi.ilkMusteri | İlk bayini ekle | done | required | "
                         "/customers/add");
    const QString dealerOpen
        = QStringLiteral("BaslangicAdimTipi.ilkMusteri | İlk bayini ekle | open | required | "
                         "/customers/add");
    const QString recordOpen = QStringLiteral(
        "BaslangicAdimTipi.ilkKayit | İlk veresiye veya satışını kaydet | open | required | "
        "/transactions/quick");
    const QString recordDone = QStringLiteral(
        "BaslangicAdimTipi.ilkKayit | İlk veresiye veya satışını kaydet | done | required | "
        "/transactions/quick");
    const QString orderOpen
        = QStringLiteral("BaslangicAdimTipi.ilkSiparis | İlk siparişini oluştur | open | "
                         "required | /orders/form");
    // Optional, so it does not keep the list visible: the retail row with 1 customer, a record and
    // 0 products expects no checklist.
    const QString productOpen
        = QStringLiteral("BaslangicAdimTipi.ilkUrun | İlk ürününü ekle | open | optional | "
                         "/products/add");
    const QString productDone
        = QStringLiteral("BaslangicAdimTipi.ilkUrun | İlk ürününü ekle | done | optional | "
                         "/products/add");

    struct Case
    {
        const char *name;
        BusinessMode mode;
        bool roleKnown;
        std::optional<Yetkiler> rights;
        int customers;
        bool hasRecords;
        int products;
        FakeCount orders;
        QStringList expected; // empty: the empty, hidden checklist
        // Whether the order count must have been asked. It is true only for wholesale managers who
        // have at least one dealer.
        bool ordersAsked;
        // Whether the shown mark must be in the preferences afterwards. In this table it is true
        // exactly where steps are expected, so a hidden checklist leaves no mark.
        bool markStored;
    };
    // With 2 dealers, 4 orders close the list, while a failing or throwing count is taken as 0 and
    // leaves the order step open. With no dealers the 5 orders are never asked for, so that step
    // shows as open although orders exist.
    const Case cases[] = {
        { "a new retail business: nothing done", BusinessMode::retail, true, kOwner, 0, false, 0,
            n(0), { customerOpen, recordOpen, productOpen }, false, true },
        { "retail owner with customers and no ledger row: first step done", BusinessMode::retail,
            true, kOwner, 3, false, 0, n(0), { customerDone, recordOpen, productOpen }, false,
            true },
        { "retail with a record but no customer yet stays visible", BusinessMode::retail, true,
            kAdmin, 0, true, 2, n(0), { customerOpen, recordDone, productDone }, false, true },
        { "retail with a customer and any ledger row: gone", BusinessMode::retail, true, kOwner, 1,
            true, 0, n(0), {}, false, false },
        { "wholesale with dealers and orders but no sales: gone", BusinessMode::wholesale, true,
            kOwner, 2, false, 0, n(4), {}, true, false },
        { "wholesale with dealers, no orders, no sales: dealer done, order open",
            BusinessMode::wholesale, true, kOwner, 2, false, 0, n(0),
            { dealerDone, orderOpen, productOpen }, true, true },
        { "wholesale order count failing counts as no orders", BusinessMode::wholesale, true,
            kOwner, 2, false, 0, kFails, { dealerDone, orderOpen, productOpen }, true, true },
        { "wholesale order count throwing counts as no orders", BusinessMode::wholesale, true,
            kOwner, 2, false, 0, kThrows, { dealerDone, orderOpen, productOpen }, true, true },
        { "wholesale without dealers: orders are not asked", BusinessMode::wholesale, true, kOwner,
            0, false, 0, n(5), { dealerOpen, orderOpen, productOpen }, false, true },
        { "staff never see it", BusinessMode::retail, true, kStaff, 0, false, 0, n(0), {}, false,
            false },
        { "an unknown membership never sees it", BusinessMode::retail, false, kOwner, 0, false, 0,
            n(0), {}, false, false },
        { "no rights never see it", BusinessMode::retail, true, std::nullopt, 0, false, 0, n(0), {},
            false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList asked;
        // A new store for each row, so a mark written by an earlier case cannot be read as this
        // one's.
        MemoryPreferences preferences;
        const GettingStartedChecklist checklist = awaitTask(buildGettingStartedChecklist(
            orderCount(c.orders, &asked), QStringLiteral("b1"), c.hasRecords, c.mode, c.customers,
            c.roleKnown, c.products, c.rights, &preferences));
        EXPECT_EQ(stepLines(checklist), c.expected);
        // An empty list of steps and a hidden checklist must go together; neither may occur
        // without the other.
        EXPECT_EQ(checklist.visible, !c.expected.isEmpty());
        EXPECT_EQ(!asked.isEmpty(), c.ordersAsked);
        // The default of false makes a missing mark read as not shown, so rows without a checklist
        // need no stored value.
        EXPECT_EQ(preferences.value(QString::fromLatin1(kChecklistShownKey), false).toBool(),
            c.markStored);
    }
}

} // namespace
} // namespace kp::test
