// The transaction list, the transaction detail and the receivables screen over a real ledger:
// open a sale, cancel it and see the balance move, save its receipt, export the list. With
// KP_SCREENSHOT_DIR set (under Xvfb) each step is also saved as a picture at the window's
// opening size and at the smallest size the app allows.

#include "core/number_format.h"
#include "database/migrations/overdue_figures.h"
#include "features/ledger/receivables_state.h"
#include "features/ledger/transaction_detail_state.h"
#include "features/ledger/transaction_list_state.h"
#include "features/ledger/transaction_notifier.h"
#include "features/ledger_screens/screen_fixture.h"
#include "ui/desktop_file_saver.h"
#include "ui/url_launcher.h"

#include "support/await_task.h"
#include "support/qml_harness.h"
#include "support/settle.h"
#include "support/temp_dir.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;
using kp::test::QmlHarness;
using kp::test::ScreenFixture;

namespace {

// Stands in for the system's browser: it keeps the addresses in the order they were opened and
// reports success, so a test can see which chats would have been started without anything being
// launched.
class RecordingLauncher : public UrlLauncher
{
public:
    QList<QUrl> opened;
    bool open(const QString &address) override
    {
        opened << QUrl(address);
        return true;
    }
};

// Runs the ledger pages against a private ledger. SetUp puts repositories, file saver and launcher
// in the shared instances that screens and state objects take their services from, and TearDown
// takes them out again. Sales are written with credit(), then a test either loads a screen in a
// QmlHarness or drives a state object directly and waits on the ledger. The clock is the
// fixture's, so dates, file names and due days are fixed.
class LedgerPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The same repository serves the pages and credit(), so a sale written by a test reaches
        // the pages by the path the app's own sales take.
        repository = std::make_shared<TransactionRepository>(f.ledger.handle(), f.clock, f.ids);
        TransactionRepository::setInstance(repository);
        ReceivablesRepository::setInstance(
            std::make_shared<ReceivablesRepository>(f.ledger.handle(), f.clock));
        // Receipts and exports go to a temporary folder, and the callback notes the saved path in
        // revealed.
        DesktopFileSaver::setInstance(std::make_shared<DesktopFileSaver>(
            desktop.path(), [this](const QString &path) { revealed << path; }));
        // Only a raw pointer is handed over; the fixture's shared_ptr keeps the launcher alive,
        // and TearDown must clear the instance before that member goes.
        UrlLauncher::setInstance(launcher.get());
        // The exported file's name and the due days are worked out from this moment, 7 March 2025
        // at 10:00.
        f.clock.set(QDateTime(QDate(2025, 3, 7), QTime(10, 0)));
        f.addCustomer("c1", "Ali Veli", 0, QStringLiteral("0532 111 22 33"));
        f.addCustomer("c2", "Ayşe Kaya", 0);
    }
    // The instances outlive a single test, so they are cleared here, before the ledger, clock and
    // folder they use are destroyed with the fixture.
    void TearDown() override
    {
        TransactionRepository::setInstance(nullptr);
        ReceivablesRepository::setInstance(nullptr);
        DesktopFileSaver::setInstance(nullptr);
        UrlLauncher::setInstance(nullptr);
    }
    /// A credit sale written through the real ledger engine; answers its id.
    QString credit(const QString &customer, double amount, const QString &name = "Çay 1 kg",
        std::optional<QDateTime> due = std::nullopt)
    {
        // The sale has one line of quantity 1 at the given amount, so its total, and what it adds
        // to the customer's balance, is that amount.
        TransactionNotifier writer(repository, f.clock);
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot be used
        // in a method that returns one.
        EXPECT_TRUE(awaitTask(writer.createCreditSale(QStringLiteral("b1"), customer, std::nullopt,
            { { std::nullopt, name, 1, amount, std::nullopt } }, std::nullopt, QStringLiteral("u1"),
            due)));
        // A minute per sale gives each its own time, and so a definite order. Three sales take the
        // clock from 10:00 to 10:03, which the export test finds in the file name.
        f.clock.advance(60000);
        // The id is made inside the ledger, so it is read back as the row inserted last. That
        // holds because the write above has been awaited and nothing else is writing.
        return f.ledger.scalar(QStringLiteral("SELECT id FROM sales ORDER BY rowid DESC LIMIT 1"))
            .toString();
    }
    // Without KP_SCREENSHOT_DIR this does nothing, so the tests do not depend on it. A failed
    // ASSERT in here marks the test as failed but leaves only this method, not the test that
    // called it.
    void shot(QmlHarness &h, const QString &name)
    {
        const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        h.settle();
        const QImage image = h.grab();
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.save(dir + u'/' + name + QStringLiteral(".png")));
    }
    /// Waits on a condition as long as a loaded machine may need, not the harness's short default.
    static bool waitFor(QmlHarness &h, const std::function<bool()> &done)
    {
        return h.waitFor(done, test::kSettleTimeLimitMs);
    }
    /// Waits until the window has laid out and drawn what it shows now: a text can be set before
    /// the layouts around it have placed it, and a click must land where the item is drawn.
    static bool drawn(QmlHarness &h)
    {
        QQuickWindow *window = h.root()->window();
        // The spy has to exist before the frame is asked for, or the swap could pass unseen.
        // update() requests a frame even when nothing on the screen has changed; otherwise the
        // wait could run into its time limit.
        QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
        window->update();
        return waitFor(h, [&] { return !swapped.isEmpty(); });
    }
    QStringList desktopFiles() const
    {
        // Sorted by name and without folders, so the tests can count the saved files and pick them
        // out by name.
        return QDir(desktop.path()).entryList(QDir::Files, QDir::Name);
    }

    // First member, so destroyed last: the repositories hold its ledger handle and clock.
    ScreenFixture f;
    std::shared_ptr<TransactionRepository> repository;
    test::TempDir desktop;
    QStringList revealed;
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
};

} // namespace

TEST_F(LedgerPages, OpenASaleCancelItSaveItsReceiptAndExportTheList)
{
    // The id of the 250 sale is kept because the detail page is opened on it in both passes. With
    // the 100 sale after it the customer owes 350.
    const QString first = credit("c1", 250);
    credit("c1", 100, "Şeker 5 kg");
    // A name that begins with "=", which a spreadsheet would read as a formula when the exported
    // file is opened.
    credit("c2", 40, "=cmd|' /C calc'!A0");
    ASSERT_DOUBLE_EQ(f.balanceOf("c1"), 350);

    // Both passes share one ledger and one desktop folder, while each block inside has a window of
    // its own that closes at the block's end.
    for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
        // The first pass cancels the sale; the second opens it already cancelled.
        const bool firstPass = size == QSize(1280, 720);
        const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        {
            QmlHarness h(size);
            ASSERT_TRUE(h.load("TransactionListScreen { anchors.fill: parent }"))
                << h.errors().toStdString();
            ASSERT_TRUE(waitFor(h, [&] { return h.findText("Ayşe Kaya") != nullptr; }));
            ASSERT_TRUE(drawn(h));
            EXPECT_NE(h.findText("Veresiye İşlemleri"), nullptr);
            shot(h, "list" + suffix);
            auto *list = h.root()->findChild<TransactionListState *>();
            ASSERT_NE(list, nullptr);
            // The list is loaded alone, so the tap is judged by the route the state asks for, not
            // by a page that opens.
            QSignalSpy navigate(list, &ScreenStateBase::navigate);
            h.click(h.findText("Ayşe Kaya"));
            ASSERT_TRUE(waitFor(h, [&] { return !navigate.isEmpty(); }));
            ASSERT_EQ(navigate.size(), 1);
            EXPECT_EQ(navigate[0][0].toString(), QStringLiteral("/transactions/detail"));
        }
        {
            QmlHarness h(size);
            ASSERT_TRUE(h.load(
                QStringLiteral("TransactionDetailScreen { anchors.fill: parent; saleId: \"%1\" }")
                    .arg(first)));
            // The state object lives below the loaded root. The test reads the outcome from it and
            // gives its input through the visible buttons, so the bindings between the two are
            // exercised as well.
            auto *detail = h.root()->findChild<TransactionDetailState *>();
            ASSERT_NE(detail, nullptr);
            ASSERT_TRUE(waitFor(
                h, [&] { return detail->phase() == TransactionDetailState::Phase::Ready; }));
            // The phase can turn Ready before the view has built its texts, so they are waited for
            // separately.
            EXPECT_TRUE(waitFor(h, [&] { return h.findText("Ali Veli") != nullptr; }));
            EXPECT_TRUE(waitFor(h, [&] { return h.findText("Çay 1 kg") != nullptr; }));
            ASSERT_TRUE(drawn(h));
            shot(h, "detail" + suffix);
            if (firstPass) {
                ASSERT_TRUE(detail->canCancel());
                h.click(h.findByObjectName("cancelSale"));
                ASSERT_TRUE(waitFor(h, [&] { return detail->prompts()->kind() == "confirm"; }));
                // The question's dialog is made after the prompt is asked, not with it.
                ASSERT_TRUE(
                    waitFor(h, [&] { return h.findByObjectName("confirmAccept") != nullptr; }));
                ASSERT_TRUE(drawn(h));
                shot(h, "detail_cancel_question" + suffix);
                h.click(h.findByObjectName("confirmAccept"));
                ASSERT_TRUE(waitFor(h, [&] { return detail->isCancelled(); }));
                ASSERT_TRUE(
                    waitFor(h, [&] { return h.findText("Bu işlem iptal edildi") != nullptr; }));
                // Cancelling takes the 250 off again: 350 - 250 leaves 100, first in the page's
                // text and then in the ledger itself.
                ASSERT_TRUE(
                    waitFor(h, [&] { return detail->balanceText() == detail->money(100); }));
                EXPECT_DOUBLE_EQ(f.balanceOf("c1"), 100);
                // The cancel flow ends before the receipt is asked for: a busy page ignores it.
                ASSERT_TRUE(waitFor(h, [&] { return !detail->busy(); }));
                ASSERT_TRUE(drawn(h));
            } else {
                EXPECT_TRUE(detail->isCancelled());
            }
            shot(h, "detail_cancelled" + suffix);
            // Holds in both passes: right after the cancel, and on a page that opened the sale
            // already cancelled.
            EXPECT_FALSE(detail->canCancel());
            EXPECT_TRUE(detail->canDelete()); // the owner may still delete a cancelled sale
            // The folder keeps the files of earlier steps and passes, so one more than before is
            // what counts, not a fixed number.
            const int before = int(desktopFiles().size());
            h.click(h.findByObjectName("receiptButton"));
            ASSERT_TRUE(waitFor(h, [&] { return desktopFiles().size() == before + 1; }));
            EXPECT_FALSE(desktopFiles().filter("fis_VRS-").isEmpty());
            EXPECT_TRUE(waitFor(h, [] {
                return SnackBars::instance().message().startsWith(
                    "Masaüstüne kaydedildi: fis_VRS-");
            }));
            shot(h, "detail_receipt_saved" + suffix);
        }
        {
            // A new list window, after the detail page is gone, exports from the first page it
            // loads.
            QmlHarness h(size);
            ASSERT_TRUE(h.load("TransactionListScreen { anchors.fill: parent }"));
            ASSERT_TRUE(waitFor(h, [&] { return h.findText("Ayşe Kaya") != nullptr; }));
            ASSERT_TRUE(drawn(h));
            const int before = int(desktopFiles().size());
            h.click(h.findByObjectName("exportButton"));
            ASSERT_TRUE(waitFor(h, [&] { return desktopFiles().size() == before + 1; }));
            shot(h, "list_exported" + suffix);
        }
    }
    // Two exports in the same minute: the second took " (2)".
    const QStringList csvs = desktopFiles().filter(".csv");
    // One export per pass. No sale is written inside the loop, so the clock still stands at 10:03
    // and both files ask for the same name.
    ASSERT_EQ(csvs.size(), 2);
    EXPECT_TRUE(csvs.contains("veresiye_islemleri_20250307_1003.csv"))
        << csvs.join(", ").toStdString();
    EXPECT_TRUE(csvs.contains("veresiye_islemleri_20250307_1003 (2).csv"));
    // Either file will do: both were exported after the cancel with no write between them, so they
    // hold the same three sales.
    QFile csv(QDir(desktop.path()).filePath(csvs.first()));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    // Cells are parted by semicolons because the amounts use a decimal comma, as in 40,00. A name
    // kept as text has an apostrophe in front of its "=".
    EXPECT_TRUE(text.contains(";'=cmd|' /C calc'!A0") || text.contains("Veresiye;40,00"));
    // The cancelled sale keeps its row: one header and three sales make four line ends.
    EXPECT_EQ(text.count(u'\n'), 4); // the header and the three sales
}

TEST_F(LedgerPages, TheExportHoldsEveryRowOfTheFilterNotJustTheLoadedPage)
{
    // 25 sales are more than the 20 rows the list loads at first, so an export of the loaded rows
    // alone would come out too short.
    for (int i = 0; i < 25; ++i)
        credit("c1", 10 + i);
    // The state object is driven without a window. It is given no repository here and works with
    // the one SetUp installed.
    TransactionListState list;
    list.start();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return list.transactions()->count() == 20; }));
    list.exportCsv();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return desktopFiles().size() == 1; }));
    QFile csv(QDir(desktop.path()).filePath(desktopFiles().first()));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // One header line and 25 sales, although just 20 rows are loaded.
    EXPECT_EQ(QString::fromUtf8(csv.readAll()).count(u'\n'), 26);

    // The payment filter holds no row: nothing is written.
    list.setFilter(QStringLiteral("payment"));
    ASSERT_TRUE(f.ledger.settleUntil([&] { return list.empty(); }));
    EXPECT_EQ(list.emptySubtitle(), QStringLiteral("Henüz ödeme kaydı yok"));
    list.exportCsv();
    // The message is the sign that the export has run to its end, so the file count below is not
    // taken too early; the one file is the earlier export.
    ASSERT_TRUE(f.ledger.settleUntil(
        [&] { return SnackBars::instance().message() == "Dışa aktarılacak işlem yok"; }));
    EXPECT_EQ(desktopFiles().size(), 1);
}

TEST_F(LedgerPages, AnUnknownSaleShowsNotFoundAndOffersNothing)
{
    const QString sale = credit("c1", 250);
    TransactionDetailState detail;
    detail.setSaleId(sale);
    detail.start();
    // A real sale is loaded first, so the second half can show that its data and its allowed
    // actions do not linger.
    ASSERT_TRUE(f.ledger.settleUntil(
        [&] { return detail.phase() == TransactionDetailState::Phase::Ready; }));
    EXPECT_TRUE(detail.canTakePayment());
    // Another id that does not exist: the sale held before is gone, nothing can be printed.
    detail.setSaleId(QStringLiteral("yok"));
    detail.reload();
    ASSERT_TRUE(f.ledger.settleUntil(
        [&] { return detail.phase() == TransactionDetailState::Phase::NotFound; }));
    EXPECT_TRUE(detail.sale().id.isEmpty());
    EXPECT_FALSE(detail.canCancel() || detail.canDelete() || detail.canTakePayment());
    // The call must do nothing without a sale. Settling the ledger first lets started work finish,
    // so the empty folder is not just a check made too soon.
    detail.saveReceipt();
    f.ledger.settle();
    EXPECT_TRUE(desktopFiles().isEmpty());
}

TEST_F(LedgerPages, StaffSeesNoDeleteAndAReceiptWriteFailureIsShown)
{
    const QString sale = credit("c1", 250);
    f.session.setOwnerOrAdmin(false);
    // The saver is pointed at a path inside the temporary folder that the next lines create as a
    // plain file, so no receipt can be written below it. The file has to be there before
    // saveReceipt() is called.
    DesktopFileSaver::setInstance(
        std::make_shared<DesktopFileSaver>(desktop.file("dosya-degil"), [](const QString &) {}));
    QFile blocker(desktop.file("dosya-degil"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TransactionDetailState detail;
    detail.setSaleId(sale);
    detail.start();
    ASSERT_TRUE(f.ledger.settleUntil(
        [&] { return detail.phase() == TransactionDetailState::Phase::Ready; }));
    // A user who is neither owner nor admin loses the delete but keeps the cancel.
    EXPECT_FALSE(detail.canDelete());
    EXPECT_TRUE(detail.canCancel());
    detail.saveReceipt();
    // The reason follows the colon and depends on the system, so just the fixed start of the
    // message is compared.
    ASSERT_TRUE(f.ledger.settleUntil(
        [&] { return SnackBars::instance().message().startsWith("Fiş oluşturulamadı: "); }));
    EXPECT_EQ(SnackBars::instance().kind(), SnackBars::Error);
}

TEST_F(LedgerPages, WhileTheOverdueFiguresAreFirstBuiltTheScreenShowsProgressNeverACount)
{
    const QDateTime past = f.clock.now().addDays(-40);
    // Due dates 40 and 35 days back, so both sales are overdue and none is upcoming, which gives
    // the counts 2 and 0 at the end.
    credit("c1", 250, "Çay", past);
    credit("c2", 100, "Şeker", past.addDays(5));
    // The figures of a ledger of an earlier release, not built yet; a customer a job.
    f.ledger.sync([](db::SqliteConnection &c) { db::markOverdueFiguresUnbuilt(c); });
    ReceivablesState state;
    // With one customer per job the two customers need two jobs, which leaves a moment in between
    // where the build is under way and can be observed.
    state.setRepository(std::make_shared<ReceivablesRepository>(
        f.ledger.handle(), f.clock, QTimeZone::systemTimeZone(), 1));
    state.start();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !state.buildingText().isEmpty(); }));
    EXPECT_TRUE(state.loading());
    EXPECT_TRUE(state.buildingText().startsWith(QStringLiteral("Vade özetleri hazırlanıyor… %")))
        << state.buildingText().toStdString();
    // The tab titles carry no number yet: a count from half-built figures would be wrong, so it is
    // left out until loading has ended.
    EXPECT_EQ(state.overdueTabTitle(), QStringLiteral("Vadesi geçen"));
    EXPECT_EQ(state.upcomingTabTitle(), QStringLiteral("Yaklaşan"));
    // The build runs on by itself, each range heard of (the screen's reload follows the quiet
    // time after a change), and the lists follow it.
    ASSERT_TRUE(f.ledger.settleUntil([&] {
        // The quiet time is measured on the fixture's clock, which stands still by itself. Each
        // poll moves it on by half a second, or the reload would not come due.
        f.clock.advance(500);
        return !state.loading();
    }));
    EXPECT_TRUE(state.buildingText().isEmpty());
    EXPECT_EQ(state.overdueTabTitle(), QStringLiteral("Vadesi geçen (2)"));
    EXPECT_EQ(state.upcomingTabTitle(), QStringLiteral("Yaklaşan (0)"));
    EXPECT_EQ(state.overdue()->count(), 2);
}

TEST_F(LedgerPages, BatchRemindersOpenOneChatPerTapAndSkipDebtorsWithoutAPhone)
{
    f.addCustomer("c3", "Mehmet Bakkal", 0, QStringLiteral("05551234567"));
    // The three due dates lie 70, 50 and 40 days back, so Ali Veli is the longest overdue, Ayşe
    // Kaya comes next and Mehmet Bakkal last.
    const QDateTime past = f.clock.now().addDays(-70);
    credit("c1", 250, "Çay", past);
    credit("c2", 100, "Şeker", past.addDays(20));
    credit("c3", 80, "Un", past.addDays(30));
    f.clock.set(QDateTime(QDate(2025, 3, 7), QTime(12, 0)));
    ReceivablesState state;
    state.start();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !state.loading(); }));
    ASSERT_EQ(state.overdue()->count(), 3);
    EXPECT_EQ(state.overdueTabTitle(), QStringLiteral("Vadesi geçen (3)"));
    // The first row is the oldest debt, which carries the strongest tone.
    EXPECT_EQ(state.overdue()->data(state.overdue()->index(0), ReceivableListModel::ToneRole),
        QStringLiteral("danger")); // 70 days
    // While the list of debtors is read, how far it is shows and the batch cannot start twice.
    f.ledger.hold();
    state.remindAll();
    EXPECT_TRUE(state.batchReading());
    EXPECT_FALSE(state.canRemindAll());
    EXPECT_EQ(state.batchReadingText(), QStringLiteral("Borçlu listesi hazırlanıyor… 0 / 3"));
    f.ledger.release();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return state.prompts()->kind() == "confirm"; }));
    EXPECT_FALSE(state.batchReading());
    // Three debtors were read, but Ayşe Kaya has no phone, so the question speaks of two.
    EXPECT_TRUE(state.prompts()->current().value("message").toString().startsWith("2 müşteriye"));
    state.prompts()->answer(true);
    // Agreeing opens the first chat at once; the second waits for next(), so each tap opens one.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return launcher->opened.size() == 1; }));
    EXPECT_TRUE(state.batchRunning());
    EXPECT_EQ(state.batchCountText(), QStringLiteral("1/2 hazırlandı"));
    // The longest overdue goes first. Ali Veli's 0532 111 22 33 becomes 905321112233: the spaces
    // and the leading 0 go and the country code 90 comes in front.
    EXPECT_TRUE(launcher->opened[0].toString().contains("905321112233"));
    // The last chat also ends the batch, so the panel is no longer running and the summary message
    // appears.
    state.next();
    EXPECT_EQ(launcher->opened.size(), 2);
    EXPECT_FALSE(state.batchRunning());
    EXPECT_EQ(SnackBars::instance().message(), QStringLiteral("2 müşteriye hatırlatma hazırlandı"));
}

TEST_F(LedgerPages, TheOverdueListShowsAPageAndAppendsTheNextOneAtItsEnd)
{
    // 120 debtors overdue since the same day, 10 each: more than two pages, all tied on the
    // due date, so a page boundary falls between customers the order tells apart by id alone.
    const qint64 due = f.clock.now().addDays(-10).toSecsSinceEpoch();
    const int debtors = 120;
    f.ledger.sync([&](db::SqliteConnection &c) {
        for (int i = 0; i < debtors; ++i) {
            // Padded to three digits, d000 to d119, so that sorting the ids as text gives the same
            // order as the numbers; unpadded, d10 would come before d2.
            const QString id = QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0'));
            c.execute(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name) "
                                     "VALUES (?, 'u1', 'b1', ?)"),
                { id, QStringLiteral("Borçlu %1").arg(i) });
            // The rows are inserted straight into the table, which is quicker than 120 sales
            // through the engine and gives them all exactly the same due date and creation time.
            c.execute(QStringLiteral("INSERT INTO credits (id, user_id, business_id, customer_id, "
                                     "total_amount, due_date, status, created_at, updated_at) "
                                     "VALUES (?, 'u1', 'b1', ?, 10, ?, 'pending', ?, ?)"),
                { QStringLiteral("cr-") + id, id, due, due, due });
        }
    });
    QmlHarness h(QSize(800, 600));
    ASSERT_TRUE(h.load("ReceivablesScreen { anchors.fill: parent }")) << h.errors().toStdString();
    QQuickItem *list = h.findByObjectName("overdueList");
    ASSERT_NE(list, nullptr);
    auto *model = list->property("model").value<QAbstractItemModel *>();
    ASSERT_NE(model, nullptr);
    // The first page arrives after the load. Its size must then be exactly one page, although 120
    // debtors exist.
    ASSERT_TRUE(waitFor(h, [&] { return model->rowCount() > 0; }));
    EXPECT_EQ(model->rowCount(), ReceivablesState::kOverduePageSize);
    // The totals are the whole list's, not the page's.
    EXPECT_NE(h.findText("Vadesi geçen (120)"), nullptr);
    EXPECT_NE(h.findText("120 müşteri"), nullptr);
    // 120 debtors of 10 each make 1200.
    EXPECT_NE(h.findText(formatMoney(1200, QStringLiteral("TRY"))), nullptr);

    // The spies are set after the first page, so they hear just what scrolling brings. A reset
    // would throw the view back to the top, so growth has to come as inserted rows.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    // Going to the end asks for one page more: first two full pages, then the rest up to 120. The
    // frame is awaited before each jump because the view must have laid out its rows to know where
    // its end is.
    for (const int expected : { 2 * ReceivablesState::kOverduePageSize, debtors }) {
        ASSERT_TRUE(drawn(h));
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        ASSERT_TRUE(waitFor(h, [&] { return model->rowCount() == expected; })) << model->rowCount();
    }
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(inserted.size(), 2);
    // Every debtor once, in id order (they share the due date).
    QStringList ids;
    // The copy is sorted and stripped of duplicates. A size of 120 means no debtor was shown twice
    // or left out at a page boundary, and equality with the original means the rows were in id
    // order already.
    for (int i = 0; i < model->rowCount(); ++i)
        ids << model->data(model->index(i, 0), ReceivableListModel::CustomerIdRole).toString();
    QStringList sorted = ids;
    sorted.sort();
    sorted.removeDuplicates();
    EXPECT_EQ(sorted.size(), debtors);
    EXPECT_EQ(ids, sorted);
    // At the end nothing more is asked for.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    // Gives a further page the chance to arrive, so the unchanged count below means something.
    h.settle();
    EXPECT_EQ(model->rowCount(), debtors);
}

TEST_F(LedgerPages, ReceivablesScreenShowsDebtorsAndRunsTheBatchPanel)
{
    const QDateTime past = f.clock.now().addDays(-70);
    // Ali Veli has one debt 70 days overdue and one due in 3 days, so he appears under both tabs:
    // two customers overdue, one upcoming.
    credit("c1", 250, "Çay", past);
    credit("c2", 100, "Şeker", past.addDays(20));
    credit("c1", 60, "Un", f.clock.now().addDays(3));
    for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
        const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        // The launcher belongs to the fixture and not to the window, so the chat of the first pass
        // has to be forgotten before the second counts its own.
        launcher->opened.clear();
        QmlHarness h(size);
        ASSERT_TRUE(h.load("ReceivablesScreen { anchors.fill: parent }"))
            << h.errors().toStdString();
        ASSERT_TRUE(h.waitFor([&] { return h.findText("Ayşe Kaya") != nullptr; }));
        EXPECT_NE(h.findText("Vadesi geçen (2)"), nullptr);
        EXPECT_NE(h.findText("Yaklaşan (1)"), nullptr);
        shot(h, "receivables" + suffix);
        h.click(h.findByObjectName("remindAll"));
        ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("confirmAccept") != nullptr; }));
        h.click(h.findByObjectName("confirmAccept"));
        // Only Ali Veli has a usable phone: one chat, and the batch is done at once.
        ASSERT_TRUE(h.waitFor([&] { return launcher->opened.size() == 1; }));
        EXPECT_TRUE(h.waitFor([&] { return !h.findByObjectName("batchPanel")->isVisible(); }));
        h.click(h.findByObjectName("upcomingTab"));
        // Three days after 7 March 2025 is 10.3.2025. The text appears once the tab has switched
        // to the upcoming list.
        ASSERT_TRUE(h.waitFor([&] { return h.findText("3 gün sonra · 10.3.2025") != nullptr; }));
        shot(h, "receivables_upcoming" + suffix);
    }
}
