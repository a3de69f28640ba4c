// The customer list screen's state: labels by mode and role, paging, the search debounce and
// the quick payment with its amount rule.

#include "core/money_input_rules.h"
#include "features/customers/customer_list_screen_state.h"
#include "features/customers/quick_payment_rules.h"
#include "features/ledger_screens/screen_fixture.h"

#include "database/app_database.h"
#include "database/helpers/table_watcher.h"

#include <gtest/gtest.h>

using namespace kp;
using kp::test::ScreenFixture;

// Fixes how typed amounts are read, as the payment rules below build on the same reader.
TEST(MoneyInput, ReadsACommaOrAPointAsTheDecimalMarkAndGroupsOnlyWhereItMust)
{
    struct Case
    {
        const char *typed;
        std::optional<double> value;
    };
    // A comma is the decimal mark. A point is one in "12.50", but in "1.234" three digits follow
    // it, so it groups and gives 1234. A currency sign and spaces are skipped, and a minus is
    // kept: refusing negative amounts is left to the caller.
    const Case cases[]
        = { { "12,50", 12.5 }, { "12.50", 12.5 }, { "120,50", 120.5 }, { "1.234,50", 1234.5 },
              // English grouping is not Turkish grouping: refused, never guessed.
              { "1,234.50", std::nullopt }, { "1.234", 1234.0 }, { "1.234.567", 1234567.0 },
              { "12,5", 12.5 }, { "₺ 200", 200.0 }, { "-5", -5.0 }, { "", std::nullopt },
              { "  ", std::nullopt }, { "abc", std::nullopt }, { "1,2,3.4,5", std::nullopt },
              { ",", std::nullopt } };
    // The texts are decoded as UTF-8 because the lira sign is outside ASCII.
    for (const auto &c : cases)
        EXPECT_EQ(readMoneyInput(QString::fromUtf8(c.typed)), c.value) << c.typed;
    // The way back writes two decimals even for a whole amount.
    EXPECT_EQ(moneyFieldText(200), "200,00");
}

// Checks the ready-made amounts first, then the error text and the accepted amount side by side
// for the same input.
TEST(QuickPaymentRules, BalanceDecidesTheButtonsAndTheLimit)
{
    const auto choices = quickPaymentChoices(200);
    ASSERT_EQ(choices.size(), 3);
    EXPECT_EQ(choices[0].label, "1/4 (50 ₺)");
    EXPECT_EQ(choices[1].label, "Yarısı (100 ₺)");
    EXPECT_EQ(choices[2].label, "Tamamı (200 ₺)");
    // The fill text must read back as exactly the balance; a text rounded up would go over the
    // limit and be refused.
    EXPECT_EQ(readMoneyInput(choices[2].fillText), 200.0);
    EXPECT_TRUE(quickPaymentChoices(0).isEmpty());
    EXPECT_TRUE(quickPaymentChoices(-30).isEmpty());

    struct Case
    {
        double balance;
        const char *typed;
        const char *error;
        std::optional<double> amount;
    };
    // An amount comes back only where the error is empty, so the two functions must agree. With a
    // debt of 200, 200,00 passes and 200,01 is too much; with no debt or a credit there is no
    // upper limit, as -50 with 5000 shows.
    const Case cases[]
        = { { 200, "300", "Borçtan fazla olamaz", std::nullopt }, { 200, "120,50", "", 120.5 },
              { 200, "200,00", "", 200.0 }, { 200, "200,01", "Borçtan fazla olamaz", std::nullopt },
              { 200, "", "Tutar girin", std::nullopt }, { 200, "   ", "Tutar girin", std::nullopt },
              { 200, "0", "Geçerli bir tutar girin", std::nullopt },
              { 200, "-10", "Geçerli bir tutar girin", std::nullopt },
              { 200, "on lira", "Tutar okunamadı: 1.250 ya da 12,50 gibi yazın", std::nullopt },
              { 0, "100", "", 100.0 }, { -50, "5000", "", 5000.0 } };
    for (const auto &c : cases) {
        EXPECT_EQ(quickPaymentAmountError(QString::fromUtf8(c.typed), c.balance),
            QString::fromUtf8(c.error))
            << c.balance << " " << c.typed;
        EXPECT_EQ(quickPaymentAmount(QString::fromUtf8(c.typed), c.balance), c.amount) << c.typed;
    }
}

// Holds one list screen over a fresh ledger. The fixture is declared first, so the screen is built
// after it and destroyed before it.
class CustomerListTest : public ::testing::Test
{
protected:
    ScreenFixture f;
    CustomerListScreenState state;

    // Brings the list to a known start. A screen that has not begun to load is not loading either,
    // so the wait also asks for the Loaded state.
    void load()
    {
        state.reload();
        ASSERT_TRUE(f.ledger.settleUntil([&] {
            return !state.rows()->loading() && state.rows()->state() == PagedListModel::Loaded;
        }));
        // Lets work that is still queued after the rows, such as the count, finish before the test
        // goes on.
        f.ledger.settle();
    }
};

// The same screen object is asked before and after each switch, so these labels must follow the
// session when read and cannot be fixed at construction.
TEST_F(CustomerListTest, WordingFollowsTheModeAndTheReceivableOnlyTheOwnerOrAdmin)
{
    EXPECT_EQ(state.title(), "Müşteriler");
    EXPECT_EQ(state.countLabel(), "MÜŞTERİ SAYISI");
    EXPECT_TRUE(state.showReceivable());
    f.session.setWholesale(true);
    f.session.setOwnerOrAdmin(false);
    EXPECT_EQ(state.title(), "Bayiler");
    EXPECT_EQ(state.countLabel(), "BAYİ SAYISI");
    EXPECT_FALSE(state.showReceivable());
    EXPECT_TRUE(state.showFileImport());
    // An empty id means that nobody is signed in, which hides the file import.
    f.session.setSignedInUserId(QString());
    EXPECT_FALSE(state.showFileImport());
}

// Forty-five customers make two full pages and one of five. Only two have a balance: number 3 owes
// 150 and number 4 is owed 40.
TEST_F(CustomerListTest, PagesOfTwentyUntilTheLastAndTotalsOverEveryMatch)
{
    for (int i = 0; i < 45; ++i)
        f.addCustomer(QStringLiteral("c%1").arg(i, 2, 10, QChar('0')),
            QStringLiteral("Müşteri %1").arg(i, 2, 10, QChar('0')),
            i == 3 ? 150 : (i == 4 ? -40 : 0));
    load();
    EXPECT_EQ(state.rows()->rows().size(), 20);
    EXPECT_TRUE(state.rows()->hasMore());
    ASSERT_TRUE(f.ledger.settleUntil([&] { return state.totalCount() == 45; }));
    // Only debts are added up; taking off the credit of 40 would give 110.
    EXPECT_EQ(state.receivableText(), "₺150,00");
    // Once counted, the list is as long as every match (its scroll bar stands for all of them);
    // the rows not read yet show blank until their page comes.
    EXPECT_EQ(state.rows()->count(), 45);
    // The row lies within the count but has not been read, so it comes back as a null pointer that
    // a caller has to check for.
    EXPECT_EQ(state.rows()->rowAt(20), nullptr);
    state.loadMore();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !state.rows()->loading(); }));
    // rows() holds what has been read and count() every match: 40 against 45 here, and equal once
    // the last page is in.
    EXPECT_EQ(state.rows()->rows().size(), 40);
    state.loadMore();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !state.rows()->loading(); }));
    EXPECT_EQ(state.rows()->rows().size(), 45);
    EXPECT_EQ(state.rows()->count(), 45);
    EXPECT_FALSE(state.rows()->hasMore());
    // Reads through the model's roles, the way a view would, so the wording is checked where it is
    // shown.
    const auto shown = [&](int row, CustomerListModel::Role role) {
        return state.rows()->data(state.rows()->index(row), role).toString();
    };
    EXPECT_EQ(shown(3, CustomerListModel::StatusMarkRole), "BORÇLU");
    EXPECT_EQ(shown(3, CustomerListModel::AmountCaptionRole), "Borç");
    EXPECT_EQ(shown(4, CustomerListModel::StatusMarkRole), "ALACAKLI");
    EXPECT_EQ(shown(4, CustomerListModel::AmountTextRole), "₺40,00");
    EXPECT_EQ(shown(0, CustomerListModel::StatusMarkRole), "BAKİYE YOK");
    EXPECT_EQ(shown(0, CustomerListModel::AmountCaptionRole), "");
    EXPECT_EQ(state.debtLine(3), "Mevcut Borç: ₺150,00");
    // The amount is printed without a minus; "Alacak" in place of "Borç" carries the direction.
    EXPECT_EQ(state.debtLine(4), "Mevcut Alacak: ₺40,00");
}

// Each key starts the delay over, so a word typed quickly costs one reload and not one per letter.
TEST_F(CustomerListTest, TypingReloadsOnce300msAfterTheLastKey)
{
    f.addCustomer("c1", "Ali Veli");
    f.addCustomer("c2", "Ayşe");
    load();
    state.typeSearch("a");
    state.typeSearch("al");
    f.clock.advance(299);
    state.typeSearch("ali");
    // By now 598 ms have passed since the first key but only 299 since the last, so the query must
    // still be empty; one more millisecond starts it.
    f.clock.advance(299);
    EXPECT_EQ(state.searchQuery(), "");
    f.clock.advance(1);
    EXPECT_EQ(state.searchQuery(), "ali");
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !state.rows()->loading(); }));
    EXPECT_EQ(state.rows()->count(), 1);
    ASSERT_TRUE(f.ledger.settleUntil([&] { return state.totalCount() == 1; }));

    state.typeSearch("zzz");
    f.clock.advance(300);
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !state.rows()->loading(); }));
    EXPECT_EQ(state.listView(), CustomerListScreenState::NoResult);
    // Clearing the field waits out the same delay and then brings both customers back.
    state.typeSearch("");
    f.clock.advance(300);
    ASSERT_TRUE(f.ledger.settleUntil(
        [&] { return !state.rows()->loading() && state.rows()->count() == 2; }));
}

// Follows the two cards through a large search: first a capped count without a total, then the
// exact figures. The last two parts check when the capped step must not appear.
TEST_F(CustomerListTest, ASearchThatFindsThousandsShowsACappedCountFirstThenEveryMatch)
{
    // A book too large to count every match in the page's own job.
    f.readCustomerSummariesInJobsOf(100);
    // 1,203 customers named "Ayşe …" owing 2 each, and one other.
    constexpr int kAyse = CustomerListScreenState::kCountCap + 203;
    // One transaction holds the 1,203 inserts, so they are committed together instead of one by
    // one.
    f.ledger.sync([&](db::SqliteConnection &c) {
        db::inTransaction(c, [&] {
            for (int i = 0; i < kAyse; ++i) {
                auto row = db::CustomersCompanion::insert(
                    QStringLiteral("a%1").arg(i), "u1", "b1", QStringLiteral("Ayşe %1").arg(i));
                row.balance = 2.0;
                db::AppDatabase::insertCustomer(c, row);
            }
        });
    });
    f.addCustomer("v1", "Veli", 9);
    load();
    // The count of the whole book, 1,203 and Veli, has to be in before the recording starts, so
    // that the first load's steps do not mix with those of the search.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return state.countText() == "1.204"; }));
    // What the two cards show each time they change (a reload after the writes may add the
    // whole book's figures first).
    QList<std::pair<QString, QString>> shown;
    QObject::connect(&state, &CustomerListScreenState::summaryChanged, &state, [&] {
        shown.append({ state.countText(), state.receivableText() });
    });
    state.typeSearch(QStringLiteral("ayş"));
    f.clock.advance(CustomerListScreenState::kSearchDelayMs);
    ASSERT_TRUE(f.ledger.settleUntil([&] { return state.countText() == "1.203"; }));
    EXPECT_EQ(state.totalCount(), kAyse);
    // 1,203 customers at 2 each make 2,406; Veli's 9 is outside the search.
    EXPECT_EQ(state.receivableText(), "₺2.406,00");
    // Guards the index size() - 2 below, which needs two recorded steps.
    ASSERT_GE(shown.size(), 2);
    const std::pair<QString, QString> capped { "1.000+", "…" };
    const std::pair<QString, QString> exact { "1.203", "₺2.406,00" };
    EXPECT_EQ(shown.last(), exact);
    EXPECT_EQ(shown.at(shown.size() - 2), capped)
        << "the capped count comes with the page, every match after it";
    for (const auto &[count, total] : shown) {
        if (count == "1.000+") {
            EXPECT_EQ(total, "…") << "no partial total is ever shown";
        }
    }
    EXPECT_EQ(state.rows()->rows().size(), CustomerListScreenState::kPageSize);
    EXPECT_EQ(state.rows()->count(), kAyse) << "as long as every match once they are counted";
    // Joins the recorded steps into one line for the failure messages, since the order of the
    // steps is what matters here.
    const auto seen = [&] {
        QStringList cards;
        for (const auto &[count, total] : shown)
            cards << count + QLatin1Char('/') + total;
        return cards.join(QLatin1String(" | ")).toStdString();
    };

    // A write while the exact figures show reads the same list again: its cards keep the exact
    // figures until the new ones are counted, never "1.000+" and "…" between.
    shown.clear();
    f.addCustomer("a-new", "Ayşe Yeni", 4);
    // Moves the clock by the longest time the table watcher waits, so that its reload is due
    // whatever shorter delay it picks.
    f.clock.advance(db::TableWatcher::maxWaitMs);
    ASSERT_TRUE(f.ledger.settleUntil([&] { return state.countText() == "1.204"; })) << seen();
    // The new customer matches the search and owes 4: 2,406 + 4 = 2,410, and the count goes from
    // 1,203 to 1,204.
    EXPECT_EQ(state.receivableText(), "₺2.410,00");
    EXPECT_FALSE(shown.contains(capped)) << seen();

    // A search that finds few is counted exactly at once.
    shown.clear();
    state.typeSearch(QStringLiteral("veli"));
    f.clock.advance(CustomerListScreenState::kSearchDelayMs);
    // One match is far below the cap, so the first count is already exact and no "1.000+" may be
    // recorded.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return state.countText() == "1"; }));
    EXPECT_EQ(shown.last(), (std::pair<QString, QString> { "1", "₺9,00" }));
    EXPECT_FALSE(shown.contains(capped)) << seen();
}

// Samples the count at the moment a view would draw the new rows, for four searches in a row that
// each replace the list of the one before.
TEST_F(CustomerListTest, ANewListsRowsAndItsCountChangeInOneStep)
{
    // A book too large to count every match in the page's own job.
    f.readCustomerSummariesInJobsOf(100);
    // 1,203 customers named "Ayşe …" and one "Veli": whichever list comes, the count card holds
    // its count by the time the rows are drawn (the event after the rows changed), never the
    // count of the list before.
    constexpr int kAyse = CustomerListScreenState::kCountCap + 203;
    f.ledger.sync([&](db::SqliteConnection &c) {
        db::inTransaction(c, [&] {
            for (int i = 0; i < kAyse; ++i)
                db::AppDatabase::insertCustomer(c,
                    db::CustomersCompanion::insert(QStringLiteral("a%1").arg(i), "u1", "b1",
                        QStringLiteral("Ayşe %1").arg(i)));
        });
    });
    f.addCustomer("v1", "Veli", 9);
    load();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return state.countText() == "1.204"; }));
    struct Case
    {
        const char *typed;
        const char *countWithTheRows;
        const char *firstRow;
        const char *countInTheEnd;
    };
    // Each case gives the count expected with the rows and the one in the end; they differ only
    // for "ayş", which passes the cap. A null first row stands for an empty result. The empty
    // search shows 1.204 at once, although that is over the cap.
    const Case cases[] = { { "veli", "1", "Veli", "1" }, { "ayş", "1.000+", "Ayşe 0", "1.203" },
        { "xyz", "0", nullptr, "0" }, { "", "1.204", "Ayşe 0", "1.204" } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Empty until the rows change, so its having a value is also the sign that this search's
        // list has arrived.
        std::optional<QString> countAtTheDrawing;
        const QMetaObject::Connection watch
            = QObject::connect(state.rows(), &QAbstractItemModel::modelReset, &state, [&] {
                  // The queued call runs on a later turn of the event loop, after everything that
                  // handles the reset. Reading the count directly in the reset would catch it
                  // halfway through the change.
                  QMetaObject::invokeMethod(
                      &state, [&] { countAtTheDrawing = state.countText(); }, Qt::QueuedConnection);
              });
        state.typeSearch(QString::fromUtf8(c.typed));
        f.clock.advance(CustomerListScreenState::kSearchDelayMs);
        ASSERT_TRUE(f.ledger.settleUntil([&] { return countAtTheDrawing.has_value(); }));
        // The connection has to end with each pass, because its lambda writes to a variable that
        // lives only inside this loop body.
        QObject::disconnect(watch);
        EXPECT_EQ(*countAtTheDrawing, QString::fromUtf8(c.countWithTheRows));
        if (c.firstRow) {
            ASSERT_NE(state.rows()->rowAt(0), nullptr);
            EXPECT_EQ(state.rows()->rowAt(0)->name, QString::fromUtf8(c.firstRow));
        } else {
            EXPECT_EQ(state.listView(), CustomerListScreenState::NoResult);
        }
        ASSERT_TRUE(f.ledger.settleUntil(
            [&] { return state.countText() == QString::fromUtf8(c.countInTheEnd); }));
    }
}

// The payment is a chain of two prompts: the answer to the amount opens the one for the method,
// and the answer to that starts the write.
TEST_F(CustomerListTest, QuickPaymentTakesTheAmountAndMethodThenRecordsIt)
{
    f.addCustomer("c1", "Ali", 200);
    load();
    state.takePayment(0);
    ASSERT_EQ(state.prompts()->kind(), "quickPayment");
    EXPECT_EQ(state.prompts()->current().value("balance").toDouble(), 200.0);
    state.prompts()->answer(50.0);
    ASSERT_EQ(state.prompts()->kind(), "paymentMethod");
    state.prompts()->answer("card");
    // The writer is a double that keeps what it was given, so amount, method and user can be
    // checked as they were handed over.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return f.writer->payments.size() == 1; }));
    EXPECT_EQ(f.writer->payments[0].amount, 50.0);
    EXPECT_EQ(f.writer->payments[0].paymentMethod, "card");
    EXPECT_EQ(f.writer->payments[0].userId, "u1");
    ASSERT_TRUE(f.ledger.settleUntil(
        [&] { return SnackBars::instance().message() == "₺50,00 ödeme alındı"; }));
    // 200 less 50 leaves 150, and the row on the screen has to show it without a reload asked for
    // by the test.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return state.rows()->at(0).balance == 150.0; }));
}

// A guest has no signed-in id, so the payment is booked under the guest's local user, the same one
// the customer is created with here.
TEST_F(CustomerListTest, WithoutDebtTheAmountBecomesAnAdvanceAndAGuestMayTakeIt)
{
    f.session.setSignedInUserId(QString());
    f.session.setGuestMode(true);
    f.addCustomer("c1", "Ali", 0, std::nullopt, "guest-local-user");
    load();
    state.takePayment(0);
    // The message comes before an amount is given and only informs: the prompt still takes the
    // answer that follows.
    EXPECT_EQ(SnackBars::instance().message(),
        "Ali borcu yok — girilen tutar avans olarak kaydedilecek.");
    state.prompts()->answer(100.0);
    state.prompts()->answer("cash");
    ASSERT_TRUE(f.ledger.settleUntil([&] { return f.writer->payments.size() == 1; }));
    EXPECT_EQ(f.writer->payments[0].userId, "guest-local-user");
    // An advance takes the balance below zero: 0 - 100 = -100.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return f.balanceOf("c1") == -100.0; }));
}

// Goes through the ways a payment can end without being recorded: closed at the amount, closed at
// the method, no session, and a failing writer.
TEST_F(CustomerListTest, ClosingADialogEndsThePaymentAndMissingSessionIsReported)
{
    f.addCustomer("c1", "Ali", 200);
    load();
    state.takePayment(0);
    // An invalid QVariant is the answer of a closed dialog. It must end the chain at once, without
    // moving on to the method.
    state.prompts()->answer(QVariant());
    EXPECT_FALSE(state.prompts()->isOpen());
    state.takePayment(0);
    state.prompts()->answer(20.0);
    state.prompts()->answer(QVariant());
    // A payment wrongly sent to the writer would need time to arrive, so queued work is finished
    // before the list is checked.
    f.ledger.settle();
    EXPECT_TRUE(f.writer->payments.isEmpty());

    // The missing session is reported after both answers, and the writer must not have been
    // called.
    f.session.setSignedInUserId(QString());
    state.takePayment(0);
    state.prompts()->answer(20.0);
    state.prompts()->answer("cash");
    EXPECT_EQ(SnackBars::instance().message(), "Ödeme alınamadı: oturum veya işletme seçimi eksik");
    EXPECT_TRUE(f.writer->payments.isEmpty());

    f.session.setSignedInUserId("u1");
    // Makes the writer's next payment fail with this text, which the screen must pass on as it is.
    f.writer->failNext = QStringLiteral("Ödeme kaydı oluşturulamadı");
    state.takePayment(0);
    state.prompts()->answer(20.0);
    state.prompts()->answer("cash");
    ASSERT_TRUE(f.ledger.settleUntil(
        [&] { return SnackBars::instance().message() == "Ödeme kaydı oluşturulamadı"; }));
}

// Here nothing is announced by the test: the write alone has to bring the new balance to the
// screen.
TEST_F(CustomerListTest, ALedgerChangeReloadsEverythingShownAfter400ms)
{
    f.addCustomer("c1", "Ali", 10);
    load();
    f.ledger.sync([](db::SqliteConnection &c) {
        c.execute("UPDATE customers SET balance = 99 WHERE id = 'c1'");
    });
    // The delay must have started before the clock moves. Moving it earlier would use up the 400
    // ms too soon, and the reload would then not fall due.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return f.clock.pending() > 0; }));
    f.clock.advance(400);
    ASSERT_TRUE(f.ledger.settleUntil([&] { return state.rows()->at(0).balance == 99.0; }));
}
