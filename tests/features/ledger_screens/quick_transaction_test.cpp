// The quick transaction screen's state: saves of a debt and a payment, the banner with the
// balance read back, the lines and quick amounts, the customer choice and collection mode.

#include "features/ledger/quick_customer_picker_rules.h"
#include "features/ledger/quick_customer_picker_state.h"
#include "features/ledger/quick_transaction_state.h"
#include "features/ledger_screens/screen_fixture.h"
#include "support/configured_backend.h"
#include "ui/snack_bars.h"

#include <QSignalSpy>

#include <functional>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::ScreenFixture;

// Drives the state behind quick entry without any QML: a test sets inputs, calls an action and
// lets the fixture's ledger settle until the state or the recording writer shows the result. Where
// an action needs a choice, the state opens a prompt of a named kind and goes on only when the
// test answers it, sometimes with a second prompt. Signals for navigation and closing are caught
// with spies made before the action that emits them.
class QuickTransactionTest : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse, so the fixture is there before the
    // state and outlives it.
    ScreenFixture f;
    QuickTransactionState state;

    // The customer must already be in the fixture, and the id is set before start. A failed ASSERT
    // leaves only this helper, so the calling test would still run on.
    void startWith(const QString &customerId)
    {
        state.setCustomerId(customerId);
        state.start();
        ASSERT_TRUE(f.ledger.settleUntil([&] { return state.hasCustomer(); }));
    }
};

TEST_F(QuickTransactionTest, ADebtWithoutProductsIsOneVeresiyeLineAndTheBannerShowsTheStoredBalance)
{
    f.addCustomer("c1", "Ayşe", 20);
    startWith("c1");
    EXPECT_EQ(state.balanceLine(), "Mevcut borç: ₺20,00");
    EXPECT_FALSE(state.canSave());
    state.addQuickAmount(250);
    // Quick amounts add to what the field holds, 250 and 250 making 500, whereas setAmountText
    // replaces it.
    state.addQuickAmount(250);
    EXPECT_EQ(state.amountText(), "500");
    state.setAmountText("150,50");
    EXPECT_EQ(state.amount(), 150.5);
    EXPECT_TRUE(state.canSave());
    state.saveDebt();
    state.saveDebt(); // a second press while saving does nothing
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !state.lastMessage().isEmpty(); }));
    // One credit from two calls: the second saveDebt came before the first had settled.
    ASSERT_EQ(f.writer->credits.size(), 1);
    const CreditSaleInput r = f.writer->credits[0];
    // Without products the amount itself becomes the single line, with neither product id nor
    // unit, and so there is no stock to track.
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_EQ(r.lines[0].productName, "Veresiye");
    EXPECT_FALSE(r.lines[0].productId.has_value());
    EXPECT_EQ(r.lines[0].unitPrice, 150.5);
    EXPECT_FALSE(r.lines[0].unit.has_value());
    EXPECT_FALSE(r.trackStock);
    EXPECT_FALSE(r.saleId.has_value());
    EXPECT_FALSE(r.dueDate.has_value());
    EXPECT_EQ(r.note, "Hızlı kayıt");
    // The stored debt of 20 plus 150,50 gives the 170,50 in the banner.
    EXPECT_EQ(state.lastMessage(), "₺150,50 borç yazıldı — Ayşe: toplam borç ₺170,50");
    EXPECT_TRUE(state.lastWasCredit());
    EXPECT_TRUE(state.amountText().isEmpty());
    EXPECT_TRUE(state.hasCustomer()) << "the customer stays for the next entry";
}

TEST_F(QuickTransactionTest, ACardPaymentAsksTheMethodAndItsBannerNamesIt)
{
    f.addCustomer("c1", "Ayşe", 150);
    startWith("c1");
    state.setAmountText("50");
    state.savePayment();
    // The method prompt is open as soon as savePayment returns, so no settling is needed before
    // the answer; the payment is written after it.
    ASSERT_EQ(state.prompts()->kind(), "paymentMethod");
    state.prompts()->answer("card");
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !state.lastMessage().isEmpty(); }));
    EXPECT_EQ(f.writer->payments[0].paymentMethod, "card");
    // The debt of 150 less the 50 paid leaves 100.
    EXPECT_EQ(state.lastMessage(), "Kredi kartı · ₺50,00 ödeme alındı — Ayşe: kalan borç ₺100,00");
    EXPECT_FALSE(state.lastWasCredit());
    state.dismissBanner();
    EXPECT_TRUE(state.lastMessage().isEmpty());
}

TEST_F(QuickTransactionTest, ProductLinesWinOverTheTypedAmount)
{
    f.addCustomer("c1", "Ayşe");
    startWith("c1");
    state.setAmountText("999");
    state.addProductLine(
        { { "id", "p1" }, { "name", "Çay" }, { "salePrice", 12.5 }, { "unit", "paket" } });
    state.addProductLine(
        { { "id", "p1" }, { "name", "Çay" }, { "salePrice", 12.5 }, { "unit", "paket" } });
    // Adding the same product twice gave one row of quantity 2, and this makes it 3. The amount is
    // 3 × 12,50 = 37,50, and the text says one product because it counts rows, not pieces.
    state.increment(0);
    EXPECT_EQ(state.lines()->rows()[0].quantityText, "3");
    EXPECT_EQ(state.amount(), 37.5);
    EXPECT_EQ(state.linesAmountText(), "₺37,50 (1 ürün)");
    state.saveDebt();
    // Both conditions are awaited: a credit in the writer does not yet mean that the state has
    // cleared its lines and amount, which the checks below read.
    ASSERT_TRUE(
        f.ledger.settleUntil([&] { return f.writer->credits.size() == 1 && !state.saving(); }));
    EXPECT_TRUE(f.writer->credits[0].trackStock);
    EXPECT_EQ(f.writer->credits[0].lines[0].unit, "paket");
    EXPECT_EQ(state.lines()->count(), 0);
    EXPECT_TRUE(state.amountText().isEmpty()) << "the hidden typed amount is cleared too";

    state.addProductLine(
        { { "id", "p2" }, { "name", "Şeker" }, { "salePrice", 10.0 }, { "unit", "kg" } });
    // The row stands at quantity 1, so taking one away removes it and never leaves a row at zero.
    state.decrement(0);
    EXPECT_EQ(state.lines()->count(), 0);
}

TEST_F(QuickTransactionTest, ACustomerOfAnotherBusinessIsIgnoredAndAFailureKeepsTheInput)
{
    f.addCustomer("x1", "Yabancı", 0, std::nullopt, "u2", "b2");
    f.addCustomer("c1", "Ayşe");
    state.setCustomerId("x1");
    state.start();
    // One recent customer means the list has loaded without the other business's x1. The extra
    // settle gives a wrong selection time to show up before its absence is checked.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return state.recentCustomers()->count() == 1; }));
    f.ledger.settle();
    EXPECT_FALSE(state.hasCustomer());
    state.chooseRecent(0);
    state.setAmountText("10");
    // The writer fails its next write with this text, which must reach the snack bar as it is,
    // while the typed 10 stays for another try.
    f.writer->failNext = QStringLiteral("Veresiye satışı oluşturulamadı");
    state.saveDebt();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !state.saving(); }));
    EXPECT_EQ(SnackBars::instance().message(), "Veresiye satışı oluşturulamadı");
    EXPECT_EQ(state.amountText(), "10");
}

TEST_F(QuickTransactionTest, EnteredInputGuardsLeavingUntilItIsWritten)
{
    f.addCustomer("c1", "Ayşe");
    startWith("c1");
    EXPECT_FALSE(state.guardActive()) << "a chosen customer alone is no input";

    struct Step
    {
        const char *what;
        std::function<void()> act;
        bool guarded;
    };
    // The steps run in order on the same state and each leaves its effect to the next. That is why
    // every input is followed by its removal: a guard left standing would show there, and two
    // inputs at once would hide which of them raised it.
    const Step steps[] = {
        { "blank amount", [&] { state.setAmountText("  "); }, false },
        { "typed amount", [&] { state.setAmountText("150"); }, true },
        { "amount erased", [&] { state.setAmountText(""); }, false },
        { "quick amount", [&] { state.addQuickAmount(250); }, true },
        { "amount erased again", [&] { state.setAmountText(""); }, false },
        { "note", [&] { state.setNote("süt"); }, true },
        { "note erased", [&] { state.setNote(""); }, false },
        { "product line",
            [&] {
                state.addProductLine({ { "id", "p1" }, { "name", "Çay" }, { "salePrice", 5.0 } });
            },
            true },
        { "line removed", [&] { state.decrement(0); }, false },
    };
    for (const Step &step : steps) {
        step.act();
        EXPECT_EQ(state.guardActive(), step.guarded) << step.what;
    }

    state.setAmountText("40");
    f.writer->failNext = QStringLiteral("Kaydedilemedi");
    state.saveDebt();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !state.saving(); }));
    EXPECT_TRUE(state.guardActive()) << "a failed write keeps the input and the guard";

    // The failure served for one write only, so the kept amount of 40 goes through now without
    // being typed again, and only this success lowers the guard.
    state.saveDebt();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !state.lastMessage().isEmpty(); }));
    EXPECT_FALSE(state.guardActive()) << "the written entry is in the ledger";
}

TEST_F(QuickTransactionTest, BackingOutOfTheFullFormSelectsNobody)
{
    f.addCustomer("c1", "Ayşe");
    state.start();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return state.recentCustomers()->count() > 0; }));
    state.pickCustomer();
    ASSERT_EQ(state.prompts()->kind(), "quickCustomerPicker");
    // This answer stands for the choice of the full form and not for a customer, so the picker
    // gives way to a second prompt.
    state.prompts()->answer("tum_bilgiler");
    ASSERT_TRUE(f.ledger.settleUntil([&] { return state.prompts()->kind() == "customerForm"; }));
    // An empty QVariant means the form was left without a result. Settling twice lets a selection
    // that arrives late still be caught.
    state.prompts()->answer(QVariant());
    f.ledger.settle();
    f.ledger.settle();
    EXPECT_FALSE(state.hasCustomer());

    state.pickCustomer();
    state.prompts()->answer("tum_bilgiler");
    ASSERT_TRUE(f.ledger.settleUntil([&] { return state.prompts()->kind() == "customerForm"; }));
    // A map with an id is a finished customer and selects it, which shows that the earlier cancel
    // did not block the way.
    state.prompts()->answer(QVariantMap { { "id", "c1" }, { "name", "Ayşe" }, { "balance", 0.0 } });
    ASSERT_TRUE(f.ledger.settleUntil([&] { return state.hasCustomer(); }));
}

TEST_F(QuickTransactionTest, ATypedNameBecomesACustomerAtOnceAndAGuestAtTheCapGetsTheForm)
{
    state.start();
    state.pickCustomer();
    // A map with newName and no id makes the customer directly, with no form in between.
    state.prompts()->answer(QVariantMap { { "newName", "Yeni Bakkal" } });
    ASSERT_TRUE(f.ledger.settleUntil([&] { return state.hasCustomer(); }));
    EXPECT_EQ(state.customer().value("name"), "Yeni Bakkal");

    f.session.setSignedInUserId(QString());
    f.session.setGuestMode(true);
    test::ConfiguredBackendScope configured; // the cap applies where an account can be opened
    for (int i = 0; i < 10; ++i)
        f.addCustomer(QStringLiteral("g%1").arg(i), QStringLiteral("M%1").arg(i), 0, std::nullopt,
            "guest-local-user");
    state.pickCustomer();
    state.prompts()->answer(QVariantMap { { "newName", "On birinci" } });
    ASSERT_TRUE(f.ledger.settleUntil([&] { return state.prompts()->kind() == "customerForm"; }));
    // Eleven is Yeni Bakkal from the first half plus the guest's ten; On birinci opened the form
    // and was not stored.
    EXPECT_EQ(f.customerCount(), 11);
}

TEST_F(QuickTransactionTest, AGuestSeesTheFirstBackupPromptAfterADebtAndNotTheSecondAsWell)
{
    f.session.setSignedInUserId(QString());
    f.session.setGuestMode(true);
    // Both prompts are due at once, so the test can tell which of them the save shows. The
    // customer belongs to the guest's user id, the one the credit must carry too.
    f.guest.first = true;
    f.guest.second = true;
    f.addCustomer("c1", "Ayşe", 0, std::nullopt, "guest-local-user");
    startWith("c1");
    state.setAmountText("10");
    state.saveDebt();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return state.prompts()->kind() == "guestBackup"; }));
    EXPECT_EQ(state.prompts()->current().value("title"), "3 veresiye kaydettiniz");
    EXPECT_EQ(f.writer->credits[0].userId, "guest-local-user");
    // The route is announced while the answer is being handled, so the spy has to exist before it.
    QSignalSpy navigated(&state, &ScreenStateBase::navigate);
    state.prompts()->answer(true);
    ASSERT_EQ(navigated.count(), 1);
    EXPECT_EQ(navigated.first().at(0), "/telefonla-devam");
    EXPECT_TRUE(f.guest.second) << "a save that showed the first prompt never asks the second";
}

TEST(QuickCollection, OnlyAPaymentThenTheSavedSheetAndClose)
{
    ScreenFixture f;
    f.addCustomer("c1", "Ayşe", 80);
    QuickTransactionState state;
    QSignalSpy closed(&state, &ScreenStateBase::closeRequested);
    // Collection mode is set before the customer and before start, and the title follows it.
    state.setCollectionMode(true);
    state.setCustomerId("c1");
    state.start();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return state.hasCustomer(); }));
    EXPECT_EQ(state.title(), "Tahsilat");
    state.setAmountText("80");
    // Neither call does anything in this mode: no credit is written and no picker opens, although
    // the amount and customer are in place.
    state.saveDebt();
    state.pickCustomer();
    EXPECT_FALSE(state.prompts()->isOpen());
    EXPECT_TRUE(f.writer->credits.isEmpty());
    state.savePayment();
    state.prompts()->answer("cash");
    ASSERT_TRUE(f.ledger.settleUntil([&] { return state.prompts()->kind() == "savedSheet"; }));
    // The state still counts as saving while the saved sheet is open; answering the sheet is what
    // asks the screen to close, with true as the result.
    EXPECT_TRUE(state.saving());
    state.prompts()->answer(QVariant());
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.first().first(), QVariant(true));
    EXPECT_EQ(f.balanceOf("c1"), 0.0);
}

TEST(QuickCustomerPicker, FoldsTurkishLettersAndOffersOnlyNewNames)
{
    EXPECT_FALSE(offersNewName("K", false));
    // Surrounding spaces do not count towards the length: Ka is enough, while the single letter K
    // is not.
    EXPECT_TRUE(offersNewName(" Ka ", false));

    ScreenFixture f;
    QuickCustomerPickerState picker;
    picker.start();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return picker.noCustomers(); }));
    EXPECT_EQ(picker.hint(), "Müşterinin adını yazın");
    EXPECT_TRUE(picker.showEmptyLine());

    for (int i = 0; i < 24; ++i)
        f.addCustomer(QStringLiteral("a%1").arg(i), QStringLiteral("Aaa %1").arg(i));
    f.addCustomer("k1", "Kırtasiye Merkez");
    QuickCustomerPickerState full;
    full.setSearchText("KIRTASIYE MERKEZ");
    ASSERT_TRUE(f.ledger.settleUntil([&] { return full.matches()->count() == 1; }));
    EXPECT_FALSE(full.offerNewName()) << "the same name folded is not offered again";
    full.setSearchText("kirtasiye  merkez ");
    // The count is already 1 from the search before, so waiting for 1 would pass at once on the
    // old result; a plain settle lets the new search run.
    f.ledger.settle();
    EXPECT_EQ(full.matches()->count(), 1) << "spaces around and between words do not count";
    EXPECT_FALSE(full.offerNewName()) << "nor is it offered with them";
    // Part of a name still finds the customer, but it is not the same name, so a new one is
    // offered beside the match.
    full.setSearchText("Kırtasiye");
    ASSERT_TRUE(f.ledger.settleUntil([&] { return full.offerNewName(); }));
    EXPECT_EQ(full.matches()->count(), 1);
    EXPECT_TRUE(full.doneAction().isNull()) << "done does nothing while something matches";
    full.setSearchText("  Yeni Dükkan ");
    ASSERT_TRUE(f.ledger.settleUntil([&] { return full.matches()->count() == 0; }));
    EXPECT_EQ(full.offerTitle(), "\"Yeni Dükkan\" adıyla ekle");
    // With nothing matching, done yields the trimmed name in the same newName map that the quick
    // entry screen takes as the picker's answer.
    EXPECT_EQ(full.doneAction().toMap().value("newName"), "Yeni Dükkan");
}

TEST_F(QuickTransactionTest, TypingAnAmountAnnouncesTheAmountAloneNotTheCustomerOrTheRecentList)
{
    f.addCustomer("c1", "Ayşe", 100);
    startWith("c1");
    // The spies are made after startWith, so the signals from loading the customer are not counted
    // and the numbers below come from typing alone.
    QSignalSpy customer { &state, &QuickTransactionState::customerChanged };
    QSignalSpy balance { &state, &QuickTransactionState::balanceChanged };
    QSignalSpy amountText { &state, &QuickTransactionState::amountTextChanged };
    QSignalSpy amount { &state, &QuickTransactionState::amountChanged };
    QSignalSpy canSave { &state, &QuickTransactionState::canSaveChanged };
    QSignalSpy overpayment { &state, &QuickTransactionState::overpaymentNoticeChanged };
    QSignalSpy recentReset { state.recentCustomers(), &QAbstractItemModel::modelReset };

    state.setAmountText("5");
    state.setAmountText("50");
    state.setAmountText("50,");
    EXPECT_EQ(amountText.count(), 3);
    EXPECT_EQ(amount.count(), 2) << "\"50,\" reads as the same 50";
    EXPECT_EQ(canSave.count(), 1) << "enabled at the first digit, once";
    // 5 and 50 both stay below the debt of 100, so no notice is due until 150 goes past it.
    EXPECT_EQ(overpayment.count(), 0);
    state.setAmountText("150");
    EXPECT_EQ(overpayment.count(), 1) << "a payment of 150 would leave Ayşe 50 in credit";
    EXPECT_EQ(customer.count(), 0);
    EXPECT_EQ(balance.count(), 0);
    EXPECT_EQ(recentReset.count(), 0);
}

TEST_F(QuickTransactionTest, ALineChangeInsertsRemovesOrUpdatesOnlyItsRow)
{
    f.addCustomer("c1", "Ayşe");
    startWith("c1");
    QuickLineListModel &lines = *state.lines();
    QSignalSpy inserted { &lines, &QAbstractItemModel::rowsInserted };
    QSignalSpy removed { &lines, &QAbstractItemModel::rowsRemoved };
    QSignalSpy changed { &lines, &QAbstractItemModel::dataChanged };
    // A reset would make a view rebuild all its rows, so the count must still be 0 at the end.
    QSignalSpy reset { &lines, &QAbstractItemModel::modelReset };
    const auto add = [&](const char *id, const char *name) {
        state.addProductLine(
            { { "id", id }, { "name", name }, { "salePrice", 2.0 }, { "unit", "adet" } });
    };
    add("p1", "Çay");
    add("p2", "Şeker");
    add("p3", "Un");
    EXPECT_EQ(inserted.count(), 3);
    state.increment(1);
    ASSERT_EQ(changed.count(), 1);
    // The first argument of dataChanged is the top left index, here the row of Şeker, whose
    // quantity went from 1 to 2.
    EXPECT_EQ(changed[0].at(0).toModelIndex().row(), 1);
    EXPECT_EQ(lines.rows()[1].detailText, "2 adet × ₺2,00");
    state.decrement(1);
    state.decrement(1); // at 1: the line goes
    ASSERT_EQ(removed.count(), 1);
    // rowsRemoved carries parent, first and last, so argument 1 is the first row removed.
    EXPECT_EQ(removed[0].at(1).toInt(), 1);
    QStringList names;
    for (const auto &row : lines.rows())
        names << row.productName;
    EXPECT_EQ(names, QStringList({ "Çay", "Un" }));
    EXPECT_EQ(reset.count(), 0);
}

TEST_F(QuickTransactionTest, OtherMethodsOfferTheShopsWaysAndOpenTheChosenOneInPlace)
{
    f.addCustomer("c1", "Ayşe");
    // Needed for the retail forms: in a shop without products the manual and barcode ways do not
    // open, as the next test shows.
    f.addProduct("p1", "Çay", 5);
    startWith("c1");
    // Voice adds an entry in second place. Wholesale drops the barcode and sends manual entry to
    // the order form, whose argument holds the customer alone.
    struct
    {
        bool wholesale;
        bool voice;
        QStringList methods;
        const char *chosen;
        const char *route;
        QVariantMap argument;
    } cases[] = {
        { false, false, { "manual", "ocr", "barcode" }, "barcode", "/transactions/add",
            { { "customerId", "c1" }, { "barkod", true }, { "asOrder", false } } },
        { false, true, { "manual", "voice", "ocr", "barcode" }, "voice", "/voice-credit/advanced",
            { { "customerId", "c1" }, { "asOrder", false } } },
        { true, true, { "manual", "voice", "ocr" }, "manual", "/orders/form",
            { { "customerId", "c1" } } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, voice %2")
                         .arg(c.wholesale ? "wholesale" : "retail")
                         .arg(c.voice)
                         .toStdString());
        f.session.setWholesale(c.wholesale);
        state.setVoiceEntryAvailable(c.voice);
        // A new spy for each case starts from zero, so the single route awaited belongs to this
        // case, although the state is shared.
        QSignalSpy replaced { &state, &ScreenStateBase::replaceRoute };
        state.otherMethods();
        ASSERT_EQ(state.prompts()->kind(), "otherMethods");
        auto *offer = qobject_cast<EntryMethodListModel *>(
            state.prompts()->current().value("options").value<QObject *>());
        ASSERT_NE(offer, nullptr);
        QStringList methods;
        for (int i = 0; i < offer->rowCount(); ++i)
            methods << offer->data(offer->index(i), EntryMethodListModel::MethodRole).toString();
        EXPECT_EQ(methods, c.methods);
        EXPECT_EQ(offer->data(offer->index(0), EntryMethodListModel::IconTextRole), "✎");
        state.prompts()->answer(QString::fromLatin1(c.chosen));
        ASSERT_TRUE(f.ledger.settleUntil([&] { return replaced.size() == 1; }));
        EXPECT_EQ(replaced[0].at(0).toString(), c.route);
        // The whole map is compared, so a key too many fails just as a missing one does.
        EXPECT_EQ(replaced[0].at(1).toMap(), c.argument);
    }
}

TEST_F(QuickTransactionTest, TheProductFormsOfAShopWithoutProductsKeepQuickEntryAndItsAmount)
{
    f.addCustomer("c1", "Ayşe");
    startWith("c1");
    f.session.setWholesale(false);
    state.setAmountText("1.250,50");
    QSignalSpy replaced { &state, &ScreenStateBase::replaceRoute };
    const auto choose = [&](const char *method) {
        // Blanks the message first. Both methods give the same text, so the second wait would
        // otherwise be met by the first one's message.
        SnackBars::instance().dismiss();
        SnackBars::instance().show(QString());
        state.otherMethods();
        ASSERT_EQ(state.prompts()->kind(), "otherMethods");
        state.prompts()->answer(QString::fromLatin1(method));
    };
    for (const char *method : { "manual", "barcode" }) {
        SCOPED_TRACE(method);
        choose(method);
        ASSERT_TRUE(
            f.ledger.settleUntil([&] { return !SnackBars::instance().message().isEmpty(); }));
        EXPECT_EQ(SnackBars::instance().message(),
            "Henüz ürün yok. Ürünleri listeden seçerek yazmak için önce ürün ekleyin; tutarı "
            "burada yazıp kaydedebilirsiniz.");
        EXPECT_EQ(replaced.size(), 0);
        EXPECT_EQ(state.amountText(), "1.250,50");
        EXPECT_TRUE(state.hasCustomer());
    }
    // Once the shop has a product the form opens in quick entry's place.
    f.addProduct("p1", "Çay", 5);
    // The same state now opens the form, so the lack of products is not remembered from the two
    // refusals.
    choose("manual");
    ASSERT_TRUE(f.ledger.settleUntil([&] { return replaced.size() == 1; }));
    EXPECT_EQ(replaced[0].at(0).toString(), "/transactions/add");
}

TEST_F(QuickTransactionTest, TheReceiptPhotoAsksForItsSourceAndOpensOverQuickEntry)
{
    f.addCustomer("c1", "Ayşe");
    startWith("c1");
    f.session.setWholesale(false);
    QSignalSpy opened { &state, &ScreenStateBase::navigate };
    QSignalSpy replaced { &state, &ScreenStateBase::replaceRoute };
    state.otherMethods();
    // The shop has no products here either, yet the photo way goes on to its second prompt.
    state.prompts()->answer(QStringLiteral("ocr"));
    ASSERT_TRUE(f.ledger.settleUntil([&] { return state.prompts()->kind() == "photoSource"; }));
    EXPECT_EQ(state.prompts()->current().value("title"), "Fotoğraf nereden gelsin?");
    state.prompts()->answer(QVariantMap { { "source", "toplu" } });
    // The route comes through navigate and not replaceRoute, which is what keeps the entered state
    // underneath.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0].at(0).toString(), "/batch-upload");
    EXPECT_EQ(replaced.size(), 0) << "quick entry stays underneath the photo entry";
}
