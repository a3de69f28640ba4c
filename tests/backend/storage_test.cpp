// The storage buckets through real HTTP: uploads by the business's own people, public
// addresses, replacing and removing, and the refusals (type, size, names that would leave the
// bucket, strangers), each leaving nothing behind.

#include "backend_fixture.h"
#include "storage_api.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTimer>

using namespace kpb;
using namespace kpb::test;

namespace {

QByteArray png(int extraBytes = 16)
{
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(extraBytes, 'p');
}
QByteArray jpeg(int extraBytes = 16)
{
    return QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(extraBytes, 'j');
}

class StorageBucketTest : public BackendTest
{
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (HasFatalFailure())
            return;
        seedShop("B", "ob", "sb");
        seed("business_members",
            { row({ { "business_id", "B" }, { "user_id", "pb" }, { "role", "staff" },
                { "urun_yetkisi", true } }) });
        seed("business_members",
            { row({ { "business_id", "B" }, { "user_id", "ab" }, { "role", "admin" } }) });
        seed("businesses", { row({ { "id", "C" }, { "user_id", "oc" }, { "name", "Öteki" } }) });
    }

    Response put(const QString &bucket, const QString &name, const QByteArray &body,
        const QByteArray &token, const QByteArray &type = "image/png", bool upsert = false)
    {
        QList<QPair<QByteArray, QByteArray>> headers { { "Content-Type", type },
            { "Cache-Control", "max-age=3600" } };
        if (upsert)
            headers.append(qMakePair(QByteArray("x-upsert"), QByteArray("true")));
        return call("POST", "/storage/v1/object/" + bucket + "/" + name, body, token, headers);
    }

    /// Every file under the storage folder, relative to it.
    QStringList filesOnDisk()
    {
        QStringList out;
        QDirIterator it(storageFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out.append(QDir(storageFolder()).relativeFilePath(it.next()));
        out.sort();
        return out;
    }
    /// Sends a request exactly as written, past any client that would tidy its path.
    Response rawPost(const QByteArray &target, const QByteArray &body, const QByteArray &token)
    {
        // The gateway runs on this thread: wait in an event loop, never in a blocking call.
        QTcpSocket socket;
        QByteArray answer;
        QEventLoop loop;
        QObject::connect(&socket, &QTcpSocket::connected, [&] {
            socket.write("POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                + "apikey: " + m_gateway->anonKey() + "\r\nAuthorization: Bearer " + token
                + "\r\nContent-Type: image/png\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        });
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        socket.connectToHost(QHostAddress::LocalHost, m_gateway->port());
        loop.exec();
        answer += socket.readAll();
        Response r;
        r.status = answer.mid(9, 3).toInt();
        r.body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
        r.json = QJsonDocument::fromJson(r.body);
        return r;
    }
    int objectRows()
    {
        const auto r = db().exec("SELECT count(*) FROM storage.objects");
        return r ? r->text(0, 0).toInt() : -1;
    }
};

} // namespace

TEST_F(StorageBucketTest, AnOwnersLogoIsServedAtItsPublicAddressWithoutAToken)
{
    const QByteArray image = png(100);
    const Response up = put("business_logos", "B/logo_1700000000000.png", image, tokenFor("ob"));
    ASSERT_EQ(up.status, 200) << up.body.constData();
    EXPECT_EQ(up.json.object().value("Key").toString(), "business_logos/B/logo_1700000000000.png");
    EXPECT_EQ(filesOnDisk(), QStringList { "business_logos/B/logo_1700000000000.png" });

    // The public address answers anyone: no apikey, no token.
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(
        m_gateway->url() + "/storage/v1/object/public/business_logos/B/logo_1700000000000.png")));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(reply->readAll(), image);
    EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toString(), "image/png");
    EXPECT_EQ(reply->rawHeader("Cache-Control"), "max-age=3600");
    EXPECT_EQ(reply->rawHeader("X-Content-Type-Options"), "nosniff");
    const QByteArray etag = reply->rawHeader("ETag");
    EXPECT_FALSE(etag.isEmpty());
    reply->deleteLater();

    // A cached copy is confirmed without the bytes.
    const Response again
        = call("GET", "/storage/v1/object/public/business_logos/B/logo_1700000000000.png", {}, {},
            { { "If-None-Match", etag } });
    EXPECT_EQ(again.status, 304);
    EXPECT_TRUE(again.body.isEmpty());
    // A name that was never stored.
    EXPECT_EQ(call("GET", "/storage/v1/object/public/business_logos/B/none.png").status, 404);

    // Its details, as the client's info() and exists() read them; none for a name never
    // stored (a 404 without a code, which the client takes for "does not exist").
    const Response info = call("GET",
        "/storage/v1/object/info/business_logos/B/logo_1700000000000.png", {}, tokenFor("sb"));
    ASSERT_EQ(info.status, 200) << info.body.constData();
    EXPECT_EQ(info.json.object().value("size").toInt(), image.size());
    EXPECT_EQ(info.json.object().value("content_type").toString(), "image/png");
    EXPECT_EQ(info.json.object().value("etag").toString().toLatin1(), etag);
    const Response missing
        = call("GET", "/storage/v1/object/info/business_logos/B/none.png", {}, tokenFor("sb"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(missing.json.object().contains("code"));
}

TEST_F(StorageBucketTest, AMultipartFormUploadKeepsItsCacheRule)
{
    const QByteArray image = jpeg(64);
    const QByteArray boundary = "----kalvoren-sinir";
    QByteArray form;
    form += "--" + boundary
        + "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n600\r\n";
    form += "--" + boundary
        + "\r\nContent-Disposition: form-data; name=\"\"; filename=\"urun.jpg\"\r\nContent-Type: "
          "image/jpeg\r\n\r\n"
        + image + "\r\n";
    form += "--" + boundary + "--\r\n";
    const Response up = call("POST", "/storage/v1/object/products/B/B-p1_1700000000000.jpg", form,
        tokenFor("pb"), { { "Content-Type", "multipart/form-data; boundary=" + boundary } });
    ASSERT_EQ(up.status, 200) << up.body.constData();

    QFile stored(storageFolder() + "/products/B/B-p1_1700000000000.jpg");
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), image);
    const auto meta
        = db().exec("SELECT content_type, cache_control, size, owner FROM storage.objects");
    ASSERT_TRUE(meta && meta->rows() == 1);
    EXPECT_EQ(meta->text(0, 0), "image/jpeg");
    EXPECT_EQ(meta->text(0, 1), "max-age=600");
    EXPECT_EQ(meta->text(0, 2).toInt(), image.size());
    EXPECT_EQ(meta->text(0, 3), "pb");
}

TEST_F(StorageBucketTest, WhoMayWriteWhichBucket)
{
    struct Case
    {
        const char *user; // empty: the anon key alone
        const char *bucket;
        int status;
    };
    const Case cases[] = {
        { "ob", "business_logos", 200 }, // the owner
        { "ab", "business_logos", 403 }, // an admin does not change the shop's logo
        { "sb", "business_logos", 403 },
        { "oc", "business_logos", 403 }, // the owner of another business
        { "", "business_logos", 401 },
        { "ob", "products", 200 },
        { "ab", "products", 200 },
        { "pb", "products", 200 }, // a member with the product right
        { "sb", "products", 403 }, // a member without it
        { "oc", "products", 403 },
        { "stranger", "products", 403 },
        { "", "products", 401 },
    };
    int stored = 0;
    for (const Case &c : cases) {
        const QString name
            = QStringLiteral("B/%1_%2.png").arg(c.user[0] ? c.user : "anon", c.bucket);
        SCOPED_TRACE(qPrintable(QString::fromLatin1(c.bucket) + "/" + name));
        const Response r = put(c.bucket, name, png(), c.user[0] ? tokenFor(c.user) : QByteArray());
        EXPECT_EQ(r.status, c.status) << r.body.constData();
        if (c.status == 200)
            ++stored;
        else
            EXPECT_FALSE(QFile::exists(storageFolder() + "/" + c.bucket + "/" + name));
    }
    EXPECT_EQ(objectRows(), stored);
    EXPECT_EQ(filesOnDisk().size(), stored);
}

TEST_F(StorageBucketTest, RefusedUploadsLeaveNothingBehind)
{
    const QByteArray owner = tokenFor("ob");
    struct Case
    {
        const char *what;
        QString path; // after /storage/v1/object/, as sent (percent-encoded where it says so)
        QByteArray body;
        QByteArray type;
        int status;
        QString error;
    };
    const QList<Case> cases {
        { "a gif by name", "business_logos/B/logo.gif", png(), "image/gif", 400,
            "invalid_file_type" },
        { "a text file", "business_logos/B/notes.txt", "merhaba", "text/plain", 400,
            "invalid_file_type" },
        { "no extension", "business_logos/B/logo", png(), "image/png", 400, "invalid_file_type" },
        { "text under an image name", "business_logos/B/logo.png", "<html>not an image</html>",
            "image/png", 400, "invalid_mime_type" },
        { "declared as html", "business_logos/B/logo.png", png(), "text/html", 400,
            "invalid_mime_type" },
        { "a jpeg named png", "business_logos/B/logo.png", jpeg(), "image/png", 400,
            "invalid_mime_type" },
        { "empty", "business_logos/B/logo.png", {}, "image/png", 400, "InvalidRequest" },
        { "one byte over 5 MiB", "business_logos/B/logo.png",
            png(int(StorageApi::maxObjectBytes) - 8 + 1), "image/png", 413, "Payload too large" },
        { "encoded slash", "business_logos/B%2F..%2F..%2Fescape.png", png(), "image/png", 400,
            "InvalidKey" },
        { "a hidden name", "business_logos/B/.logo.png", png(), "image/png", 400, "InvalidKey" },
        { "an empty segment", "business_logos/B//logo.png", png(), "image/png", 400, "InvalidKey" },
        { "no business folder", "business_logos/logo.png", png(), "image/png", 400, "InvalidKey" },
        { "a backslash", "business_logos/B/..%5Clogo.png", png(), "image/png", 400, "InvalidKey" },
        { "an unknown bucket", "avatars/B/logo.png", png(), "image/png", 404, "Bucket not found" },
        { "a bucket name that is a path", "..%2Fetc/B/logo.png", png(), "image/png", 404,
            "Bucket not found" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Response r = call(
            "POST", "/storage/v1/object/" + c.path, c.body, owner, { { "Content-Type", c.type } });
        EXPECT_EQ(r.status, c.status) << r.body.constData();
        EXPECT_EQ(r.json.object().value("error").toString(), c.error) << r.body.constData();
    }
    // Paths that leave the bucket, sent as written (an HTTP client would tidy the dots away).
    for (const char *target : { "/storage/v1/object/business_logos/B/../C/logo.png",
             "/storage/v1/object/business_logos/B/../../../escape.png",
             "/storage/v1/object/business_logos/../products/B/logo.png",
             "/storage/v1/object/business_logos/B/%2e%2e/%2e%2e/escape.png" }) {
        SCOPED_TRACE(target);
        const Response r = rawPost(target, png(), owner);
        EXPECT_EQ(r.status, 400) << r.body.constData();
        EXPECT_EQ(r.json.object().value("error").toString(), "InvalidKey") << r.body.constData();
    }
    EXPECT_EQ(objectRows(), 0);
    EXPECT_TRUE(filesOnDisk().isEmpty()) << qPrintable(filesOnDisk().join(", "));

    // Exactly 5 MiB is accepted, and the gateway kept serving through all of the above.
    const Response full
        = put("business_logos", "B/logo.png", png(int(StorageApi::maxObjectBytes) - 8), owner);
    EXPECT_EQ(full.status, 200) << full.body.constData();
    EXPECT_EQ(QFileInfo(storageFolder() + "/business_logos/B/logo.png").size(),
        StorageApi::maxObjectBytes);
}

TEST_F(StorageBucketTest, ReplacingNeedsUpsertAndRemovingIsForTheBusinessOnly)
{
    const QByteArray owner = tokenFor("ob");
    ASSERT_EQ(put("products", "B/p.png", png(10), owner).status, 200);
    const Response duplicate = put("products", "B/p.png", png(20), owner);
    EXPECT_EQ(duplicate.status, 409);
    EXPECT_EQ(duplicate.json.object().value("error").toString(), "Duplicate");
    EXPECT_EQ(QFileInfo(storageFolder() + "/products/B/p.png").size(), 18);

    EXPECT_EQ(put("products", "B/p.png", png(30), owner, "image/png", true).status, 200);
    EXPECT_EQ(QFileInfo(storageFolder() + "/products/B/p.png").size(), 38);
    // A stranger may neither replace nor remove it.
    EXPECT_EQ(put("products", "B/p.png", png(40), tokenFor("oc"), "image/png", true).status, 403);
    EXPECT_EQ(
        call("DELETE", "/storage/v1/object/products/B/p.png", {}, tokenFor("oc")).status, 404);
    EXPECT_EQ(QFileInfo(storageFolder() + "/products/B/p.png").size(), 38);
    EXPECT_EQ(call("GET", "/storage/v1/object/public/products/B/p.png").body.size(), 38);

    // The owner removes it, by name and in a batch.
    ASSERT_EQ(put("products", "B/q.png", png(), owner).status, 200);
    EXPECT_EQ(call("DELETE", "/storage/v1/object/products/B/p.png", {}, owner).status, 200);
    const Response batch = call("DELETE", "/storage/v1/object/products",
        R"({"prefixes":["B/q.png","B/never.png"]})", owner);
    EXPECT_EQ(batch.status, 200) << batch.body.constData();
    EXPECT_EQ(batch.json.array().size(), 1);
    EXPECT_EQ(call("GET", "/storage/v1/object/public/products/B/p.png").status, 404);
    EXPECT_EQ(objectRows(), 0);
    EXPECT_TRUE(filesOnDisk().isEmpty()) << qPrintable(filesOnDisk().join(", "));
}

TEST(StorageNames, OnlyPlainSegmentsUnderABusinessAreObjectNames)
{
    const QList<QPair<QString, bool>> cases {
        { "B/logo_1.png", true },
        { "4f0c-aa/B-p1_1700000000000_new.jpg", true },
        { "B/sub/deeper.webp", true },
        { "logo.png", false },
        { "B/../x.png", false },
        { "B/./x.png", false },
        { "/B/x.png", false },
        { "B/x.png/", false },
        { "B\\x.png", false },
        { "B/x y.png", false },
        { "B/ş.png", false },
        { "B/x.png\n", false },
        { QString("B/") + QString(600, 'a') + ".png", false },
    };
    for (const auto &[name, ok] : cases)
        EXPECT_EQ(StorageApi::isValidObjectName(name), ok) << qPrintable(name);

    EXPECT_EQ(StorageApi::imageTypeOfName("B/a.JPG"), "image/jpeg");
    EXPECT_EQ(StorageApi::imageTypeOfName("B/a.HeIc"), "image/heic");
    EXPECT_EQ(StorageApi::imageTypeOfName("B.png/a"), "");
    EXPECT_EQ(StorageApi::imageTypeOfContent(QByteArray("\0\0\0\x18"
                                                        "ftypheic",
                  12)),
        "image/heic");
    EXPECT_EQ(StorageApi::imageTypeOfContent(QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16)), "image/webp");
    EXPECT_EQ(StorageApi::imageTypeOfContent("GIF89a......"), "");
}
