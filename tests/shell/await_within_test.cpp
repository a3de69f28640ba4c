/*
 * Checks how a wait with a time limit ends: in time, out of time, or with an error. Each test
 * starts a coroutine, which runs at once up to its first suspension, then advances a FakeClock or
 * fires a ManualSignal. The resumptions are queued, so settleRounds() has to run before a result
 * is read.
 */
#include "core/await_within.h"

#include <QCoreApplication>

#include "async_test_support.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

using namespace kp;

namespace {

QCoro::Task<void> waitFor(kp::test::ManualSignal &t)
{
    co_await t.wait();
}

QCoro::Task<int> valueAfter(kp::test::ManualSignal &t, int value)
{
    co_await t.wait();
    co_return value;
}

QCoro::Task<void> failAfter(kp::test::ManualSignal &t)
{
    co_await t.wait();
    throw std::runtime_error("boom");
}

} // namespace

TEST(AwaitWithin, FinishesInTimeOrRunsOut)
{
    FakeClock clock;
    kp::test::ManualSignal t;
    std::optional<bool> finished;
    // The lambda needs a name: a coroutine reads its captures through the lambda object, which
    // must still exist when the body resumes.
    auto run
        = [&]() -> QCoro::Task<void> { finished = co_await awaitWithin(clock, 5000, waitFor(t)); };
    run();
    // 4999 of 5000 is one short of the limit, so the wait must still be open.
    clock.advance(4999);
    EXPECT_FALSE(finished.has_value());
    t.fire();
    kp::test::settleRounds();
    ASSERT_TRUE(finished.has_value());
    EXPECT_TRUE(*finished);
    // A wait that ended in time must not leave its timeout behind in the clock.
    EXPECT_EQ(clock.pending(), 0);

    kp::test::ManualSignal late;
    finished.reset();
    auto runLate = [&]() -> QCoro::Task<void> {
        finished = co_await awaitWithin(clock, 5000, waitFor(late));
    };
    runLate();
    clock.advance(5000);
    kp::test::settleRounds();
    ASSERT_TRUE(finished.has_value());
    EXPECT_FALSE(*finished);
    late.fire(); // finishing late changes nothing and crashes nothing
    kp::test::settleRounds();
    EXPECT_FALSE(*finished);
}

TEST(AwaitWithin, ValueAndErrorsInTime)
{
    FakeClock clock;
    kp::test::ManualSignal t;
    // The outer optional tells whether the coroutine finished, the inner one is what
    // awaitValueWithin returned.
    std::optional<std::optional<int>> got;
    auto run = [&]() -> QCoro::Task<void> {
        got = co_await awaitValueWithin(clock, 100, valueAfter(t, 7));
    };
    run();
    t.fire();
    kp::test::settleRounds();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, std::optional<int>(7));

    kp::test::ManualSignal f;
    bool raised = false;
    auto runFail = [&]() -> QCoro::Task<void> {
        try {
            co_await awaitWithin(clock, 100, failAfter(f));
        } catch (const std::runtime_error &) {
            raised = true;
        }
    };
    runFail();
    f.fire();
    kp::test::settleRounds();
    EXPECT_TRUE(raised);
}

TEST(AwaitWithin, ALateErrorReachesTheLog)
{
    FakeClock clock;
    kp::test::LogCapture log;
    kp::test::ManualSignal late;
    std::optional<bool> finished;
    auto run = [&]() -> QCoro::Task<void> {
        finished = co_await awaitWithin(clock, 100, failAfter(late));
    };
    run();
    clock.advance(100);
    kp::test::settleRounds();
    ASSERT_TRUE(finished.has_value());
    EXPECT_FALSE(*finished);
    // Checked before firing, so that a later match can only come from the late error.
    EXPECT_FALSE(log.contains(QStringLiteral("boom")));
    late.fire(); // nobody waits any more: the error is not raised, only logged
    kp::test::settleRounds();
    EXPECT_TRUE(log.contains(QStringLiteral("boom")));
}
