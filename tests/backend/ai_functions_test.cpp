// The smart-entry functions against a fake AI provider of our own: who may call them, what the
// provider is sent and how its answers come back, the retry after a server error or a broken
// connection, the time-outs, the refusal without a provider, and the key kept out of every log.

#include "auth_client.h"
#include "fake_ai_provider.h"

#include "support/log_capture.h"

#include <QFile>
#include <QTemporaryDir>

using namespace kpb;
using namespace kpb::test;

namespace {

// One fixed text, so that replies, logs and the gateway's records can be searched for it.
const QByteArray providerKey = "sk-test-9f8e7d6c5b4a-never-shown";

QByteArray compactJson(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

// Puts a gateway that talks to a fake provider inside the test in place of the base fixture's
// setting. Answers are queued with script() or set for the remaining calls with setDefault().
// received() lists the requests, so a test can also prove that none was made.
class AiFunctionsTest : public AuthFixture
{
protected:
    void SetUp() override
    {
        AuthFixture::SetUp();
        AiProviderSettings ai;
        ai.baseUrl = provider.baseUrl();
        ai.apiKey = providerKey;
        // Short limits keep the tests of a silent provider quick: such a call ends after about 1.5
        // s.
        ai.chatTimeoutMs = 1500;
        ai.transcriptionTimeoutMs = 1500;
        // The second argument is the largest body most calls may send, 8 × 1,048,576 = 8,388,608
        // bytes.
        m_gateway = startGateway(true, 8 * 1024 * 1024, ai);
        ASSERT_TRUE(m_gateway);
        const QJsonObject session = signedUpByEmail("kasa@example.com", "uzun-bir-sifre");
        token = session.value("access_token").toString().toUtf8();
        ASSERT_FALSE(token.isEmpty());
    }

    // An empty who sends no session token, so the call carries the public key alone.
    Response function(const QString &name, const QJsonObject &body, const QByteArray &who)
    {
        return call("POST", "/functions/v1/" + name, compactJson(body), who);
    }
    Response parseVoice(const QString &transcript)
    {
        return function("parse-voice-ledger",
            { { "transcript", transcript }, { "businessSector", "BAKKAL" }, { "language", "tr" } },
            token);
    }
    static QString code(const Response &r) { return r.json.object().value("code").toString(); }

    // Four lines, of which two survive. The first has no total and gets 2 × 15 = 30. The second
    // has a word for its quantity and the third a blank name, so both are dropped. The fourth
    // stays, and its confidence of 7 comes back as 1. Several tests count on exactly two lines.
    static QJsonObject twoLines()
    {
        return { { "customerName", "Ahmet Yılmaz" },
            { "items",
                QJsonArray { QJsonObject { { "quantity", 2 }, { "productName", "Domates" },
                                 { "unit", "kilo" }, { "unitPrice", 15 } },
                    // Lines the app could not read are left out by the gateway.
                    QJsonObject { { "quantity", "iki" }, { "productName", "Ekmek" } },
                    QJsonObject { { "quantity", 1 }, { "productName", "  " } },
                    QJsonObject { { "quantity", 3 }, { "productName", "Ekmek" },
                        { "unitPrice", 10 }, { "totalPrice", 30 }, { "confidence", 7 } } } } };
    }

    FakeAiProvider provider;
    QByteArray token;
};

TEST_F(AiFunctionsTest, CallersWithoutASessionReachNothing)
{
    for (const char *name :
        { "parse-voice-ledger", "transcribe-audio", "parse-ledger-text-advanced" }) {
        // Holds a member for each of the three functions, so that a refusal cannot stem from a
        // missing one.
        const QJsonObject body { { "transcript", "2 ekmek 10 lira" }, { "audioBase64", "AAAA" },
            { "imageBase64", "data:image/jpeg;base64,AAAA" } };
        // The anon key alone, a token of nobody, and a token signed with another secret.
        EXPECT_EQ(function(name, body, {}).status, 401) << name;
        EXPECT_EQ(function(name, body, tokenFor("nobody-here")).status, 401) << name;
        EXPECT_EQ(call("POST", QStringLiteral("/functions/v1/") + name, compactJson(body), {},
                      { { "apikey", "not-a-key" } })
                      .status,
            401)
            << name;
    }
    // A gateway that asked the provider first and refused afterwards would still answer 401; only
    // this check tells the two apart.
    EXPECT_TRUE(provider.received().isEmpty());
}

TEST_F(AiFunctionsTest, ASentenceIsReadByTheProviderIntoTheLinesTheAppReads)
{
    provider.script(FakeAiProvider::chat(twoLines()));
    const Response r = parseVoice("Ahmet Yılmaz iki kilo domates otuz lira, üç ekmek otuz lira");
    ASSERT_EQ(r.status, 200) << r.body.constData();
    const QJsonObject reply = r.json.object();
    EXPECT_EQ(reply.value("customerName").toString(), QStringLiteral("Ahmet Yılmaz"));
    const QJsonArray items = reply.value("items").toArray();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toObject().value("productName").toString(), "Domates");
    EXPECT_DOUBLE_EQ(items[0].toObject().value("totalPrice").toDouble(), 30.0);
    EXPECT_EQ(items[0].toObject().value("unit").toString(), "kilo");
    EXPECT_DOUBLE_EQ(items[1].toObject().value("confidence").toDouble(), 1.0);

    ASSERT_EQ(provider.received().size(), 1);
    const FakeAiProvider::Received &sent = provider.received()[0];
    EXPECT_EQ(sent.path, "/v1/chat/completions");
    EXPECT_EQ(sent.headers.value("authorization"), "Bearer " + providerKey);
    const QJsonObject request = QJsonDocument::fromJson(sent.body).object();
    // SetUp leaves the model as it is, so a fresh settings object holds the expected name.
    EXPECT_EQ(request.value("model").toString(), AiProviderSettings {}.chatModel);
    const QJsonArray messages = request.value("messages").toArray();
    // The instructions come first and carry the sector; the spoken sentence follows as a message
    // of its own, unchanged.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1].toObject().value("content").toString(),
        QStringLiteral("Ahmet Yılmaz iki kilo domates otuz lira, üç ekmek otuz lira"));
    EXPECT_TRUE(messages[0].toObject().value("content").toString().contains("BAKKAL"));
}

TEST_F(AiFunctionsTest, AServerErrorOrABrokenConnectionIsTriedOnceMore)
{
    struct Case
    {
        const char *what;
        // The provider gives these in turn. Of an answer's two flags the first leaves the request
        // unanswered and the second cuts the connection.
        QList<FakeAiProvider::Answer> answers;
        int status;
        const char *code; // "" for a reply that was read
        // Equal to the number of answers in each row, so no scripted answer is left over to spoil
        // the next row.
        int calls;
    };
    // Of these answers only a 5xx or a cut connection leads to a second try. The provider's 401
    // reaches the app as 502, so it cannot be confused with the 401 that a caller without a
    // session gets.
    const Case cases[] = {
        { "503, then an answer", { { 503, "{}" }, FakeAiProvider::chat(twoLines()) }, 200, "", 2 },
        { "a cut connection, then an answer",
            { { 200, {}, false, true }, FakeAiProvider::chat(twoLines()) }, 200, "", 2 },
        { "500 twice", { { 500, "{}" }, { 502, "{}" } }, 502, "ai_provider_failed", 2 },
        { "a refusal is not retried", { { 401, R"({"error":"bad key"})" } }, 502,
            "ai_provider_refused", 1 },
        { "a rate limit is not retried", { { 429, "{}" } }, 503, "ai_busy", 1 },
        { "an answer that is no JSON object", { { 200, R"({"choices":[]})" } }, 502,
            "ai_bad_answer", 1 },
    };
    // received() grows over the whole test, so each row counts only what it added: 2 - 0 for the
    // first, 4 - 2 for the second.
    qsizetype before = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &a : c.answers)
            provider.script(a);
        const Response r = parseVoice("2 kilo domates 30 lira");
        EXPECT_EQ(r.status, c.status) << r.body.constData();
        if (*c.code)
            EXPECT_EQ(code(r), QString::fromLatin1(c.code));
        else
            EXPECT_EQ(r.json.object().value("items").toArray().size(), 2);
        EXPECT_EQ(provider.received().size() - before, c.calls);
        before = provider.received().size();
    }
}

TEST_F(AiFunctionsTest, AProviderThatDoesNotAnswerEndsInTheFunctionsTimeOut)
{
    // Takes requests and leaves them unanswered, so only the gateway's own limit can end them.
    provider.setDefault({ 200, {}, true, false });
    const Response parse = parseVoice("2 ekmek 10 lira");
    EXPECT_EQ(parse.status, 504);
    EXPECT_EQ(code(parse), QStringLiteral("parse_timeout"));
    const Response audio = function("transcribe-audio",
        { { "audioBase64", QString::fromLatin1(QByteArray("RIFF-audio").toBase64()) },
            { "dosyaAdi", "sesli_kayit_1.m4a" }, { "language", "tr" } },
        token);
    EXPECT_EQ(audio.status, 504);
    EXPECT_EQ(code(audio), QStringLiteral("transcribe_timeout"));
    EXPECT_EQ(audio.json.object().value("error").toString(),
        QStringLiteral("Sunucu yanıt vermedi. Bağlantınızı kontrol edip tekrar deneyin."));
    // A time-out is not tried again: the app's own limit is already running.
    EXPECT_EQ(provider.received().size(), 2);
}

TEST_F(AiFunctionsTest, ARecordingIsTranscribedAndParsedInOneCall)
{
    // The warm-up asks nothing of the provider.
    EXPECT_EQ(call("GET", "/functions/v1/transcribe-audio", {}, token).status, 200);
    EXPECT_TRUE(provider.received().isEmpty());

    // The answers are queued in the order the gateway asks: first the transcription, then the
    // parsing of its text.
    provider.script(FakeAiProvider::transcription(" Ahmet Yılmaz iki kilo domates ", 4.6));
    provider.script(FakeAiProvider::chat(twoLines()));
    // The length is given because the bytes hold zeros; measured as a C string the recording would
    // end after five bytes.
    const QByteArray audio("RIFF\x24\x00\x00\x00WAVEfmt audio bytes", 28);
    // The name comes with a whole Windows path, of which only sesli_kayit_17.wav goes to the
    // provider, as checked below. The member "ayristir" asks for the parsing in the same call.
    const Response r = function("transcribe-audio",
        { { "audioBase64", QString::fromLatin1(audio.toBase64()) },
            { "dosyaAdi", "C:\\Users\\kasa\\AppData\\sesli_kayit_17.wav" }, { "language", "tr" },
            { "ayristir", true }, { "businessSector", "MANAV" } },
        token);
    ASSERT_EQ(r.status, 200) << r.body.constData();
    const QJsonObject reply = r.json.object();
    EXPECT_EQ(
        reply.value("transcript").toString(), QStringLiteral("Ahmet Yılmaz iki kilo domates"));
    EXPECT_DOUBLE_EQ(reply.value("saniye").toDouble(), 4.6);
    EXPECT_EQ(reply.value("ayristirma").toObject().value("items").toArray().size(), 2);

    ASSERT_EQ(provider.received().size(), 2);
    const FakeAiProvider::Received &upload = provider.received()[0];
    EXPECT_EQ(upload.path, "/v1/audio/transcriptions");
    EXPECT_TRUE(upload.headers.value("content-type").startsWith("multipart/form-data"));
    EXPECT_TRUE(upload.body.contains("filename=\"sesli_kayit_17.wav\"")) << upload.body.constData();
    // The provider gets the decoded bytes, zeros included, not the Base64 text.
    EXPECT_TRUE(upload.body.contains(audio));
    EXPECT_TRUE(upload.body.contains("whisper-1"));
    EXPECT_TRUE(provider.received()[1].body.contains("MANAV"));

    // Without a parse request the transcript alone comes back; broken Base64 is refused.
    provider.script(FakeAiProvider::transcription("üç ekmek", 2));
    const Response plain = function("transcribe-audio",
        { { "audioBase64", QString::fromLatin1(audio.toBase64()) }, { "dosyaAdi", "a.m4a" } },
        token);
    EXPECT_EQ(plain.status, 200);
    EXPECT_FALSE(plain.json.object().contains("ayristirma"));
    EXPECT_EQ(function("transcribe-audio", { { "audioBase64", "%%%" } }, token).status, 400);
    EXPECT_EQ(function("transcribe-audio", {}, token).status, 200); // a warm-up
    // A member that is present but empty is an error of its own, unlike the missing member above,
    // which counts as a warm-up.
    EXPECT_EQ(code(function("transcribe-audio", { { "audioBase64", "" } }, token)),
        QStringLiteral("audio_empty"));
    // Two calls for the first recording and one for the second; the warm-ups and refusals added
    // none.
    EXPECT_EQ(provider.received().size(), 3);
}

TEST_F(AiFunctionsTest, APhotoReadingComesBackInTheTypesTheAppReads)
{
    // The answer strays from the app's types: the balance is a text, the item lacks quantity and
    // total, and one unread line is a number. The gateway turns the balance into a number, takes
    // the quantity as 1, works out the total as 1 × 40 = 40 and writes 12.5 as the text "12.5".
    provider.script(FakeAiProvider::chat(
        { { "transactions",
              QJsonArray { QJsonObject { { "customerName", "Ayşe" }, { "previousBalance", "120" },
                  { "items",
                      QJsonArray {
                          QJsonObject { { "productName", "Çay" }, { "unitPrice", 40 } } } },
                  { "unrecognizedLines", QJsonArray { 12.5, "xx" } } } } },
            { "pageInfo",
                QJsonObject { { "hasMultipleColumns", true }, { "columnCount", 2.0 } } } }));
    const Response r = function("parse-ledger-text-advanced",
        { { "imageBase64", "data:image/jpeg;base64,/9j/4AAQSkZJRg==" },
            { "businessSector", "BAKKAL" }, { "language", "tr" },
            { "katalog", QJsonArray { QJsonObject { { "ad", "Çay" }, { "fiyat", 40 } } } } },
        token);
    ASSERT_EQ(r.status, 200) << r.body.constData();
    const QJsonObject t = r.json.object().value("transactions").toArray().first().toObject();
    EXPECT_EQ(t.value("customerName").toString(), QStringLiteral("Ayşe"));
    EXPECT_TRUE(t.value("previousBalance").isDouble());
    const QJsonObject item = t.value("items").toArray().first().toObject();
    EXPECT_DOUBLE_EQ(item.value("quantity").toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(item.value("totalPrice").toDouble(), 40.0);
    EXPECT_EQ(t.value("unrecognizedLines").toArray(), (QJsonArray { "12.5", "xx" }));
    // An integer count, written without a fraction.
    EXPECT_TRUE(r.body.contains("\"columnCount\":2,")) << r.body.constData();

    const QJsonObject request = QJsonDocument::fromJson(provider.received()[0].body).object();
    const QString sent = QString::fromUtf8(provider.received()[0].body);
    EXPECT_TRUE(sent.contains("data:image/jpeg;base64,/9j/4AAQSkZJRg=="));
    // The name stands only in the catalogue of the request, so finding it shows that the catalogue
    // was passed on.
    EXPECT_TRUE(sent.contains(QStringLiteral("Çay")));

    // Not a photo: refused in the reader's own form, without asking the provider.
    const Response bad
        = function("parse-ledger-text-advanced", { { "imageBase64", "hello" } }, token);
    // This function reports a refused picture in the error member under status 200, so the status
    // alone does not tell success.
    EXPECT_EQ(bad.status, 200);
    EXPECT_TRUE(bad.json.object().value("error").isString());
    EXPECT_EQ(provider.received().size(), 1);
}

TEST_F(AiFunctionsTest, WithoutAProviderEachFunctionRefusesInTurkish)
{
    // Takes the place of the gateway from SetUp, now without provider settings. The token got from
    // the earlier one still counts: the answers are 503, not 401.
    m_gateway = startGateway(true);
    for (const char *name :
        { "parse-voice-ledger", "transcribe-audio", "parse-ledger-text-advanced" }) {
        // One body for all three, though it lacks the recording and the picture: the missing
        // provider is reported before that can matter.
        const Response r = function(name, { { "transcript", "2 ekmek" } }, token);
        EXPECT_EQ(r.status, 503) << name;
        EXPECT_EQ(code(r), QStringLiteral("ai_not_configured")) << name;
        EXPECT_TRUE(r.json.object().value("error").toString().contains(
            QStringLiteral("sunucuda yapay zeka ayarı yok")))
            << r.body.constData();
    }
}

TEST_F(AiFunctionsTest, TheServicesAreNamedToAnyHolderOfThePublicKeyAsTheOwnerGaveThem)
{
    struct Case
    {
        const char *what;
        bool provider;
        AiServiceNotice speech, reading;
        // A null expected here must really stand in the reply: a missing member reads as
        // undefined, which does not equal null.
        QJsonValue expectedSpeech, expectedReading;
    };
    const QString host = provider.baseUrl().host();
    // Names and places are trimmed, so " İzmir " comes back as "İzmir". A blank name counts as
    // none and gives way to the provider's host, while the place beside it is kept. Without a
    // provider both members are null, whatever names were set.
    const Case cases[] = {
        { "named with places", true, { "Whisper (dükkân sunucusu)", "Türkiye" },
            { " Yerel Model ", " İzmir " },
            QJsonObject { { "name", "Whisper (dükkân sunucusu)" }, { "location", "Türkiye" } },
            QJsonObject { { "name", "Yerel Model" }, { "location", "İzmir" } } },
        { "no names given: the API's host, no place", true, {}, { "  ", "Almanya" },
            QJsonObject { { "name", host }, { "location", "" } },
            QJsonObject { { "name", host }, { "location", "Almanya" } } },
        { "no provider: nothing is set up, whatever was named", false, { "Whisper", "Türkiye" },
            { "Model", "Türkiye" }, QJsonValue::Null, QJsonValue::Null },
    };
    for (const Case &c : cases) {
        AiProviderSettings ai;
        if (c.provider) {
            ai.baseUrl = provider.baseUrl();
            ai.apiKey = providerKey;
        }
        ai.transcriptionService = c.speech;
        ai.readingService = c.reading;
        m_gateway = startGateway(true, 256 * 1024, ai);
        ASSERT_TRUE(m_gateway) << c.what;
        // The public key alone reaches it (no session: the policy is read before signing in),
        // by POST as the app's function calls are made, and by GET.
        for (const QByteArray &method : { QByteArray("POST"), QByteArray("GET") }) {
            const Response r = call(method, "/functions/v1/ai-services",
                method == "POST" ? QByteArray("{}") : QByteArray(), {});
            ASSERT_EQ(r.status, 200) << c.what << r.body.constData();
            EXPECT_EQ(r.json.object().value("transcription"), c.expectedSpeech) << c.what;
            EXPECT_EQ(r.json.object().value("reading"), c.expectedReading) << c.what;
            EXPECT_FALSE(r.body.contains(providerKey)) << c.what;
        }
        // No session is needed to read the names, but the right public key still is.
        EXPECT_EQ(call("POST", "/functions/v1/ai-services", "{}", {}, { { "apikey", "not-a-key" } })
                      .status,
            401)
            << c.what;
    }
    // The names come from the settings alone; the provider is not asked for them.
    EXPECT_TRUE(provider.received().isEmpty());
}

TEST_F(AiFunctionsTest, TheKeyIsInNoLogAndNoReply)
{
    kp::test::LogCapture capture;
    QList<QByteArray> replies;
    // These two serve one sentence: the 500 brings the second try, and that meets a refusal
    // quoting the key. Passing the provider's error text on to the app or the log would give the
    // key away.
    provider.script({ 500, "{}" });
    provider.script({ 401, "{\"error\":\"Incorrect API key provided: " + providerKey + "\"}" });
    replies << parseVoice("2 ekmek").body;
    provider.script(FakeAiProvider::chat(twoLines()));
    replies << parseVoice("2 ekmek").body;
    provider.setDefault({ 200, {}, true, false });
    replies << parseVoice("2 ekmek").body;
    // The gateway's own records of requests and function calls are searched in the same way as the
    // replies.
    replies << call("GET", "/__control/requests").body;
    replies << call("GET", "/__control/functions").body;
    ASSERT_GE(provider.received().size(), 3);
    for (const QByteArray &body : replies)
        EXPECT_FALSE(body.contains(providerKey)) << body.constData();
    EXPECT_FALSE(capture.lines().join('\n').contains(QString::fromLatin1(providerKey)));
    // An empty capture would let the search above pass without proving anything.
    EXPECT_FALSE(capture.lines().isEmpty()) << "the failed calls are reported";
}

TEST(AiProviderKeyFile, OnlyAFileOfItsOwnerWithOneKeyIsRead)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *content;
        QFileDevice::Permissions permissions;
        bool read;
    };
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // A newline at the end is no part of the key. A file that its group or others may read is
    // refused even with a good key in it, and so is one with no key or with two.
    const Case cases[] = {
        { "sk-abc\n", owner, true },
        { "sk-abc", QFileDevice::ReadOwner, true },
        { "sk-abc\n", owner | QFileDevice::ReadGroup, false },
        { "sk-abc\n", owner | QFileDevice::ReadOther, false },
        { "\n", owner, false },
        { "sk-abc\nsk-def\n", owner, false },
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::number(n++));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        // Set last: one row takes the owner's write permission away, and the file could not be
        // opened for filling after that.
        ASSERT_TRUE(f.setPermissions(c.permissions));
        QString error;
        const auto key = AiProviderSettings::readKeyFile(path, &error);
        EXPECT_EQ(key.has_value(), c.read) << c.content << qPrintable(error);
        // Where nothing was read, the error text must not quote the file, as it may hold a key.
        if (key)
            EXPECT_EQ(*key, "sk-abc");
        else
            EXPECT_FALSE(error.contains("sk-")) << qPrintable(error);
    }
    QString error;
    EXPECT_FALSE(AiProviderSettings::readKeyFile(dir.filePath("missing"), &error));
}

TEST_F(AiFunctionsTest, ALongRecordingIsTakenWhereOtherBodiesStopAtTheLimit)
{
    // Twelve minutes at 96 kbit/s: about 8.6 MB of audio, 11.5 MB in Base64, above the 8 MB
    // every other body is held to.
    const QByteArray audio(8'640'000, 'a');
    provider.script(FakeAiProvider::transcription("uzun kayıt", 720));
    const Response r = function("transcribe-audio",
        { { "audioBase64", QString::fromLatin1(audio.toBase64()) }, { "dosyaAdi", "uzun.m4a" } },
        token);
    EXPECT_EQ(r.status, 200) << r.body.left(300).constData();
    ASSERT_EQ(provider.received().size(), 1);
    EXPECT_TRUE(provider.received()[0].body.contains(audio));

    // 9 × 1,048,576 = 9,437,184 characters lie above the limit of 8,388,608 bytes, though below
    // the Base64 text just taken. This function still holds to the limit: it answers 413 and asks
    // nobody.
    const Response big = function("parse-voice-ledger",
        { { "transcript", QString(9 * 1024 * 1024, QLatin1Char('a')) } }, token);
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(provider.received().size(), 1);
}

// splitRecording takes the Base64 text out of the body and leaves the same body with an empty
// member behind. For a body that does not have the one plain form it can split, it gives nothing,
// and such a body is read whole instead.
TEST(RecordingBody, TheAudioTextIsTakenAsItCameAndTheRestReadsAsBefore)
{
    struct Case
    {
        const char *body;
        const char *audio; // nullptr: read whole instead
        const char *rest;
    };
    // Only the member at the top level counts, so the look-alikes inside x and inside the file
    // name stay in the rest untouched.
    const Case cases[] = {
        { R"({"audioBase64":"QUJD","dosyaAdi":"a.m4a"})", "QUJD",
            R"({"audioBase64":"","dosyaAdi":"a.m4a"})" },
        { " {\n \"dosyaAdi\" : \"a.m4a\" , \"audioBase64\" : \"QUJD\" }\n", "QUJD",
            " {\n \"dosyaAdi\" : \"a.m4a\" , \"audioBase64\" : \"\" }\n" },
        // Other members of any kind are passed over, a look-alike inside them too.
        { R"({"x":{"audioBase64":"Zm9v","y":[1,"]"]},"dosyaAdi":"\"audioBase64\":\"Zm9v\"",)"
          R"("ayristir":true,"audioBase64":"QUJD"})",
            "QUJD",
            R"({"x":{"audioBase64":"Zm9v","y":[1,"]"]},"dosyaAdi":"\"audioBase64\":\"Zm9v\"",)"
            R"("ayristir":true,"audioBase64":""})" },
        { R"({"audioBase64":""})", "", R"({"audioBase64":""})" },
        // Read whole: escapes, another form, twice, missing, not one object, broken.
        { R"({"audioBase64":"QU\/D"})", nullptr, nullptr },
        { R"({"audioBase64":42})", nullptr, nullptr },
        { R"({"audioBase64":"QUJD","audioBase64":"Zm9v"})", nullptr, nullptr },
        { R"({"dosyaAdi":"a.m4a"})", nullptr, nullptr },
        { R"({})", nullptr, nullptr },
        { R"(["audioBase64","QUJD"])", nullptr, nullptr },
        { R"({"audioBase64":"QUJD")", nullptr, nullptr },
        { R"({"audioBase64":"QUJD)", nullptr, nullptr },
        { R"({"audioBase64":"QUJD",})", nullptr, nullptr },
        { "", nullptr, nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        const auto split = splitRecording(QByteArray(c.body));
        // A null pointer marks a body that is not split. An empty text is different: a split whose
        // recording is empty, as for {"audioBase64":""}.
        if (!c.audio) {
            EXPECT_FALSE(split.has_value());
            continue;
        }
        ASSERT_TRUE(split.has_value());
        EXPECT_EQ(split->audio, QByteArrayView(c.audio));
        // Compared byte for byte: blanks, line breaks and the order of the members must survive
        // the cut.
        EXPECT_EQ(split->rest, QByteArray(c.rest));
    }
}
