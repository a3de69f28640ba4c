// The voice services through the app's real backend client, against a gateway whose AI
// functions forward to a fake provider on loopback: consent refused sends nothing anywhere, a
// recording goes up whole and comes back as text and lines, and the provider's failures end in
// the app's own words.

#include "client_fixture.h"
#include "fake_ai_provider.h"

#include "core/preferences.h"
#include "features/smart_entry/ai_consent_store.h"
#include "features/smart_entry/transcription_service.h"
#include "features/smart_entry/voice_ledger_parser.h"
#include "support/await_task.h"
#include "support/temp_dir.h"

#include <QFile>

namespace kp::test {
namespace {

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
        ai.chatTimeoutMs = 2000;
        ai.transcriptionTimeoutMs = 2000;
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
    void answerConsent(bool answer)
    {
        consent.setAsker([this, answer]() -> QCoro::Task<std::optional<bool>> {
            ++asked;
            co_return answer;
        });
    }
    QString recording(const QByteArray &bytes)
    {
        const QString path = dir.file(QStringLiteral("sesli_kayit_1.wav"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    int functionCalls()
    {
        return call("GET", "/__control/functions").json.object().value("calls").toArray().size();
    }

    kpb::test::FakeAiProvider provider;
    std::unique_ptr<HttpBackendClient> client;
    AiConsentStore consent;
    int asked = 0;
    TempDir dir;
};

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
    EXPECT_EQ(lines.value().customerName, std::optional(QStringLiteral("Ahmet")));
    const auto text = awaitTask(transcriber.transcribeAudio(recording("RIFF-audio"), true));
    ASSERT_TRUE(text.isFailure());
    EXPECT_TRUE(text.failure().hasCode(QStringLiteral("ai_consent_denied")));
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
    EXPECT_EQ(text.value().durationSeconds, 3);
    ASSERT_TRUE(text.value().parse);
    VoiceLedgerParser parser(client.get(), &consent);
    const auto lines = parser.parseTranscriptionReply(*text.value().parse, text.value().transcript);
    ASSERT_TRUE(lines.isSuccess());
    EXPECT_EQ(lines.value().customerName, std::optional(QStringLiteral("Ahmet Yılmaz")));
    ASSERT_EQ(lines.value().items.size(), 1);
    EXPECT_DOUBLE_EQ(lines.value().items[0].confidence, 0.93);
    ASSERT_EQ(provider.received().size(), 3);
    EXPECT_TRUE(provider.received()[0].body.contains(audio));
    EXPECT_TRUE(provider.received()[0].body.contains("filename=\"sesli_kayit_1.wav\""));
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
    EXPECT_EQ(provider.received().size(), 4);

    // A server without a provider: the rules, or its refusal in Turkish.
    m_gateway = startGateway(true);
    client = makeClient();
    ASSERT_TRUE(
        awaitTask(client->signInWithPassword({ QStringLiteral("ses@example.com"), {} }, kPassword))
            .isSuccess());
    VoiceLedgerParser offline(client.get(), &consent);
    const auto refused
        = awaitTask(offline.parse(QStringLiteral("GENEL"), QStringLiteral("merhaba")));
    ASSERT_TRUE(refused.isFailure());
    EXPECT_EQ(refused.failure().message(),
        QStringLiteral("Parse hatası: Sesli giriş için sunucuda yapay zeka ayarı yok"));
    TranscriptionService transcriber(client.get(), &consent);
    const auto text = awaitTask(transcriber.transcribeAudio(recording("RIFF"), false));
    ASSERT_TRUE(text.isFailure());
    EXPECT_TRUE(text.failure().hasCode(QStringLiteral("ai_not_configured")));
    // The warm-up asks nothing and fails nothing.
    awaitTask(transcriber.warmUpTranscription());
}

} // namespace
} // namespace kp::test
