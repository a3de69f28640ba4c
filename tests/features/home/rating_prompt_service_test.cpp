/*
 * Tests when ReviewPromptService asks for a rating, in two ways: the platform's review sheet after
 * moments of success, and the app's own dialog after days of use. All waiting is done on a fake
 * clock, and the launcher counts what it was asked instead of opening anything. What must survive
 * a restart lives in the preferences, so the tests read the counters there and simulate a new run
 * by building another service on the same preferences.
 */
#include "core/clock.h"
#include "core/preferences.h"
#include "features/home/rating_prompt_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kp;

namespace {

// Counts the availability question apart from the sheet request, so a test can tell a trigger that
// was stopped early from one that was stopped because no sheet was available.
class FakeLauncher : public ReviewLauncher
{
public:
    bool canRequestReview() override
    {
        ++availabilityChecks;
        return available;
    }
    void requestReview() override { ++sheetRequests; }
    std::optional<QString> openStoreReviewPage() override
    {
        ++storePagesOpened;
        return std::nullopt;
    }

    bool available = true;
    int availabilityChecks = 0;
    int sheetRequests = 0;
    int storePagesOpened = 0;
};

// The service comes last because its constructor receives the clock and the launcher, which must
// be built by then. The preferences are reached through a getter into this object.
struct RatingFixture
{
    explicit RatingFixture(bool desktop)
        : service([this]() -> Preferences & { return prefs; }, clock, launcher, desktop)
    { }

    // Widened before multiplying: 30 days are 2,592,000,000 ms, more than a 32-bit int can hold.
    void advanceDays(int days) { clock.advance(qint64(days) * 86'400'000); }
    /// Reports the trigger and lets the sheet's pause pass.
    void trigger(BasariAni t)
    {
        service.recordReviewTrigger(t);
        // The sheet is requested only once this pause has passed, so without the step the launcher
        // would still show no request. Each trigger therefore also moves the clock a little.
        clock.advance(ReviewPromptService::kSheetDelayMs);
    }

    MemoryPreferences prefs;
    FakeClock clock;
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
    ReviewPromptService service;
};

QDateTime at(int day, int hour = 9)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, 0), Qt::UTC);
}

} // namespace

// Two limits are checked in whole elapsed days: three since the first open and seven since the
// last question. From the 13th at 11:00 to the 20th at 09:00 is 6 days and 22 hours, which counts
// as 6 and is too few.
TEST(ReviewPromptDue, FollowsTheWaitingDays)
{
    struct Case
    {
        const char *what;
        bool done;
        QDateTime first;
        QDateTime now;
        std::optional<QDateTime> last;
        bool due;
    };
    const std::vector<Case> cases {
        { "third whole day, never asked", false, at(1), at(4), std::nullopt, true },
        { "a minute short of three days", false, at(1), at(4).addSecs(-60), std::nullopt, false },
        { "same day", false, at(1), at(1, 20), std::nullopt, false },
        { "already rated", true, at(1), at(20), std::nullopt, false },
        { "asked six days ago", false, at(1), at(20), at(14), false },
        { "asked seven days ago", false, at(1), at(20), at(13), true },
        { "asked 6.9 days ago rounds down", false, at(1), at(20), at(13, 11), false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(reviewPromptDue(c.done, c.first, c.now, c.last), c.due) << c.what;
}

TEST(ReviewPromptService, SaleAndCollectionCountersDecideTheSheet)
{
    // Each step: the trigger, days passed before it, the counter after it, whether a sheet
    // was requested by this step.
    struct Step
    {
        BasariAni trigger;
        int daysBefore;
        int countAfter;
        bool asks;
    };
    // The counter rises for sales and collections alike, while the close of day and sharing leave
    // it at 6. The first sheet appears at count 2, so the fifth entry, though a milestone, is held
    // back by the spacing.
    const std::vector<Step> steps {
        { BasariAni::kayit, 0, 1, false },
        { BasariAni::tahsilat, 0, 2, true }, // the first collection asks whatever the count
        { BasariAni::kayit, 0, 3, false },
        { BasariAni::tahsilat, 0, 4, false }, // a later collection only on 5 or 25
        { BasariAni::kayit, 0, 5, false }, // the 5th, but within 10 days of the last sheet
        { BasariAni::kayit, 0, 6, false },
        { BasariAni::gunSonu, 10, 6, true }, // 10 days later the close of day asks
        { BasariAni::paylasim, 1, 6, false }, // one day after: too soon
    };
    RatingFixture f(false);
    // Running total of expected sheets; comparing it after every step catches a sheet that appears
    // too early as well as one that is missing.
    int sheets = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step &s = steps[i];
        f.advanceDays(s.daysBefore);
        f.trigger(s.trigger);
        if (s.asks)
            ++sheets;
        EXPECT_EQ(f.prefs.value(ReviewPromptService::kKayitSayisi, 0).toInt(), s.countAfter)
            << "step " << i;
        EXPECT_EQ(f.launcher->sheetRequests, sheets) << "step " << i;
    }
    EXPECT_EQ(f.prefs.value(ReviewPromptService::kYerelAdet).toInt(), 2);
    EXPECT_TRUE(f.prefs.value(ReviewPromptService::kTahsilatGoruldu).toBool());
}

TEST(ReviewPromptService, FifthAndTwentyFifthSaleAskAtMostThreeTimes)
{
    RatingFixture f(false);
    for (int i = 1; i <= 4; ++i)
        f.trigger(BasariAni::kayit);
    EXPECT_EQ(f.launcher->sheetRequests, 0);
    f.trigger(BasariAni::kayit);
    EXPECT_EQ(f.launcher->sheetRequests, 1) << "the 5th sale";
    EXPECT_FALSE(f.prefs.string(ReviewPromptService::kSonSorma).isEmpty());
    // Moves past the ten days of spacing before the next sales, so the 25th is decided by the
    // count alone. The loop then adds 20 sales to the 5 already recorded.
    f.advanceDays(11);
    for (int i = 6; i <= 25; ++i)
        f.trigger(BasariAni::kayit);
    EXPECT_EQ(f.launcher->sheetRequests, 2) << "the 25th sale, 11 days later";

    f.advanceDays(10);
    f.trigger(BasariAni::paylasim);
    EXPECT_EQ(f.launcher->sheetRequests, 3);
    // Thirty days is far beyond the spacing, so only the limit of three requests can keep the
    // sheet away here.
    f.advanceDays(30);
    f.trigger(BasariAni::gunSonu);
    EXPECT_EQ(f.launcher->sheetRequests, 3) << "after three requests nothing asks again";
}

TEST(ReviewPromptService, UnavailableSheetOrAgreedRatingRecordsNoRequest)
{
    RatingFixture unavailable(false);
    // The trigger itself would ask at once; with no sheet available, the number of requests must
    // stay unwritten so that the attempt does not use up one of the three.
    unavailable.launcher->available = false;
    unavailable.trigger(BasariAni::paylasim);
    EXPECT_EQ(unavailable.launcher->sheetRequests, 0);
    EXPECT_FALSE(unavailable.prefs.contains(ReviewPromptService::kYerelAdet));

    RatingFixture rated(false);
    // An agreed rating stops the trigger at the very start: the launcher is not questioned and the
    // counter is not even created.
    rated.prefs.setValue(ReviewPromptService::kYapildi, true);
    rated.trigger(BasariAni::tahsilat);
    EXPECT_EQ(rated.launcher->availabilityChecks, 0);
    EXPECT_FALSE(rated.prefs.contains(ReviewPromptService::kKayitSayisi));
}

TEST(ReviewPromptService, OwnDialogWaitsThreeDaysThenAWeekAfterLater)
{
    RatingFixture f(false);
    f.service.maybeAskForRating();
    EXPECT_FALSE(f.service.dialogVisible()) << "the first load only records the first open";
    ASSERT_TRUE(f.prefs.contains(ReviewPromptService::kIlkAcilis));

    // Plays one app run: a new service on the old preferences, asked twice and answered with
    // "later". The answer is given even when no dialog was shown, and the third-day result holds
    // only if such an answer starts no new wait.
    auto nextRun = [&f](int days) {
        f.advanceDays(days);
        ReviewPromptService run(
            [&f]() -> Preferences & { return f.prefs; }, f.clock, f.launcher, false);
        run.maybeAskForRating();
        run.maybeAskForRating(); // at most once per run
        const bool shown = run.dialogVisible();
        run.answerRating(false); // "Daha sonra"
        return shown;
    };
    // Days since the first open: 2 is too early and 3 shows the dialog. Counted from that "later",
    // 6 days are too few and 7 are enough.
    EXPECT_FALSE(nextRun(2));
    EXPECT_TRUE(nextRun(1)) << "third day";
    EXPECT_FALSE(nextRun(6)) << "six days after a later";
    EXPECT_TRUE(nextRun(1));
    EXPECT_EQ(f.launcher->storePagesOpened, 0);

    f.advanceDays(7);
    ReviewPromptService agreeing(
        [&f]() -> Preferences & { return f.prefs; }, f.clock, f.launcher, false);
    agreeing.maybeAskForRating();
    ASSERT_TRUE(agreeing.dialogVisible());
    agreeing.answerRating(true);
    EXPECT_TRUE(f.prefs.value(ReviewPromptService::kYapildi).toBool());
    EXPECT_EQ(f.launcher->storePagesOpened, 1);
    agreeing.recordReviewTrigger(BasariAni::paylasim);
    EXPECT_EQ(f.launcher->availabilityChecks, 0) << "an agreed rating ends the sheet too";
}

TEST(ReviewPromptService, DesktopShowsNothingAndOpensNoStorePage)
{
    RatingFixture f(true);
    // Sets the first open 30 days back, so the waiting time cannot be the reason that no dialog
    // appears on desktop.
    f.prefs.setValue(ReviewPromptService::kIlkAcilis,
        f.clock.now().addDays(-30).toLocalTime().toString(Qt::ISODateWithMs));
    f.service.maybeAskForRating();
    EXPECT_FALSE(f.service.dialogVisible());
    // Agreeing on desktop must neither open the store page nor store the rating as done.
    f.service.answerRating(true);
    for (BasariAni t :
        { BasariAni::kayit, BasariAni::tahsilat, BasariAni::gunSonu, BasariAni::paylasim })
        f.trigger(t);
    EXPECT_EQ(f.launcher->availabilityChecks, 0);
    EXPECT_EQ(f.launcher->sheetRequests, 0);
    EXPECT_EQ(f.launcher->storePagesOpened, 0);
    EXPECT_FALSE(f.prefs.contains(ReviewPromptService::kKayitSayisi));
    EXPECT_FALSE(f.prefs.contains(ReviewPromptService::kYapildi));
}
