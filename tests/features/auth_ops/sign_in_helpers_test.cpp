// Waiting for the window to come to the front before the route stack is replaced: at once in
// the front, on the next resume, or after the time limit; always one drawn frame; nothing left
// listening afterwards.

#include "features/auth/sign_in_helpers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace kp;

namespace {

class FakeForeground : public AppForeground
{
public:
    bool front = true;
    /// Draw the requested frame at once (else the test draws it).
    bool drawAtOnce = true;
    int frameRequests = 0;

    bool isForeground() const override { return front; }
    void requestFrame() override
    {
        ++frameRequests;
        if (drawAtOnce)
            emit frameDrawn();
    }
    void resume()
    {
        front = true;
        emit foregrounded();
    }
    void draw() { emit frameDrawn(); }
    int listeners() const
    {
        return receivers(SIGNAL(foregrounded())) + receivers(SIGNAL(frameDrawn()));
    }
};

/// Starts the wait; done turns true when it completes.
QCoro::Task<void> waitAndMark(AppForeground &app, Clock &clock, bool &done)
{
    auto waiting = waitForForeground(app, clock);
    co_await waiting;
    done = true;
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(WaitForForeground, CompletesByTheFrontOrTheLimitAndAlwaysAfterOneFrame)
{
    struct Case
    {
        const char *name;
        bool front;
        /// Milliseconds of the clock before the application comes to the front; -1: never.
        qint64 resumeAfterMs;
        /// Time that must pass before it completes.
        qint64 completesAfterMs;
    };
    const Case cases[] = {
        { "already in front", true, -1, 0 },
        { "resumed after 3 s", false, 3'000, 3'000 },
        { "stays behind", false, -1, kForegroundWaitMs },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        FakeForeground app;
        app.front = c.front;
        bool done = false;
        auto task = waitAndMark(app, clock, done);
        settle();
        if (c.completesAfterMs > 0) {
            clock.advance(c.completesAfterMs - 1);
            settle();
            EXPECT_FALSE(done);
            EXPECT_EQ(app.frameRequests, 0);
            if (c.resumeAfterMs >= 0) {
                clock.advance(1);
                app.resume();
            } else {
                clock.advance(1);
            }
            settle();
        }
        EXPECT_TRUE(done);
        EXPECT_EQ(app.frameRequests, 1);
        EXPECT_EQ(app.listeners(), 0);
        EXPECT_EQ(clock.pending(), 0);
    }
}

TEST(WaitForForeground, WaitsForTheFrameItAskedFor)
{
    FakeClock clock;
    FakeForeground app;
    app.drawAtOnce = false;
    bool done = false;
    auto task = waitAndMark(app, clock, done);
    settle();
    EXPECT_EQ(app.frameRequests, 1);
    EXPECT_FALSE(done);
    app.draw();
    settle();
    EXPECT_TRUE(done);
    EXPECT_EQ(clock.pending(), 0);

    // A window that never draws holds the sign-in only up to the frame limit.
    bool second = false;
    auto again = waitAndMark(app, clock, second);
    settle();
    clock.advance(kFrameWaitMs);
    settle();
    EXPECT_TRUE(second);
    EXPECT_EQ(app.listeners(), 0);
}
