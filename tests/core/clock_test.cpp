/*
 * Drives a clock by hand so that timed code runs without waiting. Scheduled calls and sleeping
 * coroutines move on only when advance() reaches their time. The last test checks the shape of
 * generated ids.
 */
#include "core/clock.h"

#include <QCoreApplication>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace kp;

TEST(FakeClock, FiresDueCallsInTimeOrderAndHonoursCancel)
{
    FakeClock clock;
    QStringList fired;
    clock.schedule(300, [&] { fired << "b"; });
    clock.schedule(100, [&] { fired << "a"; });
    const auto cancelled = clock.schedule(200, [&] { fired << "x"; });
    clock.cancel(cancelled);
    clock.advance(150);
    EXPECT_EQ(fired, QStringList({ "a" }));
    // The clock now stands at exactly 300, and a call due at that very moment fires.
    clock.advance(150);
    EXPECT_EQ(fired, QStringList({ "a", "b" }));
    EXPECT_EQ(clock.pending(), 0);
}

TEST(FakeClock, SleepResumesOnlyWhenTimeAdvances)
{
    FakeClock clock;
    bool resumed = false;
    // Coroutine lambdas must outlive their task: captures live in the closure object.
    auto body = [](FakeClock &c, bool &done) -> QCoro::Task<void> {
        co_await c.sleep(700);
        done = true;
    };
    auto task = body(clock, resumed);
    // Events are processed before each check, so a resumption that came too early through the
    // event loop would show.
    QCoreApplication::processEvents();
    EXPECT_FALSE(resumed);
    clock.advance(699);
    QCoreApplication::processEvents();
    EXPECT_FALSE(resumed);
    clock.advance(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(resumed);
}

TEST(SequentialIds, AreStableUuids)
{
    SequentialIds ids;
    EXPECT_EQ(ids.newId(), "00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(ids.newId().size(), 36);
    // A UUID in text form is 32 hex digits and 4 hyphens.
    EXPECT_EQ(IdSource::system().newId().size(), 36);
}
