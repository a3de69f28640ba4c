// The shared controls from the keyboard: the focus ring of a button, Enter on a focused
// button, Tab out of a multi-line field, and the form page that scrolls to the focused field,
// keeps its footer off the content and saves on Enter.

#include "support/qml_harness.h"

#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using kp::test::QmlHarness;

namespace {

// Gives nullptr for a missing control as well as for one without a ring, so a single assertion
// covers both.
QQuickItem *ringOf(QQuickItem *control)
{
    return control ? control->findChild<QQuickItem *>(QStringLiteral("focusRing")) : nullptr;
}

// The key goes to the window, so the focused item gets it as it would from a real keyboard.
// settle() then lets focus changes, bindings and scrolling finish before the caller checks them.
void press(QmlHarness &h, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(h.root()->window(), key, modifiers);
    h.settle();
}

// The item's rectangle in the coordinates of the given ancestor.
QRectF rectIn(QQuickItem *item, QQuickItem *ancestor)
{
    // Starts from the item's own rectangle at 0,0, because x and y are relative to its parent and
    // would be wrong for a nested item.
    return item->mapRectToItem(ancestor, QRectF(0, 0, item->width(), item->height()));
}

} // namespace

TEST(AppButtonKeyboard, TabShowsTheFocusRingAndEnterOrSpacePressesIt)
{
    QmlHarness h;
    ASSERT_TRUE(h.load(
        "Column { property int presses: 0\n"
        "  TextField { objectName: 'before'; width: 200 }\n"
        "  AppButton { objectName: 'button'; label: 'Kaydet'; onClicked: parent.presses++ } }"));
    QQuickItem *before = h.findByObjectName("before");
    QQuickItem *button = h.findByObjectName("button");
    ASSERT_NE(ringOf(button), nullptr);
    // Starting in the text field gives Tab a place to come from, and shows that the ring is hidden
    // while the focus is elsewhere.
    before->forceActiveFocus();
    EXPECT_FALSE(ringOf(button)->isVisible());

    press(h, Qt::Key_Tab);
    ASSERT_TRUE(button->hasActiveFocus());
    EXPECT_TRUE(ringOf(button)->isVisible()) << "the focused button must show where focus is";

    // Qt tells the main Return key from the keypad's Enter, so both are tried besides Space. Each
    // must add exactly one press: 1, 2, then 3.
    const Qt::Key keys[] = { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space };
    int expected = 0;
    for (Qt::Key key : keys) {
        press(h, key);
        EXPECT_EQ(h.root()->property("presses").toInt(), ++expected) << "key " << key;
    }

    press(h, Qt::Key_Backtab);
    EXPECT_FALSE(ringOf(button)->isVisible()) << "the ring goes with the focus";
}

TEST(AppButtonKeyboard, ALoadingButtonIgnoresEnter)
{
    QmlHarness h;
    ASSERT_TRUE(h.load("AppButton { property int presses: 0; label: 'Kaydet'; isLoading: true\n"
                       "  onClicked: presses++ }"));
    // The button is the root and the only control, so it is given the focus directly, with the
    // reason Tab would have given.
    h.root()->forceActiveFocus(Qt::TabFocusReason);
    press(h, Qt::Key_Return);
    EXPECT_EQ(h.root()->property("presses").toInt(), 0);
}

TEST(MultilineFieldKeyboard, TabAndBacktabLeaveTheFieldWithoutTypingATab)
{
    QmlHarness h;
    ASSERT_TRUE(h.load("Column { width: 400\n"
                       "  LabeledTextField { objectName: 'first'; width: 400 }\n"
                       "  MultilineField { objectName: 'notes'; width: 400; label: 'Notlar' }\n"
                       "  AppButton { objectName: 'save'; label: 'Kaydet' } }"));
    QQuickItem *notes = h.findByObjectName("notes");
    // MultilineField wraps its text area, so the focus is set on and checked at the inner
    // fieldArea, while the text is read from the outer control.
    QQuickItem *area = notes->findChild<QQuickItem *>("fieldArea");
    ASSERT_NE(area, nullptr);
    area->forceActiveFocus();
    // Without Shift these keys type lower-case letters, so the text is exactly "ab" and a typed
    // tab would show as a third character.
    QTest::keyClick(h.root()->window(), Qt::Key_A);
    QTest::keyClick(h.root()->window(), Qt::Key_B);
    press(h, Qt::Key_Tab);
    EXPECT_EQ(notes->property("text").toString(), "ab") << "no tab character is typed";
    EXPECT_TRUE(h.findByObjectName("save")->hasActiveFocus()) << "Tab reaches the next control";

    press(h, Qt::Key_Backtab);
    // Two steps back: from the button into the notes again, then from the notes to the field
    // before them.
    EXPECT_TRUE(area->hasActiveFocus());
    press(h, Qt::Key_Backtab);
    QQuickItem *firstInput = h.findByObjectName("first")->findChild<QQuickItem *>("fieldInput");
    EXPECT_TRUE(firstInput->hasActiveFocus()) << "Backtab goes back to the previous field";
}

TEST(LabeledTextFieldErrors, AHolderMessageShowsBelowTheFieldUntilCleared)
{
    QmlHarness h;
    ASSERT_TRUE(
        h.load("LabeledTextField { width: 400; label: 'Ad'; errorMessage: 'Ad çok uzun' }"));
    EXPECT_NE(h.findText("Ad çok uzun"), nullptr);
    EXPECT_EQ(h.root()->property("errorText").toString(), "Ad çok uzun");
    // An empty string is what clears the message; both the text on screen and errorText have to
    // follow it.
    h.root()->setProperty("errorMessage", QString());
    EXPECT_EQ(h.findText("Ad çok uzun"), nullptr);
    EXPECT_EQ(h.root()->property("errorText").toString(), QString());
}

// A page shorter than its fields, with a footer button and an Enter action.
class FormPageTest : public ::testing::Test
{
protected:
    // Twelve fields and the notes are taller than the 600-pixel window, so the page has to scroll.
    // submits and saves are counted apart, so a test can tell whether the page or the button took
    // an Enter. A failed assertion here keeps the test body from running, so flick is not null
    // there.
    void SetUp() override
    {
        ASSERT_TRUE(h.load(
            "FormPage { id: page; property int submits: 0; property int saves: 0\n"
            "  submitAction: () => submits++\n"
            "  footer: AppButton { objectName: 'save'; label: 'Kaydet'; onClicked: page.saves++ }\n"
            "  Repeater { model: 12\n"
            "    LabeledTextField { objectName: 'field' + index; Layout.fillWidth: true; label: "
            "'Alan ' + index } }\n"
            "  MultilineField { objectName: 'notes'; Layout.fillWidth: true; label: 'Notlar' } }",
            "import QtQuick.Layouts"))
            << h.errors().toStdString();
        flick = h.findByObjectName("formPageFlickable");
        ASSERT_NE(flick, nullptr);
    }
    // Focus belongs to the input inside a control, not to the control itself; part is "fieldArea"
    // for the multi-line notes.
    QQuickItem *input(const QString &field, const char *part = "fieldInput")
    {
        return h.findByObjectName(field)->findChild<QQuickItem *>(part);
    }
    // Whether the item lies wholly inside the visible part of the page.
    bool onScreen(QQuickItem *item)
    {
        // Measured against the flickable and not its content, so the current scroll position is
        // already included: visible means between 0 and its height. The horizontal position is not
        // checked.
        const QRectF r = rectIn(item, flick);
        return r.top() >= 0 && r.bottom() <= flick->height();
    }

    QmlHarness h { QSize(800, 600) };
    QQuickItem *flick = nullptr;
};

TEST_F(FormPageTest, CentresAReadableColumnAndKeepsTheFooterOffTheContent)
{
    // A second harness with the default window is needed for the wide layout, as the fixture's is
    // 800 wide. With 1280 and a column of 720, the left edge should be at (1280 - 720) / 2 = 280,
    // give or take a pixel.
    QmlHarness wide;
    ASSERT_TRUE(
        wide.load("FormPage { LabeledTextField { objectName: 'f'; Layout.fillWidth: true } }",
            "import QtQuick.Layouts"));
    QQuickItem *field = wide.findByObjectName("f");
    const QRectF r = rectIn(field, wide.root());
    EXPECT_EQ(r.width(), 720) << "the readable width on a 1280 wide window";
    EXPECT_NEAR(r.left(), (1280 - 720) / 2.0, 1) << "centred";

    QQuickItem *footer = h.findByObjectName("formPageFooter");
    QQuickItem *save = h.findByObjectName("save");
    ASSERT_TRUE(footer->isVisible());
    // The scrolling area ends at or above the footer's top edge, so no content can pass beneath
    // the button.
    EXPECT_LE(flick->y() + flick->height(), footer->y()) << "the footer never covers the content";
    EXPECT_LE(rectIn(save, h.root()).bottom(), 600) << "the save button is always on screen";
    EXPECT_TRUE(h.root()->property("scrollable").toBool());
    EXPECT_TRUE(h.findByObjectName("formPageScrollBar")->isVisible());
}

TEST_F(FormPageTest, TheFocusedFieldIsScrolledIntoViewInBothDirections)
{
    QQuickItem *last = input("notes", "fieldArea");
    // Without this the test would prove nothing: the notes have to begin outside the view for the
    // scroll to be what brings them in.
    ASSERT_FALSE(onScreen(last));
    last->forceActiveFocus(Qt::TabFocusReason);
    h.settle();
    EXPECT_TRUE(onScreen(h.findByObjectName("notes"))) << "label, field and message all visible";

    QQuickItem *first = input("field0");
    first->forceActiveFocus(Qt::BacktabFocusReason);
    h.settle();
    EXPECT_TRUE(onScreen(first));
    // Going back to the first field scrolls all the way to the top, not just far enough to show
    // it.
    EXPECT_EQ(flick->property("contentY").toDouble(), 0);
}

TEST_F(FormPageTest, EnterInAOneLineFieldSubmitsButANewLineStaysInTheNotes)
{
    input("field3")->forceActiveFocus();
    press(h, Qt::Key_Return);
    EXPECT_EQ(h.root()->property("submits").toInt(), 1);

    input("notes", "fieldArea")->forceActiveFocus();
    press(h, Qt::Key_Return);
    EXPECT_EQ(h.root()->property("submits").toInt(), 1) << "Enter types a new line in notes";

    // The button sits in the same page as submitAction, so an Enter it did not take for itself
    // would raise submits to 2.
    h.findByObjectName("save")->forceActiveFocus(Qt::TabFocusReason);
    press(h, Qt::Key_Return);
    EXPECT_EQ(h.root()->property("saves").toInt(), 1);
    EXPECT_EQ(h.root()->property("submits").toInt(), 1) << "the button took its own Enter";
}

TEST_F(FormPageTest, PageKeysScrollWithinTheContent)
{
    // The focus is on the page itself, so the keys are not taken by a text field.
    h.root()->forceActiveFocus();
    press(h, Qt::Key_PageDown);
    const double afterOnePage = flick->property("contentY").toDouble();
    EXPECT_GT(afterOnePage, 0);
    // Twenty more presses go well beyond the end, to show that the position is held there. The
    // largest allowed contentY is the content's height less the visible height.
    for (int i = 0; i < 20; ++i)
        press(h, Qt::Key_PageDown);
    const double bottom = flick->property("contentHeight").toDouble() - flick->height();
    EXPECT_DOUBLE_EQ(flick->property("contentY").toDouble(), bottom) << "stops at the end";
    press(h, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(flick->property("contentY").toDouble(), 0);
}
