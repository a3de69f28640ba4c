// The pages of the photo review over a real ledger: a new customer and its credit sale in one
// transaction, one backup after the commit, a second press that writes nothing, a swipe during
// the save that costs no other record, a page that goes during its save, a failed write that
// leaves nothing and keeps the sale id, the read customer name taken over, and what follows the
// save of the last record.

#include "review_fixture.h"

#include "features/smart_entry/ocr_review_rules.h"
#include "support/money_field_cases.h"
#include "support/qml_harness.h"
#include "support/qstring_printing.h"

#include <QSignalSpy>

#include <functional>

#include <gtest/gtest.h>

namespace kp::test {
namespace {

// Each test fills the provider with read records, makes a page for one of them and drives it as
// the user would. A save runs in the background: on success the record leaves the provider's list,
// a backup follows and the post-save sheet opens. The tests therefore wait with settleUntil for a
// visible result, and use hold and release on the ledger to act while a write is still pending.
// Records are followed by their key, because their index shifts as soon as an earlier one is
// saved.
class OcrReviewPage : public ::testing::Test
{
protected:
    ReviewFixture f;
};

TEST_F(OcrReviewPage, ANewCustomerAndItsCreditSaleAreWrittenTogetherThenOneBackup)
{
    // The first record comes to 2 x 40 + 1 x 25 = 105, the figure expected below for the sale, the
    // balance and the sheet. The second is there to show that saving one record leaves the other.
    f.read(
        { readTransaction(QStringLiteral("Ayşe Kaya"),
              { readItem("Çay", 2, 40, 0.9, QStringLiteral("paket")), readItem("Şeker", 1, 25) }),
            readTransaction(std::nullopt, { readItem("Ekmek", 3, 10) }) });
    auto page = f.page(0);
    // Nobody of that name is on the books: the page opens on a new customer with the name read.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !page->registeredMode(); }));
    EXPECT_EQ(page->customerName(), QStringLiteral("Ayşe Kaya"));
    // Taken before the save, because afterwards this record is found at index 0.
    const quint64 second = f.provider.records()[1].key;

    page->setNotes(QStringLiteral("  pazartesi  "));
    page->save();
    // The saved record leaving the list is the sign that the write went through, so the database
    // can be read from here on.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return f.provider.records().size() == 1; }));
    EXPECT_EQ(f.provider.records()[0].key, second);
    EXPECT_EQ(f.customerCount(), 1);
    const auto customer = f.ledger.sync([](db::SqliteConnection &c) {
        return c.query(QStringLiteral("SELECT id, name, balance, customer_type FROM customers"));
    });
    EXPECT_EQ(customer[0].value(QStringLiteral("name")).toString(), QStringLiteral("Ayşe Kaya"));
    // The new customer starts from nothing, so the balance equals the one sale.
    EXPECT_DOUBLE_EQ(customer[0].value(QStringLiteral("balance")).toDouble(), 105);
    const QString customerId = customer[0].value(QStringLiteral("id")).toString();
    const auto sale = f.ledger.sync([](db::SqliteConnection &c) {
        return c.query(
            QStringLiteral("SELECT customer_id, total_amount, sale_type, notes FROM sales"));
    });
    ASSERT_EQ(sale.size(), 1);
    EXPECT_EQ(sale[0].value(QStringLiteral("customer_id")).toString(), customerId);
    EXPECT_DOUBLE_EQ(sale[0].value(QStringLiteral("total_amount")).toDouble(), 105);
    EXPECT_EQ(sale[0].value(QStringLiteral("sale_type")).toString(), QStringLiteral("credit"));
    // The spaces typed around the note are trimmed before it is stored.
    EXPECT_EQ(sale[0].value(QStringLiteral("notes")).toString(), QStringLiteral("pazartesi"));
    // The order is given so that the rows can be checked by index: Çay sorts before Şeker.
    const auto items = f.ledger.sync([](db::SqliteConnection &c) {
        return c.query(QStringLiteral("SELECT product_name, quantity, unit_price, unit FROM "
                                      "sale_items ORDER BY product_name"));
    });
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].value(QStringLiteral("product_name")).toString(), QStringLiteral("Çay"));
    EXPECT_EQ(items[0].value(QStringLiteral("unit")).toString(), QStringLiteral("paket"));
    EXPECT_DOUBLE_EQ(items[0].value(QStringLiteral("quantity")).toDouble(), 2);
    // Şeker was read without a unit and is stored as "adet".
    EXPECT_EQ(items[1].value(QStringLiteral("unit")).toString(), QStringLiteral("adet"));
    // One backup, started after the commit: it found the sale written.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return f.backup->salesSeen.size() == 1; }));
    // The fake backup notes how many sales it finds when it starts. A backup begun before the
    // commit would have noted 0, and a second one would have added another entry.
    EXPECT_EQ(f.backup->salesSeen, QList<int> { 1 });
    EXPECT_EQ(f.backup->businesses, QStringList { QStringLiteral("b1") });
    // The post-save sheet shows the new customer's balance: the record's total.
    EXPECT_EQ(f.screen.prompts()->current().value(QStringLiteral("kind")).toString(),
        QStringLiteral("postSave"));
    EXPECT_DOUBLE_EQ(
        f.screen.prompts()->current().value(QStringLiteral("newBalance")).toDouble(), 105);
}

TEST_F(OcrReviewPage, PressingSaveTwiceWritesOnceAndLeavingIsBlockedMeanwhile)
{
    // A customer of the read name exists here, so the page opens on the registered side and picks
    // it by itself once the search has ended.
    f.addCustomer(QStringLiteral("c1"), QStringLiteral("Mehmet Demir"), 50);
    f.read({ readTransaction(QStringLiteral("Mehmet Demir"), { readItem("Çay", 1, 40) }) });
    auto page = f.page(0);
    ASSERT_TRUE(f.ledger.settleUntil([&] { return page->selectedCustomer().has_value(); }));
    EXPECT_TRUE(page->registeredMode());
    EXPECT_EQ(page->selectedCustomer()->id, QStringLiteral("c1"));

    // With the ledger held, the first save cannot finish before the second press, so both presses
    // are sure to fall within the same save.
    f.ledger.hold();
    page->save();
    page->save();
    EXPECT_TRUE(page->saving());
    EXPECT_TRUE(f.screen.saving()); // the screen's LeaveGuard is active
    f.ledger.release();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !f.screen.saving(); }));
    // The page goes and the ledger is left to run dry before anything is counted, so a second
    // write still waiting would have landed by then.
    page.reset();
    f.ledger.settle();
    EXPECT_EQ(f.sales(), 1);
    // 50 from before plus the sale of 40. Written twice it would be 130.
    EXPECT_DOUBLE_EQ(f.balanceOf(QStringLiteral("c1")), 90);
    EXPECT_EQ(f.backup->salesSeen, QList<int> { 1 });
    EXPECT_DOUBLE_EQ(
        f.screen.prompts()->current().value(QStringLiteral("newBalance")).toDouble(), 90);
}

TEST_F(OcrReviewPage, ASwipeDuringTheSaveRemovesOnlyTheSavedRecord)
{
    f.read({ readTransaction(QStringLiteral("Bir"), { readItem("Çay", 1, 40) }),
        readTransaction(QStringLiteral("İki"), { readItem("Şeker", 1, 25) }),
        readTransaction(QStringLiteral("Üç"), { readItem("Un", 1, 30) }) });
    // The keys identify the two records that must stay, whatever index they end up with.
    const quint64 two = f.provider.records()[1].key;
    const quint64 three = f.provider.records()[2].key;
    auto page = f.page(0);
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !page->registeredMode(); }));

    // The hold keeps the save open long enough for the swipe to fall between the press and the
    // commit.
    f.ledger.hold();
    page->save();
    f.screen.setCurrentIndex(2); // the user swipes to the third record while the first saves
    f.ledger.release();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return f.provider.records().size() == 2; }));
    EXPECT_EQ(f.provider.records()[0].key, two);
    EXPECT_EQ(f.provider.records()[1].key, three);
    // The page in view still shows the third record.
    EXPECT_EQ(f.provider.currentIndex(), 1);
    // Removing record 0 moves the third record from index 2 to 1, and the current index has to
    // move along with it: shown as 2 of 2. Left at 2, it would point past the end of the list.
    EXPECT_EQ(f.screen.subtitle(), QStringLiteral("İşlem 2 / 2"));
    EXPECT_EQ(f.sales(), 1);
}

TEST_F(OcrReviewPage, ARecordSavedAfterItsPageWentStillLeavesTheList)
{
    f.read({ readTransaction(QStringLiteral("Ayşe Kaya"), { readItem("Çay", 1, 40) }),
        readTransaction(QStringLiteral("Fatma"), { readItem("Un", 1, 30) }) });
    auto page = f.page(0);
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !page->registeredMode(); }));
    f.ledger.hold();
    page->save();
    // What follows the commit cannot depend on the page object, which no longer exists when the
    // write is let through.
    page.reset(); // the page is discarded while its write waits
    f.ledger.release();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return f.provider.records().size() == 1; }));
    EXPECT_EQ(f.sales(), 1);
    // The screen's saving state has to end without the page as well, or the user could not leave
    // the review.
    EXPECT_FALSE(f.screen.saving());
    // A page made anew for the remaining record cannot write the saved one again.
    auto again = f.page(0);
    EXPECT_EQ(again->recordIndex(), 0);
    EXPECT_EQ(f.provider.records()[0].customerName, std::optional(QStringLiteral("Fatma")));
}

TEST_F(OcrReviewPage, AFailedWriteLeavesNeitherCustomerNorSaleAndTheRetryKeepsTheSaleId)
{
    // The price of 2e12 gets past the checks made before saving and fails in the write itself,
    // which is the path this test needs.
    f.read({ readTransaction(QStringLiteral("Yeni Müşteri"), { readItem("Altın", 1, 2e12) }) });
    auto page = f.page(0);
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !page->registeredMode(); }));
    page->save();
    // Both are awaited: the page has stopped saving and the message has been shown. Either alone
    // could be seen while the other is still to come.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !page->saving() && !f.snack().isEmpty(); }));
    EXPECT_TRUE(f.snack().startsWith(QStringLiteral("❌ "))) << f.snack();
    // The customer is written in the same transaction as the sale, so the failed sale takes the
    // new customer back with it.
    EXPECT_EQ(f.customerCount(), 0);
    EXPECT_EQ(f.sales(), 0);
    EXPECT_TRUE(f.backup->salesSeen.isEmpty());
    ASSERT_EQ(f.provider.records().size(), 1);
    // The id is kept in the provider's record and not only in the page, and it is there after the
    // first attempt although nothing was written.
    const std::optional<QString> firstId = f.provider.records()[0].saleId;
    ASSERT_TRUE(firstId);

    // The texts are quantity, name and price, as typed into the row; only the price changes, from
    // 2e12 to 2000.
    page->editLine(0, QStringLiteral("1"), QStringLiteral("Altın"), QStringLiteral("2000"));
    page->save();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return f.provider.records().isEmpty(); }));
    // Looking the sale up by the first attempt's id shows that the retry used that id and did not
    // draw a new one.
    EXPECT_EQ(
        f.ledger.count(QStringLiteral("SELECT COUNT(*) FROM sales WHERE id = ?"), { *firstId }), 1);
    EXPECT_EQ(f.customerCount(), 1);
}

TEST_F(OcrReviewPage, AQuantityOfZeroOrAnUnpricedLineIsRefusedBeforeAnyWrite)
{
    f.read({ readTransaction(
        QStringLiteral("Ayşe"), { readItem("Çay", 0, 40) }, { QStringLiteral("Ekmek 2") }) });
    auto page = f.page(0);
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !page->registeredMode(); }));
    page->save();
    EXPECT_EQ(f.snack(), QStringLiteral("1 ürünün miktarı 0. Lütfen düzeltin."));
    page->editLine(0, QStringLiteral("2"), QStringLiteral("Çay"), QString());
    // The unread text "Ekmek 2" becomes a line of the record, which takes it from one item to two.
    // It has no price of its own, and that holds back the next save.
    page->promoteUnrecognized(0);
    ASSERT_EQ(f.provider.records()[0].items.size(), 2);
    page->save();
    EXPECT_EQ(f.snack(), QStringLiteral("1 ürünün fiyatı 0. Lütfen düzeltin."));
    // Both refusals come at once, without a write. Letting the ledger settle first makes sure that
    // the count of 0 is not merely early.
    f.ledger.settle();
    EXPECT_EQ(f.sales(), 0);
    EXPECT_FALSE(f.screen.saving());
}

TEST_F(OcrReviewPage, ARecordWithoutANameOpensRegisteredAndAsksForACustomer)
{
    f.addCustomer(QStringLiteral("c1"), QStringLiteral("Ali Veli"));
    f.read({ readTransaction(std::nullopt, { readItem("Çay", 1, 40) }) });
    auto page = f.page(0);
    // With no name to look for, no customer will be selected, so the wait is for the customer list
    // itself.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return page->customers()->count() == 1; }));
    EXPECT_TRUE(page->registeredMode());
    page->save();
    EXPECT_EQ(f.snack(), QStringLiteral("Lütfen bir müşteri seçin"));
    // "Yeni" and back leaves nobody chosen.
    page->selectCustomer(QStringLiteral("c1"));
    EXPECT_TRUE(page->selectedCustomer());
    page->setRegisteredMode(false);
    page->setRegisteredMode(true);
    EXPECT_FALSE(page->selectedCustomer());
}

TEST_F(OcrReviewPage, TheReadNameFindsItsCustomerWhoIsListedFirst)
{
    // Ahmet Bey comes before Zeynep Yıldız both by name and by order of entry, so only the match
    // with the read name can put c2 first.
    f.addCustomer(QStringLiteral("c1"), QStringLiteral("Ahmet Bey"));
    f.addCustomer(QStringLiteral("c2"), QStringLiteral("Zeynep Yıldız"), 75);
    f.read({ readTransaction(QStringLiteral("Zeynep Yıldız"), { readItem("Çay", 1, 40) }) });
    auto page = f.page(0);
    ASSERT_TRUE(f.ledger.settleUntil([&] { return page->selectedCustomer().has_value(); }));
    EXPECT_EQ(page->selectedCustomer()->id, QStringLiteral("c2"));
    ASSERT_GE(page->customers()->count(), 2);
    EXPECT_EQ(page->customers()->row(0).id, QStringLiteral("c2"));
    EXPECT_TRUE(page->customers()->row(0).selected);
    // The search ignores case and finds part of a name: "ahm" matches Ahmet Bey. It also drops the
    // selected customer from the list when the text does not fit, leaving one row.
    page->setSearchText(QStringLiteral("ahm"));
    ASSERT_TRUE(f.ledger.settleUntil([&] { return page->customers()->count() == 1; }));
    EXPECT_EQ(page->customers()->row(0).id, QStringLiteral("c1"));
}

TEST_F(OcrReviewPage, SavingTheLastRecordReturnsToTheStartThenOpensTheNextCapture)
{
    f.read({ readTransaction(QStringLiteral("Ayşe Kaya"), { readItem("Çay", 1, 40) }) });
    auto page = f.page(0);
    // The label is that of the last record, since saving it ends the review.
    EXPECT_EQ(page->saveLabel(), QStringLiteral("Kaydet & Bitir"));
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !page->registeredMode(); }));
    // Both spies are in place before the save, so a signal sent too early would be counted by the
    // check for 0 below.
    QSignalSpy back(&f.screen, &OcrReviewScreenState::returnToStart);
    QSignalSpy navigate(&f.screen, &OcrReviewScreenState::navigate);
    page->save();
    ASSERT_TRUE(f.ledger.settleUntil([&] {
        return f.screen.prompts()->current().value(QStringLiteral("kind")).toString()
            == QStringLiteral("postSave");
    }));
    // The record is gone while the sheet is still open, so the screen has to manage with an empty
    // list until the user answers.
    EXPECT_TRUE(f.provider.records().isEmpty());
    EXPECT_FALSE(f.screen.hasRecords());
    EXPECT_EQ(back.count(), 0); // not before the sheet is answered
    // This answer asks for another capture: the screen first returns to the start and then
    // navigates, so by the time navigate has come, back has been counted once.
    f.screen.prompts()->answer(QStringLiteral("birDahaEkle"));
    ASSERT_TRUE(f.ledger.settleUntil([&] { return navigate.count() == 1; }));
    EXPECT_EQ(back.count(), 1);
    EXPECT_EQ(navigate[0][0].toString(), QStringLiteral("/ocr/capture"));
    EXPECT_EQ(f.provider.state(), OcrTransactionState::completed);
}

TEST_F(OcrReviewPage, TheAddDialogAddsToTheRecordItOpenedFor)
{
    f.read({ readTransaction(QStringLiteral("Bir"), { readItem("Çay", 1, 40) }),
        readTransaction(QStringLiteral("İki"), {}) });
    // The arguments are the record's index, the name, the quantity and the price. A price of 0 is
    // refused, and so is a blank name below; false tells the dialog to stay open.
    EXPECT_FALSE(
        f.screen.addManualLine(1, QStringLiteral("Ekmek"), QString(), QStringLiteral("0")));
    EXPECT_FALSE(f.screen.addManualLine(1, QStringLiteral(" "), QString(), QStringLiteral("5")));
    EXPECT_TRUE(f.provider.records()[1].items.isEmpty());
    EXPECT_TRUE(
        f.screen.addManualLine(1, QStringLiteral("Ekmek"), QString(), QStringLiteral("7.5")));
    ASSERT_EQ(f.provider.records()[1].items.size(), 1);
    // The quantity was left empty and becomes 1.
    EXPECT_DOUBLE_EQ(f.provider.records()[1].items[0].quantity, 1);
    // A line typed by hand has nothing uncertain about it, so it gets full confidence.
    EXPECT_DOUBLE_EQ(f.provider.records()[1].items[0].confidence, 1.0);
    // The dialog closes when its record is gone, adding nothing.
    EXPECT_TRUE(f.screen.addManualLine(5, QStringLiteral("Un"), QString(), QStringLiteral("3")));
}

TEST_F(OcrReviewPage, PagesOfRecordsThatStayKeepTheirPlaceWhenOneLeaves)
{
    f.read({ readTransaction(QStringLiteral("Bir"), {}), readTransaction(QStringLiteral("İki"), {}),
        readTransaction(QStringLiteral("Üç"), {}) });
    ReviewPageListModel *pages = f.screen.pages();
    ASSERT_EQ(pages->count(), 3);
    // The two signals tell the outcomes apart: a removed row leaves the other pages of a view as
    // they are, while a reset makes the view build them all again.
    QSignalSpy removed(pages, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(pages, &QAbstractItemModel::modelReset);
    const quint64 three = f.provider.records()[2].key;
    // The middle record is taken out by its key, so the third has to move up from row 2 to row 1.
    ASSERT_TRUE(f.provider.removeRecord(f.provider.records()[1].key));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    // The model gives the key as text, hence the conversion before comparing.
    EXPECT_EQ(pages->row(1).recordKey, QString::number(three));
    EXPECT_EQ(f.screen.title(), QStringLiteral("Veresiye Kontrol"));
    // The same screen serves stock entry, and its title follows the provider's reading mode at
    // once.
    f.provider.setReadingMode(OcrTransactionMode::stockEntry);
    EXPECT_EQ(f.screen.title(), QStringLiteral("Stok Girişi Onay"));
}

// A refused price holds the save back, and its row shows what was typed however often the rows
// are drawn again (a line added or taken away draws them all anew, each with its line's price,
// which is only the last readable part of what was typed), so the refusal beside it never goes
// while the save is held. It goes with its line, with another record, or once it reads.
TEST(OcrReviewRefusedPrice, StaysOnShowInItsRowUntilItIsCorrectedOrItsLineGoes)
{
    // One case is a single action carried out after the price was refused, together with the row
    // where the refused text must then stand.
    struct Case
    {
        const char *name;
        std::function<void(ReviewFixture &, OcrReviewPageState &)> change;
        /// The row that shows the refused text afterwards; none once the save goes ahead.
        std::optional<int> refusedRow;
    };
    // At the start Çay is in row 0 and Şeker, with the refused price, in row 1. Adding a line or
    // editing row 0 leaves the refusal in row 1; removing row 0 moves it up to row 0.
    const Case cases[] {
        { "another row edited",
            [](ReviewFixture &, OcrReviewPageState &p) {
                p.editLine(0, QStringLiteral("3"), QStringLiteral("Çay"), QStringLiteral("40"));
            },
            1 },
        { "a line added",
            [](ReviewFixture &f, OcrReviewPageState &) {
                // An ASSERT inside this lambda leaves only the lambda; the loop goes on with its
                // own checks.
                ASSERT_TRUE(f.screen.addManualLine(
                    0, QStringLiteral("Ekmek"), QString(), QStringLiteral("7,5")));
            },
            1 },
        { "a line before it taken away",
            [](ReviewFixture &, OcrReviewPageState &p) { p.removeLine(0); }, 0 },
        { "its line taken away", [](ReviewFixture &, OcrReviewPageState &p) { p.removeLine(1); },
            std::nullopt },
        { "another record opened",
            [](ReviewFixture &f, OcrReviewPageState &p) {
                // The page is given another record, whose one price is readable, so the save that
                // follows writes that record.
                p.setRecordKey(f.provider.records()[1].key);
            },
            std::nullopt },
        { "the price corrected",
            [](ReviewFixture &, OcrReviewPageState &p) {
                p.editLine(1, QStringLiteral("2"), QStringLiteral("Şeker"), QStringLiteral("25"));
            },
            std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case starts from an empty ledger, so the sales counted below
        // belong to this case alone.
        ReviewFixture f;
        f.read({ readTransaction(QStringLiteral("Ayşe Kaya"),
                     { readItem("Çay", 1, 40), readItem("Şeker", 2, 25) }),
            readTransaction(QStringLiteral("Ayşe Kaya"), { readItem("Un", 1, 30) }) });
        auto page = f.page(0);
        ASSERT_TRUE(f.ledger.settleUntil([&] { return !page->registeredMode(); }));
        // Typed key by key: "5" reads and becomes the line's price, "5,,5" does not.
        for (const char *typed : { "5", "5,", "5,,", "5,,5" })
            page->editLine(
                1, QStringLiteral("2"), QStringLiteral("Şeker"), QString::fromUtf8(typed));
        page->save();
        EXPECT_EQ(f.snack(), QStringLiteral("Şeker: birim fiyat okunamadı"));

        c.change(f, *page);
        // Another message is shown in between, so that a refusal read afterwards must come from
        // the second save and not be left over from the first.
        SnackBars::instance().show(QStringLiteral("-"));
        page->save();
        // This asks whether a row is given and not whether it is different from 0, so row 0 counts
        // as an expected refusal too.
        if (c.refusedRow) {
            EXPECT_EQ(f.snack(), QStringLiteral("Şeker: birim fiyat okunamadı"));
            // The row must exist before it is read, so this is an ASSERT.
            ASSERT_GT(page->lines()->count(), *c.refusedRow);
            EXPECT_EQ(page->lines()->row(*c.refusedRow).priceText, QStringLiteral("5,,5"));
            // The ledger is given time to finish, so that a save wrongly let through would show in
            // the count.
            f.ledger.settle();
            EXPECT_EQ(f.sales(), 0);
        } else {
            ASSERT_TRUE(f.ledger.settleUntil([&] { return f.sales() == 1; })) << f.snack();
            for (const ReviewLineRow &row : page->lines()->rows())
                EXPECT_NE(row.priceText, QStringLiteral("5,,5"));
        }
    }
}

TEST_F(OcrReviewPage, TheRowsPriceAndTheAddDialogsPriceReadTheMoneyTable)
{
    f.read({ readTransaction(QStringLiteral("Bir"), { readItem("Çay", 1, 40) }) });
    const auto page = f.page(0);
    {
        // The inner block ends the first harness before the second is made, while the page it
        // shows is still alive.
        QmlHarness h(QSize(900, 600));
        // The row writes its edits to this real page state, so a typed price travels the whole way
        // from the field to the provider's record.
        h.setContextProperty(QStringLiteral("testPage"), page.get());
        ASSERT_TRUE(h.load(QStringLiteral(
            "ReviewRowTile { width: 800; index: 0; number: 1; productName: 'Çay';"
            " quantityText: '1'; priceText: '40,00'; unitText: 'adet'; totalText: '';"
            " band: 'high'; confidenceText: ''; originalText: ''; pageState: testPage }")))
            << h.errors().toStdString();
        QQuickItem *error = h.findByObjectName(QStringLiteral("linePriceError0"));
        ASSERT_NE(error, nullptr);
        // An edit the reader refuses keeps the line's price; one it reads becomes the price.
        expectMoneyFieldFollowsTheTable(
            h, [&] { return h.findByObjectName(QStringLiteral("linePrice0")); },
            [&]() -> std::optional<double> {
                // A visible error counts as a refusal even though the record still holds the last
                // price that could be read. Looking at the record alone would take that old price
                // for the new one.
                if (error->isVisible())
                    return std::nullopt;
                return f.provider.records()[0].items[0].price;
            });
    }
    QmlHarness h(QSize(900, 700));
    h.setContextProperty(QStringLiteral("testScreen"), &f.screen);
    ASSERT_TRUE(h.load(QStringLiteral("Item { anchors.fill: parent\n"
                                      "  ReviewAddLineDialog { objectName: 'probe';"
                                      " screen: testScreen } }")))
        << h.errors().toStdString();
    QObject *dialog = h.root()->findChild<QObject *>(QStringLiteral("probe"));
    ASSERT_NE(dialog, nullptr);
    // The dialog's function is defined in QML, so it is called by name and its argument goes as a
    // QVariant; 0 is the index of the record to add to.
    QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, 0));
    QQuickItem *price = nullptr;
    // The field is looked up anew on each try and counts only once it is visible, because typing
    // needs an open dialog.
    ASSERT_TRUE(h.waitFor([&] {
        price = h.findByObjectName(QStringLiteral("addLinePrice"));
        return price && price->isVisible();
    }));
    expectMoneyFieldFollowsTheTable(
        h, [&] { return price->property("input").value<QQuickItem *>(); },
        [&]() -> std::optional<double> {
            if (!price->property("errorText").toString().isEmpty())
                return std::nullopt;
            // Name and quantity are fixed valid values, so the price text alone decides whether a
            // line comes out. The line is only built here and not added to the record.
            const auto line = manualLineFrom(
                QStringLiteral("Süt"), QStringLiteral("1"), price->property("text").toString());
            return line ? std::optional(line->price) : std::nullopt;
        });
}

} // namespace
} // namespace kp::test
