/*
 * Checks how a customer's payments are spread over that customer's credits, and which credits then
 * count as overdue, upcoming or collected late. Each test sets the clock, writes sales, credits
 * and payments into the fixture's database, then reads through the repository or the summary
 * service. A payment row names a customer but no credit, so the remaining amounts are worked out
 * when reading, from due dates and payment sums. Expected days depend on the clock and the zone
 * together, so both are fixed here and not taken from the machine.
 */
#include "features/ledger/ledger_fixture.h"

#include "features/ledger/receivables_repository.h"
#include "features/ledger/receivables_summary_service.h"
#include "support/log_capture.h"

using namespace kp;
using namespace kp::db;
using kp::test::awaitTask;

namespace {

// Used both to build the dates and to construct the repository, so "today" and a due date's
// midnight mean the same day on any machine.
const QTimeZone kIstanbul(QByteArrayLiteral("Europe/Istanbul"));

// Both customers belong to b1, so a test can check that a payment by one leaves the other's
// credits alone. b2 starts without customers.
class ReceivablesTest : public test::LedgerFixture
{
protected:
    ReceivablesTest()
    {
        addBusiness(QStringLiteral("b1"));
        addBusiness(QStringLiteral("b2"));
        addCustomer(QStringLiteral("c1"), QStringLiteral("b1"), 0, QStringLiteral("Ali"));
        addCustomer(QStringLiteral("c2"), QStringLiteral("b1"), 0, QStringLiteral("Veli"));
    }

    // With no time given this is midnight at the start of the day, the earliest instant that still
    // falls on that date in the zone.
    static QDateTime at(
        int y, int m, int d, int h = 0, int min = 0, const QTimeZone &zone = kIstanbul)
    {
        return QDateTime(QDate(y, m, d), QTime(h, min), zone);
    }

    /// A credit sale with its credit row; the sale is dated `when` (the due date's day when
    /// none is given).
    void addCredit(const QString &id, const QString &customer, double total,
        std::optional<QDateTime> due, const QString &status = QStringLiteral("pending"),
        std::optional<QDateTime> when = std::nullopt, double paid = 0)
    {
        // Falls back from `when` to the due date and then to 1 January 2025, so an undated credit
        // still gets a sale date and a creation date.
        const QDateTime date = when.value_or(due.value_or(at(2025, 1, 1)));
        run([=](SqliteConnection &c) {
            AppDatabase::insertSale(c,
                SalesCompanion::insert(id, "u1", "b1", "VRS-" + id, "credit", total,
                    { .customerId = customer, .saleDate = date, .status = status }));
            // The credit's id is the sale's id with "cr-" in front, which is why adding "a" is
            // later checked as "cr-a".
            AppDatabase::insertCredit(c,
                CreditsCompanion::insert("cr-" + id, "u1", "b1", customer, total,
                    { .saleId = id,
                        .paidAmount = paid,
                        .dueDate = due,
                        .status = status,
                        .createdAt = date }));
        });
    }

    // A payment is a sale row of type "payment". This helper touches no credit row, so a credit
    // that shrinks afterwards does so through the allocation made while reading.
    void addPayment(const QString &id, const QString &customer, double amount,
        const QDateTime &when, const QString &status = QStringLiteral("completed"))
    {
        run([=](SqliteConnection &c) {
            AppDatabase::insertSale(c,
                SalesCompanion::insert(id, "u1", "b1", "ODM-" + id, "payment", amount,
                    { .customerId = customer,
                        .paidAmount = amount,
                        .saleDate = when,
                        .status = status }));
        });
    }

    // Unwraps the result without looking for a failure, so a test that expects the read to fail
    // has to call the repository itself.
    QVector<OpenCreditRow> overdue()
    {
        return awaitTask(repo.overdueCredits(QStringLiteral("b1"))).value();
    }
    QVector<OpenCreditRow> upcoming()
    {
        return awaitTask(repo.upcomingReceivables(QStringLiteral("b1"))).value();
    }
    static QStringList ids(const QVector<OpenCreditRow> &rows)
    {
        QStringList out;
        for (const auto &r : rows)
            out << r.credit.id;
        return out;
    }

    // Built before the test body runs, yet it follows each later clock.set, so a test can move
    // "today" without building a new repository.
    ReceivablesRepository repo { accessor(), clock, kIstanbul };
};

} // namespace

TEST_F(ReceivablesTest, PaymentsSettleTheEarliestDueCreditFirst)
{
    clock.set(at(2025, 3, 20, 12));
    addCredit(QStringLiteral("a"), QStringLiteral("c1"), 100, at(2025, 3, 1));
    addCredit(QStringLiteral("b"), QStringLiteral("c1"), 50, at(2025, 3, 10));
    // The 120 first clears the 100 due on 1 March; the 20 left over reduces the 50 due on 10 March
    // to 30.
    addPayment(QStringLiteral("p"), QStringLiteral("c1"), 120, at(2025, 3, 15));

    const auto rows = overdue();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].credit.id, "cr-b");
    EXPECT_DOUBLE_EQ(rows[0].remaining, 30);
    EXPECT_EQ(rows[0].daysOverdue, 10);
    EXPECT_EQ(rows[0].customer.name, "Ali");

    const auto summaries = awaitTask(repo.overdueByCustomer(QStringLiteral("b1"))).value();
    ASSERT_EQ(summaries.size(), 1);
    EXPECT_DOUBLE_EQ(summaries[0].totalOverdue, 30);
    EXPECT_EQ(summaries[0].creditCount, 1);
    EXPECT_EQ(summaries[0].maxDaysOverdue, 10);

    const auto remaining = run([](SqliteConnection &c) {
        return ReceivablesRepository::remainingByCredit(c, QStringLiteral("b1"));
    });
    // The -1 default tells a settled credit from a missing one: "cr-a" has left the overdue list
    // but must still be in the map, with 0.
    EXPECT_DOUBLE_EQ(remaining.value(QStringLiteral("cr-a"), -1), 0);
    EXPECT_DOUBLE_EQ(remaining.value(QStringLiteral("cr-b"), -1), 30);
}

TEST_F(ReceivablesTest, TodayIsUpcomingAndOverdueStartsTheDayAfter)
{
    // One minute before midnight is the hardest moment for this rule: a credit due today at 00:00
    // is almost 24 hours past its time and must still be upcoming, with 0 days overdue.
    clock.set(at(2025, 3, 20, 23, 59));
    addCredit(QStringLiteral("yesterday"), QStringLiteral("c1"), 10, at(2025, 3, 19, 18));
    addCredit(QStringLiteral("today"), QStringLiteral("c1"), 10, at(2025, 3, 20));
    addCredit(QStringLiteral("day7"), QStringLiteral("c1"), 10, at(2025, 3, 27));
    // The window ends at midnight opening the seventh day, that instant included. 27 March 00:00
    // is listed, while noon on the same day is already outside.
    addCredit(QStringLiteral("day7noon"), QStringLiteral("c1"), 10, at(2025, 3, 27, 12));
    addCredit(QStringLiteral("day8"), QStringLiteral("c1"), 10, at(2025, 3, 28));
    addCredit(QStringLiteral("undated"), QStringLiteral("c1"), 10, std::nullopt);

    const auto late = overdue();
    EXPECT_EQ(ids(late), QStringList { "cr-yesterday" });
    // value(0) gives a default row when the list is empty, so a wrong list fails the check instead
    // of reading out of range.
    EXPECT_EQ(late.value(0).daysOverdue, 1);
    const auto soon = upcoming();
    EXPECT_EQ(ids(soon), QStringList({ "cr-today", "cr-day7" }));
    for (const auto &r : soon)
        EXPECT_EQ(r.daysOverdue, 0);
}

TEST_F(ReceivablesTest, CreditsWithoutDueDateTakeTheirShareAfterDatedOnes)
{
    clock.set(at(2025, 3, 20, 12));
    addCredit(QStringLiteral("undated"), QStringLiteral("c1"), 40, std::nullopt, "pending",
        at(2025, 1, 1));
    addCredit(QStringLiteral("dated"), QStringLiteral("c1"), 40, at(2025, 3, 1), "pending",
        at(2025, 2, 1));
    // The undated credit was sold a month earlier, yet the dated one is served first: it takes 40
    // of the 50, and the remaining 10 brings the undated one from 40 to 30.
    addPayment(QStringLiteral("p"), QStringLiteral("c1"), 50, at(2025, 3, 2));
    const auto remaining = run([](SqliteConnection &c) {
        return ReceivablesRepository::remainingByCredit(c, QStringLiteral("b1"));
    });
    EXPECT_DOUBLE_EQ(remaining.value(QStringLiteral("cr-dated")), 0);
    EXPECT_DOUBLE_EQ(remaining.value(QStringLiteral("cr-undated")), 30);
    // The dated credit is settled and the undated one has no day to compare, so 30 is still owed
    // while both lists are empty.
    EXPECT_TRUE(overdue().isEmpty());
    EXPECT_TRUE(upcoming().isEmpty());
}

TEST_F(ReceivablesTest, OnlyLiveOpenCreditsOfLiveCustomersAreListed)
{
    clock.set(at(2025, 3, 20, 12));
    addCustomer(QStringLiteral("gone"), QStringLiteral("b1"));
    exec(QStringLiteral("UPDATE customers SET deleted_at = 1 WHERE id = 'gone'"));
    addCustomer(QStringLiteral("other"), QStringLiteral("b2"));
    const QDateTime due = at(2025, 3, 1);
    addCredit(QStringLiteral("open"), QStringLiteral("c1"), 10, due);
    addCredit(QStringLiteral("cancelled"), QStringLiteral("c1"), 10, at(2025, 2, 1), "cancelled");
    addCredit(QStringLiteral("paid"), QStringLiteral("c1"), 10, due, "paid");
    addCredit(QStringLiteral("deleted"), QStringLiteral("c1"), 10, due);
    exec(QStringLiteral("UPDATE credits SET deleted_at = 1 WHERE id = 'cr-deleted'"));
    addCredit(QStringLiteral("ofGone"), QStringLiteral("gone"), 10, due);
    // These two sit on either side of the smallest amount that is listed: 0.009 is dropped as
    // settled, 0.01 is kept.
    addCredit(QStringLiteral("tiny"), QStringLiteral("c2"), 0.009, due);
    addCredit(QStringLiteral("cent"), QStringLiteral("c2"), 0.01, due);
    // The last argument is the credit's own paid amount. With 10 of 10 paid there, nothing remains
    // even though the status is still "pending" and c2 has no payment row.
    addCredit(
        QStringLiteral("selfPaid"), QStringLiteral("c2"), 10, due, "pending", std::nullopt, 10);
    // A cancelled payment pays nothing; a cancelled credit (due earlier) takes no share.
    addPayment(QStringLiteral("void"), QStringLiteral("c1"), 10, due, "cancelled");
    // All of the 5 reaches "open" and leaves 5 of its 10. Had the cancelled payment counted, 15
    // would have been available and "open" could have vanished from the list.
    addPayment(QStringLiteral("five"), QStringLiteral("c1"), 5, due);

    const auto rows = overdue();
    EXPECT_EQ(ids(rows), QStringList({ "cr-open", "cr-cent" }));
    EXPECT_DOUBLE_EQ(rows.value(0).remaining, 5);
}

TEST_F(ReceivablesTest, OpeningBalancesAreNeverOverdue)
{
    clock.set(at(2025, 3, 20, 12));
    // The balance of 520 is the opening 500 plus the credit of 20 added below. The 500 has no
    // credit row, so it must not show up as an overdue entry.
    exec(QStringLiteral(
        "UPDATE customers SET opening_balance = 500, balance = 520 WHERE id = 'c1'"));
    addCredit(QStringLiteral("a"), QStringLiteral("c1"), 20, at(2025, 3, 1));
    // Taken from the credit, 15 leaves 5 of 20. Taken from the opening 500 first, it would leave
    // the full 20 overdue.
    addPayment(QStringLiteral("p"), QStringLiteral("c1"), 15, at(2025, 3, 2));
    const auto rows = overdue();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_DOUBLE_EQ(rows[0].remaining, 5) << "payments settle credits before any opening debt";
}

TEST_F(ReceivablesTest, OneSummaryPerCustomerMostOverdueFirst)
{
    clock.set(at(2025, 3, 20, 12));
    addCredit(QStringLiteral("c1old"), QStringLiteral("c1"), 40, at(2025, 2, 8));
    addCredit(QStringLiteral("c1new"), QStringLiteral("c1"), 10, at(2025, 3, 15));
    addCredit(QStringLiteral("c2mid"), QStringLiteral("c2"), 7, at(2025, 3, 1));

    const auto rows = overdue();
    ASSERT_EQ(rows.size(), 3);
    // From 8 February to 20 March is 20 days in February plus 20 in March. The rows come longest
    // overdue first, which puts c2's credit between the two of c1.
    EXPECT_EQ(rows[0].daysOverdue, 40);
    EXPECT_EQ(rows[1].daysOverdue, 19);
    EXPECT_EQ(rows[2].daysOverdue, 5);

    // Works on rows already read and needs no database. c1's rows are first and third here, so
    // grouping must join rows that are not neighbours: 40 + 10 = 50 in one summary.
    const auto summaries = ReceivablesRepository::summarize(rows);
    ASSERT_EQ(summaries.size(), 2);
    EXPECT_EQ(summaries[0].customer.id, "c1");
    EXPECT_EQ(summaries[0].creditCount, 2);
    EXPECT_EQ(summaries[0].maxDaysOverdue, 40);
    EXPECT_DOUBLE_EQ(summaries[0].totalOverdue, 50);
    // Compares instants, so the check does not depend on which zone the stored date is given back
    // in.
    EXPECT_EQ(summaries[0].oldestDueDate.toSecsSinceEpoch(), at(2025, 2, 8).toSecsSinceEpoch());
    EXPECT_EQ(summaries[1].customer.id, "c2");
}

TEST_F(ReceivablesTest, DaysAreCalendarDaysAcrossClockChanges)
{
    const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    ReceivablesRepository repoBerlin(accessor(), clock, berlin);
    // Spring: the night of 30 March 2025 has 23 hours.
    clock.set(at(2025, 4, 1, 9, 0, berlin));
    addCredit(QStringLiteral("spring"), QStringLiteral("c1"), 10, at(2025, 3, 29, 0, 0, berlin));
    const auto spring = awaitTask(repoBerlin.overdueCredits(QStringLiteral("b1"))).value();
    ASSERT_EQ(spring.size(), 1);
    // From midnight on 29 March to midnight on 1 April only 71 hours pass. Dividing by 24 would
    // give 2 whole days; counting dates gives 3.
    EXPECT_EQ(spring[0].daysOverdue, 3);

    // Autumn: the night of 26 October 2025 has 25 hours; the seventh day's midnight is still
    // in the upcoming list.
    clock.set(at(2025, 10, 23, 9, 0, berlin));
    addCredit(QStringLiteral("autumn"), QStringLiteral("c2"), 10, at(2025, 10, 30, 0, 0, berlin));
    const auto soon = awaitTask(repoBerlin.upcomingReceivables(QStringLiteral("b1"))).value();
    // From midnight on 23 October to midnight on 30 October is 169 hours. A window of 7 × 24 hours
    // would close at 23:00 on the 29th and miss this credit.
    EXPECT_EQ(ids(soon), QStringList { "cr-autumn" });
}

TEST_F(ReceivablesTest, AFailedReadIsAMessageOnlyFailureAndIsLogged)
{
    test::LogCapture log;
    // Closing the database executor first makes the reads below fail. The log capture is already
    // in place by then, so it sees their error lines.
    executor.close().waitForFinished();
    const auto late = awaitTask(repo.overdueCredits(QStringLiteral("b1")));
    ASSERT_TRUE(late.isFailure());
    EXPECT_EQ(late.failure().message(),
        "Vadesi geçen alacaklar yüklenemedi: Veritabanı henüz başlatılmadı");
    // The caller gets a text to show and neither code nor cause; the separate error line is found
    // in the log.
    EXPECT_FALSE(late.failure().code().has_value());
    EXPECT_FALSE(late.failure().cause().isValid());
    EXPECT_TRUE(log.errors().join('\n').contains("❌ Vadesi geçenler okunamadı: "));
    EXPECT_TRUE(awaitTask(repo.overdueByCustomer(QStringLiteral("b1"))).isFailure());
    EXPECT_TRUE(awaitTask(repo.upcomingReceivables(QStringLiteral("b1")))
                    .failure()
                    .message()
                    .startsWith("Yaklaşan vadeler yüklenemedi: "));
}

TEST_F(ReceivablesTest, MonthSummaryCountsWhatWasPaidAfterTheDueTime)
{
    ReceivablesSummaryService summary(accessor(), clock, kIstanbul);
    clock.set(at(2025, 3, 20, 12));
    // c1: due on the 5th, paid 30 of 50 on the 12th → 30 late.
    addCredit(
        QStringLiteral("a"), QStringLiteral("c1"), 50, at(2025, 3, 5), "pending", at(2025, 2, 20));
    addPayment(QStringLiteral("pa"), QStringLiteral("c1"), 30, at(2025, 3, 12));
    // c2: paid last month after the due date → nothing; then paid on the due day after the
    // due time → late; a payment beyond every credit settles nothing.
    addCredit(
        QStringLiteral("b"), QStringLiteral("c2"), 20, at(2025, 2, 10), "pending", at(2025, 2, 1));
    addPayment(QStringLiteral("pb"), QStringLiteral("c2"), 20, at(2025, 2, 25));
    addCredit(QStringLiteral("c"), QStringLiteral("c2"), 15, at(2025, 3, 18, 9), "pending",
        at(2025, 3, 1));
    addPayment(QStringLiteral("pc"), QStringLiteral("c2"), 25, at(2025, 3, 18, 17));

    const auto result = awaitTask(summary.computeReceivablesSummary(QStringLiteral("b1")));
    ASSERT_TRUE(result.isSuccess()) << result.toString();
    EXPECT_EQ(result.value().monthStart, at(2025, 3, 1));
    // 30 from c1 plus 15 from c2. Of c2's 25, the 10 beyond the credit is left out, and the 20
    // paid in February belongs to that month.
    EXPECT_DOUBLE_EQ(result.value().lateCollectedAmount, 45);
    EXPECT_EQ(result.value().customerCount, 2);

    // No payment falls in April, so the sum is 0 although c1 still owes 20: the summary counts
    // money received late, not money still missing.
    clock.set(at(2025, 4, 2, 12));
    const auto april = awaitTask(summary.computeReceivablesSummary(QStringLiteral("b1"))).value();
    EXPECT_DOUBLE_EQ(april.lateCollectedAmount, 0);
    EXPECT_EQ(april.customerCount, 0);
}

TEST_F(ReceivablesTest, EveryListAgreesWithTheAllocationOverAllCredits)
{
    clock.set(at(2025, 3, 20, 12));
    // c1: a credit marked "paid" that is due first still takes its share; c2: an overdue, an
    // upcoming and an undated credit share one payment.
    addCredit(QStringLiteral("paidFirst"), QStringLiteral("c1"), 10, at(2025, 3, 1), "paid");
    addCredit(QStringLiteral("after"), QStringLiteral("c1"), 10, at(2025, 3, 5));
    // "paidFirst" uses up the whole 10, so "after" stays fully open. Leaving out credits marked
    // "paid" before allocating would settle "after" and empty the overdue list.
    addPayment(QStringLiteral("p1"), QStringLiteral("c1"), 10, at(2025, 3, 6));
    addCredit(QStringLiteral("late"), QStringLiteral("c2"), 10, at(2025, 3, 19));
    addCredit(QStringLiteral("soon"), QStringLiteral("c2"), 10, at(2025, 3, 23));
    addCredit(QStringLiteral("someday"), QStringLiteral("c2"), 10, std::nullopt, "pending",
        at(2025, 1, 1));
    // The 15 goes by due date: 10 to "late", 5 to "soon", nothing to "someday". It was paid before
    // either due date, which does not keep it from settling them.
    addPayment(QStringLiteral("p2"), QStringLiteral("c2"), 15, at(2025, 3, 10));

    const auto late = overdue();
    EXPECT_EQ(ids(late), QStringList { "cr-after" });
    EXPECT_DOUBLE_EQ(late.value(0).remaining, 10);
    const auto soon = upcoming();
    EXPECT_EQ(ids(soon), QStringList { "cr-soon" });
    EXPECT_DOUBLE_EQ(soon.value(0).remaining, 5);
    const auto summaries = awaitTask(repo.overdueByCustomer(QStringLiteral("b1"))).value();
    ASSERT_EQ(summaries.size(), 1);
    EXPECT_EQ(summaries[0].customer.id, "c1");
    EXPECT_DOUBLE_EQ(summaries[0].totalOverdue, 10);

    // Reads the full allocation to compare with the lists above. It also holds the credits those
    // lists leave out: settled ones with 0 and the undated one with its 10.
    const auto all = run([](SqliteConnection &c) {
        return ReceivablesRepository::remainingByCredit(c, QStringLiteral("b1"));
    });
    EXPECT_DOUBLE_EQ(all.value(QStringLiteral("cr-paidFirst"), -1), 0);
    EXPECT_DOUBLE_EQ(all.value(QStringLiteral("cr-late"), -1), 0);
    EXPECT_DOUBLE_EQ(all.value(QStringLiteral("cr-soon"), -1), 5);
    EXPECT_DOUBLE_EQ(all.value(QStringLiteral("cr-someday"), -1), 10);
}
