// The customer screens offscreen: what the list shows for fixture customers, the wording by
// mode and role, and the quick payment dialog's buttons and rule.

#include "features/customers/customer_detail_rules.h"
#include "features/customers/customer_list_screen_state.h"
#include "features/ledger_screens/screen_fixture.h"
#include "support/money_field_cases.h"
#include "support/qml_harness.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;
using kp::test::ScreenFixture;

// One debtor and one customer at zero put both badges, BORÇLU and BAKİYE YOK, in the same list.
TEST(CustomerListScreenQml, ShowsTheCustomersTheirBalancesAndTheSummary)
{
    ScreenFixture f;
    f.addCustomer("c1", "Ali Veli", 100);
    f.addCustomer("c2", "Ayşe Kaya", 0);
    QmlHarness h;
    ASSERT_TRUE(h.load("CustomerListScreen { anchors.fill: parent }"));
    // The rows may arrive after the load, so the test waits for a name first. The unwaited checks
    // below depend on it.
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Ali Veli") != nullptr; }));
    EXPECT_NE(h.findText("Müşteriler"), nullptr);
    EXPECT_NE(h.findText("TOPLAM ALACAK"), nullptr);
    EXPECT_NE(h.findText("MÜŞTERİ SAYISI"), nullptr);
    EXPECT_NE(h.findText("₺100,00"), nullptr);
    EXPECT_NE(h.findText("BORÇLU"), nullptr);
    EXPECT_NE(h.findText("BAKİYE YOK"), nullptr);
    // The customer count gets a wait of its own, so it may settle later than the rows without
    // failing the test.
    ASSERT_TRUE(h.waitFor([&] { return h.findText("2") != nullptr; }));
}

TEST(CustomerListScreenQml, WholesaleStaffSeeDealersWithoutTheReceivable)
{
    ScreenFixture f;
    // The session flags are set before the harness loads the screen, so its first build already
    // sees a wholesale user who is neither owner nor admin.
    f.session.setWholesale(true);
    f.session.setOwnerOrAdmin(false);
    QmlHarness h;
    ASSERT_TRUE(h.load("CustomerListScreen { anchors.fill: parent }"));
    // No customer was added, so the empty-list text marks the end of loading. Waiting for it gives
    // the later check for a missing TOPLAM ALACAK its meaning: a screen still loading would lack
    // that text as well.
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Henüz müşteri yok") != nullptr; }));
    EXPECT_NE(h.findText("Bayiler"), nullptr);
    EXPECT_NE(h.findText("BAYİ SAYISI"), nullptr);
    EXPECT_EQ(h.findText("TOPLAM ALACAK"), nullptr);
    EXPECT_NE(h.findText("Eklemek için sağ alttaki + butonuna dokunun"), nullptr);
}

TEST(QuickPaymentDialogQml, QuickButtonsFillTheAmountAndTheRuleRefusesTooMuch)
{
    QmlHarness h;
    // The dialog stands alone inside a plain Item that receives its result. "answer" starts
    // undefined and turns valid when onAnswered runs, which is what the last wait looks for.
    // Qt.callLater puts off open() until control is back in the event loop, after the component is
    // complete.
    ASSERT_TRUE(h.load(
        "Item { anchors.fill: parent; property var answer: undefined\n"
        "  QuickPaymentDialog { id: d; balance: 200; Component.onCompleted: Qt.callLater(open)\n"
        "    onAnswered: v => parent.answer = v } }"));
    // The button labels derive from the balance of 200: a quarter is 50, a half is 100 and the
    // whole is 200.
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Tamamı (200 ₺)") != nullptr; }));
    EXPECT_NE(h.findText("1/4 (50 ₺)"), nullptr);
    EXPECT_NE(h.findText("Yarısı (100 ₺)"), nullptr);
    EXPECT_NE(h.findText("₺200,00"), nullptr);
    h.click(h.findText("Tamamı (200 ₺)"));
    // "paymentAmount" is the outer field. The text lives in its inner item "fieldInput", which the
    // test reads and writes directly.
    QQuickItem *field = h.findByObjectName("paymentAmount")->findChild<QQuickItem *>("fieldInput");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("text").toString(), "200,00");
    // 300 is more than the debt of 200, so confirming has to show the reason instead of answering.
    // The dialog stays usable, and the same field takes the next amount.
    field->setProperty("text", "300");
    h.click(h.findByObjectName("paymentConfirm"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Borçtan fazla olamaz") != nullptr; }));
    field->setProperty("text", "120,50");
    h.click(h.findByObjectName("paymentConfirm"));
    ASSERT_TRUE(h.waitFor([&] { return h.root()->property("answer").isValid(); }));
    // The comma is the decimal mark, so "120,50" arrives as 120.5. That value is exact in binary,
    // which lets the test compare doubles with plain equality.
    EXPECT_EQ(h.root()->property("answer").toDouble(), 120.5);
}

TEST(CustomerFormScreenQml, ABlankNameShowsTheRequiredMessage)
{
    ScreenFixture f;
    QmlHarness h(QSize(1000, 1400));
    ASSERT_TRUE(h.load("CustomerFormScreen { anchors.fill: parent; embedded: true }"));
    ASSERT_NE(h.findText("Yeni Müşteri"), nullptr);
    EXPECT_NE(h.findText("Ad Soyad"), nullptr);
    // Choosing the corporate type swaps in its own section and name hint. The save that follows
    // therefore tests the required name on the corporate form.
    h.click(h.findByObjectName("type_corporate"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Kurumsal Bilgiler") != nullptr; }));
    EXPECT_NE(h.findText("Şirket veya yetkili adı"), nullptr);
    h.click(h.findByObjectName("saveCustomer"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Müşteri adı zorunludur") != nullptr; }));
    // The message alone would not prove the refusal. The count shows that no customer was written
    // along with it.
    EXPECT_EQ(f.customerCount(), 0);
}

TEST(CustomerFormScreenQml, TheVisitDayChipsFollowTheStoredAndToggledDays)
{
    ScreenFixture f;
    f.session.setWholesale(true);
    f.addCustomer("c1", "Bayi", 0);
    // The days are written straight into the table before the form opens, so the chips must get
    // their first state from the stored text "2,3".
    f.ledger.exec("UPDATE customers SET visit_days = '2,3' WHERE id = 'c1'");
    // Collects the chosen days by asking the chips 1 to 7 in turn. The result is in ascending
    // order whatever the order of the clicks, so it can be compared with a fixed list. A chip that
    // is not there counts as not chosen, so the waits can call this while the form is still being
    // built.
    const auto chosenDays = [](QmlHarness &h) {
        QList<int> days;
        for (int day = 1; day <= 7; ++day) {
            QQuickItem *chip = h.findByObjectName(QStringLiteral("visitDay%1").arg(day));
            if (chip && chip->property("chosen").toBool())
                days << day;
        }
        return days;
    };
    // The first opening starts from 2,3, adds 5, removes 2 and saves 3,5. The second opening
    // builds a new harness and has to show 3,5, which it can take only from the ledger, because
    // the first form is destroyed at the end of its pass.
    for (int opening = 0; opening < 2; ++opening) {
        QmlHarness h(QSize(1000, 1400));
        ASSERT_TRUE(h.load("CustomerFormScreen { anchors.fill: parent; embedded: true;"
                           " customerId: 'c1' }"))
            << h.errors().toStdString();
        const QList<int> stored = opening == 0 ? QList<int> { 2, 3 } : QList<int> { 3, 5 };
        ASSERT_TRUE(h.waitFor([&] { return chosenDays(h) == stored; }))
            << "opening " << opening << ": " << chosenDays(h).size() << " chosen";
        if (opening == 1)
            break;
        h.click(h.findByObjectName("visitDay5"));
        EXPECT_TRUE(h.waitFor([&] { return chosenDays(h) == QList<int> { 2, 3, 5 }; }));
        h.click(h.findByObjectName("visitDay2"));
        EXPECT_TRUE(h.waitFor([&] { return chosenDays(h) == QList<int> { 3, 5 }; }));
        QQuickItem *five = h.findByObjectName("visitDay5");
        EXPECT_EQ(five->property("font").value<QFont>().bold(), true) << "a chosen chip is bold";
        h.click(h.findByObjectName("saveCustomer"));
        // The pass must not end before the row holds "3,5". Otherwise the second form could read
        // the old days.
        ASSERT_TRUE(f.ledger.settleUntil([&] {
            return f.ledger.scalar("SELECT visit_days FROM customers WHERE id = 'c1'", {})
                       .toString()
                == u"3,5";
        }));
    }
}

namespace {

void press(QmlHarness &h, Qt::Key key)
{
    // The key goes to the window, not to an item, so whichever item has the active focus receives
    // it. The focus tests rely on this.
    QTest::keyClick(h.root()->window(), key);
    h.settle();
}

void typeInto(QmlHarness &h, QQuickItem *input, const QString &latin)
{
    // Focus comes first because the keys are sent to the window. The text is not cleared, so new
    // characters join what the field already holds.
    input->forceActiveFocus();
    for (QChar c : latin)
        QTest::keyClick(h.root()->window(), c.toLatin1());
    h.settle();
}

QRectF sceneRect(QQuickItem *item)
{
    // Scene coordinates put items with different parents on one scale, so their rectangles can be
    // compared directly.
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Whether the item lies wholly inside the visible part of the form page.
bool inView(QmlHarness &h, QQuickItem *item)
{
    QQuickItem *page = h.findByObjectName("formPageFlickable");
    // A missing page or item counts as out of view, so a failed lookup cannot pass as visible.
    if (!page || !item)
        return false;
    const QRectF visible = sceneRect(page);
    const QRectF r = sceneRect(item);
    // Only the vertical edges are compared, and touching an edge still counts as inside. With a
    // page from 0 to 600, an item from 560 to 600 is in view and one from 580 to 610 is not.
    return r.top() >= visible.top() && r.bottom() <= visible.bottom();
}

} // namespace

// The add form at the smallest window, scrolled to its end, as a keyboard user finds it.
class CustomerFormKeyboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use
        // nameInput without checking it for null.
        ASSERT_TRUE(h.load("CustomerFormScreen { anchors.fill: parent; embedded: true }"))
            << h.errors().toStdString();
        nameInput = h.findByObjectName("nameField")->findChild<QQuickItem *>("fieldInput");
        ASSERT_NE(nameInput, nullptr);
    }
    void scrollToEnd()
    {
        QQuickItem *flick = h.findByObjectName("formPageFlickable");
        ASSERT_NE(flick, nullptr) << "the form scrolls in a form page";
        // The last scroll position is the content height less the visible height. A form 1400 high
        // in a page of 600 would go to 800.
        flick->setProperty(
            "contentY", flick->property("contentHeight").toDouble() - flick->height());
        h.settle();
        ASSERT_FALSE(inView(h, nameInput)) << "the name must start off-screen for this check";
    }

    // The fixture is declared before the harness on purpose. Members are built in order and
    // destroyed in reverse, so the session and the ledger exist before the screen loads and
    // outlive it.
    ScreenFixture f;
    QmlHarness h { QSize(800, 600) };
    // The item belongs to the loaded form. This pointer is borrowed and must not be used after the
    // harness has gone.
    QQuickItem *nameInput = nullptr;
};

TEST_F(CustomerFormKeyboard, ATooLongNameShowsItsReasonNextToTheFieldScrolledIntoView)
{
    // 201 letters is one more than the limit of 200 named in the message. The text is typed before
    // the scroll, so the field is off-screen when save is clicked and the refused save has to
    // bring it back.
    typeInto(h, nameInput, QString(201, QChar('a')));
    scrollToEnd();
    h.click(h.findByObjectName("saveCustomer"));
    QQuickItem *reason = nullptr;
    ASSERT_TRUE(h.waitFor([&] {
        // The assignment inside the condition keeps the item that was found, so its position can
        // be checked after the wait.
        return (reason = h.findText("Müşteri adı en fazla 200 karakter olabilir")) != nullptr;
    }));
    // The positions are read after the window has settled, because the page may still be moving
    // when the message appears.
    h.settle();
    EXPECT_TRUE(inView(h, reason)) << "the reason is on screen, not below the fold";
    EXPECT_TRUE(inView(h, nameInput));
    EXPECT_TRUE(nameInput->hasActiveFocus()) << "the field in error takes the focus";
    EXPECT_EQ(f.customerCount(), 0);
}

TEST_F(CustomerFormKeyboard, TheRequiredMessageGoesOnceANameIsTyped)
{
    h.click(h.findByObjectName("saveCustomer"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Müşteri adı zorunludur") != nullptr; }));
    // The focus here comes from the refused save. It is checked before typeInto, which would force
    // the focus itself and hide a missing one.
    ASSERT_TRUE(nameInput->hasActiveFocus());
    typeInto(h, nameInput, "Ali");
    // No second save happens in between, so typing by itself has to remove the message.
    EXPECT_EQ(h.findText("Müşteri adı zorunludur"), nullptr);
}

TEST_F(CustomerFormKeyboard, EnterInAFieldSaves)
{
    typeInto(h, nameInput, "Veli");
    // typeInto leaves the focus in the name field, so Return is pressed there, and the save button
    // plays no part.
    press(h, Qt::Key_Return);
    ASSERT_TRUE(h.waitFor([&] { return f.customerCount() == 1; }));
}

TEST_F(CustomerFormKeyboard, TheTypeCardsAreReachedWithTabAndChosenWithSpace)
{
    nameInput->forceActiveFocus();
    // The cards come before the name in the tab order, with the corporate card last. One Backtab
    // from the name reaches it and the next one reaches the individual card.
    press(h, Qt::Key_Backtab);
    QQuickItem *corporate = h.findByObjectName("type_corporate");
    ASSERT_TRUE(corporate->hasActiveFocus()) << "Backtab from the name reaches the last card";
    EXPECT_TRUE(corporate->findChild<QQuickItem *>("focusRing")->isVisible());
    press(h, Qt::Key_Space);
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Kurumsal Bilgiler") != nullptr; }));
    press(h, Qt::Key_Backtab);
    EXPECT_TRUE(h.findByObjectName("type_individual")->hasActiveFocus());
    // The first card was chosen with Space and this one with Return, so both keys are covered. The
    // corporate section going away shows that the choice really changed back.
    press(h, Qt::Key_Return);
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Kurumsal Bilgiler") == nullptr; }));
}

TEST(CustomerListScreenLayout, TheSortMenuFitsItsEntriesAndTheAddButtonCoversNoRow)
{
    ScreenFixture f;
    for (int i = 0; i < 5; ++i)
        f.addCustomer(QStringLiteral("c%1").arg(i), QStringLiteral("Müşteri %1").arg(i), 100 * i);
    // Each size gets a fresh harness over the same five customers, so scroll position and open
    // menus do not carry over.
    for (QSize size : { QSize(800, 600), QSize(1280, 720) }) {
        QmlHarness h(size);
        ASSERT_TRUE(h.load("CustomerListScreen { anchors.fill: parent }"));
        ASSERT_TRUE(h.waitFor([&] { return h.findText("Müşteri 0") != nullptr; }));
        QQuickItem *list = h.findByObjectName("customerList");
        const QRectF button = sceneRect(h.findByObjectName("addCustomerButton"));
        const QRectF listArea = sceneRect(list);
        // The first pass checks the rows at the top of the list. Then the view jumps to the end,
        // and the second pass checks the rows there.
        for (int scroll = 0; scroll < 2; ++scroll) {
            for (QQuickItem *tile :
                list->property("contentItem").value<QQuickItem *>()->childItems()) {
                // Only the part of a tile inside the list area counts. With a list ending at 600,
                // a tile from 560 to 640 is tested as 560 to 600, so a part that is scrolled away
                // cannot fail the check.
                const QRectF shown = sceneRect(tile).intersected(listArea);
                if (tile->isVisible() && !shown.isEmpty()) {
                    EXPECT_FALSE(shown.intersects(button)) << size.width() << "x" << size.height();
                }
            }
            QMetaObject::invokeMethod(list, "positionViewAtEnd");
            h.settle();
        }

        h.click(h.findByObjectName("sortButton"));
        QQuickItem *menu = nullptr;
        ASSERT_TRUE(
            h.waitFor([&] { return (menu = h.findText("Bakiye (Düşük-Yüksek)")) != nullptr; }));
        h.settle();
        // The text found is a label inside the menu entry, so the loop climbs the parents until it
        // meets the entry. The class is matched by name, which needs no private Qt header. An
        // entry narrower than its implicit width would cut its text.
        for (QQuickItem *item = menu; item; item = item->parentItem()) {
            if (item->inherits("QQuickMenuItem")) {
                EXPECT_GE(item->width(), item->implicitWidth()) << "the entry is cut";
                break;
            }
        }
    }
}

TEST(CustomerListScreenKeyboard, TabWalksTheRowsAndEnterOpensTheFocusedOne)
{
    ScreenFixture f;
    f.addCustomer("c1", "Ali Veli", 100);
    f.addCustomer("c2", "Ayşe Kaya", 0);
    QmlHarness h;
    ASSERT_TRUE(h.load("CustomerListScreen { anchors.fill: parent }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Ayşe Kaya") != nullptr; }));
    auto *state = h.root()->findChild<CustomerListScreenState *>();
    ASSERT_NE(state, nullptr);
    // The spy has to be connected before Return is pressed, because it records only the signals
    // sent after it exists.
    QSignalSpy navigated(state, &ScreenStateBase::navigate);
    QQuickItem *list = h.findByObjectName("customerList");

    // The Tab focus reason imitates arriving by keyboard. The list then starts on row 0, from
    // which the rest of the test counts.
    list->forceActiveFocus(Qt::TabFocusReason);
    const int first = list->property("currentIndex").toInt();
    EXPECT_EQ(first, 0);
    press(h, Qt::Key_Tab);
    // The list keeps the active focus while its current index moves, so the rows are walked inside
    // one focus stop.
    EXPECT_TRUE(list->hasActiveFocus());
    EXPECT_EQ(list->property("currentIndex").toInt(), 1) << "Tab moves to the next row";
    QQuickItem *current = list->property("currentItem").value<QQuickItem *>();
    EXPECT_TRUE(current->findChild<QQuickItem *>("focusRing")->isVisible());

    press(h, Qt::Key_Return);
    ASSERT_EQ(navigated.count(), 1);
    EXPECT_EQ(navigated.first().at(0).toString(), "/customers/detail");
    // The expected id is read from the model's row 1 instead of being written as "c2", so the
    // check does not depend on how the list is sorted.
    EXPECT_EQ(navigated.first().at(1).toString(), state->rows()->at(1).id);

    // Row 1 is the last of the two rows, so this Tab has no next row and must hand the focus on.
    press(h, Qt::Key_Tab);
    EXPECT_FALSE(list->hasActiveFocus()) << "Tab after the last row leaves the list";
}

TEST(CustomerListScreenKeyboard, TheMenuKeyOpensTheQuickActionsOfTheCurrentRowMadeOnFirstUse)
{
    ScreenFixture f;
    f.addCustomer("c1", "Ali Veli", 100);
    f.addCustomer("c2", "Ayşe Kaya", 0);
    QmlHarness h;
    ASSERT_TRUE(h.load("CustomerListScreen { anchors.fill: parent }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Ayşe Kaya") != nullptr; }));
    // This must run before the Menu key is pressed, since the sheet exists from then on.
    EXPECT_EQ(h.root()->findChild<QObject *>("customerQuickActions"), nullptr)
        << "the sheet is made when it first opens";
    QQuickItem *list = h.findByObjectName("customerList");
    list->forceActiveFocus(Qt::TabFocusReason);

    press(h, Qt::Key_Menu);
    QObject *sheet = h.root()->findChild<QObject *>("customerQuickActions");
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(h.waitFor([&] { return sheet->property("opened").toBool(); }));
    EXPECT_EQ(sheet->property("row").toInt(), 0);
    EXPECT_NE(h.findText("Mevcut Borç: ₺100,00"), nullptr) << "the row's customer and debt";

    QMetaObject::invokeMethod(sheet, "close");
    // The sheet must be fully hidden before it is opened again. Otherwise the later wait for
    // "opened" could be met by the first opening.
    ASSERT_TRUE(h.waitFor([&] { return !sheet->property("visible").toBool(); }));
    // An open popup can take the focus, so the list gets it back before the next Menu key.
    list->forceActiveFocus(Qt::TabFocusReason);
    list->setProperty("currentIndex", 1);
    press(h, Qt::Key_Menu);
    EXPECT_EQ(h.root()->findChild<QObject *>("customerQuickActions"), sheet)
        << "made once, opened again";
    ASSERT_TRUE(h.waitFor([&] { return sheet->property("opened").toBool(); }));
    EXPECT_EQ(sheet->property("row").toInt(), 1);
    // Row 1 has another customer with no debt, so the first customer's line must be gone. This
    // shows that the reused sheet follows its row.
    EXPECT_EQ(h.findText("Mevcut Borç: ₺100,00"), nullptr);
}

TEST(CustomerDetailScreenQml, ShowsTheCustomerAndOpensTheHistoryOverThePage)
{
    ScreenFixture f;
    f.addCustomer("c1", "Ali Veli", 100, QStringLiteral("05321112233"));
    QmlHarness h;
    ASSERT_TRUE(h.load("CustomerDetailScreen { anchors.fill: parent; customerId: \"c1\" }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Ali Veli") != nullptr; }));
    EXPECT_NE(h.findText("Müşteri Detayı"), nullptr);
    EXPECT_NE(h.findText("Müşteri Borcu"), nullptr);
    EXPECT_NE(h.findText("₺100,00"), nullptr);
    EXPECT_NE(h.findText("WhatsApp ile Hatırlat"), nullptr);
    // The customer has a balance but no ledger entries, so both this page and the history opened
    // next show their empty texts.
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Henüz işlem yok") != nullptr; }));
    h.click(h.findByObjectName("historyRow"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Tahsilat geçmişi") != nullptr; }));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Henüz kayıt yok") != nullptr; }));
}

TEST(CustomerDetailScreenQml, AnUnknownIdSaysTheCustomerWasNotFound)
{
    ScreenFixture f;
    QmlHarness h;
    // The ledger is empty, so the id "yok" matches nothing and the page must say so instead of
    // staying blank.
    ASSERT_TRUE(h.load("CustomerDetailScreen { anchors.fill: parent; customerId: \"yok\" }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Müşteri bulunamadı") != nullptr; }));
}

TEST(CustomerDetailScreenQml, TheBalanceDialogReadsTheTableAndSavesWhatItShows)
{
    ScreenFixture f;
    f.addCustomer("c1", "Ali Veli", 100);
    QmlHarness h(QSize(900, 1200));
    ASSERT_TRUE(h.load("CustomerDetailScreen { anchors.fill: parent; customerId: \"c1\" }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Ali Veli") != nullptr; }));
    h.click(h.findByObjectName("correctBalance"));
    QQuickItem *field = nullptr;
    ASSERT_TRUE(h.waitFor([&] {
        // The field is looked up on each try because the dialog may not have made it yet. One that
        // exists but is still hidden does not count as ready.
        field = h.findByObjectName("balanceField");
        return field && field->isVisible();
    }));
    // The input is read from the field at each use instead of being kept, so the checks below act
    // on the item the field holds at that moment.
    auto input = [&] { return field->property("input").value<QQuickItem *>(); };
    EXPECT_EQ(input()->property("text").toString(), "100,00");
    // The shared helper works on the texts and is told here how this dialog judges one: no value
    // while an error is shown, otherwise the number that parseBalanceCorrection reads from the
    // visible text.
    test::expectMoneyFieldFollowsTheTable(h, input, [&]() -> std::optional<double> {
        if (!field->property("errorText").toString().isEmpty())
            return std::nullopt;
        return parseBalanceCorrection(input()->property("text").toString());
    });

    // What "Güncelle" writes: "1.250" is a debt of ₺1.250, and a leading minus is a credit.
    struct Saved
    {
        const char *typed;
        double balance;
    };
    QObject *dialog = h.root()->findChild<QObject *>(QStringLiteral("balanceDialog"));
    ASSERT_NE(dialog, nullptr);
    // Opens the dialog once the last one has gone, as a person clicks again after it closed.
    const auto reopen = [&] {
        // In the first round the dialog is still open from the checks above, so there is nothing
        // to do. Later rounds wait until it is hidden, then click the button again and wait for it
        // to open.
        if (dialog->property("opened").toBool())
            return true;
        if (!h.waitFor([&] { return !dialog->property("visible").toBool(); }))
            return false;
        h.click(h.findByObjectName("correctBalance"));
        return h.waitFor([&] { return dialog->property("opened").toBool(); });
    };
    // The dot groups thousands and the comma starts the decimals, so "-1.250,50" is -1250.5. Both
    // balances are exact in binary, so the wait can compare them with plain equality.
    for (const Saved &c : { Saved { "1.250", 1250 }, Saved { "-1.250,50", -1250.5 } }) {
        ASSERT_TRUE(reopen()) << c.typed;
        test::typeMoneyText(h, input(), QString::fromUtf8(c.typed));
        // The field must leave the typed text as it is, so the person sees the same text that gets
        // saved.
        EXPECT_EQ(input()->property("text").toString(), QString::fromUtf8(c.typed));
        h.click(h.findByObjectName("balanceSubmit"));
        ASSERT_TRUE(h.waitFor([&] { return f.balanceOf("c1") == c.balance; }))
            << c.typed << " saved as " << f.balanceOf("c1");
    }
    // A refused text keeps the dialog open and the balance as it was.
    ASSERT_TRUE(reopen());
    test::typeMoneyText(h, input(), "1234,56,,");
    h.click(h.findByObjectName("balanceSubmit"));
    EXPECT_TRUE(field->isVisible());
    // The expected wording comes from the shared rule, fed with another text that has a doubled
    // comma, so the test does not repeat the message itself.
    EXPECT_NE(h.findText(moneyInputError("5,,5")), nullptr);
    // The balance is still the one saved in the last round of the loop.
    EXPECT_EQ(f.balanceOf("c1"), -1250.5);
}
