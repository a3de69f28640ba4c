#include "support/settle.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace kp::test {

namespace {

/// One round: the other thread's jobs end, then everything queued on this thread runs, a few
/// steps deep (an answer resumes a coroutine that queues the next call).
void runRound(const std::function<void()> &flush)
{
    if (flush)
        flush();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

} // namespace

bool settleUntil(
    const std::function<bool()> &done, int timeLimitMs, const std::function<void()> &flush)
{
    const QDeadlineTimer deadline(timeLimitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        runRound(flush);
        if (!done())
            QThread::msleep(1); // a job of another thread is running; its answer is an event
    }
    return true;
}

void settleRounds(int rounds, const std::function<void()> &flush)
{
    for (int round = 0; round < rounds; ++round)
        runRound(flush);
}

} // namespace kp::test
