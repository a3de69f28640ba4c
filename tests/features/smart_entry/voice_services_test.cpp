// The voice services over scripted backend replies: consent before anything is sent, the
// attempts and their retry rule, the time-outs, the reading of the replies, the fallback to the
// rules and the messages the screens show.

#include "features/smart_entry/transcription_service.h"
#include "features/smart_entry/voice_ledger_parser.h"

#include "core/preferences.h"
#include "scripted_functions.h"
#include "support/await_task.h"
#include "support/log_capture.h"
#include "support/qstring_printing.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace kp::test {
namespace {

// The tests queue replies or missing answers on a ScriptedFunctions, run a service call to its end
// with awaitTask, and then check the Result together with the calls the backend recorded. A line's
// confidence shows who read it: 0.7 or 0.75 for the rules on these sentences, 0.5 for a function
// reply that states none. Replies have to be queued before the call that uses them, in the order
// they are needed. TranscriptionTest extends the parser's fixture with real files and keeps the
// last result and message in its fields, so those outlive the call that set them.
QJsonObject oneLine(const char *name = "Domates")
{
    // No confidence is given here, and the 0.5 expected in the retry cases depends on that. Adding
    // one would blur the difference between the function's line and the rules' line.
    return { { "items",
        QJsonArray {
            QJsonObject { { "quantity", 2 }, { "productName", name }, { "unitPrice", 15 } } } } };
}

// Preferences is one shared instance for the process, so each test gets an in-memory one of its
// own and gives it up afterwards. A flag written by one test therefore cannot change the next.
class VoiceServicesTest : public ::testing::Test
{
protected:
    void SetUp() override { Preferences::setInstance(std::make_shared<MemoryPreferences>()); }
    void TearDown() override { Preferences::setInstance(nullptr); }
    ScriptedFunctions backend;
};

TEST_F(VoiceServicesTest, RefusedConsentSendsNothingAndTheRulesStillRead)
{
    FixedConsent refused(false);
    VoiceLedgerParser parser(&backend, &refused.store);
    const auto read = awaitTask(
        parser.parse(QStringLiteral("GENEL"), QStringLiteral("2 kilo domates 30 lira")));
    ASSERT_TRUE(read.isSuccess()) << read.toString();
    EXPECT_EQ(read.value().items.size(), 1);
    EXPECT_DOUBLE_EQ(read.value().items[0].confidence, 0.7); // the rules' line
    // The rules find no line in this word, so there is nothing to fall back on and the refusal
    // itself becomes the message.
    const auto nothing
        = awaitTask(parser.parse(QStringLiteral("GENEL"), QStringLiteral("merhaba")));
    ASSERT_TRUE(nothing.isFailure());
    EXPECT_EQ(nothing.failure().message(), QStringLiteral("Yapay zeka izni verilmedi"));

    TempDir dir;
    const QString path = dir.path() + QStringLiteral("/kayit.m4a");
    // The recording has to exist and hold bytes, because the file is checked before consent is
    // asked. With a missing file the failure would be audio_not_found and the refusal would go
    // untested.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("audio");
    f.close();
    TranscriptionService transcriber(&backend, &refused.store);
    const auto audio = awaitTask(transcriber.transcribeAudio(path, true));
    ASSERT_TRUE(audio.isFailure());
    EXPECT_TRUE(audio.failure().hasCode(QStringLiteral("ai_consent_denied")));
    EXPECT_TRUE(backend.calls.isEmpty());
    // Two parses and one transcription make three questions: a refusal is not remembered from one
    // call to the next.
    EXPECT_EQ(refused.asked, 3);
}

TEST_F(VoiceServicesTest, AttemptsAreRepeatedOnlyAfterATimeOutAServerErrorOrALostConnection)
{
    struct Case
    {
        const char *what;
        std::function<void(ScriptedFunctions &)> script;
        // Calls the backend must have seen, the first attempt included.
        int calls;
        bool aiLines; // the result came from the function (confidence 0.5), not the rules
    };
    const Case cases[] = {
        { "500, then lines",
            [](ScriptedFunctions &b) {
                b.reply(500, QJsonObject { { "code", "ai_provider_failed" }, { "error", "x" } });
                b.reply(200, oneLine());
            },
            2, true },
        { "a time-out, then lines",
            [](ScriptedFunctions &b) {
                b.noAnswer("timeout");
                b.reply(200, oneLine());
            },
            2, true },
        { "no connection, then lines",
            [](ScriptedFunctions &b) {
                b.noAnswer("network_error");
                b.reply(200, oneLine());
            },
            2, true },
        // A refusal whose text names 50 is not a server error.
        { "a 400 whose text holds 50",
            [](ScriptedFunctions &b) {
                // The second reply is there to be left unused. If the 400 were tried again, the
                // calls would be 2 and the confidence 0.5 instead of 0.7.
                b.reply(400, QJsonObject { { "error", "50 lira okunamadı" } });
                b.reply(200, oneLine());
            },
            1, false },
        { "the server has no provider",
            [](ScriptedFunctions &b) {
                // Also a 5xx, but its code says that asking again cannot help, so a single call is
                // made. The 500 in the first case carries another code and is repeated.
                b.reply(503, QJsonObject { { "code", "ai_not_configured" }, { "error", "yok" } });
            },
            1, false },
        { "a reply of the wrong form",
            [](ScriptedFunctions &b) {
                // The call itself succeeded, so it is not repeated. The unreadable items lead to
                // the rules.
                b.reply(200, QJsonObject { { "items", 3 } });
            },
            1, false },
        { "two server errors",
            [](ScriptedFunctions &b) {
                // Two attempts are the limit; after the second failure the rules read the
                // sentence.
                b.reply(502, QJsonObject {});
                b.reply(502, QJsonObject {});
            },
            2, false },
    };
    FixedConsent allowed(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh backend for each case, since the 400 case leaves a reply in its queue that would
        // otherwise answer the next one.
        ScriptedFunctions b;
        c.script(b);
        VoiceLedgerParser parser(&b, &allowed.store);
        const auto r = awaitTask(
            parser.parse(QStringLiteral("BAKKAL"), QStringLiteral("2 kilo domates 30 lira")));
        // Success alone proves little here, because the rules can read this sentence too. The
        // number of calls and the confidence tell the cases apart.
        ASSERT_TRUE(r.isSuccess()) << r.toString();
        EXPECT_EQ(b.calls.size(), c.calls);
        EXPECT_DOUBLE_EQ(r.value().items[0].confidence, c.aiLines ? 0.5 : 0.7);
        EXPECT_EQ(b.calls[0].name, QStringLiteral("parse-voice-ledger"));
        EXPECT_EQ(b.calls[0].body.toObject().value("businessSector").toString(), "BAKKAL");
        // The parser was given no language, so this is its default.
        EXPECT_EQ(b.calls[0].body.toObject().value("language").toString(), "tr");
    }
}

TEST_F(VoiceServicesTest, FailuresTheRulesCannotCoverReachTheUserInWords)
{
    FixedConsent allowed(true);
    struct Case
    {
        const char *what;
        std::function<void(ScriptedFunctions &)> script;
        const char *message;
    };
    const Case cases[] = {
        { "no provider on the server",
            [](ScriptedFunctions &b) {
                // The reply holds a code and no text, so the words shown are the app's own for
                // that code.
                b.reply(503, QJsonObject { { "code", "ai_not_configured" } });
            },
            "Parse hatası: Sesli giriş için sunucuda yapay zeka ayarı yok" },
        { "two time-outs",
            [](ScriptedFunctions &b) {
                // Both attempts have to time out for this to reach the user. The ten seconds in
                // the message are the limit for a short entry: the text has 7 characters, far
                // below the 200 at which the limit starts to grow.
                b.noAnswer("timeout");
                b.noAnswer("timeout");
            },
            "Parse hatası: Edge Function 0:00:10.000000 içinde yanıt vermedi" },
        { "no lines anywhere",
            [](ScriptedFunctions &b) {
                // An empty list is a well-formed answer, so this message goes without the "Parse
                // hatası" prefix the broken replies get.
                b.reply(200, QJsonObject { { "items", QJsonArray {} } });
            },
            "Hiçbir ürün tanınamadı. Lütfen tekrar söyleyin." },
        { "an empty body", [](ScriptedFunctions &b) { b.reply(200, QJsonValue()); },
            "Parse hatası: Edge Function boş yanıt döndü" },
        { "a list for a body", [](ScriptedFunctions &b) { b.reply(200, QJsonArray { 1 }); },
            "Parse hatası: Beklenmeyen yanıt formatı" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedFunctions b;
        c.script(b);
        VoiceLedgerParser parser(&b, &allowed.store);
        // The rules read nothing in this word either, so each scripted failure comes through
        // instead of being covered by a fallback.
        const auto r = awaitTask(parser.parse(QStringLiteral("GENEL"), QStringLiteral("merhaba")));
        ASSERT_TRUE(r.isFailure());
        EXPECT_TRUE(isVoiceParseError(r.failure()));
        EXPECT_EQ(r.failure().message(), QString::fromUtf8(c.message));
    }
    // This parser uses the fixture's backend, which the loop never touched, so the empty call list
    // below speaks for the blank text alone.
    VoiceLedgerParser parser(&backend, &allowed.store);
    const auto empty = awaitTask(parser.parse(QStringLiteral("GENEL"), QStringLiteral("  ")));
    ASSERT_TRUE(empty.isFailure());
    EXPECT_EQ(empty.failure().message(), QStringLiteral("Boş transcript"));
    EXPECT_TRUE(backend.calls.isEmpty());
    // The tutorial flag is set although none of the parses in this test succeeded.
    EXPECT_EQ(
        Preferences::instance().value(QString::fromLatin1(voiceTutorialFlag)), QVariant(true));
}

TEST(VoiceTimeouts, GrowWithTheEntry)
{
    // The values fit ten seconds plus one for each full 200 of length, held at 60: 199 gives 10 +
    // 0, 1000 gives 10 + 5, and 12000 would give 70 but is cut to 60.
    EXPECT_EQ(VoiceLedgerParser::parseTimeoutSeconds(199), 10);
    EXPECT_EQ(VoiceLedgerParser::parseTimeoutSeconds(200), 11);
    EXPECT_EQ(VoiceLedgerParser::parseTimeoutSeconds(1000), 15);
    EXPECT_EQ(VoiceLedgerParser::parseTimeoutSeconds(12000), 60);
    // The values fit 60 seconds plus one for each full 16,000 bytes, kept between 120 and 600:
    // 1,600,000 gives 60 + 100 = 160, and 8,640,000 gives 60 + 540, exactly the upper limit. An
    // empty size would give 60 and is raised to 120.
    EXPECT_EQ(TranscriptionService::timeoutSeconds(0), 120);
    EXPECT_EQ(TranscriptionService::timeoutSeconds(959'999), 120);
    EXPECT_EQ(TranscriptionService::timeoutSeconds(1'600'000), 160);
    EXPECT_EQ(TranscriptionService::timeoutSeconds(8'640'000), 600);
    EXPECT_EQ(TranscriptionService::timeoutSeconds(25'165'824), 600);
    // The backslash counts as a separator on any platform, and a path without a separator is
    // already the name.
    EXPECT_EQ(TranscriptionService::fileNameOf(QStringLiteral("C:\\kayit\\a.m4a")), "a.m4a");
    EXPECT_EQ(TranscriptionService::fileNameOf(QStringLiteral("/tmp/kayit/b.m4a")), "b.m4a");
    EXPECT_EQ(TranscriptionService::fileNameOf(QStringLiteral("c.m4a")), "c.m4a");
}

class TranscriptionTest : public VoiceServicesTest
{
protected:
    // Makes a file of exactly this size by resizing it, without building the content in memory.
    // The size is part of the name, so files of different sizes do not replace each other. EXPECT
    // is used because ASSERT cannot return from a function that has a value.
    QString file(qint64 bytes)
    {
        const QString path = dir.path() + QStringLiteral("/sesli_kayit_%1.m4a").arg(bytes);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.resize(bytes);
        f.close();
        return path;
    }
    // Gives "ok" or the failure's code, so a case compares one string; a failure without a code
    // gives an empty one. A failure leaves the earlier result in place and a success leaves the
    // earlier message, so read each only after the call meant to set it.
    QString transcribe(const QString &path, bool parse = false)
    {
        TranscriptionService service(&backend, &consent.store);
        const auto r = awaitTask(service.transcribeAudio(path, parse, QStringLiteral("MANAV")));
        if (r.isSuccess()) {
            result = r.value();
            return QStringLiteral("ok");
        }
        message = r.failure().message();
        return r.failure().code().value_or(QString());
    }
    TempDir dir;
    FixedConsent consent { true };
    std::optional<TranscriptionResult> result;
    QString message;
};

TEST_F(TranscriptionTest, ChecksTheFileBeforeAskingOrSending)
{
    EXPECT_EQ(transcribe(dir.path() + QStringLiteral("/none.m4a")), "audio_not_found");
    EXPECT_EQ(transcribe(file(0)), "audio_empty");
    EXPECT_EQ(transcribe(file(TranscriptionService::maxAudioBytes + 1)), "audio_too_large");
    // The message is that of the last call, the file one byte over the limit.
    EXPECT_EQ(
        message, QStringLiteral("Ses dosyası çok büyük (en fazla 24 MB). Kaydı parçalara bölün."));
    EXPECT_EQ(consent.asked, 0);
    EXPECT_TRUE(backend.calls.isEmpty());

    backend.reply(200, QJsonObject { { "transcript", "2 ekmek" } });
    // The limit itself is still allowed: exactly maxAudioBytes goes through.
    EXPECT_EQ(transcribe(file(TranscriptionService::maxAudioBytes), true), "ok");
    ASSERT_EQ(backend.calls.size(), 1);
    const QJsonObject body = backend.calls[0].body.toObject();
    // Decoding what was sent shows that the whole file went up, not just that the call was made.
    EXPECT_EQ(QByteArray::fromBase64(body.value("audioBase64").toString().toLatin1()).size(),
        TranscriptionService::maxAudioBytes);
    EXPECT_EQ(body.value("dosyaAdi").toString(), QStringLiteral("sesli_kayit_25165824.m4a"));
    EXPECT_TRUE(body.value("ayristir").toBool());
    EXPECT_EQ(body.value("businessSector").toString(), "MANAV");
    // 25,165,824 bytes would ask for far more than 600 seconds, so the upper limit applies, here
    // in milliseconds.
    EXPECT_EQ(backend.calls[0].timeoutMs, 600'000);
}

TEST_F(TranscriptionTest, ReadsEachReplyToItsCode)
{
    struct Case
    {
        const char *what;
        std::function<void(ScriptedFunctions &)> script;
        const char *code;
        const char *message; // nullptr: not checked
    };
    const Case cases[] = {
        { "a transcript",
            [](ScriptedFunctions &b) {
                // Shows three readings at once: the transcript is trimmed, 3.9 seconds become 3
                // and not 4, and the parse is handed on although this call did not ask for one.
                b.reply(200,
                    QJsonObject { { "transcript", " 2 ekmek " }, { "saniye", 3.9 },
                        { "ayristirma", oneLine() } });
            },
            "ok", nullptr },
        { "a blank transcript",
            [](ScriptedFunctions &b) {
                b.reply(200, QJsonObject { { "transcript", " " } });
            },
            "transcribe_empty", "Kayıtta anlaşılır konuşma bulunamadı" },
        { "a transcript that is no text",
            [](ScriptedFunctions &b) {
                b.reply(200, QJsonObject { { "transcript", 5 } });
            },
            "transcribe_empty", "Kayıtta anlaşılır konuşma bulunamadı" },
        { "another 2xx with an error",
            [](ScriptedFunctions &b) {
                // Only a 200 is read as a transcript. Another 2xx is a failure, and its error
                // text, trimmed, is what the user sees.
                b.reply(202, QJsonObject { { "error", " Ses bozuk " } });
            },
            "transcribe_failed", "Ses bozuk" },
        { "another 2xx without one", [](ScriptedFunctions &b) { b.reply(204, QJsonValue()); },
            "transcribe_failed", "Ses dosyası çözümlenemedi" },
        { "our time-out", [](ScriptedFunctions &b) { b.noAnswer("timeout"); }, "transcribe_timeout",
            "Sunucu yanıt vermedi. Bağlantınızı kontrol edip tekrar deneyin." },
        { "the server's time-out",
            [](ScriptedFunctions &b) {
                // The server's time-out gets the same code as our own, so callers have one case to
                // handle.
                b.reply(504, QJsonObject { { "code", "transcribe_timeout" } });
            },
            "transcribe_timeout", nullptr },
        { "no provider on the server",
            [](ScriptedFunctions &b) {
                b.reply(503, QJsonObject { { "code", "ai_not_configured" } });
            },
            "ai_not_configured", "Sesli giriş için sunucuda yapay zeka ayarı yok" },
        { "a server error", [](ScriptedFunctions &b) { b.reply(500, QJsonObject {}); },
            "transcribe_failed", "Ses dosyası çözümlenemedi" },
        { "no connection", [](ScriptedFunctions &b) { b.noAnswer("network_error"); },
            "transcribe_failed", "Ses dosyası çözümlenemedi" },
    };
    const QString path = file(100);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture capture;
        c.script(backend);
        EXPECT_EQ(transcribe(path), QString::fromLatin1(c.code));
        if (c.message) {
            EXPECT_EQ(message, QString::fromUtf8(c.message));
        }
    }
    // Only the first case succeeds, and later failures do not clear the field, so this is still
    // its result.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->transcript, QStringLiteral("2 ekmek"));
    EXPECT_EQ(result->durationSeconds, 3);
    ASSERT_TRUE(result->parse);
    // One call for each case: a transcription is not repeated after a 500 or a lost connection,
    // unlike a parse. The shared backend relies on this, as each case queues one reply and uses it
    // up.
    EXPECT_EQ(backend.calls.size(), qsizetype(std::size(cases)));
    EXPECT_EQ(backend.calls[0].timeoutMs, 120'000);
}

TEST_F(VoiceServicesTest, TheTranscriptionsOwnParseFallsBackToTheRules)
{
    // Reading a reply already in hand needs no consent, so the parser works without a store.
    VoiceLedgerParser parser(&backend, nullptr);
    const auto fromReply = parser.parseTranscriptionReply(oneLine("Elma"), QStringLiteral("x"));
    ASSERT_TRUE(fromReply.isSuccess());
    EXPECT_EQ(fromReply.value().items[0].productName, QStringLiteral("Elma"));
    // An empty list sends the transcript to the rules; 0.75 is their confidence for this sentence.
    const auto rules = parser.parseTranscriptionReply(
        QJsonObject { { "items", QJsonArray {} } }, QStringLiteral("3 ekmek tanesi 10 lira"));
    ASSERT_TRUE(rules.isSuccess());
    EXPECT_DOUBLE_EQ(rules.value().items[0].confidence, 0.75);
    const auto none = parser.parseTranscriptionReply(QJsonObject {}, QStringLiteral("merhaba"));
    ASSERT_TRUE(none.isFailure());
    EXPECT_EQ(none.failure().message(),
        QStringLiteral("Hiçbir ürün tanınamadı. Lütfen tekrar söyleyin."));
    // Items that are not a list end in failure here, even beside a sentence with a quantity, a
    // name and a price. In parse() the same kind of reply falls back to the rules.
    EXPECT_TRUE(parser
                    .parseTranscriptionReply(
                        QJsonObject { { "items", "x" } }, QStringLiteral("2 ekmek 5 lira"))
                    .isFailure());
    EXPECT_TRUE(backend.calls.isEmpty());
}

} // namespace
} // namespace kp::test
