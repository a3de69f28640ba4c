// The voice services through the app's real backend client, against a gateway whose AI
// functions forward to a fake provider on loopback: consent refused sends nothing anywhere, a
// recording goes up whole and comes back as text and lines, and the provider's failures end in
// the app's own words.

#include "client_fixture.h"
#include "fake_ai_provider.h"

#include "core/preferences.h"
#include "database/app_database.h"
#include "database/record_statements.h"
#include "features/ledger/transaction_repository.h"
#include "features/smart_entry/ai_consent_store.h"
#include "features/smart_entry/spoken_name_matcher.h"
#include "features/smart_entry/transcription_service.h"
#include "features/smart_entry/voice_ledger_parser.h"
#include "features/smart_entry/voice_review_save.h"
#include "support/await_task.h"
#include "support/temp_dir.h"
#include "support/test_ledger.h"

#include <QFile>
#include <QProcess>

namespace kp::test {
namespace {

// Runs the parser and the transcription service through a signed-in HttpBackendClient to a
// gateway, which passes AI calls on to a FakeAiProvider. The tests compare what the app reports
// with what the provider and the gateway recorded. A transcription can carry its parse along, and
// parseTranscriptionReply then reads that without another request. Provider replies are scripted
// in the order the gateway asks for them, the transcription before the chat. The last test carries
// the lines on through customer matching and VoiceReviewSave into a ledger.
class VoiceBackendTest : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        Preferences::setInstance(std::make_shared<MemoryPreferences>());
        kpb::AiProviderSettings ai;
        ai.baseUrl = provider.baseUrl();
        ai.apiKey = "sk-fake-provider-key";
        // Short limits on the gateway's side, so a provider that does not answer would hold a test
        // for seconds only.
        ai.chatTimeoutMs = 2000;
        ai.transcriptionTimeoutMs = 2000;
        // The gateway has to run before the account is made and the client signs in. An ASSERT
        // that fails in SetUp also keeps the test body from running.
        m_gateway = startGateway(true, 8 * 1024 * 1024, ai);
        ASSERT_TRUE(m_gateway);
        account(QStringLiteral("ses@example.com"));
        client = makeClient();
        const auto in = awaitTask(
            client->signInWithPassword({ QStringLiteral("ses@example.com"), {} }, kPassword));
        ASSERT_TRUE(in.isSuccess()) << qPrintable(in.toString());
    }
    void TearDown() override
    {
        Preferences::setInstance(nullptr);
        ClientTest::TearDown();
    }
    // Sets the answer and counts the questions, so a test can tell a service that asked from one
    // that went ahead without asking.
    void answerConsent(bool answer)
    {
        consent.setAsker([this, answer]() -> QCoro::Task<std::optional<bool>> {
            ++asked;
            co_return answer;
        });
    }
    // The name is the same on each call, so a second recording replaces the first. The file is
    // closed when f goes out of scope, which puts the bytes on disk before the caller uses the
    // path.
    QString recording(const QByteArray &bytes)
    {
        const QString path = dir.file(QStringLiteral("sesli_kayit_1.wav"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Asks the gateway itself which function calls it saw, so the count does not depend on what
    // the client reports.
    int functionCalls()
    {
        return call("GET", "/__control/functions").json.object().value("calls").toArray().size();
    }

    // Declared before the client and so destroyed after it.
    kpb::test::FakeAiProvider provider;
    std::unique_ptr<HttpBackendClient> client;
    AiConsentStore consent;
    int asked = 0;
    TempDir dir;
};

// The confidence of 0.93 is neither the 0.5 of a reply without one nor a value the rules give in
// these tests, so finding it later proves that the line came from the provider.
const QJsonObject domatesLine {
    { "items",
        QJsonArray {
            QJsonObject { { "quantity", 2 }, { "productName", "Domates" }, { "unit", "kg" },
                { "unitPrice", 15 }, { "totalPrice", 30 }, { "confidence", 0.93 } } } },
    { "customerName", "Ahmet Yılmaz" }
};

TEST_F(VoiceBackendTest, RefusedConsentSendsNothing)
{
    answerConsent(false);
    VoiceLedgerParser parser(client.get(), &consent);
    TranscriptionService transcriber(client.get(), &consent);
    const auto lines = awaitTask(
        parser.parse(QStringLiteral("GENEL"), QStringLiteral("Ahmet 2 kilo domates 30 lira")));
    ASSERT_TRUE(lines.isSuccess());
    // The parse still succeeds, since the rules read the sentence on the device, the customer's
    // name included.
    EXPECT_EQ(lines.value().customerName, std::optional(QStringLiteral("Ahmet")));
    const auto text = awaitTask(transcriber.transcribeAudio(recording("RIFF-audio"), true));
    ASSERT_TRUE(text.isFailure());
    EXPECT_TRUE(text.failure().hasCode(QStringLiteral("ai_consent_denied")));
    // One question from each service. The checks below then look for traffic at three places: the
    // gateway's function calls, its request counts and the provider.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(functionCalls(), 0);
    EXPECT_EQ(requestsTo(QStringLiteral("function:parse-voice-ledger"))
            + requestsTo(QStringLiteral("function:transcribe-audio")),
        0);
    EXPECT_TRUE(provider.received().isEmpty());
}

TEST_F(VoiceBackendTest, ARecordingComesBackAsTextAndLines)
{
    answerConsent(true);
    // The bytes run through 0 to 250 again and again, zeros and non-text values included, so a
    // step that treated the audio as text would damage it and fail the comparison below.
    QByteArray audio("RIFF");
    for (int i = 0; i < 5000; ++i)
        audio.append(char(i % 251));
    provider.script(
        kpb::test::FakeAiProvider::transcription("Ahmet Yılmaz iki kilo domates otuz lira", 3.4));
    provider.script({ 503, "{}" }); // the parse fails once; the gateway tries again
    provider.script(kpb::test::FakeAiProvider::chat(domatesLine));
    TranscriptionService transcriber(client.get(), &consent);
    const auto text
        = awaitTask(transcriber.transcribeAudio(recording(audio), true, QStringLiteral("MANAV")));
    ASSERT_TRUE(text.isSuccess()) << qPrintable(text.toString());
    EXPECT_EQ(text.value().transcript, QStringLiteral("Ahmet Yılmaz iki kilo domates otuz lira"));
    // The provider said 3.4 seconds; the app keeps whole seconds.
    EXPECT_EQ(text.value().durationSeconds, 3);
    ASSERT_TRUE(text.value().parse);
    VoiceLedgerParser parser(client.get(), &consent);
    const auto lines = parser.parseTranscriptionReply(*text.value().parse, text.value().transcript);
    ASSERT_TRUE(lines.isSuccess());
    EXPECT_EQ(lines.value().customerName, std::optional(QStringLiteral("Ahmet Yılmaz")));
    ASSERT_EQ(lines.value().items.size(), 1);
    EXPECT_DOUBLE_EQ(lines.value().items[0].confidence, 0.93);
    // One transcription, the failed parse and its repeat. The app sent a single request for all
    // three.
    ASSERT_EQ(provider.received().size(), 3);
    // The app sends the audio as base64, yet the provider's request holds the raw bytes, so the
    // gateway has decoded them on the way.
    EXPECT_TRUE(provider.received()[0].body.contains(audio));
    EXPECT_TRUE(provider.received()[0].body.contains("filename=\"sesli_kayit_1.wav\""));
    // Reading the parse that came with the transcription asks for no second consent.
    EXPECT_EQ(asked, 1);
}

TEST_F(VoiceBackendTest, TheProvidersFailuresEndInTheAppsWords)
{
    answerConsent(true);
    VoiceLedgerParser parser(client.get(), &consent);
    // Both the gateway's attempts fail, twice (the app tries the 502 once more): the rules read.
    provider.setDefault({ 500, "{}" });
    const auto lines = awaitTask(
        parser.parse(QStringLiteral("GENEL"), QStringLiteral("3 ekmek tanesi 10 lira")));
    ASSERT_TRUE(lines.isSuccess());
    EXPECT_DOUBLE_EQ(lines.value().items[0].confidence, 0.75);
    // Two attempts by the app times two by the gateway.
    EXPECT_EQ(provider.received().size(), 4);

    // A server without a provider: the rules, or its refusal in Turkish.
    m_gateway = startGateway(true);
    // The earlier client belongs to the gateway that was just replaced, so a new one is made and
    // signed in before the services use it.
    client = makeClient();
    ASSERT_TRUE(
        awaitTask(client->signInWithPassword({ QStringLiteral("ses@example.com"), {} }, kPassword))
            .isSuccess());
    VoiceLedgerParser offline(client.get(), &consent);
    // The rules cannot read this word, so the server's refusal reaches the user. A readable
    // sentence would hide it behind the fallback.
    const auto refused
        = awaitTask(offline.parse(QStringLiteral("GENEL"), QStringLiteral("merhaba")));
    ASSERT_TRUE(refused.isFailure());
    EXPECT_EQ(refused.failure().message(),
        QStringLiteral("Parse hatası: Sesli giriş için sunucuda yapay zeka ayarı yok"));
    TranscriptionService transcriber(client.get(), &consent);
    // A transcription has no rules to fall back on, so the missing provider always shows, here as
    // its code.
    const auto text = awaitTask(transcriber.transcribeAudio(recording("RIFF"), false));
    ASSERT_TRUE(text.isFailure());
    EXPECT_TRUE(text.failure().hasCode(QStringLiteral("ai_not_configured")));
    // The warm-up asks nothing and fails nothing.
    awaitTask(transcriber.warmUpTranscription());
}

TEST_F(VoiceBackendTest, ASpokenTurkishSentenceEndsInOneCreditSaleForTheMatchedCustomer)
{
    // A real recording: a Turkish sentence spoken into a WAV file.
    const QString wav = dir.file(QStringLiteral("sesli_kayit_42.wav"));
    QProcess speak;
    speak.start(QStringLiteral("espeak-ng"),
        { QStringLiteral("-v"), QStringLiteral("tr"), QStringLiteral("-w"), wav,
            QStringLiteral("Ahmet Yılmaz iki kilo domates otuz lira") });
    // This is false both when the program cannot be started and when it takes over 30 seconds,
    // hence the hint about the package.
    ASSERT_TRUE(speak.waitForFinished(30'000)) << "espeak-ng (Debian's espeak-ng) is needed";
    ASSERT_EQ(speak.exitCode(), 0) << speak.readAllStandardError().constData();
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray audio = file.readAll();
    ASSERT_TRUE(audio.startsWith("RIFF"));
    // More than a bare WAV header, so sound was really written.
    ASSERT_GT(audio.size(), 8000);

    answerConsent(true);
    // The fake provider does not listen to the audio; it answers with this text. What the
    // recording proves is that real WAV bytes make the whole trip.
    provider.script(
        kpb::test::FakeAiProvider::transcription("Ahmet Yılmaz iki kilo domates otuz lira", 2.8));
    provider.script(kpb::test::FakeAiProvider::chat(domatesLine));
    TranscriptionService transcriber(client.get(), &consent);
    const auto text = awaitTask(transcriber.transcribeAudio(wav, true, QStringLiteral("MANAV")));
    ASSERT_TRUE(text.isSuccess()) << qPrintable(text.toString());
    // The provider received the recording byte for byte.
    ASSERT_GE(provider.received().size(), 1);
    EXPECT_TRUE(provider.received()[0].body.contains(audio));
    VoiceLedgerParser parser(client.get(), &consent);
    const auto lines = parser.parseTranscriptionReply(*text.value().parse, text.value().transcript);
    ASSERT_TRUE(lines.isSuccess());

    // The shop's ledger: the spoken customer is matched, the lines become one credit sale.
    TestLedger ledger;
    // The second customer gives the matcher a real choice to make.
    ledger.sync([](db::SqliteConnection &c) {
        db::AppDatabase::insertBusiness(c,
            db::BusinessesCompanion::insert(
                QStringLiteral("B"), QStringLiteral("u1"), QStringLiteral("Manav")));
        db::AppDatabase::insertCustomer(c,
            db::CustomersCompanion::insert(QStringLiteral("c1"), QStringLiteral("u1"),
                QStringLiteral("B"), QStringLiteral("Ahmet Yılmaz"), {}));
        db::AppDatabase::insertCustomer(c,
            db::CustomersCompanion::insert(QStringLiteral("c2"), QStringLiteral("u1"),
                QStringLiteral("B"), QStringLiteral("Ayşe Demir"), {}));
    });
    const QList<QPair<QString, QString>> customers { { "c1", QStringLiteral("Ahmet Yılmaz") },
        { "c2", QStringLiteral("Ayşe Demir") } };
    // The matcher takes any list; the function passed in tells it which part of an entry is the
    // name.
    const auto match = matchSpokenCustomer(lines.value().customerName, customers,
        [](const QPair<QString, QString> &c) { return c.second; });
    // Only an automatic choice may go on, and chosen is read below, so both are asserted first.
    ASSERT_EQ(match.decision, CustomerMatchDecision::autoSelect);
    ASSERT_TRUE(match.chosen);

    VoiceReviewEntry entry;
    entry.businessId = QStringLiteral("B");
    entry.customerId = match.chosen->first;
    entry.userId = QStringLiteral("u1");
    entry.transcript = text.value().transcript;
    // The spoken lines carry no product id, so they are saved by name. No separate total is passed
    // either, so the amount comes from 2 × 15.
    for (const VoiceParsedItem &item : lines.value().items)
        entry.lines.append(
            { std::nullopt, item.productName, item.quantity, item.unitPrice, item.unit });
    TransactionRepository repo(ledger.handle());
    // One object serves both saves because it keeps the sale's id. A new one for the second press
    // would have an id of its own and write a second sale.
    VoiceReviewSave save;
    auto write = [&repo](CreditSaleInput input) { return repo.createCreditSale(std::move(input)); };
    ASSERT_TRUE(awaitTask(save.saveCredit(entry, write)).isSuccess());
    ASSERT_TRUE(awaitTask(save.saveCredit(entry, write)).isSuccess()); // saved twice
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM sales")), 1);
    EXPECT_EQ(ledger.scalar(QStringLiteral("SELECT customer_id FROM sales")).toString(), "c1");
    // 30 is one sale of 2 × 15 on a balance that began at zero; a second sale would make it 60.
    EXPECT_DOUBLE_EQ(
        ledger.scalar(QStringLiteral("SELECT balance FROM customers WHERE id = 'c1'")).toDouble(),
        30.0);
    EXPECT_EQ(
        ledger.scalar(QStringLiteral("SELECT product_name FROM sale_items")).toString(), "Domates");
}

} // namespace
} // namespace kp::test
