/*
 * Checks nextSignal, which lets a coroutine wait for one emission of a Qt signal and go on from
 * the event loop. The tests start small coroutines that run up to their co_await, emit signals by
 * hand, then call processEvents to let queued resumes run. Counters and flags passed by reference
 * show how often each coroutine went on, including when the waiter or the sender is gone first.
 */
#include "core/signal_wait.h"

#include <QCoreApplication>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <memory>

using namespace kp;

namespace {

class Sender : public QObject
{
    Q_OBJECT
public:
    // QObject::receivers is protected, so the count is offered from inside the class.
    int serialListeners() const { return receivers(SIGNAL(serial(quint64))); }
Q_SIGNALS:
    // The three signals cover the result shapes: no argument gives nothing, one gives the value
    // itself, several give a tuple.
    void bare();
    void serial(quint64 value);
    void pair(const QString &name, bool flag);
};

} // namespace

TEST(SignalWait, ResumesFromTheEventLoopOnceWithTheFirstEmissionsArguments)
{
    Sender sender;
    int resumed = 0;
    quint64 got = 0;
    std::tuple<QString, bool> gotPair;
    // The lambdas capture nothing and take their state as parameters, because parameters are kept
    // in the coroutine's frame while captures stay in the lambda object.
    auto one = [](Sender &s, int &count, quint64 &value) -> QCoro::Task<void> {
        value = co_await nextSignal(&s, &Sender::serial);
        ++count;
    };
    auto two = [](Sender &s, std::tuple<QString, bool> &value) -> QCoro::Task<void> {
        value = co_await nextSignal(&s, &Sender::pair);
    };
    auto waitingOne = one(sender, resumed, got);
    auto waitingTwo = two(sender, gotPair);
    emit sender.serial(7);
    // The waiter has already taken 7, so this second emission must neither replace the value nor
    // cause another resume.
    emit sender.serial(8);
    emit sender.pair(QStringLiteral("ad"), true);
    EXPECT_EQ(resumed, 0) << "the emitter finishes before the waiter goes on";
    QCoreApplication::processEvents();
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(got, 7u);
    EXPECT_EQ(gotPair, std::make_tuple(QStringLiteral("ad"), true));
    emit sender.serial(9);
    QCoreApplication::processEvents();
    EXPECT_EQ(resumed, 1);
}

TEST(SignalWait, AWaiterResumedByOneEmissionIsNotResumedAgainByTheNext)
{
    // Two waiters in line, as batches waiting for their turn: the first one resumed emits again
    // at once, before the second one's queued resume ran. The second must go on once, and wait
    // afresh for anything after.
    Sender sender;
    int firstTurns = 0;
    int secondTurns = 0;
    auto first = [](Sender &s, int &turns) -> QCoro::Task<void> {
        co_await nextSignal(&s, &Sender::bare);
        ++turns;
        emit s.bare();
    };
    auto second = [](Sender &s, int &turns) -> QCoro::Task<void> {
        for (int i = 0; i < 2; ++i) {
            // A new waiter is made in each round, so the second round hears only what is emitted
            // after the first one resumed.
            auto turn = nextSignal(&s, &Sender::bare);
            co_await turn;
            ++turns;
        }
    };
    // The order matters: a listens first and so resumes first. Were b first, its second round
    // would already be listening when a emits, and would count that emission.
    auto a = first(sender, firstTurns);
    auto b = second(sender, secondTurns);
    emit sender.bare();
    // Several rounds give a wrong extra resume time to show up before the counts are checked.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(firstTurns, 1);
    EXPECT_EQ(secondTurns, 1);
    emit sender.bare();
    QCoreApplication::processEvents();
    EXPECT_EQ(secondTurns, 2);
}

TEST(SignalWait, AnEmissionBeforeTheAwaitIsKeptAndADroppedWaiterHearsNothing)
{
    Sender sender;
    bool resumed = false;
    auto late = [](Sender &s, bool &done) -> QCoro::Task<void> {
        auto turn = nextSignal(&s, &Sender::bare);
        // The waiter listens from its creation, so this emission is remembered and the co_await
        // after it does not hang.
        emit s.bare();
        co_await turn;
        done = true;
    };
    auto task = late(sender, resumed);
    QCoreApplication::processEvents();
    EXPECT_TRUE(resumed);

    {
        auto dropped = nextSignal(&sender, &Sender::serial);
    }
    emit sender.serial(1);
    QCoreApplication::processEvents(); // nothing queued reaches a waiter that is gone
    // Checked through the connection count as well, since a dropped waiter that stayed connected
    // could go unnoticed without a coroutine to resume.
    EXPECT_EQ(sender.serialListeners(), 0);
}

TEST(SignalWait, ASenderDestroyedBeforeItsQueuedResumeRanResumesNothing)
{
    auto sender = std::make_unique<Sender>();
    bool resumed = false;
    auto wait = [](Sender &s, bool &done) -> QCoro::Task<void> {
        co_await nextSignal(&s, &Sender::bare);
        done = true;
    };
    auto task = wait(*sender, resumed);
    emit sender->bare();
    // The resume is already queued here, but the event loop has not run. Going on now would hand
    // the coroutine a reference to a destroyed sender.
    sender.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(resumed);
}

#include "signal_wait_test.moc"
