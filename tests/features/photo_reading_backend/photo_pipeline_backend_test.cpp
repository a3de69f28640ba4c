// The photo reading through the app's real backend client, against a gateway whose reading
// function forwards to a fake AI provider on loopback: a photographed page comes back as its
// transactions with the sector and the catalogue on the way; a 500 of the function is tried
// once more and a 404 is not; an attempt that gets no answer in time ends in the time-out;
// refused consent sends nothing anywhere; and a reading overtaken by a newer one leaves the
// newer one's records, even when its own answer arrives afterwards.

#include "client_fixture.h"
#include "fake_ai_provider.h"

#include "core/preferences.h"
#include "features/smart_entry/ai_consent_store.h"
#include "features/smart_entry/photo_reading_service.h"
#include "features/smart_entry/smart_reading_provider.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "support/temp_dir.h"
#include "support/test_photos.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace kp::test {
namespace {

// Each test sends a photo from disk through PhotoReadingService, the signed-in client and the
// gateway to a scripted provider, and checks what comes back the same way. SetUp has to build that
// chain from its far end, because each link needs the address or the session of the one before it.
// A test then fixes the consent answer and the provider's replies before it starts a reading. Two
// counts show how far an attempt got: the function calls in the gateway's log and the requests the
// provider received.
class PhotoPipelineBackendTest : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        // An in-memory store stands in for the shared preferences before the client and the
        // service are made. TearDown takes it out again, so nothing one test stores there reaches
        // the next.
        Preferences::setInstance(std::make_shared<MemoryPreferences>());
        kpb::AiProviderSettings ai;
        ai.baseUrl = provider.baseUrl();
        ai.apiKey = "sk-fake-provider-key";
        // Ten seconds is far above the attempt limits of 700 and 1500 ms that some tests set, so
        // in those tests it is the app that gives up first and not the gateway.
        ai.chatTimeoutMs = 10000;
        ai.transcriptionTimeoutMs = 10000;
        m_gateway = startGateway(true, 8 * 1024 * 1024, ai);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // gateway that did not start. TearDown still runs.
        ASSERT_TRUE(m_gateway);
        account(QStringLiteral("foto@example.com"));
        client = makeClient();
        const auto in = awaitTask(
            client->signInWithPassword({ QStringLiteral("foto@example.com"), {} }, kPassword));
        ASSERT_TRUE(in.isSuccess()) << qPrintable(in.toString());
        service = std::make_unique<PhotoReadingService>(client.get(), &consent);
        // The address and the key belong to the gateway started above, so this can only come after
        // startGateway.
        service->setEndpoint(QUrl(m_gateway->url()), QString::fromLatin1(m_gateway->anonKey()));
    }
    void TearDown() override
    {
        Preferences::setInstance(nullptr);
        ClientTest::TearDown();
    }
    // Puts a fixed answer in place of the question to the user and counts how often it is asked.
    // Call it before reading, since the service asks through this same consent store.
    void answerConsent(bool answer)
    {
        consent.setAsker([this, answer]() -> QCoro::Task<std::optional<bool>> {
            ++asked;
            co_return answer;
        });
    }
    /// A photographed page: a real JPEG, so the enhancement runs as in the app.
    QString page()
    {
        // Every call writes the same path, so a second reading in one test simply overwrites the
        // page with an identical one.
        const QString path = dir.file(QStringLiteral("defter_sayfasi.jpg"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The page is one even grey with no writing on it: the transactions a test sees come from
        // the provider's script alone. The file is closed and flushed when f goes out of scope,
        // before the caller can open the path.
        f.write(encode(flat(1600, 1200, QColor(200, 200, 200))));
        return path;
    }
    // The count runs over the whole test and is not reset between readings, so a second reading is
    // checked against the sum: 2 calls after the first, 3 after the next.
    int functionCalls()
    {
        return requestsTo(QStringLiteral("function:parse-ledger-text-advanced"));
    }
    // Runs the pipeline directly on the service, without SmartReadingProvider, and blocks until it
    // ends. The progress callback may therefore refer to a local list. The member is replaced and
    // not appended to, so progressMessages.last() belongs to the latest reading.
    OcrParseResult read(QList<ReadingCatalogueEntry> katalog = {})
    {
        QStringList messages;
        const OcrParseResult r = awaitTask(service->runLedgerPhotoPipeline(
            QStringLiteral("kasap"), [&messages](const OcrProgress &p) { messages << p.message; },
            page(), std::move(katalog)));
        progressMessages = messages;
        return r;
    }

    kpb::test::FakeAiProvider provider;
    std::unique_ptr<HttpBackendClient> client;
    std::unique_ptr<PhotoReadingService> service;
    AiConsentStore consent;
    int asked = 0;
    QStringList progressMessages;
    TempDir dir;
};

// The total is worked out from the other two numbers so that a line agrees with itself: 1.5 at 450
// gives 675.
QJsonObject itemLine(const char *name, double quantity, double unitPrice)
{
    return { { "productName", QString::fromUtf8(name) }, { "quantity", quantity },
        { "unitPrice", unitPrice }, { "totalPrice", quantity * unitPrice }, { "confidence", 0.9 } };
}

/// The provider's reading of a page with two customers' sales.
QJsonObject twoTransactions(const char *first = "Ahmet Yılmaz")
{
    // The first sale adds up: 675 + 520 = 1195, its grandTotal. The second has no grandTotal but
    // carries a line that could not be read. Only the first customer's name can be changed, which
    // is enough to tell two answers apart.
    return { { "transactions",
                 QJsonArray { QJsonObject { { "customerName", QString::fromUtf8(first) },
                                  { "items",
                                      QJsonArray { itemLine("Kıyma", 1.5, 450),
                                          itemLine("Kuşbaşı", 1, 520) } },
                                  { "grandTotal", 1195 } },
                     QJsonObject { { "customerName", "Ayşe Demir" },
                         { "items", QJsonArray { itemLine("Sucuk", 2, 300) } },
                         { "unrecognizedLines", QJsonArray { "?? 40" } } } } },
        { "pageInfo",
            QJsonObject { { "hasMultipleColumns", true }, { "columnCount", 2 },
                { "detectedBlockCount", 2 } } } };
}

TEST_F(PhotoPipelineBackendTest, APhotographedPageComesBackAsItsTwoTransactions)
{
    answerConsent(true);
    provider.script(kpb::test::FakeAiProvider::chat(twoTransactions()));
    const OcrParseResult r
        = read({ { QStringLiteral("Kıyma"), 450 }, { QStringLiteral("Sucuk"), 300 } });
    ASSERT_TRUE(r.success) << r.error.value_or(QString());
    ASSERT_EQ(r.transactions.size(), 2);
    EXPECT_EQ(r.transactions[0].customerName, std::optional(QStringLiteral("Ahmet Yılmaz")));
    ASSERT_EQ(r.transactions[0].items.size(), 2);
    EXPECT_EQ(r.transactions[0].items[0].productName, u"Kıyma");
    EXPECT_DOUBLE_EQ(r.transactions[0].items[0].quantity, 1.5);
    EXPECT_DOUBLE_EQ(r.transactions[0].items[0].unitPrice, 450);
    EXPECT_EQ(r.transactions[1].unrecognizedLines, QStringList({ "?? 40" }));
    EXPECT_EQ(progressMessages.last(), u"Tamamlandı!");
    EXPECT_EQ(asked, 1);

    // The gateway handed the provider the enhanced photo, the sector and the catalogue.
    ASSERT_EQ(provider.received().size(), 1);
    // The check is on the body as the provider received it, after the gateway built the prompt:
    // message 0 is the system prompt, and the second content part of message 1 holds the image.
    const QJsonObject sent = QJsonDocument::fromJson(provider.received()[0].body).object();
    const QJsonArray messages = sent.value("messages").toArray();
    const QString system = messages[0].toObject().value("content").toString();
    // The reading was started with "kasap" in lower case; the prompt carries it in capitals.
    EXPECT_TRUE(system.contains(QStringLiteral("KASAP"))) << system;
    EXPECT_TRUE(system.contains(QStringLiteral("Kıyma"))) << "the catalogue reaches the prompt";
    const QString image = messages[1]
                              .toObject()
                              .value("content")
                              .toArray()[1]
                              .toObject()
                              .value("image_url")
                              .toObject()
                              .value("url")
                              .toString();
    ASSERT_TRUE(image.startsWith(QStringLiteral("data:image/jpeg;base64,")));
    // 23 is the length of "data:image/jpeg;base64,", so only the encoded bytes are decoded. The
    // ASSERT above guarantees that this prefix is there to cut.
    const QImage photo = QImage::fromData(QByteArray::fromBase64(image.mid(23).toLatin1()));
    EXPECT_EQ(photo.width(), 1600) << "the enhanced photo keeps a width within 1200..2048";
    EXPECT_TRUE(photo.isGrayscale()) << "the enhanced photo is grey";
    EXPECT_EQ(functionCalls(), 1);
}

TEST_F(PhotoPipelineBackendTest, AServerErrorIsTriedOnceMoreAndANotFoundIsNot)
{
    answerConsent(true);
    // The fault is spent after one call: the gateway answers the first attempt with the 500
    // itself, and the second goes through to the one scripted answer. That gives two function
    // calls but a single provider request.
    addFault(
        { { "target", "function:parse-ledger-text-advanced" }, { "status", 500 }, { "times", 1 } });
    provider.script(kpb::test::FakeAiProvider::chat(twoTransactions()));
    const OcrParseResult retried = read();
    ASSERT_TRUE(retried.success) << retried.error.value_or(QString());
    EXPECT_EQ(retried.transactions.size(), 2);
    EXPECT_EQ(functionCalls(), 2);
    EXPECT_EQ(provider.received().size(), 1) << "the failed attempt never reached the provider";

    // This fault also covers a single call, so a second try would get past it and show up as a
    // fourth function call.
    addFault(
        { { "target", "function:parse-ledger-text-advanced" }, { "status", 404 }, { "times", 1 } });
    const OcrParseResult refused = read();
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.error.value_or(QString()),
        QStringLiteral("Sunucu fotoğrafı okuyamadı. Biraz sonra tekrar deneyin."));
    EXPECT_EQ(functionCalls(), 3) << "a 404 is not tried again";
    EXPECT_EQ(progressMessages.last(), u"Hata");
}

TEST_F(PhotoPipelineBackendTest, AnAttemptWithoutAnAnswerInTimeEndsInTheTimeOut)
{
    answerConsent(true);
    service->setAttemptTimeoutMs(700);
    // Set as the default and not as one scripted reply, so that the second attempt is left hanging
    // like the first.
    provider.setDefault({ 200, {}, true }); // the provider never answers
    const OcrParseResult r = read();
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(
        r.error.value_or(QString()).startsWith(QStringLiteral("İşlem zaman aşımına uğradı.")))
        << r.error.value_or(QString());
    // Both attempts reached the provider through the gateway (the gateway logs a call only once
    // it has answered, and these were given up first).
    EXPECT_EQ(provider.received().size(), 2) << "a time-out is tried once more";
}

TEST_F(PhotoPipelineBackendTest, RefusedConsentSendsNothingAnywhere)
{
    answerConsent(false);
    const OcrParseResult r = read();
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, std::optional(QStringLiteral("Yapay zeka izni verilmedi")));
    // The question was put once, so the refusal came from the answer given and not from a reading
    // that stopped before asking.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(functionCalls(), 0);
    EXPECT_TRUE(provider.received().isEmpty());
}

TEST_F(PhotoPipelineBackendTest, AnOvertakenReadingLeavesTheNewerReadingsRecords)
{
    answerConsent(true);
    // The limit has to outlast the second reading's way to the provider. Replies go out in the
    // order requests arrive, so if the first attempt gave up sooner, its retry would take "Yeni
    // Müşteri".
    service->setAttemptTimeoutMs(1500);
    // The first reading's first attempt is held; its retry would get "Eski Müşteri".
    provider.script({ 200, {}, true });
    provider.script(kpb::test::FakeAiProvider::chat(twoTransactions("Yeni Müşteri")));
    provider.setDefault(kpb::test::FakeAiProvider::chat(twoTransactions("Eski Müşteri")));
    SmartReadingProvider reading(
        [this](QString sector, QString path, QList<ReadingCatalogueEntry> katalog,
            OcrProgressCallback onProgress) {
            return service->readLedgerPhoto(
                std::move(sector), std::move(path), std::move(katalog), std::move(onProgress));
        });
    // The spy is attached before either reading starts, so that neither end can be missed.
    QSignalSpy finished(&reading, &SmartReadingProvider::readingFinished);

    QCoro::Task<void> first = reading.readPhoto(page());
    // Waiting for the first request makes sure it has taken the held reply before the second
    // reading asks for the next one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider.received().size() == 1; }, 20000));
    QCoro::Task<void> second = reading.readPhoto(page());
    // Only the second task is awaited here; the first is kept in its own variable, still running,
    // to be awaited further down.
    awaitTask(std::move(second));
    ASSERT_TRUE(reading.isReviewing()) << reading.errorText();
    ASSERT_EQ(reading.recordCount(), 2);
    EXPECT_EQ(reading.records()[0].customerName, std::optional(QStringLiteral("Yeni Müşteri")));

    // The first reading ends later, with an answer of its own: it changes nothing.
    awaitTask(std::move(first));
    // The overtaken reading signals its end too, hence two signals for two readings.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 2; }, 20000));
    // Three requests are the held attempt, the newer reading and the retry. Without the third, the
    // checks below would pass merely because no late answer ever came.
    EXPECT_EQ(provider.received().size(), 3) << "the first reading's retry was answered";
    EXPECT_TRUE(reading.isReviewing());
    EXPECT_EQ(reading.records()[0].customerName, std::optional(QStringLiteral("Yeni Müşteri")));
    EXPECT_EQ(reading.progressMessage(), u"Tamamlandı!");
}

} // namespace
} // namespace kp::test
