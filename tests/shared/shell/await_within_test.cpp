/*
 * Puts a time limit around a coroutine and checks both ends of the race: the work finishes in
 * time, with its value or its exception passed on, or the limit passes first. The helper
 * coroutines suspend on a signal, so a test ends the work by emitting it and ends the time by
 * advancing a fake clock. The event loop is then pumped before the outcome is read.
 */
#include "shared/await_within.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

using namespace kp;

namespace {

class Trigger : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void fired();
};

QCoro::Task<void> waitFor(Trigger &t)
{
    co_await qCoro(&t, &Trigger::fired);
}

QCoro::Task<int> valueAfter(Trigger &t, int value)
{
    co_await qCoro(&t, &Trigger::fired);
    co_return value;
}

QCoro::Task<void> failAfter(Trigger &t)
{
    co_await qCoro(&t, &Trigger::fired);
    throw std::runtime_error("boom");
}

/// Signal waits resume through queued calls: let them run.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(AwaitWithin, FinishesInTimeOrRunsOut)
{
    FakeClock clock;
    Trigger t;
    std::optional<bool> finished;
    auto run
        = [&]() -> QCoro::Task<void> { finished = co_await awaitWithin(clock, 5000, waitFor(t)); };
    run();
    clock.advance(4999);
    EXPECT_FALSE(finished.has_value());
    Q_EMIT t.fired();
    settle();
    ASSERT_TRUE(finished.has_value());
    EXPECT_TRUE(*finished);
    // The second half reuses this clock, so the finished wait may leave nothing pending on it.
    EXPECT_EQ(clock.pending(), 0);

    Trigger late;
    finished.reset();
    auto runLate = [&]() -> QCoro::Task<void> {
        finished = co_await awaitWithin(clock, 5000, waitFor(late));
    };
    runLate();
    // The limit counts from the start of this wait, not from the 4999 already advanced; reaching
    // exactly 5000 counts as running out.
    clock.advance(5000);
    settle();
    ASSERT_TRUE(finished.has_value());
    EXPECT_FALSE(*finished);
    Q_EMIT late.fired(); // finishing late changes nothing and crashes nothing
    settle();
    EXPECT_FALSE(*finished);
}

TEST(AwaitWithin, ValueAndErrorsInTime)
{
    FakeClock clock;
    Trigger t;
    // The outer optional tells whether the wait ended, the inner one holds what it gave.
    std::optional<std::optional<int>> got;
    auto run = [&]() -> QCoro::Task<void> {
        got = co_await awaitValueWithin(clock, 100, valueAfter(t, 7));
    };
    run();
    Q_EMIT t.fired();
    settle();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, std::optional<int>(7));

    Trigger f;
    bool raised = false;
    auto runFail = [&]() -> QCoro::Task<void> {
        try {
            co_await awaitWithin(clock, 100, failAfter(f));
        } catch (const std::runtime_error &) {
            raised = true;
        }
    };
    runFail();
    Q_EMIT f.fired();
    settle();
    EXPECT_TRUE(raised);
}

#include "await_within_test.moc"
