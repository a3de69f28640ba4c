// The add-credit form: the paid-now part as its own payment, the paid-now limit, one sale per
// form however often it is pressed, repeat lines, barcode, preselection and the redirect.

#include "features/ledger/add_credit_form.h"
#include "features/ledger/product_line_rules.h"
#include "features/ledger_screens/screen_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::ScreenFixture;

// Drives the add-credit form directly, without QML, over a fixture that holds the ledger, the
// clock, the settings store and a writer that keeps the credits and payments it is given. A test
// starts the form, waits until loading ends, picks a customer by answering a prompt, ticks
// products and saves; the writer, the balance and the emitted signals then show what happened.
// Loading, saving and barcode lookup finish in the background, so tests wait with settleUntil
// before reading results. The later tests outside the fixture class cover shops without products
// or customers, and the quantity rules.
class AddCreditFormTest : public ::testing::Test
{
protected:
    // Member order matters: the fixture is built before the form and destroyed after it, so the
    // form never outlives what it works on.
    ScreenFixture f;
    AddCreditForm form;
    // Connects to the form in its initialiser, so it has to be declared after the form.
    QSignalSpy closed { &form, &ScreenStateBase::closeRequested };

    void SetUp() override
    {
        f.addCustomer("c1", "Ayşe", 0, QStringLiteral("0532 111 22 33"));
        f.addProduct("p1", "Çay", 40);
        // Price 20, stock 3 and a barcode. The stock and barcode tests rely on these numbers.
        f.addProduct("p2", "Şeker", 20, 3, QStringLiteral("8690001"));
    }
    // A failed ASSERT in a helper leaves the helper, not the test that called it, so a form stuck
    // in loading also shows up as later failures in the test.
    void startForm()
    {
        form.start();
        ASSERT_TRUE(f.ledger.settleUntil([&] { return form.view() != AddCreditForm::Loading; }));
    }
    // Answers the picker prompt with the kind of map the picker would return, so no dialog is
    // needed. The balance of 0 matches the customer added in SetUp.
    void chooseAyse()
    {
        form.chooseCustomer();
        ASSERT_EQ(form.prompts()->kind(), "customerPicker");
        form.prompts()->answer(QVariantMap { { "id", "c1" }, { "name", "Ayşe" }, { "balance", 0.0 },
            { "phone", "0532 111 22 33" } });
    }
};

TEST_F(AddCreditFormTest, PaidNowEqualToTheTotalWritesTheCreditAndAPaymentNettingToZero)
{
    startForm();
    ASSERT_EQ(form.view(), AddCreditForm::Form);
    chooseAyse();
    form.setSelected("p1", true);
    form.setSelected("p2", true);
    // The edited price replaces the stored 40 for this line: 80 for Çay plus 20 for Şeker gives
    // the total of 100.
    form.setUnitPriceText("p1", "80");
    EXPECT_EQ(form.total(), 100.0);
    form.setPaidNowText("100");
    EXPECT_EQ(form.remainingText(), "Kalan veresiye: ₺0,00");
    form.setPaymentMethod("card");
    form.save();
    // The sheet appears once the writes are done, so waiting for it makes the recorded credit and
    // payment ready to read.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return form.prompts()->kind() == "postSave"; }));
    // ASSERT rather than EXPECT, because the next line indexes the list and an empty one must end
    // the test first.
    ASSERT_EQ(f.writer->credits.size(), 1);
    const CreditSaleInput credit = f.writer->credits[0];
    ASSERT_EQ(credit.lines.size(), 2);
    EXPECT_EQ(credit.lines[0].productName, "Çay");
    EXPECT_EQ(credit.lines[0].unitPrice, 80.0);
    EXPECT_EQ(credit.lines[1].unit, "adet");
    // The form hands its own sale id to the writer; the sheet below must carry the same id, so
    // both speak of the same sale.
    EXPECT_TRUE(credit.saleId.has_value());
    ASSERT_EQ(f.writer->payments.size(), 1);
    EXPECT_EQ(f.writer->payments[0].amount, 100.0);
    EXPECT_EQ(f.writer->payments[0].paymentMethod, "card");
    EXPECT_EQ(f.writer->payments[0].note, "Veresiye anında peşin ödeme");
    // The credit adds 100 and the payment takes 100 off, so the balance is back at its starting 0.
    EXPECT_EQ(f.balanceOf("c1"), 0.0);
    const QVariantMap sheet = form.prompts()->current();
    EXPECT_EQ(sheet.value("amount").toDouble(), 100.0);
    EXPECT_EQ(sheet.value("newBalance").toDouble(), 0.0);
    EXPECT_EQ(sheet.value("saleId"), *credit.saleId);
    // The spy has to exist before the answer, since the close and navigate signals are checked
    // right after it with no waiting in between.
    QSignalSpy navigated(&form, &ScreenStateBase::navigate);
    form.prompts()->answer("devam");
    ASSERT_EQ(closed.count(), 1);
    // The close request carries true as its result, which tells the opener that something was
    // saved.
    EXPECT_EQ(closed.first().first(), QVariant(true));
    ASSERT_EQ(navigated.count(), 1);
    EXPECT_EQ(navigated.first().at(0), "/transactions/add");
}

TEST_F(AddCreditFormTest, PaidNowAboveTheTotalStopsTheSave)
{
    struct Case
    {
        const char *typed;
        const char *error;
    };
    // A comma before three digits is neither kuruş nor a Turkish group: refused, not rounded.
    const char *refused = "Tutar okunamadı: 1.250 ya da 12,50 gibi yazın";
    // Each text is checked against a total of 100. Exactly the total passes, and so does an empty
    // field, which means nothing is paid now. A negative amount can be read but is not valid, so
    // it gets a different message from text that cannot be read.
    for (const Case c : { Case { "100,01", "Toplam tutardan fazla olamaz" },
             Case { "100,004", refused }, Case { "100,00", "" }, Case { "", "" },
             Case { "-1", "Geçerli bir tutar girin" }, Case { "x", refused } })
        EXPECT_EQ(
            AddCreditForm::paidNowRule(QString::fromUtf8(c.typed), 100), QString::fromUtf8(c.error))
            << c.typed;
    startForm();
    chooseAyse();
    form.setSelected("p1", true);
    // 2.5 pieces at 40 make a total of 100, so the 100,01 typed next is one kuruş too much.
    form.setQuantity("p1", 2.5);
    form.setPaidNowText("100,01");
    form.save();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !form.saving(); }));
    EXPECT_EQ(form.paidNowError(), "Toplam tutardan fazla olamaz");
    // The limit is checked before anything is written: the credit must not go through without its
    // payment, so both lists stay empty.
    EXPECT_TRUE(f.writer->credits.isEmpty());
    EXPECT_TRUE(f.writer->payments.isEmpty());
}

TEST_F(AddCreditFormTest, ADoublePressAndARetryAfterAFailureWriteOneSale)
{
    startForm();
    chooseAyse();
    form.setSelected("p1", true);
    // Fails one write and then clears itself: the second round of saves below succeeds without
    // resetting it.
    f.writer->failNext = QStringLiteral("Veresiye satışı oluşturulamadı");
    form.save();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !form.saving(); }));
    EXPECT_EQ(SnackBars::instance().message(), "Veresiye satışı oluşturulamadı");
    EXPECT_EQ(form.lineCount(), 1) << "the input stays for another try";

    // Three presses with no event processing between them, so the later two arrive before the
    // first save can have finished in the background.
    form.save();
    form.save();
    form.save();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return form.prompts()->kind() == "postSave"; }));
    form.prompts()->answer(QVariant());
    ASSERT_EQ(f.writer->credits.size(), 1);
    // One Çay at 40. A second sale slipping through would make it 80.
    EXPECT_EQ(f.balanceOf("c1"), 40.0);
}

TEST_F(AddCreditFormTest, EnteredInputGuardsLeavingUntilTheCreditIsWritten)
{
    startForm();
    chooseAyse();
    EXPECT_FALSE(form.guardActive()) << "a chosen customer and the default due date are no input";
    // A note of blanks counts as no input, so leaving the form asks nothing.
    form.setNote("  ");
    EXPECT_FALSE(form.guardActive());
    form.setNote("eski borç");
    EXPECT_TRUE(form.guardActive());
    // Clears the note before the next field is tried, so that the guard seen there comes from the
    // paid-now text alone.
    form.setNote("");
    form.setPaidNowText("10");
    EXPECT_TRUE(form.guardActive());
    form.setPaidNowText("");
    EXPECT_FALSE(form.guardActive());
    form.setSelected("p1", true);
    EXPECT_TRUE(form.guardActive());

    f.writer->failNext = QStringLiteral("Veresiye satışı oluşturulamadı");
    form.save();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !form.saving(); }));
    EXPECT_TRUE(form.guardActive()) << "a failed write keeps the lines and the guard";

    form.save();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return form.prompts()->kind() == "postSave"; }));
    EXPECT_FALSE(form.guardActive()) << "the credit is in the ledger; the sheet's answer leaves";
}

TEST_F(AddCreditFormTest, MissingCustomerOrLinesAreNamed)
{
    startForm();
    // With neither customer nor lines the customer is named first, as an error on its field. The
    // missing lines are reported on the next try, through the snack bar.
    form.save();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !form.saving(); }));
    EXPECT_EQ(form.customerError(), "Lütfen bir müşteri seçin");
    chooseAyse();
    EXPECT_FALSE(form.canSave());
    // Calls save although canSave is false: a press that gets through must still explain what is
    // missing and write nothing.
    form.save();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !form.saving(); }));
    EXPECT_EQ(SnackBars::instance().message(), "Lütfen en az bir ürün ekleyin");
    EXPECT_TRUE(f.writer->credits.isEmpty());
}

TEST_F(AddCreditFormTest, RepeatLinesAndPreselectionLookInTheDatabase)
{
    // The number is padded to two digits, so text order equals number order. Together with Ayşe
    // these 25 names sort before Zeki, which places Zeki 27th, where a lookup among just the first
    // few names of the list would miss it.
    for (int i = 0; i < 25; ++i)
        f.addCustomer(
            QStringLiteral("a%1").arg(i), QStringLiteral("Aaa %1").arg(i, 2, 10, QChar('0')));
    f.addCustomer("zz", "Zeki");
    // The preselected customer and the repeat lines are set before the form starts, as they are
    // taken up while it loads.
    form.setCustomerId("zz");
    // Four kinds of entry: a full one, an id that no longer exists, one without a quantity, which
    // becomes 1, and a value that is no map, which is skipped.
    form.setRepeatLines({ QVariantMap { { "productId", "p2" }, { "quantity", 3 } },
        QVariantMap { { "productId", "gone" } }, QVariantMap { { "productId", "p1" } },
        QVariant("not a map") });
    startForm();
    EXPECT_EQ(form.customer().value("name"), "Zeki") << "the 27th customer is preselected";
    EXPECT_EQ(form.lineCount(), 2);
    // Three Şeker at 20 plus one Çay at 40 make 100.
    EXPECT_EQ(form.total(), 3 * 20.0 + 40.0);
    // The count covers the product that is gone. The entry that is no map is left out without
    // being counted.
    EXPECT_EQ(SnackBars::instance().message(), "1 ürün artık mevcut değil ve eklenmedi");
    EXPECT_FALSE(form.products()->rows()[1].stockShort);
}

TEST_F(AddCreditFormTest, ACustomerOfAnotherBusinessIsNotPreselected)
{
    // The customer does exist in the database, but under another user and business. A lookup by id
    // alone would find it, so the form has to check the business too.
    f.addCustomer("x1", "Yabancı", 0, std::nullopt, "u2", "b2");
    form.setCustomerId("x1");
    startForm();
    EXPECT_TRUE(form.customer().isEmpty());
}

TEST_F(AddCreditFormTest, ABarcodeAddsOneMoreOrSearches)
{
    startForm();
    form.setSelected("p2", true);
    // A price other than the stored 20, so that a scan which reloaded the product's price would be
    // noticed.
    form.setUnitPriceText("p2", "25");
    form.applyBarcode("8690001");
    ASSERT_TRUE(
        f.ledger.settleUntil([&] { return SnackBars::instance().message() == "Şeker eklendi"; }));
    const CreditProductRow row = form.products()->rows()[form.products()->indexOf("p2")];
    // Ticking gave 1 and the scan adds 1 to the same line instead of starting a second one.
    EXPECT_EQ(row.quantity, 2.0);
    EXPECT_EQ(row.unitPrice, 25.0) << "a scan keeps the edited price";
    form.applyBarcode("777");
    ASSERT_TRUE(f.ledger.settleUntil(
        [&] { return SnackBars::instance().message() == "Bu barkodla kayıtlı ürün bulunamadı"; }));
    // An unknown barcode is put into the search field, which empties the product list but leaves
    // the ticked line in place.
    EXPECT_EQ(form.searchText(), "777");
    EXPECT_EQ(form.lineCount(), 1);
    EXPECT_EQ(form.productsEmptyText(), "Ürün bulunamadı");
}

TEST_F(AddCreditFormTest, LinesKeepTheOrderOfAddingAndStockShortShows)
{
    startForm();
    form.setSelected("p2", true);
    form.setSelected("p1", true);
    // Unticking removes the line and ticking again appends it at the end: Şeker, Çay becomes Çay,
    // then Çay, Şeker. The saved credit must follow that order.
    form.setSelected("p2", false);
    form.setSelected("p2", true);
    // Four of a product with a stock of 3. The save below still goes through, as short stock does
    // not block a sale.
    form.setQuantity("p2", 4);
    chooseAyse();
    form.save();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return form.prompts()->kind() == "postSave"; }));
    ASSERT_EQ(f.writer->credits[0].lines.size(), 2);
    EXPECT_EQ(f.writer->credits[0].lines[0].productName, "Çay");
    EXPECT_EQ(f.writer->credits[0].lines[1].productName, "Şeker");
}

TEST_F(AddCreditFormTest, TheDefaultDueDateComesFromTheSettings)
{
    startForm();
    // Exact equality works because the fixture's clock stands still unless a test moves it.
    EXPECT_EQ(form.dueDate(), f.clock.now().addDays(30)) << "nothing stored: 30 days";
    form.setDueDate(QDateTime(QDate(2025, 3, 5), QTime(0, 0)));
    EXPECT_EQ(form.dueDateText(), "5.3.2025");

    // Stored days, none for "0", and the fallback for a store that cannot be read.
    struct Case
    {
        std::optional<QString> stored;
        bool failReads;
        // Empty means the form starts with no due date at all.
        std::optional<int> expectedDays;
    };
    // Text that is no number falls back to 30 days just like a missing setting. The last case
    // stores a valid 7 but cannot read it, so 30 there proves that the failed read was handled.
    const Case cases[] = {
        { QStringLiteral("7"), false, 7 },
        { QStringLiteral("0"), false, std::nullopt },
        { QStringLiteral("abc"), false, 30 },
        { QStringLiteral("7"), true, 30 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.value_or("<none>").toStdString());
        // Reads work again while the value is stored; the failure is switched on just before the
        // form starts.
        f.settingsStore->failReads = false;
        if (c.stored)
            f.settingsStore->write(SettingsService::defaultDueDaysKey, *c.stored);
        f.settingsStore->failReads = c.failReads;
        // A new form for each case, because the default date is worked out when a form starts and
        // the fixture's own form already has one.
        AddCreditForm other;
        other.start();
        ASSERT_TRUE(f.ledger.settleUntil([&] { return other.view() != AddCreditForm::Loading; }));
        if (c.expectedDays) {
            EXPECT_EQ(other.dueDate(), f.clock.now().addDays(*c.expectedDays));
        } else {
            // An invalid date stands for no due date, and its text is empty.
            EXPECT_FALSE(other.dueDate().isValid());
            EXPECT_EQ(other.dueDateText(), "");
        }
    }
}

// Does not use the fixture class, whose SetUp adds two products: the hand-over needs a customer in
// a shop without any.
TEST(AddCreditRedirect, CustomersWithoutProductsHandOverToQuickEntryOnce)
{
    ScreenFixture f;
    f.addCustomer("c1", "Ayşe");
    AddCreditForm form;
    QSignalSpy replaced(&form, &ScreenStateBase::replaceRoute);
    form.setCustomerId("c1");
    form.start();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return replaced.count() == 1; }));
    EXPECT_EQ(replaced.first().at(0), "/transactions/quick");
    EXPECT_EQ(replaced.first().at(1), "c1");

    // A second fixture while the first still lives. The form created after it sees the empty
    // ledger and not Ayşe, so it ends on the empty view.
    ScreenFixture empty;
    AddCreditForm none;
    none.start();
    ASSERT_TRUE(empty.ledger.settleUntil([&] { return none.view() != AddCreditForm::Loading; }));
    EXPECT_EQ(none.view(), AddCreditForm::NoCustomersNoProducts);
}

TEST(ProductLineRules, QuantityInputAndButtons)
{
    // Everything from the second separator on is cut, so 1.2.3 becomes 1.2 and not 1.23. Letters
    // are dropped, while a comma stays as it was typed.
    EXPECT_EQ(filterQuantityText("1.2.3"), "1.2");
    EXPECT_EQ(filterQuantityText("2,5kg"), "2,5");
    EXPECT_EQ(readQuantityInput("2,5"), 2.5);
    // Zero is no quantity. It reads as nothing, like an empty field or a lone comma.
    EXPECT_EQ(readQuantityInput("0"), std::nullopt);
    EXPECT_EQ(readQuantityInput(""), std::nullopt);
    EXPECT_EQ(readQuantityInput(","), std::nullopt);
    // The minus button stops at 1, but any quantity above it, such as 1.5, can still go down.
    EXPECT_FALSE(quantityCanDecrease(1));
    EXPECT_TRUE(quantityCanDecrease(1.5));
    // Stock comes first, then the wanted quantity. Selling exactly what is left is not short.
    EXPECT_TRUE(stockShort(3, 4));
    EXPECT_FALSE(stockShort(3, 3));
}

TEST_F(AddCreditFormTest, EachChangeAnnouncesOnlyWhatItChanged)
{
    startForm();
    chooseAyse();
    form.setSelected("p1", true);
    // The spies are created after the customer and the line are set, so their counts start at zero
    // and cover just the changes below.
    QSignalSpy customer { &form, &AddCreditForm::customerChanged };
    QSignalSpy lineCount { &form, &AddCreditForm::lineCountChanged };
    QSignalSpy total { &form, &AddCreditForm::totalChanged };
    QSignalSpy paidNowText { &form, &AddCreditForm::paidNowTextChanged };
    QSignalSpy hasPaidNow { &form, &AddCreditForm::hasPaidNowChanged };
    QSignalSpy remaining { &form, &AddCreditForm::remainingTextChanged };
    QSignalSpy guard { &form, &AddCreditForm::guardActiveChanged };
    QSignalSpy view { &form, &AddCreditForm::viewChanged };

    // Typing "1", "12" in the paid-now field: its text each time, the remaining line each time,
    // the method row once (it appears at the first digit); nothing of the lines or the customer.
    form.setPaidNowText("1");
    form.setPaidNowText("12");
    // The same text again must not emit anything, which is why the counts below are 2 and not 3.
    form.setPaidNowText("12");
    EXPECT_EQ(paidNowText.count(), 2);
    EXPECT_EQ(remaining.count(), 2);
    EXPECT_EQ(hasPaidNow.count(), 1);
    EXPECT_EQ(guard.count(), 0) << "the ticked line already guarded the form";
    EXPECT_EQ(customer.count(), 0);
    EXPECT_EQ(lineCount.count(), 0);
    EXPECT_EQ(total.count(), 0);

    // A new quantity moves the total and the remaining line, not the line count.
    remaining.clear();
    // The total goes from 40 to 80 and, with 12 paid now, the remaining amount from 28 to 68.
    form.setQuantity("p1", 2);
    EXPECT_EQ(total.count(), 1);
    EXPECT_EQ(remaining.count(), 1);
    EXPECT_EQ(lineCount.count(), 0);
    EXPECT_EQ(view.count(), 0);
    EXPECT_EQ(customer.count(), 0);
}

TEST_F(AddCreditFormTest, ALineChangeUpdatesItsOwnRowInPlace)
{
    startForm();
    CreditProductListModel &products = *form.products();
    ASSERT_EQ(products.count(), 2);
    QSignalSpy reset { &products, &QAbstractItemModel::modelReset };
    QSignalSpy dataChanged { &products, &QAbstractItemModel::dataChanged };
    const int p2 = products.indexOf("p2");

    form.setSelected("p2", true);
    form.setQuantity("p2", 4); // stock is 3
    EXPECT_EQ(reset.count(), 0);
    // One change for the tick and one for the quantity. A reset would make a view rebuild all its
    // rows, losing scroll position and focus.
    ASSERT_EQ(dataChanged.count(), 2);
    for (const auto &change : dataChanged)
        EXPECT_EQ(change.at(0).toModelIndex().row(), p2);

    // What a delegate reads through the roles.
    const QModelIndex index = products.index(p2);
    const QHash<int, QByteArray> roles = products.roleNames();
    // Looks the role up by its name, as QML does. QHash::key returns 0 for an unknown name, so a
    // renamed role would read the display role and fail the checks.
    const auto role = [&](const QByteArray &name) { return products.data(index, roles.key(name)); };
    EXPECT_EQ(role("productId").toString(), "p2");
    EXPECT_EQ(role("selected").toBool(), true);
    EXPECT_EQ(role("quantity").toDouble(), 4.0);
    EXPECT_EQ(role("stockShort").toBool(), true);
    // Four at 20 each.
    EXPECT_EQ(role("lineTotalText").toString(), "₺80,00");
    EXPECT_EQ(role("barcode").toString(), "8690001");

    form.setSelected("p2", false);
    EXPECT_EQ(role("selected").toBool(), false);
    // The 4 typed earlier is not kept on the unticked row; with 1 against a stock of 3 the
    // shortage mark goes as well.
    EXPECT_EQ(role("quantity").toDouble(), 1.0) << "an unticked card shows its defaults again";
    EXPECT_EQ(role("stockShort").toBool(), false);
}

TEST_F(AddCreditFormTest, TheCustomerFieldShowsTheNameAndADebtInTheBusinessMoney)
{
    startForm();
    EXPECT_EQ(form.customerName(), "");
    EXPECT_FALSE(form.customerOwes());
    // A balance is a debt when it is still above zero after rounding to kuruş: 0.004 shows as
    // ₺0,00 and is none. A negative balance is money in the customer's favour, shown with its sign
    // but not as owed.
    struct
    {
        double balance;
        bool owes;
        const char *text;
    } cases[] = { { 0, false, "₺0,00" }, { 12.5, true, "₺12,50" }, { 0.004, false, "₺0,00" },
        { -3, false, "-₺3,00" } };
    for (const auto &c : cases) {
        // A new spy each round, so the wait needs a fresh signal. The customer stays the same and
        // the balance alone differs, which must be announced too.
        QSignalSpy customer { &form, &AddCreditForm::customerChanged };
        form.chooseCustomer();
        form.prompts()->answer(
            QVariantMap { { "id", "c1" }, { "name", "Ayşe" }, { "balance", c.balance } });
        ASSERT_TRUE(f.ledger.settleUntil([&] { return customer.count() > 0; })) << c.balance;
        EXPECT_EQ(form.customerName(), "Ayşe");
        EXPECT_EQ(form.customerOwes(), c.owes) << c.balance;
        EXPECT_EQ(form.customerBalanceText(), c.text) << c.balance;
    }
}

TEST_F(AddCreditFormTest, WithProductsTheFormStaysAndANewProductBecomesALine)
{
    QSignalSpy replaced(&form, &ScreenStateBase::replaceRoute);
    QSignalSpy navigated(&form, &ScreenStateBase::navigate);
    startForm();
    // Lets any background work finish, so that a late hand-over would be counted as well.
    f.ledger.settle();
    EXPECT_EQ(form.view(), AddCreditForm::Form);
    EXPECT_EQ(replaced.count(), 0) << "products exist: no hand-over to quick entry";

    form.newProduct();
    ASSERT_EQ(navigated.count(), 1);
    EXPECT_EQ(navigated.at(0).at(0).toString(), "/products/add");

    // The add form saved "Un" and answered its id: the product is listed and is a line.
    f.addProduct("p9", "Un", 35);
    form.routeClosed("/products/add", QStringLiteral("p9"));
    ASSERT_TRUE(f.ledger.settleUntil([&] { return form.lineCount() == 1; }));
    // The new product is listed first, ahead of Çay and Şeker, although its name sorts after
    // theirs.
    EXPECT_EQ(form.products()->rows().first().product.id, "p9");
    EXPECT_TRUE(form.products()->rows().first().selected);
    EXPECT_EQ(form.total(), 35.0);

    // Dismissed (no answer), or a page that is not the add form: the lines stay as they are.
    struct Case
    {
        const char *route;
        QVariant result;
    };
    // A missing answer, an empty id, a real product id from another page, and an id that no
    // product has.
    const Case cases[] = { { "/products/add", QVariant() }, { "/products/add", QString() },
        { "/products/detail", QStringLiteral("p1") }, { "/products/add", QStringLiteral("yok") } };
    for (const auto &c : cases) {
        form.routeClosed(QString::fromUtf8(c.route), c.result);
        // Nothing is expected to change, so there is no condition to wait for; the background work
        // is run to its end instead.
        f.ledger.settle();
        EXPECT_EQ(form.lineCount(), 1) << c.route << " " << c.result.toString().toStdString();
    }
    EXPECT_EQ(replaced.count(), 0);
}

TEST(AddCreditRedirect, AProductAddedFromTheEmptyScreenOpensTheFormInsteadOfQuickEntry)
{
    // No customer, no product: "Ürün Ekle" adds one, and the screen then asks only for a
    // customer; once a customer is added too, the form shows and nothing hands over.
    ScreenFixture f;
    AddCreditForm form;
    QSignalSpy replaced(&form, &ScreenStateBase::replaceRoute);
    form.start();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return form.view() != AddCreditForm::Loading; }));
    ASSERT_EQ(form.view(), AddCreditForm::NoCustomersNoProducts);
    f.addProduct("p1", "Çay", 40);
    // The product is already in the database, as it would be when the add page closes; the form
    // gets its id alone and has to read the rest.
    form.routeClosed("/products/add", QStringLiteral("p1"));
    ASSERT_TRUE(f.ledger.settleUntil([&] { return form.view() == AddCreditForm::NoCustomers; }));
    f.addCustomer("c1", "Ayşe");
    // The customer is stored first, then the prompt is answered with its id and name, in the order
    // a real add dialog would produce.
    form.newCustomer();
    form.prompts()->answer(QVariantMap { { "id", "c1" }, { "name", "Ayşe" } });
    ASSERT_TRUE(f.ledger.settleUntil([&] { return form.view() == AddCreditForm::Form; }));
    // The product the add page answered is read in the background: wait for its line.
    EXPECT_TRUE(f.ledger.settleUntil([&] { return form.lineCount() == 1; }));
    f.ledger.settle();
    EXPECT_EQ(replaced.count(), 0);
}

TEST(AddCreditRedirect, ACustomerAddedToAShopWithoutProductsHandsOverOnce)
{
    // Before, the screen stayed on a spinner for ever: the hand-over only ran at the start.
    ScreenFixture f;
    AddCreditForm form;
    QSignalSpy replaced(&form, &ScreenStateBase::replaceRoute);
    form.start();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return form.view() != AddCreditForm::Loading; }));
    f.addCustomer("c1", "Ayşe");
    form.newCustomer();
    form.prompts()->answer(QVariantMap { { "id", "c1" }, { "name", "Ayşe" } });
    ASSERT_TRUE(f.ledger.settleUntil([&] { return replaced.count() == 1; }));
    EXPECT_EQ(replaced.first().at(0), "/transactions/quick");
    EXPECT_EQ(replaced.first().at(1), "c1");
    // Another page closes while the shop still has a customer and no products, the state that
    // caused the hand-over. It must not run a second time.
    form.routeClosed("/products/add", QVariant());
    f.ledger.settle();
    EXPECT_EQ(replaced.count(), 1);
}
