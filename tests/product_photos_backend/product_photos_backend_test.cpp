// Product photos between two computers of one business against a real gateway: the photo of a
// product added on one computer goes to the "products" bucket (at once, or from the queue once
// there is an account and a network) and the product keeps the public address, so the second
// computer, signed into the same business, downloads the product and shows its photo.
// Under Xvfb with KP_SCREENSHOT_DIR set, the second computer's card is saved as a PNG.

#include "client_fixture.h"
#include "sync_live_backend/sync_device.h"

#include "backend_client/settings_service.h"
#include "backend_client/storage_service.h"
#include "core/analytics_service.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "features/business/business_service.h"
#include "features/business/business_sync_port.h"
#include "features/products/product_image_files.h"
#include "features/products/product_photo_uploads.h"
#include "features/products/product_repository.h"
#include "shell/sync_engine_startup.h"
#include "support/await_task.h"
#include "support/qml_harness.h"
#include "support/settle.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>

using namespace kp;
using namespace kp::test;

namespace {

const QString kEmail = QStringLiteral("foto@example.com");

/// The device's storage with a network switch: while it is off every upload fails the way a
/// dropped connection does, and nothing reaches the gateway.
class SwitchedStorage : public ObjectStorage
{
public:
    explicit SwitchedStorage(ObjectStorage &real)
        : m_real(real)
    { }
    QCoro::Task<Result<void>> upload(StorageUpload upload) override
    {
        ++tried;
        if (!online)
            co_return Failure(
                StorageFailure(QStringLiteral("SocketException: Network is unreachable"),
                    QStringLiteral("upload_failed")));
        QCoro::Task<Result<void>> sending = m_real.upload(std::move(upload));
        co_return co_await sending;
    }
    QString publicUrl(const QString &bucket, const QString &path) const override
    {
        return m_real.publicUrl(bucket, path);
    }
    bool online = true;
    /// Uploads asked for, sent or not.
    int tried = 0;

private:
    ObjectStorage &m_real;
};

/// A small PNG with a recognisable picture.
QByteArray writePhoto(const QString &path)
{
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(QColor(0xE5, 0x39, 0x35));
    for (int y = 32; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
            image.setPixelColor(x, y, QColor(0xFF, 0xFF, 0xFF));
    EXPECT_TRUE(image.save(path)); // in the type its name says
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

QByteArray fetch(const QString &url)
{
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(url)));
    settleUntil([&] { return reply->isFinished(); }, 10000);
    const QByteArray body
        = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return body;
}

class ProductPhotosTest : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        if (HasFatalFailure())
            return;
        m_owner = account(kEmail);
        ASSERT_FALSE(m_owner.isEmpty());
        seed("businesses",
            { kpb::test::row({ { "id", "B" }, { "user_id", m_owner }, { "name", "Dükkan" },
                { "updated_at", "2025-01-01T09:00:00.000Z" } }) });
        const QString url = m_gateway->url();
        const QString anonKey = QString::fromLatin1(m_gateway->anonKey());
        first = std::make_unique<Device>(url, anonKey);
        second = std::make_unique<Device>(url, anonKey);
        ProductImageFiles::setRootFolder(photos.path());
        storage = std::make_unique<SwitchedStorage>(*first->http);
        storageService = std::make_unique<StorageService>(*storage);
        ProductPhotoUploads::Collaborators c;
        c.database = first->ledger.handle();
        c.storage = storageService.get();
        c.signedIn = [this] { return first->http->isSignedIn(); };
        uploads = std::make_shared<ProductPhotoUploads>(c);
        // The first computer holds the business as its first download left it.
        first->ledger.exec(
            "INSERT INTO businesses (id, user_id, name) VALUES ('B', ?, 'Dükkan')", { m_owner });
    }

    void TearDown() override
    {
        uploads.reset();
        first.reset();
        second.reset();
        ProductImageFiles::setRootFolder({});
        ClientTest::TearDown();
    }

    void signIn(Device &d)
    {
        const auto signedIn = awaitTask(d.http->signInWithPassword({ kEmail, {} }, kPassword));
        ASSERT_TRUE(signedIn.isSuccess()) << qPrintable(signedIn.failure().toString());
    }

    /// What the product form does at its save: keep the copy, publish it, write the product.
    QString addProductWithPhoto(const QString &name, const QString &picked)
    {
        const QString stem = QString::number(QDateTime::currentMSecsSinceEpoch()) + "_new";
        const Result<QString> kept = ProductImageFiles::keep("B", picked, stem);
        EXPECT_TRUE(kept.isSuccess());
        const QString address = awaitTask(uploads->publish("B", kept.value()));
        ProductRepository products(first->ledger.handle());
        NewProduct p;
        p.businessId = "B";
        p.userId = m_owner;
        p.name = name;
        p.salePrice = 45;
        p.imageUrl = address;
        const Result<QString> created = awaitTask(products.createProduct(p));
        EXPECT_TRUE(created.isSuccess()) << qPrintable(created.failure().toString());
        return created.isSuccess() ? created.value() : QString();
    }

    QString imageOf(Device &d, const QString &id)
    {
        return d.ledger.scalar("SELECT image_url FROM products WHERE id = ?", { id }).toString();
    }

    TempDir photos;
    TempDir picked;
    QString m_owner;
    std::unique_ptr<Device> first;
    std::unique_ptr<Device> second;
    std::unique_ptr<SwitchedStorage> storage;
    std::unique_ptr<StorageService> storageService;
    std::shared_ptr<ProductPhotoUploads> uploads;
};

} // namespace

TEST_F(ProductPhotosTest, APhotoAddedOnOneComputerShowsOnTheSecondOne)
{
    const QByteArray bytes = writePhoto(picked.file("ayran.png"));

    // An account-less shop: the photo stays on this computer, nothing is tried.
    const QString id = addProductWithPhoto("Ayran", picked.file("ayran.png"));
    ASSERT_FALSE(id.isEmpty());
    const QString local = imageOf(*first, id);
    ASSERT_TRUE(local.startsWith(ProductImageFiles::folderUrl())) << qPrintable(local);
    EXPECT_EQ(awaitTask(uploads->uploadWaiting()), 0);
    EXPECT_FALSE(uploads->retryArmed());

    // The shop gets its account while the network is down: the photo waits, a retry is armed.
    ASSERT_NO_FATAL_FAILURE(signIn(*first));
    storage->online = false;
    EXPECT_EQ(awaitTask(uploads->uploadWaiting()), 0);
    EXPECT_EQ(imageOf(*first, id), local);
    EXPECT_TRUE(uploads->retryArmed());

    // The network is back: the photo goes up and the product keeps its public address.
    storage->online = true;
    EXPECT_EQ(awaitTask(uploads->uploadWaiting()), 1);
    const QString address = imageOf(*first, id);
    EXPECT_TRUE(address.startsWith(m_gateway->url() + "/storage/v1/object/public/products/B/"))
        << qPrintable(address);
    EXPECT_TRUE(address.endsWith("_new.png")) << qPrintable(address);
    EXPECT_FALSE(uploads->retryArmed());
    EXPECT_FALSE(QFile::exists(QUrl(local).toLocalFile())) << "the kept copy has served";
    EXPECT_EQ(first->count("SELECT needs_sync FROM products WHERE id = '" + id + "'"), 1);

    // The first computer syncs; the second signs in and chooses the same business, whose first
    // download runs the sync engine through the business context's port.
    first->sendRound([&] { first->ledger.flush(); });
    ASSERT_TRUE(settleUntil(
        [&] {
            return first->count("SELECT needs_sync FROM products WHERE id = '" + id + "'") == 0;
        },
        15000, [&] { first->ledger.flush(); }));
    ASSERT_NO_FATAL_FAILURE(signIn(*second));
    auto backend = [this]() -> BackendClient & { return *second->http; };
    AnalyticsService analytics;
    BusinessService::Collaborators c;
    c.ledger = second->ledger.handle();
    c.backend = backend;
    c.selection = std::make_shared<SettingsService>(
        std::make_shared<SecureStore>(std::make_shared<MemorySecureStoreBackend>()), backend,
        Clock::system());
    c.sync = std::make_shared<EngineSyncPort>(
        UserBusinessDownload(second->ledger.handle(), backend), fullSyncOf(*second->sync));
    c.analytics = &analytics;
    BusinessService businesses(c);
    awaitTask(businesses.loadBusinesses(true));
    ASSERT_EQ(businesses.businesses().size(), 1);
    // Its ledger holds nothing of the business yet, so choosing it downloads everything.
    ASSERT_TRUE(awaitTask(businesses.selectBusiness(businesses.businesses().first())));
    ASSERT_TRUE(settleUntil(
        [&] { return !imageOf(*second, id).isEmpty(); }, 15000, [&] { second->ledger.flush(); }))
        << "the first download never brought the product";
    ASSERT_EQ(imageOf(*second, id), address);
    EXPECT_EQ(fetch(address), bytes) << "the second computer loads the very photo";

    // The second computer's product card shows it.
    QmlHarness harness(QSize(220, 240));
    ASSERT_TRUE(harness.load(QStringLiteral(
        "Rectangle { color: Theme.pageBackground; ProductGridCard { x: 20; y: 10; width: 180; "
        "height: 220; product: ({ name: \"Ayran\", price: 45, imageUrl: \"%1\", "
        "stockQuantity: 5, unit: \"adet\" }) } }")
                                 .arg(address)));
    const auto imageReady = [&] {
        for (QQuickItem *item : harness.root()->findChildren<QQuickItem *>()) {
            if (item->inherits("QQuickImage") && item->property("status").toInt() == 1)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(harness.waitFor(imageReady, 10000)) << "the card never showed the photo";
    const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(harness.grab().save(dir + "/product_photo_second_computer.png"));
    }
}

TEST_F(ProductPhotosTest, WithAnAccountAndANetworkTheSaveUploadsAtOnce)
{
    writePhoto(picked.file("cay.jpg"));
    ASSERT_NO_FATAL_FAILURE(signIn(*first));
    const QString id = addProductWithPhoto("Çay", picked.file("cay.jpg"));
    const QString address = imageOf(*first, id);
    EXPECT_TRUE(address.startsWith(m_gateway->url() + "/storage/v1/object/public/products/B/"))
        << qPrintable(address);
    EXPECT_FALSE(uploads->retryArmed());
    EXPECT_FALSE(fetch(address).isEmpty());
    // Nothing waits: a pass finds nothing to do.
    EXPECT_EQ(awaitTask(uploads->uploadWaiting()), 0);
}

TEST_F(ProductPhotosTest, AFileAddressFromElsewhereIsNeverUploaded)
{
    // A row may bring any file address (another computer's, or one aimed at a private file):
    // only the app's own photo folder is read.
    ASSERT_NO_FATAL_FAILURE(signIn(*first));
    writePhoto(picked.file("ozel.png"));
    const QString outside = QUrl::fromLocalFile(picked.file("ozel.png")).toString();
    const QString sneaky = ProductImageFiles::folderUrl() + "../../"
        + QFileInfo(picked.path()).fileName() + "/ozel.png";
    first->ledger.exec(
        "INSERT INTO products (id, user_id, business_id, name, sale_price, "
        "image_url) VALUES ('p1', ?, 'B', 'Dış', 1, ?), ('p2', ?, 'B', 'Kaçak', 1, ?)",
        { m_owner, outside, m_owner, sneaky });
    EXPECT_EQ(awaitTask(uploads->uploadWaiting()), 0);
    EXPECT_EQ(imageOf(*first, "p1"), outside);
    EXPECT_EQ(imageOf(*first, "p2"), sneaky);
    EXPECT_EQ(storage->tried, 0);
}
