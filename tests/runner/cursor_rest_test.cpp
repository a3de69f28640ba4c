/*
 * Checks how CursorRest turns the blinking of the text cursor off after a quiet time and on again
 * at typing. Each test builds a CursorRest on the running application, sends it input through
 * deliver(), and reads the effect twice: from blinking() and from the flash time in Qt's style
 * hints. That flash time is one value for the whole application, so a test reads it before it
 * builds the object and expects it back once the object is gone. The quiet time runs out only
 * while events are processed, which is why the tests wait with qWaitFor instead of sleeping.
 */
#include "cursor_rest.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

using kp::host::CursorRest;

namespace {

// The blink period in milliseconds, as text fields read it; 0 means a cursor that does not blink.
int flashTime()
{
    return QGuiApplication::styleHints()->cursorFlashTime();
}

/// Sends an event to a plain object, as the window sends the user's input to its items: the
/// application's event filters see it on the way.
void deliver(QEvent &event)
{
    // sendEvent returns only after filters and target have run, so a test may check the result
    // right after deliver().
    QObject target;
    QCoreApplication::sendEvent(&target, &event);
}

// Needs a QGuiApplication made before the tests run: with a plain QCoreApplication the cast gives
// null.
QGuiApplication &app()
{
    return *qobject_cast<QGuiApplication *>(QCoreApplication::instance());
}

// Short enough to wait for in each case, and far below the five seconds qWaitFor allows by
// default.
constexpr std::chrono::milliseconds kShortRest { 60 };

/// Keys go to a focused text field.
bool inTextField()
{
    return true;
}

} // namespace

TEST(CursorRest, TheCursorRestsShownAfterTheQuietTimeAndBlinksAgainAtTheNextKey)
{
    const int system = flashTime();
    // With a system value of 0 a blinking cursor and a resting one would read the same, and the
    // checks below would prove nothing.
    ASSERT_GT(system, 0);
    {
        // The inner scope ends the object's life before the last check, which is about what its
        // destructor leaves behind.
        CursorRest rest(app(), kShortRest, inTextField);
        int rested = 0;
        QObject::connect(&rest, &CursorRest::rested, [&] { ++rested; });
        EXPECT_TRUE(rest.blinking());
        EXPECT_EQ(flashTime(), system);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rest.blinking(); }));
        EXPECT_EQ(flashTime(), 0);
        EXPECT_EQ(rested, 1);

        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        deliver(key);
        EXPECT_TRUE(rest.blinking());
        EXPECT_EQ(flashTime(), system);
        // No further input comes, so the key press alone must have started a second quiet time;
        // the count then goes from 1 to 2.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rest.blinking(); }));
        EXPECT_EQ(flashTime(), 0);
        EXPECT_EQ(rested, 2);
    }
    // The program's end leaves the system's own value behind.
    EXPECT_EQ(flashTime(), system);
}

TEST(CursorRest, OnlyTypingWakesTheCursorAndEveryHandOnInputStartsTheQuietTimeAgain)
{
    // `wakes` is the expected answer of isTyping() and whether the cursor blinks after the event;
    // `works` is the expected answer of isHandOnInput() and whether the quiet time starts again.
    struct Case
    {
        const char *what;
        // Held by pointer because the events are of different classes. This makes a Case movable
        // but not copyable, so the loop below takes it by reference.
        std::unique_ptr<QEvent> event;
        bool wakes;
        bool works;
    };
    const QPointF at(10, 10);
    // The two answers differ for a button press and a wheel turn: they start the quiet time again
    // but leave the cursor still. A key release and a pointer move do neither.
    Case cases[] = {
        { "a key press", std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier),
            true, true },
        { "a key release",
            std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_1, Qt::NoModifier), false,
            false },
        { "a button press",
            std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, at, at, Qt::LeftButton,
                Qt::LeftButton, Qt::NoModifier),
            false, true },
        { "a pointer move",
            std::make_unique<QMouseEvent>(
                QEvent::MouseMove, at, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier),
            false, false },
        { "a wheel turn",
            std::make_unique<QWheelEvent>(at, at, QPoint(), QPoint(0, 120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false),
            false, true },
        { "an input method's text", std::make_unique<QInputMethodEvent>(), true, true },
        { "a timer", std::make_unique<QEvent>(QEvent::Timer), false, false },
    };
    const int system = flashTime();
    for (Case &c : cases) {
        EXPECT_EQ(kp::host::isTyping(*c.event), c.wakes) << c.what;
        EXPECT_EQ(kp::host::isHandOnInput(*c.event), c.works) << c.what;
        // A new object for each case, so the count starts at 0 and no earlier event has a say.
        CursorRest rest(app(), kShortRest, inTextField);
        int rested = 0;
        QObject::connect(&rest, &CursorRest::rested, [&] { ++rested; });
        // The event has to meet a cursor that already rests; otherwise blinking() would be true
        // without it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rested == 1; })) << c.what;
        deliver(*c.event);
        EXPECT_EQ(rest.blinking(), c.wakes) << c.what;
        EXPECT_EQ(flashTime(), c.wakes ? system : 0) << c.what;
        if (c.works) {
            // A new quiet spell, told again when it has lasted; the cursor rests again.
            EXPECT_TRUE(QTest::qWaitFor([&] { return rested == 2; })) << c.what;
            EXPECT_EQ(flashTime(), 0) << c.what;
        }
    }
}

TEST(CursorRest, ASystemWithBlinkingSwitchedOffKeepsASteadyCursor)
{
    const int system = flashTime();
    // Stands in for a system that has blinking switched off, so it must be set before the object
    // is built and reads it.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    {
        CursorRest rest(app(), kShortRest, inTextField);
        bool rested = false;
        QObject::connect(&rest, &CursorRest::rested, [&] { rested = true; });
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        deliver(key);
        EXPECT_FALSE(rest.blinking());
        EXPECT_EQ(flashTime(), 0);
        // The quiet time is still told.
        EXPECT_TRUE(QTest::qWaitFor([&] { return rested; }));
        EXPECT_EQ(flashTime(), 0);
    }
    // The destructor puts back the 0 it found, not some blinking default.
    EXPECT_EQ(flashTime(), 0);
    // The hint outlives this test, and a later test in the same process may need a value above 0.
    QGuiApplication::styleHints()->setCursorFlashTime(system);
}

TEST(CursorRest, AClickOrAKeyForNoTextFieldStandsABlinkingCursorStillAtOnce)
{
    const int system = flashTime();
    bool writing = true;
    // An hour cannot run out during the test, so a cursor that stops here was stopped by an event.
    // The callback reads `writing` by reference, so a change to it counts from the next event on.
    CursorRest rest(app(), std::chrono::hours(1), [&] { return writing; });
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    const QPointF at(10, 10);
    QMouseEvent click(
        QEvent::MouseButtonPress, at, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);

    deliver(key);
    ASSERT_TRUE(rest.blinking());
    // `writing` is still true here: a click stops the blinking even while a text field has the
    // focus.
    deliver(click);
    EXPECT_FALSE(rest.blinking());
    EXPECT_EQ(flashTime(), 0);

    deliver(key);
    ASSERT_TRUE(rest.blinking());
    writing = false;
    // The same kind of event that woke the cursor now stops it, because the callback says no text
    // field takes the key.
    deliver(escape);
    EXPECT_FALSE(rest.blinking());
    deliver(key);
    EXPECT_FALSE(rest.blinking()) << "a key for no text field wakes nothing";
    EXPECT_EQ(flashTime(), 0);

    writing = true;
    deliver(key);
    EXPECT_TRUE(rest.blinking());
    EXPECT_EQ(flashTime(), system);
}
