// The tests' way to run a task to its end: a value, a thrown exception or a time-out, each
// reported to the test without crashing the test program.

#include "support/await_task.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <memory>
#include <stdexcept>

using kp::test::awaitTask;
using kp::test::TaskDidNotFinish;
using namespace std::chrono_literals;

namespace {

/// Answers 7 once the object is gone.
QCoro::Task<int> answerWhenDestroyed(QObject *object)
{
    co_await qCoro(object, &QObject::destroyed);
    co_return 7;
}

/// Answers the number after a turn of the event loop.
QCoro::Task<int> answerLater(int number)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1);
    // The timer's own awaiter: a queued wait on timeout would copy its private tag from null.
    co_await timer;
    co_return number;
}

QCoro::Task<int> failLater()
{
    co_await answerLater(0);
    throw std::runtime_error("kayıt okunamadı");
}

QCoro::Task<> setLater(bool &flag)
{
    co_await answerLater(0);
    flag = true;
}

} // namespace

TEST(AwaitTask, GivesWhatAFinishedTaskAnswersOrThrows)
{
    EXPECT_EQ(awaitTask(answerLater(42)), 42);
    bool set = false;
    awaitTask(setLater(set));
    EXPECT_TRUE(set);
    EXPECT_THROW(awaitTask(failLater()), std::runtime_error);
}

TEST(AwaitTask, ATaskThatNeverFinishesFailsTheTestInsteadOfCrashingIt)
{
    auto object = std::make_unique<QObject>();
    bool stopped = false;
    EXPECT_NONFATAL_FAILURE(
        {
            try {
                awaitTask(answerWhenDestroyed(object.get()), 50ms);
            } catch (const TaskDidNotFinish &) {
                stopped = true;
            }
        },
        "did not finish");
    EXPECT_TRUE(stopped) << "the test stops at the wait instead of reading a missing value";
    object.reset(); // the task ends after the wait; it must touch nothing of the wait
    QCoreApplication::processEvents();
}
