// Uploads through the app's backend client and the upload helper. The gateway has no storage
// route yet, so a small local HTTP server stands in for the storage endpoint: it records what
// arrives and answers as the storage service does.

#include "client_fixture.h"

#include "backend_client/storage_service.h"
#include "support/await_task.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QTemporaryDir>

using namespace kp;
using namespace kp::test;

namespace {

// Copies of what one upload carried, since the request object is only lent to the handler for the
// length of the call.
struct Received
{
    QString path;
    QByteArray body;
    QByteArray contentType;
    QByteArray upsert;
    QByteArray apikey;
    QByteArray authorization;
};

// Runs a one-route HTTP server on the loopback address. Each upload is recorded before the answer
// is chosen, so refused ones appear in received too. The route handler captures this, so the
// object must stay where it was built.
class FakeStorage
{
public:
    FakeStorage()
    {
        // A QUrl as the last route argument takes the whole remaining path, slashes included, so
        // bucket and object name arrive together, as in "logolar/B/l.png".
        m_server.route(QStringLiteral("/storage/v1/object/<arg>"),
            [this](const QUrl &rest, const QHttpServerRequest &request) {
                Received r;
                r.path = rest.path();
                r.body = request.body();
                r.contentType = request.value("Content-Type");
                r.upsert = request.value("x-upsert");
                r.apikey = request.value("apikey");
                r.authorization = request.value("Authorization");
                received << r;
                // Zero means accept. Any other value becomes the HTTP status of the refusal, while
                // the JSON body stays the same.
                if (refuseWith != 0)
                    return QHttpServerResponse(
                        QJsonObject { { "statusCode", "403" }, { "error", "Unauthorized" },
                            { "message", "new row violates policy" } },
                        QHttpServerResponse::StatusCode(refuseWith));
                return QHttpServerResponse(QJsonObject { { "Key", "urunler/" + rest.path() } });
            });
        // With no port given the system picks a free one. SetUp stops the test if the result is
        // not above zero.
        port = m_server.listen(QHostAddress::LocalHost);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

    QList<Received> received;
    int refuseWith = 0;
    int port = 0;

private:
    QHttpServer m_server;
};

} // namespace

class StorageClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(fake.port, 0);
        ASSERT_TRUE(dir.isValid());
        image = dir.filePath("kapak resmi.png");
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is 8 bytes up to the second newline plus 7 for "-bytes-", 15 in all. The file
        // is closed when f goes out of scope, before a test reads it.
        f.write(QByteArray("\x89PNG\r\n\x1a\n-bytes-", 15));
    }

    FakeStorage fake;
    QTemporaryDir dir;
    QString image;
    // Declared after fake because its initialiser calls fake.url(), which needs the port that the
    // FakeStorage constructor sets.
    HttpBackendClient client { fake.url(), "genel-anahtar", nullptr };
};

TEST_F(StorageClientTest, TheUploadHelperSendsTheFileAndGivesItsPublicAddress)
{
    StorageService service(client);
    const auto url = awaitTask(service.uploadImage("urunler", image, "B1/ürün 1.png"));
    ASSERT_TRUE(url.isSuccess()) << qPrintable(url.failure().toString());
    ASSERT_EQ(fake.received.size(), 1);
    const Received &r = fake.received.first();
    // Decoding first makes the check hold whether or not the recorded path still has its escapes.
    // The name has no percent sign of its own, so decoding a plain path changes nothing.
    EXPECT_EQ(QUrl::fromPercentEncoding(r.path.toUtf8()), "urunler/B1/ürün 1.png");
    EXPECT_EQ(r.body, QByteArray("\x89PNG\r\n\x1a\n-bytes-", 15));
    EXPECT_EQ(r.contentType, "image/png");
    EXPECT_EQ(r.upsert, "true");
    EXPECT_EQ(r.apikey, "genel-anahtar");
    // Nobody has signed in, so the public key also serves as the bearer token.
    EXPECT_EQ(r.authorization, "Bearer genel-anahtar");
    // The address is escaped as UTF-8 bytes: each "ü" becomes %C3%BC and the space %20, while the
    // slashes stay as separators.
    EXPECT_EQ(
        url.value(), fake.url() + "/storage/v1/object/public/urunler/B1/%C3%BCr%C3%BCn%201.png");
}

TEST_F(StorageClientTest, ARefusedUploadIsAStorageFailureAndNoConnectionIsOffline)
{
    fake.refuseWith = 403;
    const auto refused = awaitTask(client.upload({ "urunler", "a.png", image, "image/png", {} }));
    ASSERT_TRUE(refused.isFailure());
    EXPECT_EQ(refused.failure().kind(), FailureKind::Storage);
    // The text comes from the "message" field of the JSON body, not from the HTTP status.
    EXPECT_EQ(refused.failure().message(), "new row violates policy");

    // Nothing is expected to listen on port 1, so no HTTP answer arrives at all, and that is what
    // separates Offline from Storage.
    HttpBackendClient nowhere("http://127.0.0.1:1", "k", nullptr);
    const auto offline = awaitTask(nowhere.upload({ "urunler", "a.png", image, "image/png", {} }));
    ASSERT_TRUE(offline.isFailure());
    EXPECT_EQ(offline.failure().kind(), FailureKind::Offline);
}

TEST_F(StorageClientTest, TheProcessWideHelperUploadsThroughTheInstalledClient)
{
    // No backend: the helper refuses cleanly and sends nothing.
    BackendClient::setInstance(nullptr);
    const auto none = awaitTask(StorageService::shared().uploadImage("urunler", image, "x.png"));
    ASSERT_TRUE(none.isFailure());
    EXPECT_TRUE(fake.received.isEmpty());

    BackendClient::setInstance(&client);
    const auto url = awaitTask(StorageService::shared().uploadImage("logolar", image, "B/l.png"));
    // Uninstalled before the asserts, which return early on failure and would leave the
    // process-wide pointer on a client that the fixture is about to destroy.
    BackendClient::setInstance(nullptr);
    ASSERT_TRUE(url.isSuccess()) << qPrintable(url.failure().toString());
    EXPECT_EQ(url.value(), fake.url() + "/storage/v1/object/public/logolar/B/l.png");
    // A single request in total also confirms that the earlier call without a client sent nothing.
    ASSERT_EQ(fake.received.size(), 1);
    EXPECT_EQ(fake.received.first().path, "logolar/B/l.png");
}
