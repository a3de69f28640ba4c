/*
 * Walks the guided tour and checks its step titles, the tabs it asks for and the flags it stores.
 * Both tests install an in-memory Preferences instance before creating a tour and take it away at
 * the end, because that instance is shared through a static setter. The tour reports through
 * signals, which the second test collects while it moves forward and back.
 */
#include "core/preferences.h"
#include "features/home/guided_tour_state.h"
#include "features/home/home_shell_state.h"

#include "support/qstring_printing.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kp {
namespace {

// Starts the tour and collects the titles in order. next() is held back on the last step, because
// there it finishes the tour instead of moving on.
QStringList titles(GuidedTourState &tour)
{
    QStringList seen;
    tour.begin();
    for (int i = 0; i < tour.stepCount(); ++i) {
        seen << tour.title();
        if (!tour.isLast())
            tour.next();
    }
    return seen;
}

TEST(GuidedTour, TheStepsFollowTheWayTheBusinessWorks)
{
    Preferences::setInstance(std::make_shared<MemoryPreferences>());
    GuidedTourState retail;
    EXPECT_EQ(titles(retail),
        (QStringList { "Panel", "Defter", "Ürünler", "Soldaki menü", "Param ve Kasa" }));
    GuidedTourState wholesale;
    // Must come before begin(), which titles() calls. The second and third titles then differ from
    // those of the retail tour.
    wholesale.setWholesale(true);
    EXPECT_EQ(titles(wholesale),
        (QStringList { "Panel", "Bugün", "Bayiler", "Soldaki menü", "Param ve Kasa" }));
    Preferences::setInstance(nullptr);
}

TEST(GuidedTour, TabsChangeOnlyWhereAStepHasOneAndFinishingIsStored)
{
    auto prefs = std::make_shared<MemoryPreferences>();
    Preferences::setInstance(prefs);
    GuidedTourState tour;
    QList<int> tabs;
    QObject::connect(&tour, &GuidedTourState::tabRequested, [&](int tab) { tabs << tab; });
    QSignalSpy done(&tour, &GuidedTourState::done);
    tour.begin();
    EXPECT_EQ(tour.stepIndex(), 0);
    tour.back(); // no step before the first
    for (int i = 0; i < 4; ++i)
        tour.next();
    EXPECT_TRUE(tour.isLast());
    tour.back(); // step 5 → 4 keeps tab 3
    // Begin, four steps forward and one back leave four requests: neither the back() on the first
    // step nor the return from the last one adds a tab.
    EXPECT_EQ(tabs, (QList<int> { 0, 1, 2, 3 }));
    tour.next();
    tour.next(); // "Başlayalım"
    EXPECT_EQ(done.count(), 1);
    EXPECT_TRUE(prefs->value(HomeShellState::kTourShownKey).toBool());

    // The settings tile forgets the tour and the getting-started card's flags.
    prefs->setValue(GuidedTourState::cardSeenKey, true);
    // Both card flags are stored first, so that their absence after the replay request proves they
    // were removed.
    prefs->setValue(GuidedTourState::readyShownKey, true);
    GuidedTourState::requestGuidedTourReplay(*prefs);
    EXPECT_FALSE(prefs->contains(HomeShellState::kTourShownKey));
    EXPECT_TRUE(prefs->value(HomeShellState::kTourReplayKey).toBool());
    EXPECT_FALSE(prefs->contains(GuidedTourState::cardSeenKey));
    EXPECT_FALSE(prefs->contains(GuidedTourState::readyShownKey));
    Preferences::setInstance(nullptr);
}

} // namespace
} // namespace kp
