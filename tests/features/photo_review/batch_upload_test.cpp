// The batch upload over a real ledger: photos for one customer read one after the other, each
// written as one credit sale; a photo that fails is marked with its reason and the others go
// on; the retry reads only the failed photos, and a sale whose answer was lost is not written
// a second time.

#include "features/ledger_screens/screen_fixture.h"

#include "core/backup_uploader.h"
#include "features/ledger/transaction_repository.h"
#include "features/smart_entry/batch_upload_provider.h"
#include "support/qstring_printing.h"

#include <QSemaphore>

#include <gtest/gtest.h>

namespace kp::test {
namespace {

// BatchUploadProvider gets its reading and writing through ports: the reading is faked in memory,
// while the writing goes through a real TransactionRepository into the ledger's database. The
// lists reads and sectors record what the batch asked for, and failing and loseNextAnswer decide
// how a photo or a save turns out. Each photo that is read gives one line of 2 at 15, so every
// sale adds 30 and a balance tells how many were written. A test picks photos and a customer,
// starts the run and waits for runEnds before it counts anything.
class BatchUpload : public ::testing::Test
{
protected:
    BatchUpload()
    {
        // c1 starts with a debt of 20, so its balance also shows that sales are added to what was
        // there.
        f.addCustomer(QStringLiteral("c1"), QStringLiteral("Ayşe Kaya"), 20);
        f.addCustomer(QStringLiteral("c2"), QStringLiteral("Mehmet Demir"));
        BatchUploadProvider::Ports ports;
        ports.session = &f.session;
        ports.sector = [] { return QStringLiteral("manav"); };
        ports.ids = &f.ids;
        ports.clock = &f.clock;
        ports.read = [this](QString sector, QString path) -> QCoro::Task<OcrParseResult> {
            // The call is noted before the outcome is decided, so photos that fail are counted in
            // reads as well.
            sectors.append(sector);
            reads.append(path);
            if (failing.contains(path))
                co_return OcrParseResult::failure(QStringLiteral("Fotoğraf okunamadı"));
            OcrTransaction t;
            OcrItem item;
            item.productName = QStringLiteral("Domates");
            item.quantity = 2;
            item.unitPrice = 15;
            t.items = { item };
            OcrParseResult r { true, { t }, std::nullopt };
            co_return r;
        };
        ports.write = [this](CreditSaleInput input) -> QCoro::Task<Result<QString>> {
            auto writing = repository.createCreditSale(input);
            // The write is awaited before the flag is looked at, so the row is in the database
            // even when the caller is told of a failure. The flag clears itself, and the retry
            // gets its real answer.
            Result<QString> written = co_await writing;
            if (loseNextAnswer) {
                // The sale is committed but its answer never arrives.
                loseNextAnswer = false;
                co_return Failure(
                    AppFailure(QStringLiteral("Bağlantı koptu"), QStringLiteral("lost")));
            }
            co_return written;
        };
        batch = std::make_unique<BatchUploadProvider>(ports);
        batch->open();
        // The customer list loads in the background, so the tests begin only once both customers
        // are in it. This is an EXPECT because GoogleTest's ASSERT macros cannot be used in a
        // constructor.
        EXPECT_TRUE(f.ledger.settleUntil([&] { return batch->customers()->count() == 2; }));
    }
    // File names count from 1 and rows from 0, so sayfa2.jpg is row 1. The files need not exist,
    // since the fake reader looks only at the path.
    QList<QUrl> photos(int n)
    {
        QList<QUrl> out;
        for (int i = 1; i <= n; ++i)
            out.append(QUrl::fromLocalFile(QStringLiteral("/foto/sayfa%1.jpg").arg(i)));
        return out;
    }
    // A run that ends with failed photos is completed too, so success has to be checked separately
    // through the counts.
    bool runEnds()
    {
        return f.ledger.settleUntil(
            [&] { return batch->state() == BatchUploadProvider::State::completed; });
    }
    // Counts rows in the database and not the batch's own counters, which may disagree when an
    // answer is lost.
    int salesOf(const char *customer)
    {
        return f.ledger.count(
            QStringLiteral(
                "SELECT COUNT(*) FROM sales WHERE customer_id = ? AND sale_type = 'credit'"),
            { QString::fromLatin1(customer) });
    }

    ScreenFixture f;
    TransactionRepository repository { f.ledger.handle(), f.clock, f.ids };
    QStringList reads;
    QStringList sectors;
    QStringList failing;
    bool loseNextAnswer = false;
    // Declared last and therefore destroyed first, while the fixture, the repository and the lists
    // its ports use still exist.
    std::unique_ptr<BatchUploadProvider> batch;
};

TEST_F(BatchUpload, ThreePhotosOneFailingThenTheRetryReadsOnlyTheFailedOne)
{
    EXPECT_FALSE(batch->canProcess());
    batch->beginPicking();
    EXPECT_TRUE(batch->selecting());
    batch->finishPicking(photos(3));
    EXPECT_TRUE(batch->readyView());
    EXPECT_EQ(batch->selectedText(), QStringLiteral("3 fotoğraf seçildi"));
    EXPECT_FALSE(batch->canProcess()) << "no customer yet";
    batch->setBatchCustomer(QStringLiteral("c1"));
    EXPECT_TRUE(batch->canProcess());
    failing = { QStringLiteral("/foto/sayfa2.jpg") };

    batch->processBatch();
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(reads.size(), 3);
    // The sector goes with every photo, the failing one included.
    EXPECT_EQ(sectors, QStringList(3, QStringLiteral("manav")));
    EXPECT_EQ(batch->successCount(), 2);
    EXPECT_EQ(batch->failedCount(), 1);
    EXPECT_EQ(batch->summaryTitle(), QStringLiteral("Kısmen Tamamlandı"));
    EXPECT_EQ(batch->summaryText(), QStringLiteral("2 başarılı, 1 başarısız"));
    EXPECT_EQ(batch->items()->row(1).statusText, QStringLiteral("Fotoğraf okunamadı"));
    EXPECT_EQ(batch->items()->row(0).statusText, QStringLiteral("Başarıyla kaydedildi"));
    EXPECT_EQ(salesOf("c1"), 2);
    // 20 from before plus two sales of 30 make 80; the failed photo adds nothing.
    EXPECT_DOUBLE_EQ(f.balanceOf(QStringLiteral("c1")), 80);

    // With nothing failing, the retry can succeed, and the emptied list will hold only the retry's
    // own reads.
    failing.clear();
    reads.clear();
    // The database thread is held while the retry starts, so the photo's save cannot end the
    // run before its progress is looked at (on a busy machine the write otherwise can finish
    // before it is awaited, and the run goes through at once).
    QSemaphore release;
    // The job occupies the database thread until release is signalled, and the retry's save queues
    // behind it. The limit of 20 seconds keeps a broken test from blocking that thread for good.
    const QFuture<void> held = f.ledger.executor().run(
        [&release](db::SqliteConnection &) { release.tryAcquire(1, 20000); });
    batch->retryFailedItems();
    EXPECT_DOUBLE_EQ(batch->progress(), 2.0 / 3.0) << "the run starts from the saved photos";
    release.release();
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(reads, QStringList { QStringLiteral("/foto/sayfa2.jpg") });
    EXPECT_EQ(batch->successCount(), 3);
    EXPECT_EQ(batch->summaryTitle(), QStringLiteral("Tamamlandı!"));
    EXPECT_EQ(salesOf("c1"), 3);
    EXPECT_EQ(salesOf("c2"), 0);
    // One more sale of 30 on top of 80. Reading all three photos again would have given 170.
    EXPECT_DOUBLE_EQ(f.balanceOf(QStringLiteral("c1")), 110);
}

TEST_F(BatchUpload, ASaleWhoseAnswerWasLostIsNotWrittenAgainByTheRetry)
{
    batch->finishPicking(photos(1));
    batch->setBatchCustomer(QStringLiteral("c2"));
    loseNextAnswer = true;
    batch->processBatch();
    ASSERT_TRUE(runEnds());
    // The batch counts the photo as failed although its sale is already in the database, which is
    // the state the retry has to cope with.
    EXPECT_EQ(batch->failedCount(), 1);
    EXPECT_EQ(salesOf("c2"), 1);
    batch->retryFailedItems();
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(batch->successCount(), 1);
    EXPECT_EQ(salesOf("c2"), 1);
    // One sale of 30. A second write would have made it 60.
    EXPECT_DOUBLE_EQ(f.balanceOf(QStringLiteral("c2")), 30);
}

TEST_F(BatchUpload, TheSelectionGoesBackToTheStartAsTheUserUndoesIt)
{
    batch->setBatchCustomer(QStringLiteral("c1"));
    batch->beginPicking();
    // An empty choice means the user closed the picker, so the batch returns to where it started
    // and shows no error.
    batch->finishPicking({});
    EXPECT_EQ(batch->state(), BatchUploadProvider::State::initial);
    batch->finishPicking(photos(2));
    batch->addBatchPhoto(QUrl::fromLocalFile(QStringLiteral("/foto/ek.jpg")));
    ASSERT_EQ(batch->itemList().size(), 3);
    // Numbers shown to the user start at 1: the added photo is at row 2 and carries number 3.
    EXPECT_EQ(batch->items()->row(2).number, 3);
    batch->finishPicking(photos(1));
    ASSERT_EQ(batch->itemList().size(), 1) << "choosing again replaces the list";
    // With one photo in the list, index 5 is out of range and changes nothing; removing index 0
    // then empties the list, which brings back the initial state.
    batch->removeBatchItem(5);
    batch->removeBatchItem(0);
    EXPECT_EQ(batch->state(), BatchUploadProvider::State::initial);
    EXPECT_EQ(batch->customerName(), QStringLiteral("Ayşe Kaya")) << "the customer is kept";
    batch->failPicking(QStringLiteral("izin yok"));
    EXPECT_TRUE(batch->errorView());
    EXPECT_EQ(batch->errorMessage(), QStringLiteral("Fotoğraf seçilemedi: izin yok"));
    // Clearing goes further than removing the last photo: the error goes and the chosen customer
    // goes with it.
    batch->clearBatch();
    EXPECT_TRUE(batch->startView());
    EXPECT_FALSE(batch->customerId());
}

} // namespace
} // namespace kp::test
