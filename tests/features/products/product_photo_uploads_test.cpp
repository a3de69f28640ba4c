// The queue of product photos kept on this computer: a failed upload arms a backed-off retry,
// and the retry uploads the photo and gives the product its public address, marked for upload.
// A user who changed the photo meanwhile keeps the change.

#include "products_fixture.h"

#include "backend_client/storage_service.h"
#include "features/products/product_image_files.h"
#include "features/products/product_photo_uploads.h"
#include "support/await_task.h"
#include "support/temp_dir.h"

#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace kp;
using kp::test::awaitTask;

namespace {

/// Object storage that fails while `online` is false and keeps what it stored.
class FlakyStorage : public ObjectStorage
{
public:
    QCoro::Task<Result<void>> upload(StorageUpload upload) override
    {
        if (whileUploading)
            whileUploading();
        if (!online)
            co_return Failure(
                StorageFailure(QStringLiteral("SocketException: Network is unreachable"),
                    QStringLiteral("upload_failed")));
        stored << upload.bucket + QLatin1Char('/') + upload.path;
        co_return Success();
    }
    QString publicUrl(const QString &bucket, const QString &path) const override
    {
        return QStringLiteral("https://depo.example/") + bucket + QLatin1Char('/') + path;
    }
    bool online = false;
    QStringList stored;
    /// Runs while the file goes up (what the user does meanwhile).
    std::function<void()> whileUploading;
};

class PhotoQueueTest : public test::ProductsFixture
{
protected:
    void SetUp() override
    {
        ProductsFixture::SetUp();
        ProductImageFiles::setRootFolder(folder.path());
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        ASSERT_TRUE(picture.save(folder.file(QStringLiteral("picked.png"))));
        ProductPhotoUploads::Collaborators c;
        c.database = ledger.handle();
        c.clock = &clock;
        c.storage = &service;
        c.signedIn = [] { return true; };
        uploads = std::make_unique<ProductPhotoUploads>(c);
    }
    void TearDown() override { ProductImageFiles::setRootFolder({}); }

    /// A product whose photo the save kept here: its file address.
    QString addWaitingProduct(const QString &id, const QString &stem)
    {
        const Result<QString> kept
            = ProductImageFiles::keep(QStringLiteral("b1"), folder.file("picked.png"), stem);
        EXPECT_TRUE(kept.isSuccess());
        addProduct(id, QStringLiteral("Ürün ") + id, 0,
            { .imageUrl = std::optional<QString>(kept.value()), .needsSync = false });
        return kept.value();
    }

    test::TempDir folder;
    FlakyStorage storage;
    StorageService service { storage };
    std::unique_ptr<ProductPhotoUploads> uploads;
};

} // namespace

TEST_F(PhotoQueueTest, AFailedUploadIsRetriedLaterAndTheProductTakesThePublicAddress)
{
    const QString local = addWaitingProduct(QStringLiteral("p1"), QStringLiteral("p1_1000"));
    EXPECT_EQ(awaitTask(uploads->uploadWaiting()), 0);
    EXPECT_TRUE(uploads->retryArmed());
    EXPECT_EQ(uploads->retryDelayMs(), ProductPhotoUploads::kFirstRetryMs);
    EXPECT_EQ(product(QStringLiteral("p1")).imageUrl, local);

    // Still offline at the first retry: the next one waits twice as long.
    clock.advance(ProductPhotoUploads::kFirstRetryMs);
    ASSERT_TRUE(settle([&] { return uploads->retryArmed(); }));
    EXPECT_EQ(uploads->retryDelayMs(), 2 * ProductPhotoUploads::kFirstRetryMs);

    storage.online = true;
    QSignalSpy passes(uploads.get(), &ProductPhotoUploads::passFinished);
    clock.advance(2 * ProductPhotoUploads::kFirstRetryMs);
    ASSERT_TRUE(settle([&] { return passes.count() == 1; }));
    EXPECT_EQ(passes.at(0).at(0).toInt(), 1);
    EXPECT_EQ(product(QStringLiteral("p1")).imageUrl,
        QStringLiteral("https://depo.example/products/b1/p1_1000.png"));
    EXPECT_EQ(storage.stored, QStringList { QStringLiteral("products/b1/p1_1000.png") });
    EXPECT_TRUE(product(QStringLiteral("p1")).needsSync) << "the new address travels";
    EXPECT_FALSE(uploads->retryArmed());
    EXPECT_FALSE(QFile::exists(QUrl(local).toLocalFile()));
}

TEST_F(PhotoQueueTest, APhotoChangedWhileItsUploadRanKeepsTheChange)
{
    addWaitingProduct(QStringLiteral("p1"), QStringLiteral("p1_1000"));
    // The user picks another photo while the queued one goes up: the uploaded one is not
    // written over it.
    storage.online = true;
    const QString newer = QStringLiteral("https://depo.example/products/b1/p1_2000.png");
    storage.whileUploading = [&] {
        sync([&](db::SqliteConnection &c) {
            c.execute(
                QStringLiteral("UPDATE products SET image_url = ? WHERE id = 'p1'"), { newer });
        });
    };
    EXPECT_EQ(awaitTask(uploads->uploadWaiting()), 0);
    EXPECT_EQ(product(QStringLiteral("p1")).imageUrl, newer);
}
