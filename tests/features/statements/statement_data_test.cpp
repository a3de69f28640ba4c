// The statement's figures over a real ledger: each case writes a customer's sales, reads them
// as the statement does and computes the statement; every figure is checked against a sum the
// test takes on its own over the records it wrote, by calendar day. The item reads are counted
// on the connection (at most 500 sale ids each).

#include "features/reports/statement_data.h"
#include "features/reports/statement_entries.h"

#include "statement_fixture.h"
#include "support/query_plans.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kp;
using namespace kp::test;

namespace {

// Carries ledger records through the database and back, and holds the computed statement against
// expected figures. In the parameterized test StatementLedger stores a case's records,
// readStatementEntries loads them inside a sync callback, buildStatementData makes totals and rows
// of them, and independentSums gives the expectation. That expectation starts from the
// LedgerRecord list and not from the entries, so a mistake in reading shows as well as one in
// summing. The plain tests further down use literal figures.
struct Figures
{
    double previous = 0;
    double purchases = 0;
    double payments = 0;
    double closing = 0;
    int purchaseCount = 0;
    int paymentCount = 0;
    int rows = 0;
};

// The cases fill this by position and leave out trailing fields, so a new field belongs at the end
// with a default, or the existing cases shift.
struct Case
{
    const char *name;
    double opening;
    QVector<LedgerRecord> records;
    std::optional<QDate> start;
    std::optional<QDate> end;
    EkstreIcerik content = EkstreIcerik::hepsi;
    bool cash = false;
    // Expected number of statements that name sale_items. 1001 sales in groups of at most 500 ids
    // take three reads (500, 500 and 1); the 751 credits among them would fit in two, so the
    // payments' ids are asked for too.
    int itemReads = 1;
};

/// The figures taken straight from the records: by the day of each record, with no bound
/// arithmetic and nothing of the statement's own loop.
Figures independentSums(const Case &k)
{
    Figures f;
    f.previous = k.opening;
    f.closing = k.opening;
    for (const LedgerRecord &r : k.records) {
        // Dropped before any sum, so such a record touches neither balance:
        // cancelled_and_deleted_sales closes on 5 + 100 - 25 = 80, without the cancelled 70 or the
        // deleted payment of 30.
        if (r.deleted || r.status == QLatin1String("cancelled"))
            continue;
        const QDate day = r.at.date();
        // The close is the balance at the end of the period, so later records leave it alone. With
        // 31 May as the end, 23:59 of that day counts and 00:00 on 1 June does not: 10 + 20 = 30.
        if (k.end && day > *k.end)
            continue;
        const bool credit = r.type == QLatin1String("credit");
        const bool payment = r.type == QLatin1String("payment");
        const double debt = credit ? r.amount : payment ? -r.amount : 0;
        // Added before the start is looked at, because a record before the period belongs to the
        // close as well as to the previous balance. In period_with_only_payments the previous
        // balance is 620.25 and the close 620.25 - 275.5 = 344.75.
        f.closing += debt;
        if (k.start && day < *k.start) {
            f.previous += debt;
            continue;
        }
        if (!credit && !payment && !k.cash)
            continue;
        if (!payment) {
            f.purchases += r.amount;
            ++f.purchaseCount;
        }
        // Not an else: a cash sale enters both totals. With cash on, purchases are 60 + 30 = 90
        // and payments 30 + 10 = 40, and 20 + 90 - 40 gives the same close of 70 as without cash
        // (20 + 60 - 10).
        if (!credit) {
            f.payments += r.amount;
            ++f.paymentCount;
        }
        // The content filters the listing and not the totals: cash_purchases_on_purchases_only
        // lists two rows, the credit and the cash sale, while its payments still come to 40.
        const bool listed = k.content == EkstreIcerik::hepsi
            || (k.content == EkstreIcerik::alinanlar && !payment)
            || (k.content == EkstreIcerik::odemeler && payment);
        f.rows += listed ? 1 : 0;
    }
    return f;
}

// One record an hour from noon on 1 January 2025, every fourth a payment. Record 444 falls on 20
// January at 00:00, so with that start 444 records make up the previous balance and 557 the
// period.
QVector<LedgerRecord> manySales(int count)
{
    QVector<LedgerRecord> out;
    for (int i = 0; i < count; ++i) {
        const bool pay = i % 4 == 3;
        out << LedgerRecord { pay ? "payment" : "credit", 10.0 + (i % 7) * 0.35,
            localAt(2025, 1, 1).addSecs(3600 * i), "completed", false,
            pay ? QStringList() : QStringList { QStringLiteral("Ürün %1").arg(i) } };
    }
    return out;
}

const QVector<Case> &cases()
{
    // The first entry has to stay first: the spelled-out test below takes first() and holds it
    // against fixed figures.
    static const QVector<Case> all = {
        { "previous_balance", 250,
            { { "credit", 100, localAt(2025, 3, 3) }, { "payment", 40, localAt(2025, 3, 10) } },
            QDate(2025, 3, 5), QDate(2025, 3, 31) },
        { "period_with_only_payments", 0,
            { { "credit", 500, localAt(2025, 1, 15) }, { "credit", 120.25, localAt(2025, 2, 2) },
                { "payment", 200, localAt(2025, 3, 4), "completed", false, {}, {}, "card" },
                { "payment", 75.5, localAt(2025, 3, 20) } },
            QDate(2025, 3, 1), QDate(2025, 3, 31), EkstreIcerik::hepsi },
        { "cash_purchases_off", 20,
            { { "credit", 60, localAt(2025, 4, 1) }, { "cash", 30, localAt(2025, 4, 2) },
                { "payment", 10, localAt(2025, 4, 3) } },
            std::nullopt, std::nullopt, EkstreIcerik::hepsi, false },
        { "cash_purchases_on", 20,
            { { "credit", 60, localAt(2025, 4, 1) }, { "cash", 30, localAt(2025, 4, 2) },
                { "payment", 10, localAt(2025, 4, 3) } },
            std::nullopt, std::nullopt, EkstreIcerik::hepsi, true },
        { "cash_purchases_on_purchases_only", 0,
            { { "credit", 60, localAt(2025, 4, 1) }, { "cash", 30, localAt(2025, 4, 2) },
                { "payment", 10, localAt(2025, 4, 3) } },
            std::nullopt, std::nullopt, EkstreIcerik::alinanlar, true },
        { "last_day_2359_in_next_day_0000_out", 0,
            { { "credit", 10, localAt(2025, 5, 1, 0, 0) },
                { "credit", 20, localAt(2025, 5, 31, 23, 59) },
                { "credit", 40, localAt(2025, 6, 1, 0, 0) } },
            QDate(2025, 5, 1), QDate(2025, 5, 31) },
        { "cancelled_and_deleted_sales", 5,
            { { "credit", 100, localAt(2025, 6, 1) },
                { "credit", 70, localAt(2025, 6, 2), "cancelled" },
                { "payment", 30, localAt(2025, 6, 3), "completed", true },
                { "payment", 25, localAt(2025, 6, 4) } },
            std::nullopt, std::nullopt },
        { "thousand_and_one_sales", 12.5, manySales(1001), QDate(2025, 1, 20), std::nullopt,
            EkstreIcerik::hepsi, false, 3 },
    };
    return all;
}

// Carries nothing but the parameter. The plain TESTs of the same name do not derive from it; gtest
// registers the parameterized suite apart, as Cases/StatementFigures.
class StatementFigures : public ::testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(StatementFigures, EachFigureIsTheSumOfTheRecordsOfThePeriod)
{
    const Case &k = GetParam();
    StatementLedger f(k.opening);
    f.write(k.records);

    StatementRecorder recorder;
    const QVector<StatementEntry> entries = f.ledger.sync([&](db::SqliteConnection &c) {
        // Recording starts after write() has finished and covers the read alone, so the item
        // inserts are not counted.
        recorder.start(c);
        auto read = readStatementEntries(c, QStringLiteral("c1"));
        recorder.stop(c);
        return read;
    });
    const QStringList itemReads = recorder.statements.filter(QStringLiteral("sale_items"));
    EXPECT_EQ(itemReads.size(), k.itemReads);
    for (const QString &sql : itemReads) {
        EXPECT_LE(sql.count(QLatin1Char('?')), kStatementItemGroup);
    }

    StatementOptions options;
    if (k.start)
        options.startDate = QDateTime(*k.start, QTime(0, 0), Qt::LocalTime);
    if (k.end)
        options.endDate = QDateTime(*k.end, QTime(0, 0), Qt::LocalTime);
    options.content = k.content;
    options.includeCashSales = k.cash;
    const StatementData data
        = buildStatementData(options, entries, k.opening, localAt(2025, 12, 31, 18, 0));

    const Figures want = independentSums(k);
    // The two sides may add doubles in a different order and differ in the last bits, so amounts
    // are compared as whole cents: 344.75 becomes 34475.
    auto cents = [](double v) { return std::llround(v * 100); };
    EXPECT_EQ(cents(data.previousBalance), cents(want.previous));
    EXPECT_EQ(cents(data.purchaseTotal), cents(want.purchases));
    EXPECT_EQ(cents(data.paymentTotal), cents(want.payments));
    EXPECT_EQ(cents(data.closingBalance), cents(want.closing));
    EXPECT_EQ(data.purchaseCount, want.purchaseCount);
    EXPECT_EQ(data.paymentCount, want.paymentCount);
    ASSERT_EQ(data.rows.size(), want.rows);
    // Rows in date order; the running balance of the last row of a full listing is the close.
    for (int i = 1; i < data.rows.size(); ++i) {
        EXPECT_LE(data.rows[i - 1].entry.date, data.rows[i].entry.date);
    }
    if (k.content == EkstreIcerik::hepsi && !data.rows.isEmpty() && !k.end) {
        EXPECT_EQ(cents(data.rows.last().balance), cents(want.closing));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StatementFigures, ::testing::ValuesIn(cases()),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StatementFigures, TheFiguresOfTheSpelledOutPeriodCase)
{
    // Opening 250, a credit of 100 before the period and a payment of 40 inside it.
    const Case &k = cases().first();
    StatementLedger f(k.opening);
    f.write(k.records);
    StatementOptions options;
    options.startDate = localAt(2025, 3, 5, 0, 0);
    options.endDate = localAt(2025, 3, 31, 0, 0);
    const auto entries = f.ledger.sync(
        [](db::SqliteConnection &c) { return readStatementEntries(c, QStringLiteral("c1")); });
    const StatementData d = buildStatementData(options, entries, 250, localAt(2025, 4, 2));
    // 250 + 100 = 350 before the period, then 350 - 40 = 310. The figures are literals, so an
    // error shared by independentSums and the statement would still show here.
    EXPECT_DOUBLE_EQ(d.previousBalance, 350);
    EXPECT_DOUBLE_EQ(d.closingBalance, 310);
    ASSERT_EQ(d.rows.size(), 1);
    EXPECT_EQ(d.rows[0].entry.kind, EkstreTur::odeme);
    EXPECT_EQ(d.periodStart, localAt(2025, 3, 5, 0, 0));
    EXPECT_EQ(d.periodEnd, localAt(2025, 3, 31, 0, 0));
}

TEST(StatementFigures, ANoRecordCustomerStartsAndEndsToday)
{
    const QDateTime now = localAt(2025, 7, 9, 15, 30);
    const StatementData d = buildStatementData({}, {}, 250, now);
    EXPECT_DOUBLE_EQ(d.previousBalance, 250);
    EXPECT_DOUBLE_EQ(d.closingBalance, 250);
    EXPECT_TRUE(d.rows.isEmpty());
    EXPECT_EQ(d.periodStart, localAt(2025, 7, 9, 0, 0));
    EXPECT_EQ(d.periodEnd.date(), now.date());
}

TEST(StatementFigures, APeriodEndingOnTheDayOfAClockChangeEndsOnThatDay)
{
    // Berlin's clocks move forward on 31 March 2024 (a 23-hour day) and back on 27 October
    // (25 hours). The last day shown is the day chosen, and a record at 23:30 of it counts.
    for (const QDate last : { QDate(2024, 3, 31), QDate(2024, 10, 27), QDate(2024, 3, 30) }) {
        StatementOptions options;
        options.startDate = QDateTime(last.addDays(-3), QTime(0, 0), Qt::LocalTime);
        options.endDate = QDateTime(last, QTime(0, 0), Qt::LocalTime);
        // 23:30 tells a calendar day from 24 hours: counted from midnight, 24 hours end at 23:00
        // on the 25-hour day and would lose this record, and on the 23-hour day they run on to
        // 01:00 of the next. In a local zone without these clock changes the dates are ordinary
        // days.
        const QVector<StatementEntry> entries { { QDateTime(last, QTime(23, 30), Qt::LocalTime),
            EkstreTur::veresiye, "A", 10 } };
        const StatementData d = buildStatementData(options, entries, 0, localAt(2025, 1, 1));
        EXPECT_EQ(d.periodEnd.date(), last) << last.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(d.periodEnd.time(), QTime(0, 0));
        EXPECT_EQ(d.periodStart.date(), last.addDays(-3));
        EXPECT_EQ(d.rows.size(), 1);
    }
}

TEST(StatementEntries, KindsNotesAndPlaceholderLinesAreReadAsTheStatementShowsThem)
{
    StatementLedger f;
    // The records lie a day apart, so after the sort an entry's index is its place in this list.
    // The first gets the fixture's placeholder line; the last has a line named "credit " with a
    // trailing blank, which has to be dropped the same way.
    f.write({
        { "credit", 100, localAt(2025, 1, 1), "completed", false, {}, QString(" Satış ") },
        { "credit", 40, localAt(2025, 1, 2), "completed", false, { "Çay", "Şeker" },
            QString("satış ve iade") },
        { "sale", 30, localAt(2025, 1, 3), "completed", false, { "Ekmek" }, QString("SATIŞ") },
        { "payment", 20, localAt(2025, 1, 4), "completed", false, {}, QString("Hızlı kayıt") },
        { "credit", 10, localAt(2025, 1, 5), "pending", false, { "credit " } },
    });
    QVector<StatementEntry> entries = f.ledger.sync(
        [](db::SqliteConnection &c) { return readStatementEntries(c, QStringLiteral("c1")); });
    std::sort(entries.begin(), entries.end(),
        [](const auto &a, const auto &b) { return a.date < b.date; });
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0].kind, EkstreTur::veresiye);
    // A default note is matched as a whole, without its outer blanks: " Satış " disappears, while
    // "satış ve iade" merely begins with the word and stays.
    EXPECT_FALSE(entries[0].note.has_value());
    EXPECT_TRUE(entries[0].items.isEmpty()); // the "Veresiye" placeholder line
    EXPECT_EQ(entries[1].note, QStringLiteral("satış ve iade"));
    ASSERT_EQ(entries[1].items.size(), 2);
    EXPECT_EQ(entries[1].items[0].productName, QStringLiteral("Çay"));
    EXPECT_EQ(entries[1].items[1].productName, QStringLiteral("Şeker"));
    EXPECT_EQ(entries[2].kind, EkstreTur::pesin);
    // Upper-case SATIŞ lower-cases to "satiş" with a dotted i: not a default note.
    EXPECT_EQ(entries[2].note, QStringLiteral("SATIŞ"));
    EXPECT_EQ(entries[3].kind, EkstreTur::odeme);
    EXPECT_FALSE(entries[3].note.has_value());
    EXPECT_TRUE(entries[4].items.isEmpty());
}

TEST(StatementEntries, ACustomerWithoutRecordsReadsNoItems)
{
    StatementLedger f;
    StatementRecorder recorder;
    const auto entries = f.ledger.sync([&](db::SqliteConnection &c) {
        recorder.start(c);
        auto read = readStatementEntries(c, QStringLiteral("c1"));
        recorder.stop(c);
        return read;
    });
    EXPECT_TRUE(entries.isEmpty());
    // With no sale ids there is nothing to ask for, so not even one item read is expected.
    EXPECT_TRUE(recorder.statements.filter(QStringLiteral("sale_items")).isEmpty());
}
