/*
 * Drives the notifier behind the sales list and the sale detail against the fixture's database,
 * checking its state, its list models and the signals they send. A refresh replaces the list with
 * the first page of 20, and loadMore appends below it with the filter of the last load. Writes go
 * through the repository, report success or an error text in the same state value that loads use,
 * and may patch the list at once or leave it to a later reload. Because loads and writes overlap,
 * several tests hold the database thread or look at signals while work is under way.
 */
#include "features/ledger/ledger_fixture.h"

#include "features/ledger/transaction_notifier.h"
#include "features/products/fake_uploader.h"
#include "support/log_capture.h"

#include <QSemaphore>
#include <QSignalSpy>

using namespace kp;
using namespace kp::db;
using kp::test::awaitTask;

namespace {

// The notifier, its repository and the uploader are built anew for each test, so paging position,
// filter and recorded uploads do not carry over.
class TransactionNotifierTest : public test::LedgerFixture
{
protected:
    TransactionNotifierTest()
    {
        addBusiness("b1");
        addCustomer("c1", "b1");
        addCustomer("c2", "b1");
        repo->setSignedInUser([] { return std::optional<QString>(); });
        notifier.setBackupUploader(uploader);
    }

    /// Sales "s00" … of the business, one minute apart, credits and payments by turns.
    void seed(int count, const QString &customer = "c1")
    {
        // Even numbers are credits and odd ones payments: s07 is a payment at 09:07. The padded
        // ids sort like the dates, and since i is also the minute, a count above 60 would run past
        // 09:59.
        run([=](SqliteConnection &c) {
            for (int i = 0; i < count; ++i) {
                const QString id = QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0'));
                AppDatabase::insertSale(c,
                    SalesCompanion::insert(id, "u1", "b1", "N-" + id, i % 2 ? "payment" : "credit",
                        1,
                        { .customerId = customer,
                            .saleDate = local(2025, 3, 1, 9, i),
                            .status = QStringLiteral("pending") }));
            }
        });
    }

    // With refresh set, loading starts again at the first page. The type becomes the filter that
    // later loadMore calls keep using.
    void load(bool refresh, std::optional<QString> type = std::nullopt)
    {
        finish(notifier.loadTransactions("b1", std::nullopt, refresh, type));
    }

    QStringList listedIds() const
    {
        QStringList out;
        for (const Sale &s : notifier.transactions())
            out << s.id;
        return out;
    }

    // Members are built in the order declared and destroyed in reverse, so the repository exists
    // before the notifier that takes it, and the notifier goes first.
    std::shared_ptr<TransactionRepository> repo
        = std::make_shared<TransactionRepository>(accessor(), clock, ids);
    std::shared_ptr<test::FakeUploader> uploader = std::make_shared<test::FakeUploader>();
    TransactionNotifier notifier { repo, clock };
};

} // namespace

TEST_F(TransactionNotifierTest, PagesThroughTheSalesNewestFirst)
{
    // 45 sales make pages of 20, 20 and 5, so the third page is the short one that ends the list.
    seed(45);
    load(true);
    EXPECT_EQ(notifier.count(), 20);
    EXPECT_EQ(notifier.transactions().first().id, "s44");
    EXPECT_TRUE(notifier.hasMore());
    EXPECT_EQ(notifier.state(), TransactionNotifier::State::loaded);
    finish(notifier.loadMore("b1"));
    finish(notifier.loadMore("b1"));
    EXPECT_EQ(notifier.count(), 45);
    EXPECT_FALSE(notifier.hasMore());
    EXPECT_EQ(notifier.offset(), 45);
    // Asking again after the end must change nothing: no row is repeated and the count stays at
    // 45.
    finish(notifier.loadMore("b1"));
    EXPECT_EQ(notifier.count(), 45);

    load(true, QStringLiteral("credit"));
    finish(notifier.loadMore("b1"));
    // The even numbers from 0 to 44 are 23 credits, so the second page brings 3. loadMore is not
    // given the type, so this count also proves that the filter is remembered.
    EXPECT_EQ(notifier.count(), 23);
    for (const Sale &s : notifier.transactions())
        EXPECT_EQ(s.saleType, "credit");
    EXPECT_EQ(notifier.saleTypeFilterText(), "credit");
}

TEST_F(TransactionNotifierTest, AFurtherPageIsInsertedBelowAndAnnouncesOnlyTheCount)
{
    seed(25);
    load(true);
    SaleListModel &list = *notifier.transactionModel();
    // The spies are attached after the first load, so their counts belong to the second page
    // alone.
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
    QSignalSpy counts(&notifier, &TransactionNotifier::countChanged);
    QSignalSpy hasMore(&notifier, &TransactionNotifier::hasMoreChanged);
    QSignalSpy filter(&notifier, &TransactionNotifier::saleTypeFilterChanged);
    QSignalSpy selected(&notifier, &TransactionNotifier::selectedSaleChanged);
    finish(notifier.loadMore("b1"));
    ASSERT_EQ(inserted.size(), 1);
    // rowsInserted carries the parent, the first row and the last row. Rows 20 to 24 are the five
    // new ones, placed below the first 20.
    EXPECT_EQ(inserted[0].at(1).toInt(), 20);
    EXPECT_EQ(inserted[0].at(2).toInt(), 24);
    // A model reset would make an attached view rebuild itself and lose its place, so a further
    // page must arrive as an insert.
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(counts.size(), 1);
    EXPECT_EQ(hasMore.size(), 1) << "a short page ends the list";
    EXPECT_EQ(filter.size(), 0);
    EXPECT_EQ(selected.size(), 0);
    EXPECT_EQ(list.rowCount(), 25);
    EXPECT_EQ(list.data(list.index(24), list.roleNames().key("id")).toString(), "s00");
}

TEST_F(TransactionNotifierTest, ExactlyTwentyNeedsOneEmptyPage)
{
    seed(20);
    load(true);
    // A full page cannot show whether anything follows it, so hasMore stays true here and turns
    // false only when the next page comes back empty.
    EXPECT_TRUE(notifier.hasMore());
    finish(notifier.loadMore("b1"));
    EXPECT_EQ(notifier.count(), 20);
    EXPECT_FALSE(notifier.hasMore());
}

TEST_F(TransactionNotifierTest, ANewSaleReloadsTheListFromTheTop)
{
    seed(25);
    load(true);
    finish(notifier.loadMore("b1"));
    ASSERT_EQ(notifier.count(), 25);
    // The day after the seeded sales, so that the new sale sorts above s24 and is first once the
    // list is read again.
    clock.set(local(2025, 3, 2, 10));
    ASSERT_TRUE(awaitTask(notifier.createCreditSale("b1", "c1", std::nullopt,
        { { std::nullopt, QStringLiteral("Veresiye"), 1, 5, std::nullopt } }, std::nullopt, "u1")));
    EXPECT_EQ(notifier.state(), TransactionNotifier::State::success);
    EXPECT_EQ(uploader->uploads, QStringList { "b1" });
    // The reload does not come with the write itself but after the quiet time. The count then
    // falls from 25 to 20, which shows that the list went back to its first page.
    passQuietTime();
    ASSERT_TRUE(eventually([&] { return notifier.count() == 20; }));
    EXPECT_EQ(notifier.transactions().first().saleType, "credit");
    EXPECT_TRUE(notifier.transactions().first().saleNumber.startsWith("VRS-"));
}

TEST_F(TransactionNotifierTest, ADetailLoadNeverLeavesAnotherSaleOnScreen)
{
    seed(2);
    finish(notifier.loadSaleDetail("s00"));
    ASSERT_TRUE(notifier.selectedDetail().has_value());
    EXPECT_EQ(notifier.selectedSale().id, "s00");

    // Stays true once set. A slot may run in the middle of a load, so looking only at the final
    // state would miss a moment in which the old sale is shown beside the new request.
    bool heldOldSale = false;
    const auto check = [&] {
        heldOldSale = heldOldSale || notifier.selectedSale().id == "s00"
            || notifier.selectedItems()->count() > 0;
    };
    QObject::connect(&notifier, &TransactionNotifier::selectedSaleChanged, check);
    QObject::connect(&notifier, &TransactionNotifier::stateChanged, check);
    QObject::connect(&notifier, &TransactionNotifier::errorMessageChanged, check);
    finish(notifier.loadSaleDetail("gone"));
    // Has to be checked before s00 is requested again below, since holding s00 would then be
    // legitimate and could set the flag.
    EXPECT_FALSE(heldOldSale);
    EXPECT_FALSE(notifier.selectedDetail().has_value());
    EXPECT_EQ(notifier.state(), TransactionNotifier::State::error);
    EXPECT_EQ(notifier.errorText(), "Satış bulunamadı");

    // Two requests in a row: only the latest lands.
    QCoro::Task<> first = notifier.loadSaleDetail("s00");
    // A QCoro task starts running when it is called, so the request for s00 is already under way
    // when this one begins.
    finish(notifier.loadSaleDetail("s01"));
    // Waits for the overtaken request too. Without this, the check below could pass just because
    // the result for s00 had not come back yet.
    finish(std::move(first));
    EXPECT_EQ(notifier.selectedDetail()->sale.id, "s01");
}

TEST_F(TransactionNotifierTest, CancelAndDeleteKeepTheListInStep)
{
    seed(3);
    load(true);
    SaleListModel &list = *notifier.transactionModel();
    const int statusRole = list.roleNames().key("status");
    // The spies start after the load, and passQuietTime is not called in this test, so the changes
    // they count come from the writes patching the list.
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy counts(&notifier, &TransactionNotifier::countChanged);
    ASSERT_TRUE(awaitTask(notifier.cancelSale("s01")));
    EXPECT_EQ(notifier.transactions()[1].status, "cancelled") << "patched in place";
    ASSERT_EQ(changed.size(), 1);
    // The list runs s02, s01, s00, so s01 is row 1. The first argument of dataChanged is the top
    // left index of the changed range.
    EXPECT_EQ(changed[0].at(0).toModelIndex().row(), 1);
    EXPECT_EQ(list.data(list.index(1), statusRole).toString(), "cancelled");
    EXPECT_EQ(counts.size(), 0);
    EXPECT_EQ(notifier.state(), TransactionNotifier::State::success);

    // Cancelling twice is refused with a text of its own, and the state moves from success to
    // error.
    EXPECT_FALSE(awaitTask(notifier.cancelSale("s01")));
    EXPECT_EQ(notifier.state(), TransactionNotifier::State::error);
    EXPECT_EQ(notifier.errorText(), "Bu satış zaten iptal edilmiş");

    ASSERT_TRUE(awaitTask(notifier.deleteSale("s02")));
    EXPECT_EQ(listedIds(), QStringList({ "s01", "s00" }));
    ASSERT_EQ(removed.size(), 1);
    // s02 is the newest and therefore row 0. The row is taken out by itself, which changes the
    // count once, whereas the cancel above left the count alone.
    EXPECT_EQ(removed[0].at(1).toInt(), 0);
    EXPECT_EQ(counts.size(), 1);
    EXPECT_EQ(reset.size(), 0) << "no write rebuilt the list";
    EXPECT_FALSE(awaitTask(notifier.deleteSale("nope")));
    EXPECT_EQ(notifier.errorText(), "Satış bulunamadı");

    // Unlike cancel and delete, a changed note is not patched into the list: the write succeeds
    // while the listed sale still has no note.
    ASSERT_TRUE(awaitTask(notifier.updateSaleNote("s00", QStringLiteral("not"))));
    EXPECT_EQ(notifier.transactions().last().notes, std::nullopt)
        << "the list waits for its reload";
    EXPECT_FALSE(awaitTask(notifier.updateSaleNote("nope", QStringLiteral("not"))));
    EXPECT_EQ(notifier.errorText(), "Satış bulunamadı");
}

TEST_F(TransactionNotifierTest, PaymentsAndFailedWritesReportTheirOutcome)
{
    ASSERT_TRUE(awaitTask(notifier.createPayment("b1", "c1", "card", "u1", 40)));
    EXPECT_EQ(notifier.state(), TransactionNotifier::State::success);
    // Paying 40 with nothing owed takes the balance below zero; it is neither refused nor cut off
    // at 0.
    EXPECT_DOUBLE_EQ(scalar("SELECT balance FROM customers WHERE id = 'c1'").toDouble(), -40);

    // An amount of 0, like the empty item list below, is turned down: the call returns false and
    // sets an error text, and no upload is added.
    EXPECT_FALSE(awaitTask(notifier.createPayment("b1", "c1", "cash", "u1", 0)));
    EXPECT_EQ(notifier.state(), TransactionNotifier::State::error);
    EXPECT_EQ(notifier.errorText(), "Ödeme kaydı oluşturulamadı");
    EXPECT_FALSE(
        awaitTask(notifier.createCreditSale("b1", "c1", std::nullopt, {}, std::nullopt, "u1")));
    EXPECT_EQ(notifier.errorText(), "Veresiye satışı oluşturulamadı");
    EXPECT_EQ(uploader->uploads.size(), 1) << "only a recorded write starts a backup";

    test::LogCapture log;
    // Without an uploader the payment is still recorded and returns true; the skipped backup shows
    // only as a log line.
    notifier.setBackupUploader(nullptr);
    ASSERT_TRUE(awaitTask(
        notifier.createPayment("b1", "c1", "cash", QStringLiteral("guest-local-user"), 1)));
    EXPECT_TRUE(log.contains("⚠️ Yedekleme atlandı: Kullanıcı oturumu yok"));
}

TEST_F(TransactionNotifierTest, AFailedRefreshEmptiesTheListAndAFailedPageKeepsIt)
{
    seed(25);
    load(true);
    // The first page is already in the list when the database closes, so both calls below fail
    // with 20 rows on screen. The failed page keeps them, the failed refresh clears them.
    executor.close().waitForFinished();
    finish(notifier.loadMore("b1"));
    EXPECT_EQ(notifier.count(), 20);
    EXPECT_EQ(notifier.state(), TransactionNotifier::State::error);
    EXPECT_EQ(notifier.errorText(), "Satışlar getirilemedi");
    load(true);
    EXPECT_EQ(notifier.count(), 0);
    EXPECT_EQ(transactionStateText(notifier.state()), "TransactionState.error");
}

TEST_F(TransactionNotifierTest, TheHeldSaleAndItsItemsAreTypedForTheDetailScreen)
{
    ASSERT_TRUE(awaitTask(notifier.createCreditSale("b1", "c1", QStringLiteral("d1"),
        { { std::nullopt, QStringLiteral("Veresiye"), 1, 5, std::nullopt },
            { std::nullopt, QStringLiteral("Ekmek"), 2, 7.5, QStringLiteral("adet") } },
        QStringLiteral("not"), "u1")));
    QSignalSpy selected(&notifier, &TransactionNotifier::selectedSaleChanged);
    finish(notifier.loadSaleDetail("d1"));
    const SaleView sale = notifier.selectedSale();
    EXPECT_EQ(sale.id, "d1");
    EXPECT_EQ(sale.customerId, "c1");
    EXPECT_EQ(sale.saleType, "credit");
    // 1 × 5 plus 2 × 7.5 gives 20; the Ekmek line's own total, checked further down, is 15.
    EXPECT_EQ(sale.totalAmount, 20.0);
    EXPECT_EQ(sale.notes, "not");
    EXPECT_TRUE(sale.saleNumber.startsWith("VRS-"));

    const SaleItemListModel &items = *notifier.selectedItems();
    ASSERT_EQ(items.count(), 2);
    // Looks roles up by name, as a QML delegate does, so a renamed role fails here and not
    // silently on the screen.
    const auto role = [&](int row, const QByteArray &name) {
        return items.data(items.index(row), items.roleNames().key(name));
    };
    QStringList names { role(0, "productName").toString(), role(1, "productName").toString() };
    // The order of the items is not part of what is promised, so the names are sorted before
    // comparing and the Ekmek row is searched for below.
    names.sort();
    EXPECT_EQ(names, QStringList({ "Ekmek", "Veresiye" }));
    const int ekmek = role(0, "productName") == "Ekmek" ? 0 : 1;
    EXPECT_EQ(role(ekmek, "quantity").toDouble(), 2.0);
    EXPECT_EQ(role(ekmek, "totalAmount").toDouble(), 15.0);
    EXPECT_EQ(role(ekmek, "productId").toString(), "") << "a free line has no product";

    finish(notifier.loadSaleDetail("gone"));
    EXPECT_TRUE(notifier.selectedSale().id.isEmpty());
    EXPECT_EQ(items.count(), 0) << "the items go with the sale";
    // One signal for each of the two loads: the first brings d1, the second clears it. Failing to
    // find "gone" must not announce a second change.
    EXPECT_EQ(selected.size(), 2);
}

TEST_F(TransactionNotifierTest, ANextPageNeverStartsWhileTheListLoadsEvenDuringAWrite)
{
    seed(25);
    // A write puts the state to "submitting" while the first page is still on its way: the
    // list's own loading flag still holds the next page back, so page one never lands twice.
    // The database thread is held so the first page is certainly still on its way.
    ledger.hold();
    QCoro::Task<> first = notifier.loadTransactions("b1", std::nullopt, true);
    QCoro::Task<bool> write = notifier.updateSaleNote("s00", QStringLiteral("not"));
    EXPECT_EQ(notifier.state(), TransactionNotifier::State::submitting);
    QCoro::Task<> more = notifier.loadMore("b1");
    // The database thread has to be let go before any of the three tasks is awaited, as the first
    // page and the write both need it to finish.
    ledger.release();
    finish(std::move(first));
    ASSERT_TRUE(awaitTask(std::move(write)));
    finish(std::move(more));
    // 20 and not 25: the early loadMore was dropped, not queued to run after the first page.
    EXPECT_EQ(notifier.count(), 20);
    EXPECT_EQ(listedIds().removeDuplicates(), 0);
}

TEST_F(TransactionNotifierTest, TheListsOwnRefreshAndLoadMoreRunThroughTheNotifier)
{
    seed(25, "c2");
    finish(notifier.loadTransactions("b1", QStringLiteral("c2"), true, QStringLiteral("credit")));
    // The even numbers from 0 to 24 are 13 credits, fewer than a page, so there is no next page
    // for the loadMore at the end.
    ASSERT_EQ(notifier.count(), 13);
    SaleListModel &list = *notifier.transactionModel();
    QSignalSpy states(&notifier, &TransactionNotifier::stateChanged);

    // The database thread is held while the refresh starts, so its read cannot finish before
    // the state is looked at (on a busy machine it otherwise can, and the refresh ends at once).
    QSemaphore release;
    // Occupies the database thread until the semaphore is released, with the refresh's read
    // waiting behind it. The limit of 20 seconds keeps a missing release from blocking that thread
    // for good.
    const QFuture<void> held
        = executor.run([&release](db::SqliteConnection &) { release.tryAcquire(1, 20000); });
    list.refresh(); // as the screen's pull-to-refresh calls it
    EXPECT_TRUE(list.loading());
    EXPECT_EQ(notifier.state(), TransactionNotifier::State::loading);
    release.release();
    ASSERT_TRUE(eventually([&] { return !list.loading(); }));
    EXPECT_EQ(notifier.state(), TransactionNotifier::State::loaded);
    // Exactly loading and then loaded, so one refresh announces no state in between and none
    // twice.
    EXPECT_EQ(states.size(), 2);
    EXPECT_EQ(notifier.count(), 13) << "the same customer and kind";
    for (const Sale &s : notifier.transactions())
        EXPECT_EQ(s.saleType, "credit");

    list.loadMore(); // the last page was short: nothing is asked
    // Can be checked straight away: the refresh above showed that loading turns true within the
    // call, so false here means that no request began.
    EXPECT_FALSE(list.loading());
    EXPECT_EQ(notifier.state(), TransactionNotifier::State::loaded);
}
