// The statement's options sheet: the period chips turned into calendar days, the range pick,
// the content and switches remembered under their keys (the period never), and the answer in
// the form the preview reads back.

#include "core/clock.h"
#include "core/preferences.h"
#include "features/customers/statement_sheet_state.h"
#include "features/reports/statement_data.h"

#include <gtest/gtest.h>

using namespace kp;

namespace {

// Checks how the options sheet turns chips, picked ranges and stored choices into
// StatementOptions. Each test builds a sheet over in-memory preferences and a fake clock, makes
// its choices, then reads options() or passes the answer of create() through
// StatementOptions::fromArgument, as the preview does. Preferences are written by create() and
// read when a new sheet is built, so two sheets sharing one preferences object show what is
// remembered. This helper gives the local noon used as "now", and midnight() gives the expected
// bounds.
QDateTime localNoon(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::LocalTime);
}

QDateTime midnight(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::LocalTime);
}

} // namespace

TEST(StatementSheet, WithNothingStoredItOpensOnAllRecordsEverythingAndProductLines)
{
    MemoryPreferences prefs;
    // The clock is fed UTC while the expected days are local, so the sheet has to convert before
    // it picks a calendar day.
    FakeClock clock(localNoon(2026, 1, 15).toUTC());
    StatementSheetState sheet(prefs, clock);
    EXPECT_EQ(sheet.period(), StatementSheetState::Tumu);
    EXPECT_EQ(sheet.content(), StatementSheetState::Hepsi);
    EXPECT_TRUE(sheet.showProductLines());
    EXPECT_FALSE(sheet.includeCashSales());
    EXPECT_TRUE(sheet.switchesShown());
    EXPECT_EQ(sheet.rangeLabel(), QStringLiteral("Tarih seç"));
    const StatementOptions o = sheet.options();
    // No start and no end together mean all records.
    EXPECT_FALSE(o.startDate.has_value());
    EXPECT_FALSE(o.endDate.has_value());
}

TEST(StatementSheet, PeriodsBecomeFirstDaysWithoutAnEnd)
{
    // Son3Ay covers the current month and the two before it: from 15 January 2026 it goes back to
    // 1 November 2025, and from 31 May to 1 March, whatever the day of the month. The 29 March row
    // falls on Berlin's clock change, where noon minus twelve hours is 23:00 on the day before, so
    // counting in hours would miss midnight.
    const struct
    {
        QDateTime now;
        int period;
        QDateTime start;
    } cases[] = {
        { localNoon(2026, 1, 15), StatementSheetState::Son3Ay, midnight(2025, 11, 1) },
        { localNoon(2026, 2, 28), StatementSheetState::Son3Ay, midnight(2025, 12, 1) },
        { localNoon(2026, 5, 31), StatementSheetState::Son3Ay, midnight(2026, 3, 1) },
        { localNoon(2026, 1, 15), StatementSheetState::BuAy, midnight(2026, 1, 1) },
        { localNoon(2026, 1, 15), StatementSheetState::BuYil, midnight(2026, 1, 1) },
        // The month of a clock change still starts at its first midnight.
        { localNoon(2026, 3, 29), StatementSheetState::BuAy, midnight(2026, 3, 1) },
    };
    for (const auto &c : cases) {
        MemoryPreferences prefs;
        FakeClock clock(c.now.toUTC());
        StatementSheetState sheet(prefs, clock);
        sheet.choosePeriod(c.period);
        EXPECT_EQ(sheet.period(), c.period);
        const StatementOptions o = sheet.options();
        ASSERT_TRUE(o.startDate.has_value());
        EXPECT_EQ(*o.startDate, c.start) << c.now.toString(Qt::ISODate).toStdString();
        EXPECT_FALSE(o.endDate.has_value());
    }
}

TEST(StatementSheet, ARangeSelectsTheFifthChipAndCountsItsLastDayWhole)
{
    MemoryPreferences prefs;
    FakeClock clock(localNoon(2025, 4, 2).toUTC());
    StatementSheetState sheet(prefs, clock);
    // The picker may answer the later day first; the days come back in order.
    sheet.pickRangeTimes(midnight(2025, 3, 15), midnight(2025, 3, 1));
    EXPECT_EQ(sheet.period(), StatementSheetState::Ozel);
    EXPECT_EQ(sheet.rangeLabel(), QStringLiteral("01.03.2025 – 15.03.2025"));
    EXPECT_EQ(sheet.pickerFirst(), QDate(2025, 3, 1));
    // Goes through create() and fromArgument instead of options(), so the argument form must carry
    // both days without loss.
    const StatementOptions o = StatementOptions::fromArgument(sheet.create());
    EXPECT_EQ(o.startDate, midnight(2025, 3, 1));
    // The end is stored as the midnight that begins the last day; the filter has to extend it to
    // the end of that day.
    EXPECT_EQ(o.endDate, midnight(2025, 3, 15));
    // A record at 23:59 on 15 March is in, one at 00:00 on 16 March is not.
    const QVector<StatementEntry> entries {
        { QDateTime(QDate(2025, 3, 15), QTime(23, 59), Qt::LocalTime), EkstreTur::veresiye, "A",
            10 },
        { midnight(2025, 3, 16), EkstreTur::veresiye, "B", 20 },
    };
    // One row remains: the sale of 10 at 23:59 is kept and the one of 20, a minute later, is left
    // out.
    EXPECT_EQ(buildStatementData(o, entries, 0, localNoon(2025, 4, 2)).rows.size(), 1);
    // A later chip keeps the range for the fifth chip's label; a future day counts as today.
    sheet.choosePeriod(StatementSheetState::BuYil);
    EXPECT_EQ(sheet.rangeLabel(), QStringLiteral("01.03.2025 – 15.03.2025"));
    sheet.pickRange(QDate(2025, 3, 20), QDate(2026, 1, 1));
    // The clock stands at 2 April 2025, so the picked end of 1 January 2026 is cut back to that
    // day.
    EXPECT_EQ(sheet.pickerLast(), QDate(2025, 4, 2));
}

TEST(StatementSheet, ContentAndSwitchesAreRememberedThePeriodIsNot)
{
    MemoryPreferences prefs;
    FakeClock clock(localNoon(2025, 4, 2).toUTC());
    {
        StatementSheetState sheet(prefs, clock);
        sheet.choosePeriod(StatementSheetState::BuYil);
        sheet.chooseContent(StatementSheetState::Odemeler);
        sheet.setIncludeCashSales(true);
        sheet.setShowProductLines(false);
        // A payments-only statement hides both switches, yet their values stay set.
        EXPECT_FALSE(sheet.switchesShown());
        // Dismissed: nothing is stored.
    }
    // The block destroyed the sheet without calling create(), so its choices must not have reached
    // the preferences.
    EXPECT_FALSE(prefs.contains(StatementChoices::contentKey));
    {
        StatementSheetState sheet(prefs, clock);
        sheet.choosePeriod(StatementSheetState::BuYil);
        sheet.chooseContent(StatementSheetState::Odemeler);
        sheet.setIncludeCashSales(true);
        sheet.setShowProductLines(false);
        // create() is the step that stores the content and the switches, besides giving the
        // answer.
        const StatementOptions o = StatementOptions::fromArgument(sheet.create());
        // Hidden switches still travel with a payments-only statement.
        EXPECT_EQ(o.content, EkstreIcerik::odemeler);
        EXPECT_TRUE(o.includeCashSales);
        EXPECT_FALSE(o.showProductLines);
    }
    EXPECT_EQ(prefs.string(StatementChoices::contentKey), QStringLiteral("odemeler"));
    StatementSheetState again(prefs, clock);
    // The period was BuYil when create() ran; the new sheet is back on all records, while content
    // and switches return as chosen.
    EXPECT_EQ(again.period(), StatementSheetState::Tumu);
    EXPECT_EQ(again.content(), StatementSheetState::Odemeler);
    EXPECT_FALSE(again.switchesShown());
    EXPECT_TRUE(again.includeCashSales());
    EXPECT_FALSE(again.showProductLines());
}

TEST(StatementSheet, StoredValuesThatNameNothingGiveTheDefaults)
{
    MemoryPreferences prefs;
    // Differs from the stored form "odemeler" by its capital letter alone, so the comparison must
    // respect case.
    prefs.setValue(StatementChoices::contentKey, QStringLiteral("Odemeler"));
    prefs.setValue(StatementChoices::productLinesKey, QStringLiteral("evet"));
    // A number where a switch is expected: 7 must not count as true, since the default for cash
    // sales is off.
    prefs.setValue(StatementChoices::cashSalesKey, 7);
    FakeClock clock;
    StatementSheetState sheet(prefs, clock);
    EXPECT_EQ(sheet.content(), StatementSheetState::Hepsi);
    // The default here is on, so this also shows that an unreadable text is not taken for false.
    EXPECT_TRUE(sheet.showProductLines());
    EXPECT_FALSE(sheet.includeCashSales());
}
