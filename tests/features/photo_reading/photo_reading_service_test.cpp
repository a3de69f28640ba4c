// The photo reading request against a scripted HTTP server on loopback: consent and file checks
// before anything is sent, the body's keys in order, one retry after a server error, a
// time-out or a lost connection and none after any other status, and the reply read into
// transactions or a failure with its text.

#include "features/smart_entry/photo_enhancer.h"
#include "features/smart_entry/photo_reading_service.h"

#include "backend_client/backend_client.h"
#include "core/preferences.h"
#include "features/smart_entry/ai_consent_store.h"
#include "features/smart_entry/ai_services.h"
#include "features/smart_entry/ledger_text_rules.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "support/temp_dir.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace kp::test {
namespace {

/// One scripted answer: a status and body, or no answer at all.
struct Scripted
{
    // With hang the server takes the request and leaves the socket open, so only the client's own
    // attempt time-out can end it; status and body are then unused.
    enum Kind { reply, hang } kind = reply;
    int status = 200;
    QByteArray body {};
};

// One complete request as the server took it. The head excludes the blank line that ends it, and
// atMs counts from the server's construction, so only the difference between two requests means
// anything.
struct Received
{
    QByteArray head;
    QByteArray body;
    qint64 atMs = 0;
    // Finds a header without regard to the case of its name. A missing header gives an empty
    // array, which handle() then reads as a length of 0.
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

/// A tiny HTTP/1.1 server that answers each request with the next scripted answer.
class ScriptedServer : public QObject
{
public:
    ScriptedServer()
    {
        // Port 0 lets the system pick a free port, so test programs running side by side do not
        // collide; url() reads the chosen port back.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        m_clock.start();
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is drained each
            // time.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                // A photo in base64 arrives over many readyRead signals. Each connection therefore
                // collects its bytes in a buffer of its own, kept alive by the lambda that
                // captures it.
                auto buffer = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
                    buffer->append(s->readAll());
                    handle(s, *buffer);
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
    }
    // Answers are taken from the front, one for each complete request, whichever connection brings
    // it.
    std::deque<Scripted> script;
    QList<Received> received;

private:
    // Runs after each arrival of bytes and does nothing until the request is whole, so it may be
    // called any number of times with a partial one.
    void handle(QTcpSocket *s, QByteArray &buffer)
    {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Received r;
        r.head = buffer.left(end);
        // Without a Content-Length the length is 0 and the request counts as complete at the end
        // of its head.
        const qsizetype length = r.header("Content-Length").toLongLong();
        // The 4 is the blank line between head and body. With a head of 200 bytes and a length of
        // 1000, nothing happens until 1204 bytes are in.
        if (buffer.size() < end + 4 + length)
            return;
        r.body = buffer.mid(end + 4, length);
        r.atMs = m_clock.elapsed();
        // The buffer belongs to the connection, so it is emptied here; bytes arriving later would
        // otherwise record the same request a second time.
        buffer.clear();
        received.append(r);
        // The answer is copied before the pop below removes it from the queue. A request beyond
        // the script gets a 500, and since it is already recorded, the counts in the tests show
        // it.
        const Scripted next
            = script.empty() ? Scripted { Scripted::reply, 500, "no script" } : script.front();
        if (!script.empty())
            script.pop_front();
        // The request has been recorded and its script entry used up by now, so a hanging attempt
        // still counts as one request.
        if (next.kind == Scripted::hang)
            return;
        s->write("HTTP/1.1 " + QByteArray::number(next.status)
            + " X\r\nContent-Type: "
              "application/json\r\nConnection: close\r\nContent-Length: "
            + QByteArray::number(next.body.size()) + "\r\n\r\n" + next.body);
        // Qt closes the socket only after the written bytes have gone out, so the answer is not
        // cut short. A retry then has to open a new connection.
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QElapsedTimer m_clock;
};

// A backend with a session the tests can take away. Its rpc call fails at once, as the photo
// request goes over HTTP to the scripted server instead.
class SignedInClient : public BackendClient
{
public:
    bool isConfigured() const override { return true; }
    std::optional<BackendSession> currentSession() const override { return session; }
    QCoro::Task<Result<QJsonValue>> rpc(QString, QJsonObject) override
    {
        co_return Failure(AppFailure(QStringLiteral("no rpc here")));
    }
    // Public so that a test can reset or replace it between runs. The token here is the one
    // expected in the Authorization header.
    std::optional<BackendSession> session = BackendSession { QStringLiteral("u1"), {}, {},
        QStringLiteral("token-1"), true, std::nullopt };
};

// At 900 x 600 the photo is narrower than the 1200 the enhancement widens to, so the width of the
// sent image tells whether the enhanced photo or the file travelled.
QByteArray encodedPhoto()
{
    QImage image(900, 600, QImage::Format_RGB888);
    image.fill(QColor(230, 225, 210));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Three items in all, which is the count the closing progress detail shows. They cover a price
// under unitPrice, one under price, and none at all.
const QByteArray twoTransactions = R"({"transactions":[
    {"customerName":"Ayşe","items":[{"quantity":2,"productName":"Süt","unitPrice":20}]},
    {"customerName":"Ali","items":[{"productName":"Ekmek","price":5},{"productName":"Çay"}]}]})";

class PhotoReadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh store in memory for each test keeps what one test saves from reaching the next;
        // TearDown takes it away again.
        Preferences::setInstance(std::make_shared<MemoryPreferences>());
        // Stands in for the consent question: it counts how often it is asked and gives the answer
        // the test has set at that moment.
        consent.setAsker([this]() -> QCoro::Task<std::optional<bool>> {
            ++asked;
            co_return consentAnswer;
        });
        service.setEndpoint(server.url(), QStringLiteral("anon-key-1"));
        // Short enough that a hanging answer costs a test less than half a second for each
        // attempt.
        service.setAttemptTimeoutMs(400);
        photo = dir.file(QStringLiteral("defter.jpg"));
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encodedPhoto());
    }
    void TearDown() override { Preferences::setInstance(nullptr); }

    // Runs one whole reading and waits for its end. Progress is cleared first, so messages()
    // speaks of the latest run alone; an empty path stands for the photo written in SetUp.
    OcrParseResult run(QList<ReadingCatalogueEntry> katalog = {}, QString path = {})
    {
        progress.clear();
        return awaitTask(service.runLedgerPhotoPipeline(
            QStringLiteral("bakkal"), [this](const OcrProgress &p) { progress.append(p); },
            path.isEmpty() ? photo : path, std::move(katalog)));
    }
    QStringList messages() const
    {
        QStringList out;
        for (const OcrProgress &p : progress)
            out << p.message;
        return out;
    }

    ScriptedServer server;
    SignedInClient client;
    AiConsentStore consent;
    bool consentAnswer = true;
    int asked = 0;
    // The service is given pointers to the client and the consent store, so both are declared
    // above it: they are built before it and destroyed after it.
    PhotoReadingService service { &client, &consent };
    TempDir dir;
    QString photo;
    QList<OcrProgress> progress;
};

TEST_F(PhotoReadingTest, SendsTheBodyInOrderAndReadsTheReply)
{
    server.script.push_back({ Scripted::reply, 200, twoTransactions });
    const OcrParseResult r
        = run({ { QStringLiteral("Şeker Ğ"), 42.5 }, { QStringLiteral("Un"), 30 } });

    ASSERT_TRUE(r.success) << r.error.value_or(QString());
    ASSERT_EQ(r.transactions.size(), 2);
    // The reply gives this item a price and no unitPrice, and it must still arrive as the unit
    // price.
    EXPECT_EQ(r.transactions[1].items[0].unitPrice, 5);
    ASSERT_EQ(server.received.size(), 1);
    const Received &req = server.received[0];
    EXPECT_TRUE(req.head.startsWith("POST /functions/v1/parse-ledger-text-advanced "));
    EXPECT_EQ(req.header("Authorization"), QByteArray("Bearer token-1"));
    EXPECT_EQ(req.header("apikey"), QByteArray("anon-key-1"));
    EXPECT_EQ(req.header("Content-Type"), QByteArray("application/json"));

    // The keys in order, checked on the raw text.
    const QByteArray &body = req.body;
    // Parsing into a QJsonObject sorts the keys and loses their order, so the positions are taken
    // from the raw bytes. The image key at 1 stands right after the opening brace, and a missing
    // key gives -1, which breaks the chain of comparisons below.
    const qsizetype image = body.indexOf("\"imageBase64\":\"data:image/jpeg;base64,");
    const qsizetype sector = body.indexOf("\"businessSector\":\"BAKKAL\"");
    const qsizetype language = body.indexOf("\"language\":\"");
    const qsizetype katalog = body.indexOf("\"katalog\":[");
    EXPECT_EQ(image, 1);
    EXPECT_GT(sector, image);
    EXPECT_GT(language, sector);
    EXPECT_GT(katalog, language);
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    EXPECT_EQ(json.value("language").toString(), voiceLanguageCode(currentVoiceLanguage()));
    EXPECT_EQ(json.value("katalog").toArray(),
        (QJsonArray { QJsonObject { { "ad", QStringLiteral("Şeker Ğ") }, { "fiyat", 42.5 } },
            QJsonObject { { "ad", "Un" }, { "fiyat", 30 } } }));
    // The enhanced photo travels, not the file as taken: it is 1200 wide now.
    const QByteArray sent
        = QByteArray::fromBase64(json.value("imageBase64").toString().mid(23).toLatin1());
    // The 23 characters cut off above are the length of the prefix data:image/jpeg;base64, and
    // what follows must decode as an image.
    EXPECT_EQ(QImage::fromData(sent).width(), 1200);

    EXPECT_EQ(messages(),
        (QStringList { QStringLiteral("Görüntü iyileştiriliyor..."),
            QStringLiteral("Fotoğraf hazırlanıyor..."),
            QStringLiteral("Yapay zekâ analiz ediyor..."), QStringLiteral("Tamamlandı!") }));
    // One item from the first transaction and two from the second make 3. The elapsed time after
    // the comma varies, so only the beginning is compared.
    EXPECT_TRUE(progress.last().detail->startsWith(QStringLiteral("3 ürün, ")));
}

TEST_F(PhotoReadingTest, NoCatalogueSendsNoKatalogKey)
{
    server.script.push_back({ Scripted::reply, 200, R"({"transactions":[]})" });
    // An empty list is a reading that worked and found nothing: not a success, yet without an
    // error text, and the progress still ends as completed.
    const OcrParseResult r = run();
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(progress.last().message, QStringLiteral("Tamamlandı!"));
    EXPECT_TRUE(progress.last().detail->startsWith(QStringLiteral("0 ürün, ")));
    ASSERT_EQ(server.received.size(), 1);
    EXPECT_FALSE(QJsonDocument::fromJson(server.received[0].body).object().contains("katalog"));
}

TEST_F(PhotoReadingTest, RetriesOnceAfterAServerErrorOrNoReply)
{
    struct Case
    {
        const char *name;
        std::vector<Scripted> script;
        int requests;
        bool success;
        QString error;
    };
    // A 5xx answer or a time-out earns a second attempt, a 4xx does not. When a 500 is followed by
    // a time-out, the failure keeps the text for a server refusal, not the one for a time-out.
    const Case cases[] = {
        { "503 then 200",
            { { Scripted::reply, 503, "busy" }, { Scripted::reply, 200, twoTransactions } }, 2,
            true, {} },
        // A refusal reads as a sentence a shop owner understands; the status and the body go to
        // the log only.
        { "404", { { Scripted::reply, 404, R"({"msg":"yok"})" } }, 1, false,
            QStringLiteral("Sunucu fotoğrafı okuyamadı. Biraz sonra tekrar deneyin.") },
        { "400", { { Scripted::reply, 400, "bad" } }, 1, false,
            QStringLiteral("Sunucu fotoğrafı okuyamadı. Biraz sonra tekrar deneyin.") },
        { "502 twice", { { Scripted::reply, 502, "first" }, { Scripted::reply, 502, "second" } }, 2,
            false, QStringLiteral("Sunucu fotoğrafı okuyamadı. Biraz sonra tekrar deneyin.") },
        { "500 then time-out", { { Scripted::reply, 500, "first" }, { Scripted::hang } }, 2, false,
            QStringLiteral("Sunucu fotoğrafı okuyamadı. Biraz sonra tekrar deneyin.") },
        { "time-out then 200", { { Scripted::hang }, { Scripted::reply, 200, twoTransactions } }, 2,
            true, {} },
    };
    for (const Case &c : cases) {
        server.received.clear();
        // Replaces the whole script, so an answer left unused by one case cannot reach the next.
        server.script.assign(c.script.begin(), c.script.end());
        const OcrParseResult r = run();
        EXPECT_EQ(server.received.size(), c.requests) << c.name;
        EXPECT_EQ(r.success, c.success) << c.name << " " << r.error.value_or(QString());
        if (!c.success) {
            EXPECT_EQ(r.error, c.error) << c.name;
            EXPECT_EQ(progress.last(), OcrProgress::failed(c.error)) << c.name;
        }
        // The size is checked again because a failed EXPECT does not stop the test, and the second
        // request may not be there to index.
        if (c.requests == 2 && server.received.size() == 2) {
            // Bounds the wait before the retry from below at about a second. After a hanging first
            // attempt the gap also holds the 400 ms time-out.
            EXPECT_GE(server.received[1].atMs - server.received[0].atMs, 950) << c.name;
        }
    }
}

TEST_F(PhotoReadingTest, TwoTimeOutsFailWithTheTimeOut)
{
    server.script = { { Scripted::hang }, { Scripted::hang } };
    const OcrParseResult r = run();
    EXPECT_EQ(server.received.size(), 2);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(*r.error,
        QStringLiteral("İşlem zaman aşımına uğradı. İnternet bağlantınızı kontrol edip tekrar "
                       "deneyin veya bilgileri manuel girin."));
}

TEST_F(PhotoReadingTest, NoServerFailsWithTheSecondConnectionError)
{
    // Listening and closing again yields a port nobody listens on, so both attempts are refused at
    // once instead of running into the time-out.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    service.setEndpoint(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), "anon-key-1");
    const OcrParseResult r = run();
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(*r.error,
        QStringLiteral("Sunucuya ulaşılamadı. İnternet bağlantınızı kontrol edip tekrar deneyin."));
}

TEST_F(PhotoReadingTest, ReplyErrorsAndBadTypesAreFailures)
{
    // The server's own error and a reply of the wrong form each read as a sentence, never as
    // the server's code or a parser's type name.
    struct Case
    {
        QByteArray body;
        QString error;
    };
    const QString refused
        = QStringLiteral("Sunucu fotoğrafı okuyamadı. Biraz sonra tekrar deneyin.");
    const QString unreadable
        = QStringLiteral("Sunucunun yanıtı okunamadı. Biraz sonra tekrar deneyin.");
    // In the first case an error stands beside transactions, and the error wins. The second shows
    // that the error need not be a string. The others are a pageInfo on its own, a top-level
    // array, and text that is not JSON.
    const Case cases[] = {
        { R"({"error":"Fotoğraf okunamadı","transactions":[{}]})", refused },
        { R"({"error":{"code":7}})", refused },
        { R"({"pageInfo":{"columnCount":2.0}})", unreadable },
        { R"([1,2])", unreadable },
        { "not json", unreadable },
    };
    for (const Case &c : cases) {
        server.received.clear();
        server.script = { { Scripted::reply, 200, c.body } };
        const OcrParseResult r = run();
        // The status was 200, so a body that cannot be used is not asked for again.
        EXPECT_EQ(server.received.size(), 1) << c.body.constData();
        ASSERT_TRUE(r.error.has_value()) << c.body.constData();
        EXPECT_EQ(*r.error, c.error) << c.body.constData();
        EXPECT_FALSE(r.success);
        EXPECT_EQ(progress.last().message, QStringLiteral("Hata"));
    }
}

TEST_F(PhotoReadingTest, NothingIsSentWithoutConsentSessionKeyOrAPhoto)
{
    // Consent refused: the photo is neither enhanced nor sent.
    consentAnswer = false;
    OcrParseResult r = run();
    EXPECT_EQ(r.error, QStringLiteral("Yapay zeka izni verilmedi"));
    // The single message shows that the run stopped before the enhancement, which would have
    // reported its own step first.
    EXPECT_EQ(messages(), QStringList { QStringLiteral("Hata") });
    EXPECT_EQ(asked, 1);
    consentAnswer = true;

    // Not an image, or over 50 MiB: refused before the enhancement.
    const QString text = dir.file(QStringLiteral("not.jpg"));
    {
        // The inner scope closes the file, so its bytes are on disk before the run reads it.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("2 ekmek 10 TL");
    }
    r = run({}, text);
    EXPECT_EQ(
        r.error, QStringLiteral("Bu dosya bir fotoğraf değil. Bir JPEG ya da PNG fotoğraf seçin."));
    EXPECT_EQ(messages(), QStringList { QStringLiteral("Hata") });
    const QString big = dir.file(QStringLiteral("big.jpg"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encodedPhoto());
        // The file begins as a real JPEG and is one byte over the limit, so its size is the only
        // ground for refusing it.
        ASSERT_TRUE(f.resize(maxPhotoFileBytes + 1));
    }
    r = run({}, big);
    EXPECT_EQ(r.error,
        QStringLiteral("Fotoğraf çok büyük (en fazla 50 MB). Daha küçük bir fotoğraf seçin."));

    // No session.
    client.session.reset();
    r = run();
    EXPECT_EQ(r.error,
        QStringLiteral("Fotoğraftan okuma için oturum gerekli. Lütfen tekrar giriş yapın."));
    // The session is given back so that the missing key is the only thing wrong in the next run.
    client.session = BackendSession { QStringLiteral("u1"), {}, {}, QStringLiteral("t"), true, {} };

    // No public key: both attempts find it missing.
    service.setEndpoint(server.url(), QString());
    r = run();
    EXPECT_EQ(r.error, AiServiceTexts::notSetUpText());

    // Covers all five runs above, since nothing in this test clears the list.
    EXPECT_TRUE(server.received.isEmpty());
}

TEST(ReadingCatalogue, FirstThreeHundredPricedProducts)
{
    QList<ReadingCatalogueProduct> products;
    // Numbers 0, 10, 20 and so on up to 300 get no price, which makes 30 of the first 300.
    for (int i = 0; i < 305; ++i)
        products.append({ QStringLiteral("Ürün %1").arg(i, 3, 10, QLatin1Char('0')),
            i % 10 == 0 ? 0.0 : double(i) });
    const QList<ReadingCatalogueEntry> catalogue = catalogueForReading(products);
    EXPECT_EQ(catalogue.size(), 270); // 300 minus the 30 without a price
    EXPECT_EQ(catalogue.first(), (ReadingCatalogueEntry { QStringLiteral("Ürün 001"), 1 }));
    // The cut at 300 comes before the unpriced products are dropped. The other way round, all 274
    // priced products would fit and the last would be number 304.
    EXPECT_EQ(catalogue.last(), (ReadingCatalogueEntry { QStringLiteral("Ürün 299"), 299 }));
    EXPECT_TRUE(catalogueForReading({}).isEmpty());
}

} // namespace
} // namespace kp::test
