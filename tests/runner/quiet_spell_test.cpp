/*
 * Checks QuietSpell, which signals once when the user has done nothing for a set time and then
 * waits for the user's return before it times again. The tests build it on the running application
 * with a short limit, send events through deliver(), and follow it through the quiet() signal and
 * timing().
 */
#include "quiet_spell.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTimerEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

using kp::host::QuietSpell;

namespace {

/// Sends an event to a plain object, as the window sends the user's input to its items: the
/// application's event filters see it on the way.
void deliver(QEvent &event)
{
    // The target lives only for this call, which is enough: sendEvent has handled the event by the
    // time it returns.
    QObject target;
    QCoreApplication::sendEvent(&target, &event);
}

// Long enough for the checks right after an event to find the spell still running, short enough to
// wait out in each case.
constexpr std::chrono::milliseconds kShortQuiet { 60 };

} // namespace

TEST(QuietSpell, IsToldOnceAQuietSpellHasLastedAndAgainOnlyAfterTheUserWasBack)
{
    // Timing starts with the object itself; the first telling below comes without any event.
    QuietSpell spell(*QCoreApplication::instance(), kShortQuiet);
    int told = 0;
    QObject::connect(&spell, &QuietSpell::quiet, [&] { ++told; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return told == 1; }));
    EXPECT_FALSE(spell.timing()) << "one telling per spell";

    const QPointF at(10, 10);
    QMouseEvent move(QEvent::MouseMove, at, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // One pointer move is enough to start a new spell, whose end brings the count from 1 to 2.
    deliver(move);
    EXPECT_TRUE(spell.timing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return told == 2; }));
    EXPECT_FALSE(spell.timing());
}

TEST(QuietSpell, EveryUserActivityStartsTheSpellAgainAndNothingElseDoes)
{
    struct Case
    {
        const char *what;
        std::unique_ptr<QEvent> event;
        bool activity;
    };
    const QPointF at(10, 10);
    // Key releases and pointer moves count as the user's activity. A timer, a repaint and a focus
    // change also pass the filter, but they happen without the user, and counting them could keep
    // a spell from ever ending.
    Case cases[] = {
        { "a key press", std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier),
            true },
        { "a key release",
            std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_1, Qt::NoModifier), true },
        { "a button press",
            std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, at, at, Qt::LeftButton,
                Qt::LeftButton, Qt::NoModifier),
            true },
        { "a pointer move",
            std::make_unique<QMouseEvent>(
                QEvent::MouseMove, at, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier),
            true },
        { "a wheel turn",
            std::make_unique<QWheelEvent>(at, at, QPoint(), QPoint(0, 120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false),
            true },
        { "an input method's text", std::make_unique<QInputMethodEvent>(), true },
        { "a timer", std::make_unique<QTimerEvent>(1), false },
        { "a repaint", std::make_unique<QEvent>(QEvent::UpdateRequest), false },
        { "a window's focus change", std::make_unique<QEvent>(QEvent::FocusIn), false },
    };
    for (Case &c : cases) {
        EXPECT_EQ(kp::host::isUserActivity(*c.event), c.activity) << c.what;
        QuietSpell spell(*QCoreApplication::instance(), kShortQuiet);
        // Waits until the first spell is over, so timing() can be true afterwards only because the
        // event started a new one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !spell.timing(); })) << c.what;
        deliver(*c.event);
        EXPECT_EQ(spell.timing(), c.activity) << c.what;
    }
}
