// One customer's page, history and edit form over a real ledger: what the page shows by balance,
// phone, type and business mode; the delete text at the edge of a settled balance; a balance
// correction that the ledger's rebuild keeps; the favourite of a customer on no loaded page;
// the edit form's blanked fields and unknown ids; the history following the ledger.

#include "core/money.h"
#include "features/customers/customer_add_form.h"
#include "features/customers/customer_detail_rules.h"
#include "features/customers/customer_detail_state.h"
#include "features/customers/customer_history_state.h"
#include "features/customers/customer_notifier.h"
#include "features/ledger_screens/screen_fixture.h"
#include "support/await_task.h"
#include "ui/clipboard_service.h"
#include "ui/url_launcher.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::ScreenFixture;

namespace {

// Stands in for the desktop's launcher: it keeps the addresses in the order they were asked for
// and starts no program, so a test can check both the text of an address and that nothing was
// opened.
class RecordingLauncher : public UrlLauncher
{
public:
    QStringList opened;
    // What open() reports back. Setting it to false sends the page down its failure path, while
    // the address is still recorded.
    bool answer = true;
    bool open(const QString &address) override
    {
        opened << address;
        return answer;
    }
};

// Keeps the last copied text in memory, so a run neither reads nor overwrites the clipboard of the
// machine it runs on.
class MemoryClipboard : public ClipboardService
{
public:
    QString kept;
    void setText(const QString &text) override { kept = text; }
    QString text() const override { return kept; }
};

// Puts the two doubles in place of the process-wide services for the length of one test.
// GoogleTest builds a new fixture for each test, so the ledger, the recorded addresses and the
// sale counter start afresh.
class CustomerPagesTest : public ::testing::Test
{
protected:
    // The members are already built when this body runs, so the addresses handed over here point
    // at live objects.
    CustomerPagesTest()
    {
        UrlLauncher::setInstance(&launcher);
        ClipboardService::setInstance(&clipboard);
    }
    // This body runs before the members are destroyed, so the static instances let go of the
    // doubles first. Without it they would point at dead objects once the test ends.
    ~CustomerPagesTest() override
    {
        UrlLauncher::setInstance(nullptr);
        ClipboardService::setInstance(nullptr);
    }

    // Writes the sale row and nothing else: the function sets no customer balance, so a test that
    // needs one passes it to addCustomer itself.
    void addSale(const QString &id, const QString &customerId, const QString &type, double amount,
        const QString &method = QStringLiteral("cash"), const QString &status = "completed")
    {
        // Each sale is dated one minute after the one before, while the clock stands still: the
        // first at +60 s, the second at +120 s. The newest-first checks rest on this, since equal
        // dates would leave the order open.
        const QDateTime at = f.clock.now().addSecs(60 * ++m_sales);
        f.ledger.sync([=](db::SqliteConnection &c) {
            // The fourth value, "N-" and the id, is what a row of the history's first tab ends
            // with: sale s2 shows N-s2.
            auto row = db::SalesCompanion::insert(id, "u1", "b1", "N-" + id, type, amount);
            row.customerId = std::optional<QString>(customerId);
            row.paymentMethod = method;
            row.status = status;
            row.saleDate = at;
            db::AppDatabase::insertSale(c, row);
        });
    }

    /// Opens the page and waits for its first load.
    void open(CustomerDetailState &page, const QString &id)
    {
        page.setCustomerId(id);
        // The page and its recent entries have separate waiting states, so both must be over
        // before a test reads either. A failed ASSERT here leaves only this helper, not the test
        // that called it.
        ASSERT_TRUE(f.ledger.settleUntil([&] {
            return page.view() != CustomerDetailState::Loading
                && page.recentView() != CustomerDetailState::RecentWaiting;
        }));
    }

    // Reads a stored value past the page, to tell what was written from what is shown. The column
    // name is pasted into the SQL because a placeholder can stand only for a value, so pass a
    // plain column name; the id is bound.
    QVariant column(const QString &name, const QString &id)
    {
        return f.ledger.scalar(
            QStringLiteral("SELECT %1 FROM customers WHERE id = ?").arg(name), { id });
    }

    // Declared before the doubles, so it is built first and destroyed last. Pages made inside a
    // test body are gone before it, too.
    ScreenFixture f;
    RecordingLauncher launcher;
    MemoryClipboard clipboard;

private:
    // Sales added so far in this test; addSale turns it into the minute offset.
    int m_sales = 0;
};

} // namespace

// Runs one table of cases through a fresh customer and a fresh page each, so no case sees the
// state of the one before.
TEST_F(CustomerPagesTest, TheBlocksFollowBalancePhoneTypeAndMode)
{
    const struct
    {
        // Above zero the customer owes, below zero the customer is owed. The amount is shown
        // without its sign: -40 reads ₺40,00 and the label alone tells the direction.
        double balance;
        std::optional<QString> phone;
        QString type;
        bool wholesale;
        // expected
        QString title;
        // 1, -1 or 0 after rounding away less than half a kuruş: 0.004 is below 0.005 and counts
        // as 0, though the stored number is above zero.
        int sign;
        // Zero shares the wording of a credit: both 0 and -40 give the "Alacağı" label, and only a
        // real debt gives "Borcu".
        QString balanceLabel;
        QString balanceText;
        // Needs both a debt and a phone with something in it: the case of 75 with a phone of
        // spaces fails on the phone, the case of -40 on the balance.
        bool reminder;
        bool call;
        QString typeLabel;
        QString historyLine;
        // Asks for the money only while there is a debt; a settled balance and a credit share the
        // text that says the debt is closed.
        QString noticeLine;
    } cases[] = {
        { 120.5, "0532 111 22 33", "individual", false, "Müşteri Detayı", 1, "Müşteri Borcu",
            "₺120,50", true, true, "Bireysel", "Veresiye geçmişi ve tahsilat geçmişi",
            "Güncel borç tutarını mesajla gönder" },
        { -40, "0532 111 22 33", "corporate", false, "Müşteri Detayı", -1, "Müşteri Alacağı",
            "₺40,00", false, true, "Kurumsal", "Veresiye geçmişi ve tahsilat geçmişi",
            "Borcunun kapandığını bildir" },
        // A dealer's page names the dealer as the dealers' list does.
        { 0, std::nullopt, "individual", true, "Bayi Detayı", 0, "Bayi Alacağı", "₺0,00", false,
            false, "Bireysel", "Sipariş geçmişi ve tahsilat geçmişi",
            "Borcunun kapandığını bildir" },
        // A phone of spaces hides the reminder but still offers the call.
        { 75, "   ", "corporate", true, "Bayi Detayı", 1, "Bayi Borcu", "₺75,00", false, true,
            "Kurumsal", "Sipariş geçmişi ve tahsilat geçmişi",
            "Güncel borç tutarını mesajla gönder" },
        // Under half a kuruş is settled: no balance card.
        { 0.004, "05321112233", "individual", false, "Müşteri Detayı", 0, "Müşteri Alacağı",
            "₺0,00", false, true, "Bireysel", "Veresiye geçmişi ve tahsilat geçmişi",
            "Borcunun kapandığını bildir" },
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString id = QStringLiteral("c%1").arg(++n);
        f.addCustomer(id, "Ayşe Yılmaz", c.balance, c.phone);
        // The type is written straight to the table before the page opens, so that the page's
        // first load already finds it.
        f.ledger.exec(
            QStringLiteral("UPDATE customers SET customer_type = ? WHERE id = ?"), { c.type, id });
        // Set before the page is built and loaded, since the titles, labels and history line are
        // all expected to follow the mode.
        f.session.setWholesale(c.wholesale);
        CustomerDetailState page;
        open(page, id);
        // Names the customer in the failures that follow, which tells which row of the table they
        // belong to: c4 is the fourth case.
        SCOPED_TRACE(id.toStdString());
        // ASSERT ends the whole test here, so a page that did not load also stops the cases after
        // it.
        ASSERT_EQ(page.view(), CustomerDetailState::Shown);
        EXPECT_EQ(page.title(), c.title);
        EXPECT_EQ(page.balanceSignValue(), c.sign);
        EXPECT_EQ(page.balanceLabel(), c.balanceLabel);
        EXPECT_EQ(page.balanceText(), c.balanceText);
        EXPECT_EQ(page.showReminder(), c.reminder);
        EXPECT_EQ(page.hasPhone(), c.call);
        EXPECT_EQ(page.typeLabel(), c.typeLabel);
        EXPECT_EQ(page.corporate(), c.type == "corporate");
        EXPECT_EQ(page.historyLine(), c.historyLine);
        EXPECT_EQ(page.noticeLine(), c.noticeLine);
        EXPECT_EQ(page.initials(), "AY");
        EXPECT_EQ(page.recentView(), CustomerDetailState::RecentEmpty);
    }
}

// Tries the text rule alone at its edge first, then the same rule through the page, followed by
// the deletion itself.
TEST_F(CustomerPagesTest, TheDeleteTextSpeaksOfABalanceOnlyFromHalfAKurus)
{
    // Three decimals keep 0.006 visible in the expected text; with two it would read 0.01. As
    // -0.006 also prints as ₺0.006, the amount must reach this function without its sign.
    const auto lira = [](double a) { return QStringLiteral("₺%1").arg(a, 0, 'f', 3); };
    EXPECT_EQ(customerDeleteMessage("Ali", 0.004, lira), std::nullopt);
    EXPECT_EQ(customerDeleteMessage("Ali", -0.004, lira), std::nullopt);
    EXPECT_EQ(customerDeleteMessage("Ali", 0.006, lira),
        "Ali müşterisinin ₺0.006 borcu var. Silinirse müşteri listeden kalkar; yapılmış satışlar "
        "raporlarda kalır. Emin misiniz?");
    EXPECT_EQ(customerDeleteMessage("Ali", -0.006, lira),
        "Ali müşterisinin ₺0.006 alacağı var. Silinirse müşteri listeden kalkar; yapılmış "
        "satışlar raporlarda kalır. Emin misiniz?");

    f.addCustomer("c1", "Ali", 250);
    CustomerDetailState page;
    open(page, "c1");
    EXPECT_TRUE(page.deleteMessage().startsWith("Ali müşterisinin ₺250,00 borcu var."));
    // The spy is attached before the deletion starts, so the close request is counted however soon
    // it comes.
    QSignalSpy closed(&page, &ScreenStateBase::closeRequested);
    page.deleteCustomer();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(SnackBars::instance().message(), "Müşteri silindi");
    // Deleting only clears the active mark. The row stays, which is why its balance can still be
    // read on the next line.
    EXPECT_EQ(column("is_active", "c1").toInt(), 0);
    EXPECT_DOUBLE_EQ(column("balance", "c1").toDouble(), 250) << "the ledger keeps the debt";
}

// A balance can be worked out again as opening balance plus credit sales minus payments. The
// correction must therefore change the opening balance as well as the stored balance, or the next
// rebuild would undo it.
TEST_F(CustomerPagesTest, ABalanceCorrectionIsKeptByTheLedgersRebuild)
{
    f.addCustomer("c1", "Ali", 120);
    addSale("s1", "c1", "credit", 100);
    addSale("s2", "c1", "credit", 50);
    addSale("s3", "c1", "payment", 30);
    CustomerDetailState page;
    open(page, "c1");
    EXPECT_EQ(page.balanceFieldText(), "120,00") << "as a money field holds it";

    // None of these may be taken as a balance: doubled commas, words that a plain number parser
    // would read as infinity or not-a-number, an empty text, a stray letter, and well-formed
    // amounts beyond the limit on either side of zero.
    for (const QString refused : { "1234,56,,", "5,,5", "inf", "-inf", "nan", "", "12a",
             "1.000.000.000.000", "-1.000.000.000.000" })
        EXPECT_FALSE(page.correctBalance(refused)) << refused.toStdString();
    EXPECT_EQ(page.balanceFieldError("1.000.000.000.000"), moneyLimitError());
    // An empty text means no error. A minus is allowed here because a balance can be a credit,
    // unlike the amount of a payment.
    EXPECT_EQ(page.balanceFieldError("-1.250,50"), QString());
    // Spaces around the number are ignored and the comma is the decimal mark, so this stores
    // -20.5.
    EXPECT_TRUE(page.correctBalance(" -20,5 "));
    // The sign goes from 1 to -1 only when the page has the new balance, so this waits for the
    // write as well as for the page's update.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return page.balanceSignValue() < 0; }));
    EXPECT_EQ(SnackBars::instance().message(), "Bakiye güncellendi");
    // The sales add up to 100 + 50 - 30 = 120, so the opening balance must have become -140.5 for
    // this to give -20.5. COALESCE turns the NULL that SUM gives for a customer without sales into
    // 0.
    const double rebuilt = f.ledger
                               .scalar("SELECT c.opening_balance + "
                                       "(SELECT COALESCE(SUM(CASE sale_type WHEN 'credit' THEN "
                                       "total_amount ELSE -total_amount END), 0) FROM sales "
                                       "WHERE customer_id = c.id) FROM customers c WHERE id = 'c1'")
                               .toDouble();
    EXPECT_DOUBLE_EQ(rebuilt, -20.5);
    EXPECT_DOUBLE_EQ(column("balance", "c1").toDouble(), -20.5);
    EXPECT_EQ(page.balanceLabel(), "Müşteri Alacağı");
}

TEST_F(CustomerPagesTest, TheStarWorksOnACustomerOnNoLoadedPage)
{
    // The numbers are padded to two digits so that text order equals number order: c24 is last,
    // where without padding "9" would come after "24".
    for (int i = 0; i < 25; ++i)
        f.addCustomer(QStringLiteral("c%1").arg(i, 2, 10, QChar('0')),
            QStringLiteral("Müşteri %1").arg(i, 2, 10, QChar('0')));
    CustomerNotifier list(f.customers->repository(), f.clock);
    test::awaitTask(list.reloadCustomers("b1", true));
    // Twenty of the 25 are loaded. With the list read by name, c24 is among the five left out, so
    // the toggle cannot rely on a loaded row.
    ASSERT_EQ(list.customers().size(), 20);
    EXPECT_TRUE(test::awaitTask(list.toggleFavorite("c24")));
    EXPECT_EQ(column("is_favorite", "c24").toInt(), 1);
    // An unknown id ends in false with an error text to show, not in a silent success.
    EXPECT_FALSE(test::awaitTask(list.toggleFavorite("nobody")));
    EXPECT_EQ(list.error(), "Müşteri bulunamadı");

    // The page flips the stored mark both ways and shows it.
    CustomerDetailState page;
    // The page reads the mark that the list has just stored, so it starts as a favourite and the
    // toggle below must clear it.
    open(page, "c24");
    EXPECT_TRUE(page.favorite());
    page.toggleFavorite();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !page.favorite(); }));
    EXPECT_EQ(column("is_favorite", "c24").toInt(), 0);
}

// The actions stay callable on a page without a customer and must do nothing: there is no row to
// mark and no phone to dial.
TEST_F(CustomerPagesTest, AnUnknownCustomerShowsNotFound)
{
    CustomerDetailState page;
    open(page, "nobody");
    EXPECT_EQ(page.view(), CustomerDetailState::NotFound);
    page.toggleFavorite();
    page.call();
    // Lets queued work run out first; an empty list read at once would prove nothing.
    f.ledger.settle();
    EXPECT_TRUE(launcher.opened.isEmpty());
}

// Follows each contact action to the exact address or text it hands over, then makes the launcher
// refuse to see the failure reported.
TEST_F(CustomerPagesTest, CallMailCopyAndWhatsappGoThroughTheDesktopServices)
{
    f.addCustomer("c1", "Ali", 80, "0532 111 22 33");
    f.ledger.exec("UPDATE customers SET email = 'ali@ornek.com' WHERE id = 'c1'");
    CustomerDetailState page;
    open(page, "c1");
    page.call();
    page.sendEmail();
    page.sendReminder();
    // ASSERT, because the lines below index into the list and must not run when it is shorter.
    ASSERT_EQ(launcher.opened.size(), 3);
    // The phone address keeps the number as stored, spaces included.
    EXPECT_EQ(launcher.opened[0], "tel:0532 111 22 33");
    EXPECT_EQ(launcher.opened[1], "mailto:ali@ornek.com");
    // The message link needs digits only, with the country code: the spaces go and the leading 0
    // gives way to 90. The text is percent-encoded UTF-8, so ı becomes %C4%B1 and a space becomes
    // %20.
    EXPECT_TRUE(launcher.opened[2].startsWith("https://wa.me/905321112233?text=Say%C4%B1n%20Ali"));
    page.copyContact("phone");
    EXPECT_EQ(clipboard.kept, "0532 111 22 33");
    // From here on the launcher refuses. The page must show its message by the time the call
    // returns, as nothing is waited for.
    launcher.answer = false;
    page.sendBalanceNotice();
    EXPECT_EQ(SnackBars::instance().message(), "WhatsApp açılamadı");
}

// The sales are two credits and two payments, so the page's totals and both tabs of the history
// can be told apart by amount and by method.
TEST_F(CustomerPagesTest, RecentEntriesAndHistoryFollowTheLedger)
{
    f.addCustomer("c1", "Ali", 120);
    addSale("s1", "c1", "credit", 100);
    addSale("s2", "c1", "credit", 50);
    addSale("s3", "c1", "payment", 30, "card");
    addSale("s4", "c1", "payment", 10, "transfer");
    CustomerDetailState page;
    open(page, "c1");
    ASSERT_EQ(page.recent()->count(), 4);
    EXPECT_EQ(page.recent()->row(0).id, "s4") << "newest first";
    // Only payments count as collected: 30 by card and 10 by transfer make 40, and the credits of
    // 100 and 50 stay out.
    EXPECT_EQ(page.collectedText(), "₺40,00");
    EXPECT_EQ(page.collectedCardText(), "₺30,00");

    CustomerHistoryState history;
    history.setCustomerId("c1");
    // The two tabs have their own views, so one may show its rows while the other is still
    // loading.
    ASSERT_TRUE(f.ledger.settleUntil([&] {
        return history.takenView() == CustomerHistoryState::Rows
            && history.paidView() == CustomerHistoryState::Rows;
    }));
    EXPECT_EQ(history.title(), "Ali");
    EXPECT_EQ(history.firstTabLabel(), "Veresiye geçmişi");
    ASSERT_EQ(history.taken()->count(), 2);
    EXPECT_TRUE(history.taken()->rowAt(0)->subtitle.endsWith(" · N-s2"));
    // Newest first, so row 0 is s4, paid by transfer, and row 1 is s3, paid by card.
    ASSERT_EQ(history.paid()->count(), 2);
    EXPECT_TRUE(history.paid()->rowAt(0)->subtitle.endsWith(" · Nakit")) << "any other method";
    EXPECT_TRUE(history.paid()->rowAt(1)->subtitle.endsWith(" · Kredi kartı"));

    // A sale cancelled and one deleted elsewhere show at once on the open page.
    f.ledger.exec("UPDATE sales SET status = 'cancelled' WHERE id = 's2'");
    // The two changes act differently: a cancelled sale keeps its row and is marked, while a
    // deleted one leaves the list. The count therefore drops from 2 to 1, and the row left is s2.
    f.ledger.exec("UPDATE sales SET deleted_at = '2026-01-01T00:00:00' WHERE id = 's1'");
    f.session.announceTablesChanged({ "sales" });
    // Time stands still until a test moves it, so the delay before a reload has to be passed by
    // hand.
    f.clock.advance(500);
    ASSERT_TRUE(f.ledger.settleUntil([&] { return history.taken()->count() == 1; }));
    EXPECT_TRUE(history.taken()->rowAt(0)->cancelled);
    EXPECT_TRUE(history.taken()->rowAt(0)->subtitle.endsWith(" · İptal edildi"));
    QSignalSpy navigated(&history, &ScreenStateBase::navigate);
    // The first number is the tab and the second the row: tab 1 holds the payments, and its row 0
    // is s4.
    history.openEntry(1, 0);
    ASSERT_EQ(navigated.count(), 1);
    EXPECT_EQ(navigated[0][0].toString(), "/transactions/detail");
    EXPECT_EQ(navigated[0][1].toString(), "s4");
}

// Uses 45 sales so that one page cannot hold them, and reads on to the end to see that the page
// borders neither skip nor repeat a row.
TEST_F(CustomerPagesTest, ALongHistoryIsReadAPageAtATimeNewestFirst)
{
    f.addCustomer("c1", "Ali", 0);
    f.addCustomer("c2", "Veli", 0);
    for (int i = 0; i < 45; ++i)
        addSale(QStringLiteral("a%1").arg(i, 2, 10, QLatin1Char('0')), "c1", "credit", 10);
    addSale("p1", "c1", "payment", 5);
    addSale("v1", "c2", "credit", 99); // another customer's sale is in neither tab
    CustomerHistoryState history;
    history.setCustomerId("c1");
    ASSERT_TRUE(f.ledger.settleUntil([&] {
        return history.takenView() == CustomerHistoryState::Rows
            && history.paidView() == CustomerHistoryState::Rows;
    }));
    ASSERT_EQ(history.taken()->count(), PagedListModel::pageSize);
    EXPECT_TRUE(history.taken()->hasMore());
    // a44 was added last and so carries the latest date of the credits.
    EXPECT_EQ(history.taken()->rowAt(0)->id, "a44");
    EXPECT_EQ(history.paid()->count(), 1);
    EXPECT_FALSE(history.paid()->hasMore());
    QStringList ids;
    while (history.taken()->hasMore()) {
        // The count must grow with each page. If a load brought nothing while more was still
        // promised, the wait would fail and end the test instead of looping on.
        const int before = history.taken()->count();
        history.taken()->loadMore();
        ASSERT_TRUE(f.ledger.settleUntil(
            [&] { return !history.taken()->loading() && history.taken()->count() > before; }));
    }
    for (int i = 0; i < history.taken()->count(); ++i)
        ids << history.taken()->rowAt(i)->id;
    ASSERT_EQ(ids.size(), 45);
    // Position 0 must hold a44 and position 44 must hold a00. One row doubled or left out at a
    // border would shift every id after it.
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ(ids[i], QStringLiteral("a%1").arg(44 - i, 2, 10, QLatin1Char('0')));
}

// Blanks one field with spaces and one with nothing, leaves a third alone, and then reads the
// stored row.
TEST_F(CustomerPagesTest, TheEditFormStoresABlankedFieldAsEmpty)
{
    f.addCustomer("c1", "Ali", 0, "05321112233");
    f.ledger.exec("UPDATE customers SET notes = 'eski not', address = 'Çarşı' WHERE id = 'c1'");
    CustomerAddForm form;
    QSignalSpy closed(&form, &ScreenStateBase::closeRequested);
    form.setCustomerId("c1");
    ASSERT_TRUE(f.ledger.settleUntil([&] { return form.loaded(); }));
    EXPECT_EQ(form.title(), "Müşteri Düzenle");
    EXPECT_EQ(form.phone(), "05321112233");
    EXPECT_FALSE(form.guardActive()) << "filling the fields is no change";
    form.touchType("individual");
    EXPECT_TRUE(form.guardActive()) << "a tap on the chosen type counts as a change";
    form.setPhone("  ");
    form.setNotes("");
    EXPECT_TRUE(form.guardActive());
    form.save();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(SnackBars::instance().message(), "Müşteri güncellendi");
    // Both kinds of blank end as NULL, not as an empty text, while the untouched address keeps its
    // value.
    EXPECT_TRUE(column("phone", "c1").isNull());
    EXPECT_TRUE(column("notes", "c1").isNull());
    EXPECT_EQ(column("address", "c1").toString(), "Çarşı");
}

// The form closes by itself when its customer is not there. The guard must be off then, as there
// are no changes to keep.
TEST_F(CustomerPagesTest, TheEditFormClosesOnAnUnknownId)
{
    CustomerAddForm form;
    QSignalSpy closed(&form, &ScreenStateBase::closeRequested);
    form.setCustomerId("nobody");
    ASSERT_TRUE(f.ledger.settleUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(SnackBars::instance().message(), "Müşteri bulunamadı");
    EXPECT_FALSE(form.loaded());
    EXPECT_FALSE(form.guardActive());
}

TEST_F(CustomerPagesTest, AWholesaleEditWritesVisitDaysAndTheResponsibleMember)
{
    f.session.setWholesale(true);
    f.addCustomer("c1", "Bayi", 0);
    // A list with a space, a number that is no valid day and a stray letter: the form must take 2
    // and 3 and drop the 9 and the x.
    f.ledger.exec("UPDATE customers SET visit_days = '2, 9,x,3' WHERE id = 'c1'");
    CustomerAddForm form;
    // The second member's name is only spaces, yet the member must stay in the list and be
    // selectable.
    form.setTeamMembers([] {
        return QList<TeamMember> {
            { .userId = "u1", .role = TeamRole::owner, .displayName = QStringLiteral("Ahmet") },
            { .userId = "u7", .role = TeamRole::staff, .displayName = QStringLiteral("  ") }
        };
    });
    QSignalSpy closed(&form, &ScreenStateBase::closeRequested);
    form.setCustomerId("c1");
    ASSERT_TRUE(f.ledger.settleUntil([&] { return form.loaded(); }));
    EXPECT_EQ(form.visitDays(), (QVariantList { 2, 3 }));
    ASSERT_TRUE(form.showMembers());
    // Two members give three labels: the entry at 0 is not one of them, Ahmet is at 1 and u7 at 2.
    // A position handed to chooseMember counts that first entry too.
    EXPECT_EQ(form.memberLabels().size(), 3);
    EXPECT_EQ(form.memberLabels()[1], "Ahmet");
    // Starting from 2 and 3, the taps remove 2, then add 5 and 1. The days are stored in rising
    // order whatever the order of the taps, hence 1,3,5 below.
    form.toggleVisitDay(2);
    form.toggleVisitDay(5);
    form.toggleVisitDay(1);
    EXPECT_EQ(form.visitDaysHint(), "Seçili günlerde bu bayi rota listenizde hazır olur.");
    form.chooseMember(2);
    form.save();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(column("visit_days", "c1").toString(), "1,3,5");
    EXPECT_EQ(column("assigned_user_id", "c1").toString(), "u7");
}

// Follows the notice from nothing, past two conflicts that do not concern this customer, to its
// own conflict and back to nothing after the review.
TEST_F(CustomerPagesTest, TheOpenPageSaysWhileAChangeOfItWasReplacedAndWaitsForReview)
{
    f.addCustomer("c1", "Kaya Toptan", 0);
    f.addCustomer("c2", "Başka Bayi", 0);
    CustomerDetailState page;
    open(page, "c1");
    EXPECT_EQ(page.replacedNotice(), QString());
    EXPECT_EQ(page.replacedAction(), QString());

    // The sync records that this computer's rename was replaced, while the page is open; a
    // conflict of another customer or another table's row of the same id says nothing here.
    const auto conflict = [&](const QString &id, const QString &table, const QString &record) {
        // The row is written without a resolution, which is what makes it wait for review. The
        // version numbers and the empty data only fill the columns.
        f.ledger.exec("INSERT INTO sync_conflicts (id, business_id, table_name, record_id, "
                      "local_data, server_data, local_version, server_version) VALUES (?, 'b1', "
                      "?, ?, '{}', '{}', 1, 2)",
            { id, table, record });
        f.session.announceTablesChanged({ "sync_conflicts" });
        f.clock.advance(500);
    };
    conflict("k0", "customers", "c2");
    conflict("k1", "sales", "c1");
    // Gives the page the chance to react to both foreign conflicts before the check that it stayed
    // silent. Each differs from a match in one column: k0 in the record, k1 in the table.
    f.ledger.settle();
    EXPECT_EQ(page.replacedNotice(), QString());
    conflict("k2", "customers", "c1");
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !page.replacedNotice().isEmpty(); }));
    EXPECT_EQ(page.replacedNotice(), "Bu kayıt başka bir cihazda değiştirildi");
    EXPECT_EQ(page.replacedAction(), "Değişiklikleri incele");
    QSignalSpy routes(&page, &ScreenStateBase::navigate);
    page.openConflicts();
    ASSERT_EQ(routes.count(), 1);
    EXPECT_EQ(routes.first().first().toString(), "/sync-conflicts");

    // Reviewed: the notice goes.
    f.ledger.exec("UPDATE sync_conflicts SET resolution = 'acknowledged' WHERE id = 'k2'");
    // The conflict row is still in the table; the resolution alone takes it out of what waits for
    // review.
    f.session.announceTablesChanged({ "sync_conflicts" });
    f.clock.advance(500);
    EXPECT_TRUE(f.ledger.settleUntil([&] { return page.replacedNotice().isEmpty(); }));
}

// Two things are told apart here: the notice that the record changed under the form, and the way
// to the review, offered only when a change made on this computer was replaced.
TEST_F(CustomerPagesTest, TheOpenEditFormKeepsWhatWasTypedAndSaysTheRecordChangedElsewhere)
{
    f.addCustomer("c1", "Kaya Market", 0);
    CustomerAddForm form;
    form.setCustomerId("c1");
    ASSERT_TRUE(f.ledger.settleUntil([&] { return form.loaded(); }));
    EXPECT_EQ(form.replacedNotice(), QString());
    // Name and phone are typed and the address is left alone, so the checks below cover both a
    // field with changes and one without.
    form.setName("Kaya Market Şube");
    form.setPhone("05321234567");

    // A balance moved by a sale is no change of what the form shows: nothing is said.
    f.ledger.exec("UPDATE customers SET balance = 40 WHERE id = 'c1'");
    f.session.announceTablesChanged({ "customers" });
    f.clock.advance(500);
    // The reload has to be over before the check, or a notice still on its way would be missed.
    f.ledger.settle();
    EXPECT_EQ(form.replacedNotice(), QString());

    // Another computer's version arrives while the form is open (the download writes it).
    f.ledger.exec("UPDATE customers SET name = 'Kaya Toptan', address = 'Çarşı 4' WHERE id = 'c1'");
    f.session.announceTablesChanged({ "customers" });
    f.clock.advance(500);
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !form.replacedNotice().isEmpty(); }));
    EXPECT_EQ(form.replacedNotice(), "Bu kayıt başka bir cihazda değiştirildi");
    EXPECT_EQ(form.replacedAction(), QString()) << "no change of this computer waits for review";
    EXPECT_EQ(form.name(), "Kaya Market Şube");
    EXPECT_EQ(form.phone(), "05321234567");
    // Even the untouched address is not filled in: the row now holds "Çarşı 4", but the form goes
    // on showing what it loaded.
    EXPECT_EQ(form.address(), QString());
    EXPECT_TRUE(form.guardActive());

    // A change of this computer that the version replaced waits: the way to it is offered.
    f.ledger.exec("INSERT INTO sync_conflicts (id, business_id, table_name, record_id, "
                  "local_data, server_data, local_version, server_version) VALUES ('k1', 'b1', "
                  "'customers', 'c1', '{}', '{}', 1, 2)");
    f.session.announceTablesChanged({ "sync_conflicts" });
    f.clock.advance(500);
    // The notice was there already; the action appears only once an open conflict names this
    // customer.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !form.replacedAction().isEmpty(); }));
    EXPECT_EQ(form.replacedAction(), "Değişiklikleri incele");
    QSignalSpy routes(&form, &ScreenStateBase::navigate);
    form.openConflicts();
    ASSERT_EQ(routes.count(), 1);
    EXPECT_EQ(routes.first().first().toString(), "/sync-conflicts");
    EXPECT_EQ(form.name(), "Kaya Market Şube");
}
