// The ledger screens from the keyboard alone, offscreen: Enter in an amount, the save buttons
// and the payment-method sheet with Tab, the arrows, Enter and Escape; and the layout of the
// forms on a desktop window (centred, the save button in sight, the focused field scrolled in).

#include "features/ledger_screens/screen_fixture.h"
#include "support/qml_harness.h"

#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;
using kp::test::ScreenFixture;

namespace {

// A test fills the fixture's ledger through f, builds h with a window size, loads a piece of QML
// into it and then works the screen with key events. The key helpers settle the window after
// sending, and the query helpers read the window's active focus item, so a test goes in steps of
// key, wait, check. What the screen saved is read back from the fixture's writer and balances. h
// is null until a test makes it, so no helper may be called before the load.
class LedgerKeyboard : public ::testing::Test
{
protected:
    QQuickWindow *window() const { return h->root()->window(); }
    QQuickItem *focused() const { return window()->activeFocusItem(); }

    // One key press with its release, then a settle, so bindings and focus moves that follow the
    // key have run before the caller's next line. Results that take longer, such as a saved entry,
    // still need a waitFor.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window(), key, modifiers);
        h->settle();
    }
    void typeText(const QString &text)
    {
        // Each character goes as the event's text with an unknown key code, so no character has to
        // be mapped to a key: a field that inserts event text takes "1", "5" and "0" alike.
        for (const QChar c : text) {
            QTest::sendKeyEvent(
                QTest::Press, window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(
                QTest::Release, window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        h->settle();
    }
    /// Whether the focused item is the named one or lies inside it.
    bool focusIn(const QString &objectName) const
    {
        // Climbs the visual parents, because a compound field gives the active focus to an inner
        // item that does not carry the name. With no focus at all the loop does not run and the
        // answer is false.
        for (QQuickItem *item = focused(); item; item = item->parentItem())
            if (item->objectName() == objectName)
                return true;
        return false;
    }
    // Polls focusIn, for focus that moves only after the key has been handled, as when a save
    // finishes or a sheet closes.
    bool focusWaitIn(const QString &objectName)
    {
        return h->waitFor([&] { return focusIn(objectName); });
    }
    /// The text of the focused control (a button's caption, a sheet entry's title).
    QString focusedTitle() const
    {
        QQuickItem *item = focused();
        if (!item)
            return {};
        // property() gives an invalid QVariant when the item has no "title", and then its "text"
        // is read. An item with neither yields an empty string.
        const QVariant title = item->property("title");
        return title.isValid() ? title.toString() : item->property("text").toString();
    }
    /// Whether the ring of the focused control is drawn.
    bool focusRingShown() const
    {
        QQuickItem *item = focused();
        if (!item)
            return false;
        // isVisible() also takes the ring's ancestors into account, so a ring inside a hidden
        // parent does not count as drawn.
        for (QQuickItem *ring : item->findChildren<QQuickItem *>(QStringLiteral("focusRing")))
            if (ring->isVisible())
                return true;
        return false;
    }
    /// The popup (sheet or dialog) of that name, or null.
    QObject *popup(const QString &objectName) const
    {
        // A popup can hang below the loaded root, the window's content item or the window itself,
        // so the three are searched in turn. The first that holds the name wins, and of several
        // matches there the last is taken.
        for (QObject *from :
            { static_cast<QObject *>(h->root()), static_cast<QObject *>(window()->contentItem()),
                static_cast<QObject *>(window()) }) {
            const auto found = from->findChildren<QObject *>(objectName);
            if (!found.isEmpty())
                return found.last();
        }
        return nullptr;
    }
    bool sheetOpen(const QString &objectName)
    {
        // The popup is looked up afresh on each poll because it may not exist yet when the wait
        // begins. "opened" rather than "visible" is asked for, since a Qt Quick popup turns
        // visible before its enter transition has ended.
        return h->waitFor([&] {
            QObject *sheet = popup(objectName);
            return sheet && sheet->property("opened").toBool();
        });
    }
    /// The item's own box in the window (a text field's boundingRect() is its text's).
    QRectF inWindow(QQuickItem *item) const
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    // Declared before h, so it is destroyed after it: the window goes first, while the ledger
    // behind it still stands.
    ScreenFixture f;
    std::unique_ptr<QmlHarness> h;
};

} // namespace

TEST_F(LedgerKeyboard, QuickEntryWritesADebtAndACardPaymentWithKeysOnly)
{
    f.addCustomer("c1", "Ayşe Kaya", 0);
    h = std::make_unique<QmlHarness>(QSize(1280, 720));
    ASSERT_TRUE(h->load("QuickTransactionScreen { anchors.fill: parent; customerId: \"c1\" }"))
        << h->errors().toStdString();
    // The name appears once the customer has been read, which can be after load() has returned.
    ASSERT_TRUE(h->waitFor([&] { return h->findText("Ayşe Kaya") != nullptr; }));
    ASSERT_TRUE(focusWaitIn("amountField")) << "a chosen customer puts the focus on the amount";

    // Enter in the amount: a debt and a payment are two answers, so Enter moves to the first.
    typeText("150");
    press(Qt::Key_Return);
    ASSERT_TRUE(focusWaitIn("saveDebt"));
    EXPECT_TRUE(focusRingShown()) << "the focused save button shows it";
    EXPECT_TRUE(f.writer->credits.isEmpty()) << "Enter in the amount alone writes nothing";
    press(Qt::Key_Return);
    ASSERT_TRUE(h->waitFor([&] { return f.writer->credits.size() == 1; }));
    ASSERT_TRUE(focusWaitIn("amountField")) << "the next entry starts at the amount";
    // The opening balance of 0 plus the debt of 150.
    EXPECT_EQ(f.balanceOf("c1"), 150.0);

    // The payment: Tab from the debt button to the payment button, Enter opens the methods.
    typeText("50");
    // Key_Enter is the keypad's key and Key_Return the main one. Qt reports them as different
    // keys, so the test uses both.
    press(Qt::Key_Enter);
    ASSERT_TRUE(focusWaitIn("saveDebt"));
    press(Qt::Key_Tab);
    ASSERT_TRUE(focusWaitIn("savePayment"));
    press(Qt::Key_Return);
    ASSERT_TRUE(sheetOpen("paymentMethodPicker"));
    ASSERT_TRUE(h->waitFor([&] { return focusedTitle() == "Nakit"; }))
        << "the sheet gives the focus to its first entry";
    EXPECT_TRUE(focusRingShown());

    // Escape leaves the sheet only: no payment, the amount stays, the focus goes back.
    press(Qt::Key_Escape);
    // Closed means either destroyed or merely hidden, so a missing popup and an invisible one both
    // end the wait.
    ASSERT_TRUE(h->waitFor([&] {
        QObject *sheet = popup("paymentMethodPicker");
        return !sheet || !sheet->property("visible").toBool();
    }));
    EXPECT_TRUE(f.writer->payments.isEmpty());
    EXPECT_EQ(h->findByObjectName("amountField")->property("text"), "50");
    ASSERT_TRUE(focusWaitIn("savePayment"));

    // Space opens the sheet this time, the other key that activates a focused button.
    press(Qt::Key_Space);
    ASSERT_TRUE(sheetOpen("paymentMethodPicker"));
    ASSERT_TRUE(h->waitFor([&] { return focusedTitle() == "Nakit"; }));
    press(Qt::Key_Down);
    EXPECT_EQ(focusedTitle(), "Kredi kartı");
    press(Qt::Key_Down);
    EXPECT_EQ(focusedTitle(), "Kredi kartı") << "the arrows stop at the sheet's end";
    // Up goes back to "Nakit" and Down returns to "Kredi kartı", so Return takes the second entry
    // and the payment is recorded as "card".
    press(Qt::Key_Up);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    ASSERT_TRUE(h->waitFor([&] { return f.writer->payments.size() == 1; }));
    EXPECT_EQ(f.writer->payments[0].paymentMethod, "card");
    EXPECT_EQ(f.writer->payments[0].amount, 50.0);
    // The message tells the method, the amount and what is left: 150 of debt less the 50 paid is
    // 100, the same figure the ledger gives below.
    ASSERT_TRUE(h->waitFor([&] {
        return h->findText("Kredi kartı · ₺50,00 ödeme alındı — Ayşe Kaya: kalan borç ₺100,00")
            != nullptr;
    }));
    EXPECT_EQ(f.balanceOf("c1"), 100.0);
}

TEST_F(LedgerKeyboard, TabVisitsQuickEntryInItsVisualOrderFromTheCustomerCard)
{
    f.addCustomer("c1", "Ayşe Kaya", 0);
    h = std::make_unique<QmlHarness>(QSize(1280, 720));
    // No customerId is given here, so the form starts without a customer and the name waited for
    // below comes from the recent customers.
    ASSERT_TRUE(h->load("QuickTransactionScreen { anchors.fill: parent }"))
        << h->errors().toStdString();
    ASSERT_TRUE(h->waitFor([&] { return h->findText("Ayşe Kaya") != nullptr; }));
    QQuickItem *back = h->findByObjectName("backButton");
    // The focus is set with the Tab reason, as if the keyboard had brought it to the back button,
    // the start of the walk.
    back->forceActiveFocus(Qt::TabFocusReason);

    // Each Tab lands further down (or right on the same line) than the one before, from the
    // bar to the last control of the form.
    QStringList visited;
    QPointF last = inWindow(back).topLeft();
    bool reachedCard = false;
    // The walk ends at "addProduct". The limit of 20 stops it when Tab goes round without getting
    // there, and the check after the loop then fails with the path walked.
    for (int i = 0; i < 20 && !focusIn("addProduct"); ++i) {
        press(Qt::Key_Tab);
        QQuickItem *item = focused();
        ASSERT_NE(item, nullptr);
        const QPointF at = inWindow(item).topLeft();
        visited << (item->objectName().isEmpty() ? focusedTitle() : item->objectName());
        // Down means more than half a pixel lower; the same line means tops less than 8 pixels
        // apart and further right. From (40, 100), a step to (200, 97) passes as the same line,
        // while a step to (40, 60) is a jump back.
        EXPECT_TRUE(at.y() > last.y() + 0.5 || (qAbs(at.y() - last.y()) < 8 && at.x() > last.x()))
            << "Tab jumped back to " << visited.join(" → ").toStdString();
        last = at;
        // Stays true once the card has been passed, since the focus has moved on by the end of the
        // walk.
        reachedCard = reachedCard || focusIn("customerCard");
    }
    EXPECT_TRUE(reachedCard) << visited.join(" → ").toStdString();
    EXPECT_TRUE(focusIn("addProduct")) << visited.join(" → ").toStdString();

    // Enter on the card opens the customer picker; a recent customer is one Tab away.
    ASSERT_TRUE(h->findByObjectName("customerCard"));
    h->findByObjectName("customerCard")->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(focusRingShown());
    press(Qt::Key_Return);
    ASSERT_TRUE(sheetOpen("quickCustomerPickerSheet"));
    press(Qt::Key_Escape);
    // Escape closes the picker without a choice and hands the focus back to the card, which the
    // next Tab starts from.
    ASSERT_TRUE(h->waitFor([&] { return focusIn("customerCard"); }));
    press(Qt::Key_Tab);
    EXPECT_EQ(focusedTitle(), "Ayşe Kaya");
    // Choosing the recent customer also moves the focus to the amount, the same place a preset
    // customerId leads to.
    press(Qt::Key_Return);
    ASSERT_TRUE(h->waitFor([&] { return focusIn("amountField"); }));
    EXPECT_NE(h->findText("Mevcut borç: ₺0,00"), nullptr);
}

// In collection mode there is no choice between debt and payment, so Enter in the amount opens the
// payment methods directly instead of moving to a save button.
TEST_F(LedgerKeyboard, EnterInCollectionModeTakesThePayment)
{
    f.addCustomer("c1", "Ayşe Kaya", 80);
    h = std::make_unique<QmlHarness>(QSize(1280, 720));
    ASSERT_TRUE(h->load("QuickTransactionScreen { anchors.fill: parent; customerId: \"c1\"; "
                        "collectionMode: true }"));
    ASSERT_TRUE(focusWaitIn("amountField"));
    typeText("30");
    press(Qt::Key_Return);
    ASSERT_TRUE(sheetOpen("paymentMethodPicker"));
    // No arrow is pressed, so Return takes the sheet's first entry, which is recorded as "cash".
    press(Qt::Key_Return);
    ASSERT_TRUE(h->waitFor([&] { return f.writer->payments.size() == 1; }));
    EXPECT_EQ(f.writer->payments[0].paymentMethod, "cash");
    EXPECT_EQ(f.writer->payments[0].amount, 30.0);
}

TEST_F(LedgerKeyboard, EnterInAnAddCreditFieldSaves)
{
    f.addCustomer("c1", "Ayşe Kaya", 0);
    f.addProduct("p1", "Çay", 100, 3);
    h = std::make_unique<QmlHarness>(QSize(1280, 720));
    ASSERT_TRUE(h->load("AddCreditScreen { anchors.fill: parent; customerId: \"c1\" }"));
    // Products and customer may arrive in either order, so both names are waited for before the
    // form is touched.
    ASSERT_TRUE(
        h->waitFor([&] { return h->findText("Çay") != nullptr && h->findText("Ayşe Kaya"); }));

    // The product's check box with Tab, Enter ticks it.
    QQuickItem *check = h->findByObjectName("lineCheck");
    ASSERT_NE(check, nullptr);
    check->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(focusRingShown());
    press(Qt::Key_Return);
    ASSERT_TRUE(h->waitFor([&] { return h->findText("1 ürün seçildi") != nullptr; }));

    h->findByObjectName("paidNowField")->forceActiveFocus(Qt::TabFocusReason);
    typeText("40");
    press(Qt::Key_Return);
    // One Enter saves the whole form: the ticked product as a credit and the 40 paid now as a
    // payment of its own. The payment is expected to be there by the time the credit is seen.
    ASSERT_TRUE(h->waitFor([&] { return f.writer->credits.size() == 1; }));
    EXPECT_EQ(f.writer->payments.size(), 1);
    ASSERT_TRUE(sheetOpen("postSaveSheet"));
    EXPECT_TRUE(focusRingShown()) << "the sheet's first button holds the focus";
}

TEST_F(LedgerKeyboard, FormsSitCentredWithTheSaveInSightAndTheFocusedFieldScrolledIn)
{
    for (int i = 0; i < 12; ++i)
        f.addProduct(QStringLiteral("p%1").arg(i), QStringLiteral("Ürün %1").arg(i), 10 + i);
    f.addCustomer("c1", "Ayşe Kaya", 0);
    struct Size
    {
        int width, height;
    };
    for (const Size size : { Size { 1280, 720 }, Size { 800, 600 } }) {
        SCOPED_TRACE(size.width);
        // Each size gets a new window and a freshly loaded form, so neither scroll position nor
        // focus carries over from the pass before.
        h = std::make_unique<QmlHarness>(QSize(size.width, size.height));
        ASSERT_TRUE(h->load("AddCreditScreen { anchors.fill: parent; customerId: \"c1\" }"));
        ASSERT_TRUE(h->waitFor([&] { return h->findText("Ürün 0") != nullptr; }));
        h->settle();
        const QRectF window(QPointF(0, 0), QSizeF(size.width, size.height));

        QQuickItem *customer = h->findByObjectName("customerField");
        const QRectF field = inWindow(customer);
        // Left margin against right margin, with 2 pixels allowed for rounding. A field 720 wide
        // in a window of 1280 leaves 280 on either side; in one of 800 it leaves 40.
        EXPECT_NEAR(field.left(), size.width - field.right(), 2) << "the form is centred";
        EXPECT_LE(field.width(), 720);
        // Both windows give 720 here, as 1280 - 40 and 800 - 40 are larger. Together with the
        // upper limit above this pins the width to 720.
        EXPECT_GE(field.width(), qMin(720, size.width - 40)) << "the form uses the window";

        QQuickItem *save = h->findByObjectName("saveCredit");
        EXPECT_TRUE(window.contains(inWindow(save))) << "the save button is wholly in sight";

        // Twelve products do not fit: the scrollbar shows, and Tab into the note at the end
        // scrolls it into view above the save bar.
        QQuickItem *scrollBar = h->findByObjectName("formPageScrollBar");
        ASSERT_NE(scrollBar, nullptr);
        EXPECT_TRUE(scrollBar->isVisible());
        QQuickItem *paid = h->findByObjectName("paidNowField");
        paid->forceActiveFocus(Qt::TabFocusReason);
        h->settle();
        const QRectF paidAt = inWindow(paid);
        EXPECT_TRUE(window.contains(paidAt));
        EXPECT_LE(paidAt.bottom(), inWindow(save).top()) << "no field hides behind the save bar";
        QQuickItem *note = h->findByObjectName("noteArea");
        press(Qt::Key_Tab);
        // One Tab has gone already, so the note may be up to five Tabs from the paid field. The
        // loop stops as soon as it has the focus.
        for (int i = 0; i < 4 && focused() != note; ++i)
            press(Qt::Key_Tab);
        // Compared with the item itself and not through focusIn: the note area must hold the
        // active focus, not some item inside it.
        ASSERT_EQ(focused(), note);
        const QRectF noteAt = inWindow(note);
        EXPECT_TRUE(window.contains(noteAt));
        EXPECT_LE(noteAt.bottom(), inWindow(save).top());
    }
}

TEST_F(LedgerKeyboard, LedgerRowsAreTappedWithTabAndEnter)
{
    h = std::make_unique<QmlHarness>(QSize(800, 600));
    // The two row types are loaded without a ledger behind them, fed with plain values. Their taps
    // raise counters on the Column, which is the loaded root, so the test can read them as
    // properties.
    ASSERT_TRUE(
        h->load("Column { width: 600; property int cardTaps: 0; property int tileTaps: 0\n"
                "  TransactionCard { objectName: \"card\"; width: 600; saleType: \"credit\"; "
                "status: \"completed\"; totalAmount: 50; onTapped: parent.cardTaps++ }\n"
                "  TransactionTile { objectName: \"tile\"; width: 600; saleType: \"cash\"; "
                "status: \"completed\"; totalAmount: 20; onTapped: parent.tileTaps++ } }"))
        << h->errors().toStdString();
    h->findByObjectName("card")->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(focusRingShown());
    press(Qt::Key_Return);
    EXPECT_EQ(h->root()->property("cardTaps").toInt(), 1);
    // Tab must lead from the card straight to the tile; the rows are focus stops in their own
    // right.
    press(Qt::Key_Tab);
    ASSERT_TRUE(focusIn("tile"));
    EXPECT_TRUE(focusRingShown());
    press(Qt::Key_Enter);
    EXPECT_EQ(h->root()->property("tileTaps").toInt(), 1);
}
