// The voice credit screen's state without a window: a fake microphone, a fake clock and
// scripted backend replies. Recording, stopping and processing to the review; a failed
// transcription kept for "Kaydı tekrar gönder"; a reply without a parse read again by the
// parser; a picked file; answers that come too late; the permission; the 13-minute limit.

#include "fake_microphone.h"
#include "scripted_functions.h"

#include "features/smart_entry/voice_credit_review_state.h"
#include "features/smart_entry/voice_credit_state.h"

#include "core/clock.h"
#include "core/preferences.h"
#include "features/smart_entry/transcription_service.h"
#include "features/smart_entry/voice_ledger_parser.h"
#include "features/smart_entry/voice_recorder.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "support/settle.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

namespace kp::test {
namespace {

/// Scripted replies of which the first `held` calls answer only when the gate opens.
class HeldFunctions : public ScriptedFunctions
{
public:
    // Counts down by one with each held call. With held = 1 the next call waits and the one after
    // it answers at once, which is how a newer flow overtakes an older one.
    int held = 0;
    /// Held answers wait for a change of this object's name.
    QObject gate;
    QCoro::Task<Result<FunctionResponse>> invokeFunction(
        QString name, QJsonValue body, qint64 timeoutMs) override
    {
        // With no scripted reply left there is nothing to hold, so the base class decides what the
        // call gets, even while held is above zero.
        if (held <= 0 || answers.isEmpty()) {
            auto direct = ScriptedFunctions::invokeFunction(name, body, timeoutMs);
            Result<FunctionResponse> answer = co_await direct;
            co_return answer;
        }
        --held;
        // The call is noted and its reply taken before the wait. The pairing of calls and replies
        // is thus fixed when the call is made, and a call that comes in meanwhile gets the next
        // reply, not the held one's.
        calls.append({ name, body, timeoutMs });
        Result<FunctionResponse> answer = answers.takeFirst();
        co_await qCoro(&gate, &QObject::objectNameChanged);
        co_return answer;
    }
    // QObject emits objectNameChanged only when the name really differs, so each opening adds a
    // character: "" becomes "+", then "++". A fixed name would open the gate once and wake nobody
    // the second time.
    void open() { gate.setObjectName(gate.objectName() + u'+'); }
};

/// A microphone that finishes its file only when the gate's name changes.
class SlowMicrophone : public FakeMicrophone
{
public:
    QObject gate;
    QCoro::Task<std::optional<QString>> stop() override
    {
        // The base class's stop is not even called until the name changes, so the caller stays
        // suspended between asking for the stop and getting its file.
        co_await qCoro(&gate, &QObject::objectNameChanged);
        auto finishing = FakeMicrophone::stop();
        std::optional<QString> file = co_await finishing;
        co_return file;
    }
};

// The body of a transcription reply. An argument left out leaves its key out as well, instead of
// writing a null, so the state sees a reply that has no parse or no length at all.
QJsonObject transcriptReply(const QString &text, std::optional<QJsonObject> parse = std::nullopt,
    std::optional<double> seconds = std::nullopt)
{
    QJsonObject reply { { "transcript", text } };
    if (parse)
        reply.insert("ayristirma", *parse);
    if (seconds)
        reply.insert("saniye", *seconds);
    return reply;
}

// One customer with one line, holding just the three keys a line cannot do without. The same
// object serves as the parse inside a transcription reply and as the whole reply of
// parse-voice-ledger.
QJsonObject lines(const char *customer, const char *product, double quantity, double price)
{
    return { { "customerName", customer },
        { "items",
            QJsonArray { QJsonObject { { "quantity", quantity }, { "productName", product },
                { "unitPrice", price } } } } };
}

// The state under test gets plain pointers to the members of this fixture. Each test keeps its
// state in a local variable, so the state is gone before the members it points to.
class VoiceCreditStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The preferences instance is static and would outlive the test, so every test sets its
        // own here and TearDown takes it away again.
        Preferences::setInstance(std::make_shared<MemoryPreferences>());
        previousTemp = qgetenv("TMPDIR");
        // Qt takes the temporary folder from TMPDIR on Unix, so recordings land in this test's own
        // folder. The old value is put back in TearDown because the environment belongs to the
        // whole process.
        qputenv("TMPDIR", temp.path().toLocal8Bit());
    }
    /// Opens the screen; its warm-up call is left out of the calls looked at.
    void open(VoiceCreditState &state)
    {
        // Replies and holds have to be scripted after this helper, since the warm-up call goes to
        // the same backend and could take the first of them.
        awaitTask(state.open());
        // Guards first() against an empty list. A failed ASSERT leaves only this helper; the test
        // that called it goes on.
        ASSERT_FALSE(backend.calls.isEmpty());
        EXPECT_EQ(backend.calls.first().name, QStringLiteral("transcribe-audio"));
        // From here on call 0 is the first call the test itself causes, which is what sentBody(0)
        // and the call counts rely on.
        backend.calls.clear();
    }
    void TearDown() override
    {
        qputenv("TMPDIR", previousTemp);
        Preferences::setInstance(nullptr);
    }
    std::unique_ptr<VoiceCreditState> makeState(bool withMicrophone = true)
    {
        VoiceCreditState::Ports p;
        // Without this the port stays unset, which is how the screen learns that the computer
        // cannot record.
        if (withMicrophone)
            p.microphone = microphone;
        p.clock = &clock;
        p.transcription = &transcriber;
        p.parser = &parser;
        // The sector is read when the state asks for it, not copied now, so a test may still
        // change it after the state is made.
        p.sector = [this] { return sector; };
        auto state = std::make_unique<VoiceCreditState>(p);
        // Takes the place of the router: the route and its arguments are only noted and no review
        // screen opens. A test that needs the review's answer calls reviewAnswered itself. The
        // state is also the context object, so the connection ends with it.
        QObject::connect(state.get(), &VoiceCreditState::navigate, state.get(),
            [this](const QString &route, const QVariant &argument) {
                reviews.append({ route, argument.toMap() });
            });
        return state;
    }
    // Every call writes to the same path, and opening for writing empties the file first. The
    // bytes are flushed when f is destroyed on return, so the caller gets a complete file.
    QString audioFile(const QByteArray &bytes = "RIFF-picked-audio")
    {
        const QString path = temp.file(QStringLiteral("secilen.wav"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // If the key is missing or holds another type, value() gives a default VoiceParseResult
    // instead of failing, so check that there are items before indexing them.
    static VoiceParseResult parseOf(const QVariantMap &review)
    {
        return review.value(QStringLiteral("parseResult")).value<VoiceParseResult>();
    }
    // at() requires the index to exist, so the number of calls is asserted first where a missing
    // call would otherwise end the whole test program.
    QJsonObject sentBody(int call) const { return backend.calls.at(call).body.toObject(); }

    TempDir temp;
    QByteArray previousTemp;
    // Shared with the state, so the test can look at its counters and file afterwards. Another
    // microphone has to be put here before makeState, which copies the pointer into the ports.
    std::shared_ptr<FakeMicrophone> microphone = std::make_shared<FakeMicrophone>();
    FakeClock clock { QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC) };
    // Declared before transcriber and parser because both take its address: members are built in
    // this order and destroyed in reverse.
    HeldFunctions backend;
    FixedConsent consent { true };
    TranscriptionService transcriber { &backend, &consent.store };
    VoiceLedgerParser parser { &backend, &consent.store };
    QString sector = QStringLiteral("MANAV");
    QList<QPair<QString, QVariantMap>> reviews;
};

// The first toggle starts the recording; the second stops it and carries on through transcription
// to the review, so awaiting it is enough to see the whole result.
TEST_F(VoiceCreditStateTest, ARecordingIsTranscribedWithItsParseAndHandedToTheReview)
{
    auto state = makeState();
    state->setAsOrder(true);
    open(*state);
    ASSERT_TRUE(state->hasPermission());
    EXPECT_EQ(state->title(), QStringLiteral("Sesli Sipariş"));
    awaitTask(state->toggleRecording());
    ASSERT_TRUE(state->isRecording());
    EXPECT_TRUE(state->canFinish()); // "BİTİR" while recording, before any text
    // 9 × 60,000 + 5,000 = 545,000 ms, shown as 09:05 with both parts padded. It stays below the
    // limit, so the recording is still running at the second toggle.
    clock.advance(9 * 60'000 + 5'000);
    EXPECT_EQ(state->recordLabel(), QStringLiteral("KAYDEDİLİYOR  09:05"));

    // The line's 2 × 15 gives the thirty lira spoken. The text has blanks at both ends to show
    // that the review gets it trimmed.
    backend.reply(200,
        transcriptReply(QStringLiteral("  Ahmet Yılmaz iki kilo domates otuz lira "),
            lines("Ahmet Yılmaz", "Domates", 2, 15)));
    awaitTask(state->toggleRecording());
    EXPECT_FALSE(state->isRecording());
    // One call only: the reply brought its own parse, so the parse function is not asked.
    ASSERT_EQ(backend.calls.size(), 1);
    EXPECT_EQ(backend.calls[0].name, QStringLiteral("transcribe-audio"));
    // Compared as a JSON value, so the string "true" would not pass for the boolean.
    EXPECT_EQ(sentBody(0).value("ayristir"), QJsonValue(true));
    EXPECT_EQ(sentBody(0).value("businessSector").toString(), QStringLiteral("MANAV"));
    EXPECT_EQ(QByteArray::fromBase64(sentBody(0).value("audioBase64").toString().toLatin1()),
        microphone->recorded);
    // The recording is deleted once its text is in; the review opens with the server's lines.
    EXPECT_FALSE(QFileInfo::exists(microphone->path));
    ASSERT_EQ(reviews.size(), 1);
    EXPECT_EQ(reviews[0].first, QStringLiteral("/voice-credit/review"));
    EXPECT_EQ(reviews[0].second.value("originalTranscript").toString(),
        QStringLiteral("Ahmet Yılmaz iki kilo domates otuz lira"));
    EXPECT_EQ(reviews[0].second.value("asOrder"), QVariant(true));
    const VoiceParseResult parse = parseOf(reviews[0].second);
    EXPECT_EQ(parse.customerName, std::optional(QStringLiteral("Ahmet Yılmaz")));
    ASSERT_EQ(parse.items.size(), 1);
    EXPECT_EQ(parse.items[0].productName, QStringLiteral("Domates"));
    // Processing lasts while the review is open; the review saved: this screen closes too.
    EXPECT_TRUE(state->isProcessing());
    // A spy counts only what is emitted after it is made, so it has to exist before the review
    // answers.
    QSignalSpy closing(state.get(), &VoiceCreditState::closeRequested);
    state->reviewAnswered(true);
    ASSERT_EQ(closing.size(), 1);
    EXPECT_EQ(closing[0][0], QVariant(true));
}

// Follows one recording through a failed send, a second send that works, a review left without
// saving and a new parse of the same transcript. The later steps depend on what the earlier ones
// left in the state.
TEST_F(VoiceCreditStateTest, AFailedTranscriptionKeepsTheRecordingForASecondSend)
{
    auto state = makeState();
    sector.clear(); // no business type: "GENEL"
    open(*state);
    QSignalSpy errors(state.get(), &VoiceCreditState::errorShown);
    awaitTask(state->toggleRecording());
    backend.reply(504, QJsonObject { { "code", "transcribe_timeout" } });
    awaitTask(state->toggleRecording());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].toString(),
        QStringLiteral("Sunucu yanıt vermedi. Bağlantınızı kontrol edip tekrar deneyin."));
    EXPECT_EQ(state->errorMessage(), errors[0][0].toString());
    // Processing has to end on a failure, otherwise the screen would stay busy and the kept
    // recording could not be sent again.
    EXPECT_FALSE(state->isProcessing());
    ASSERT_TRUE(state->canResend());
    // A copy, because the state lets go of its recording once the second send succeeds and the
    // path is still needed below. The ASSERT above makes the dereference valid.
    const QString kept = *state->lastRecording();
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_TRUE(reviews.isEmpty());

    // "Kaydı tekrar gönder": the same file, with the parse and the sector.
    backend.reply(200,
        transcriptReply(QStringLiteral("Ayşe 3 ekmek 10 lira"), lines("Ayşe", "Ekmek", 3, 10)));
    awaitTask(state->processRecording(kept));
    ASSERT_EQ(backend.calls.size(), 2);
    // Equal base64 text in both bodies shows that the kept file went out again unchanged.
    EXPECT_EQ(sentBody(1).value("audioBase64"), sentBody(0).value("audioBase64"));
    EXPECT_EQ(sentBody(1).value("businessSector").toString(), QStringLiteral("GENEL"));
    EXPECT_FALSE(state->canResend());
    EXPECT_FALSE(QFileInfo::exists(kept));
    EXPECT_TRUE(state->errorMessage().isEmpty());
    ASSERT_EQ(reviews.size(), 1);

    // Back from the review without a save: the transcript stays and "BİTİR" parses it again,
    // through the parse function, not the transcription's parse.
    state->reviewAnswered(QVariant());
    EXPECT_FALSE(state->isProcessing());
    EXPECT_EQ(state->transcript(), QStringLiteral("Ayşe 3 ekmek 10 lira"));
    EXPECT_FALSE(state->canResend());
    // Quantity 4 instead of the earlier 3 tells the new parse from the old one: were the first
    // parse used again, the last check would find 3.
    backend.reply(200, lines("Ayşe", "Ekmek", 4, 10));
    awaitTask(state->finishEntry());
    ASSERT_EQ(backend.calls.size(), 3);
    EXPECT_EQ(backend.calls[2].name, QStringLiteral("parse-voice-ledger"));
    ASSERT_EQ(reviews.size(), 2);
    EXPECT_DOUBLE_EQ(parseOf(reviews[1].second).items[0].quantity, 4);
}

// Each row scripts what the recording and the backend give and states the outcome. A well-formed
// parse without lines falls back to the local rules, while a malformed one ends in an error.
TEST_F(VoiceCreditStateTest, WhatTheRecordingGivesDecidesWhatIsRead)
{
    struct Case
    {
        const char *what;
        QByteArray recorded;
        std::function<void(ScriptedFunctions &)> script;
        // Matched by its beginning only, since the processing error goes on with a detail that the
        // table does not repeat.
        const char *error; // the message shown, or none when the review opens
        // Backend calls after the warm-up: 0 if nothing is sent, 1 for the transcription alone, 2
        // if the parse function is asked too.
        int calls;
        // Looked at only when the review opens; rows with an error leave it at 0.
        double quantity; // the review's first line
    };
    const Case cases[] = {
        { "a recording of zero bytes is not sent", QByteArray(), [](ScriptedFunctions &) {},
            "Kayıt alınamadı. Lütfen tekrar deneyin.", 0, 0 },
        { "no parse in the reply: the parse function reads the transcript", "aac",
            [](ScriptedFunctions &b) {
                // Two replies in the order they are used: first the transcription without a parse,
                // then the parse function's own answer.
                b.reply(200, transcriptReply(QStringLiteral("Ali 5 simit 10 lira")));
                b.reply(200, lines("Ali", "Simit", 5, 10));
            },
            nullptr, 2, 5 },
        { "the server's parse has no line: the rules read the transcript", "aac",
            [](ScriptedFunctions &b) {
                // Only one reply is scripted and one call expected, so the quantity 3 can come
                // only from rules that read the text locally.
                b.reply(200,
                    transcriptReply(QStringLiteral("3 ekmek tanesi 10 lira"),
                        QJsonObject { { "items", QJsonArray {} } }));
            },
            nullptr, 1, 3 },
        { "neither the server nor the rules find a line", "aac",
            [](ScriptedFunctions &b) {
                b.reply(200,
                    transcriptReply(
                        QStringLiteral("merhaba"), QJsonObject { { "items", QJsonArray {} } }));
            },
            "Hiçbir ürün tanınamadı. Lütfen tekrar söyleyin.", 1, 0 },
        { "a parse of another form", "aac",
            [](ScriptedFunctions &b) {
                // "items" is a number, so the parse is refused as a whole. The rules are not
                // tried, although the transcript itself arrived.
                b.reply(200,
                    transcriptReply(QStringLiteral("merhaba"), QJsonObject { { "items", 3 } }));
            },
            "İşlem hatası: ", 1, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is shared by all rows, so replies, calls and reviews left by one row would
        // be counted in the next.
        backend.answers.clear();
        backend.calls.clear();
        reviews.clear();
        microphone->recorded = c.recorded;
        auto state = makeState();
        open(*state);
        QSignalSpy errors(state.get(), &VoiceCreditState::errorShown);
        // Scripted after the screen is open, so that the warm-up call cannot use up a reply meant
        // for the recording.
        c.script(backend);
        awaitTask(state->toggleRecording());
        awaitTask(state->toggleRecording());
        EXPECT_EQ(backend.calls.size(), c.calls);
        EXPECT_FALSE(state->isRecording());
        if (c.error) {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0][0].toString().startsWith(QString::fromUtf8(c.error)))
                << errors[0][0].toString();
            EXPECT_TRUE(reviews.isEmpty());
            EXPECT_FALSE(state->isProcessing());
        } else {
            EXPECT_EQ(errors.size(), 0);
            ASSERT_EQ(reviews.size(), 1);
            // value(0) gives a default item when the list is empty, so a missing line fails the
            // check instead of crashing the test.
            EXPECT_DOUBLE_EQ(parseOf(reviews[0].second).items.value(0).quantity, c.quantity);
        }
    }
}

// An import goes through two calls, one for the text and one for its parse, because the first does
// not ask for a parse. The user's own file must survive both success and failure.
TEST_F(VoiceCreditStateTest, APickedFileIsTranscribedWithoutAParseThenParsed)
{
    auto state = makeState(false); // this computer cannot record; the import still works
    open(*state);
    EXPECT_FALSE(state->recordingAvailable());
    EXPECT_FALSE(state->hasPermission());
    EXPECT_EQ(state->hint(), QStringLiteral("Bu bilgisayarda ses kaydı kullanılamıyor"));
    QSignalSpy notices(state.get(), &VoiceCreditState::infoShown);
    const QString picked = audioFile();
    // 75.6 seconds lose their fraction: 75 = 60 + 15, hence "1 dk 15 sn" in the notice.
    backend.reply(200, transcriptReply(QStringLiteral("Veli 2 çay 5 lira"), std::nullopt, 75.6));
    backend.reply(200, lines("Veli", "Çay", 2, 5));
    awaitTask(state->importAudioFile(picked));
    ASSERT_EQ(backend.calls.size(), 2);
    EXPECT_FALSE(sentBody(0).contains("ayristir"));
    EXPECT_FALSE(sentBody(0).contains("businessSector"));
    // Only the file's name is sent, not the folder it lies in.
    EXPECT_EQ(sentBody(0).value("dosyaAdi").toString(), QStringLiteral("secilen.wav"));
    EXPECT_EQ(backend.calls[1].name, QStringLiteral("parse-voice-ledger"));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("1 dk 15 sn kayıt çözümlendi"));
    ASSERT_EQ(reviews.size(), 1);
    // The picked file is the user's: it is neither deleted nor kept for a second send.
    EXPECT_TRUE(QFileInfo::exists(picked));
    // Ends the processing that lasts while the review is open, so the check after the failed
    // import below speaks for that import alone.
    state->reviewAnswered(QVariant());

    // A failed transcription of a picked file keeps nothing.
    backend.reply(500, QJsonObject {});
    awaitTask(state->importAudioFile(picked));
    EXPECT_FALSE(state->canResend());
    EXPECT_FALSE(state->isProcessing());
    EXPECT_EQ(state->errorMessage(), QStringLiteral("Ses dosyası çözümlenemedi"));
    // The two sides of the border: 59 has no minute part, while 60 shows its zero seconds.
    EXPECT_EQ(VoiceCreditState::durationText(59), QStringLiteral("59 sn"));
    EXPECT_EQ(VoiceCreditState::durationText(60), QStringLiteral("1 dk 0 sn"));
}

TEST_F(VoiceCreditStateTest, APickedFileWhileRecordingDiscardsTheRecording)
{
    auto state = makeState();
    open(*state);
    awaitTask(state->toggleRecording());
    ASSERT_TRUE(state->isRecording());
    // Both replies belong to the import. The dropped recording asks for none, or it would take the
    // first and leave the parse call without one.
    backend.reply(200, transcriptReply(QStringLiteral("Veli 2 çay 5 lira")));
    backend.reply(200, lines("Veli", "Çay", 2, 5));
    awaitTask(state->importAudioFile(audioFile()));
    EXPECT_FALSE(state->isRecording());
    EXPECT_EQ(microphone->cancels, 1);
    EXPECT_EQ(microphone->stops, 0); // never processed
    ASSERT_EQ(reviews.size(), 1);
    EXPECT_EQ(parseOf(reviews[0].second).items[0].productName, QStringLiteral("Çay"));
}

// Two ways for an answer to come too late: a newer flow has begun, or the screen has closed. In
// both the older flow still runs to its end and must leave the transcript, the errors and the
// reviews alone.
TEST_F(VoiceCreditStateTest, AnAnswerOvertakenByANewerFlowOrTheClosingChangesNothing)
{
    auto state = makeState();
    open(*state);
    awaitTask(state->toggleRecording());
    // The recording's transcription hangs; meanwhile a picked file is read.
    backend.held = 1;
    backend.reply(
        200, transcriptReply(QStringLiteral("Eski 9 su 1 lira"), lines("Eski", "Su", 9, 1)));
    // Not awaited here. A QCoro task starts running when it is called, so it is already under way
    // and waits at the gate while the test goes on.
    auto late = state->toggleRecording();
    ASSERT_TRUE(state->isProcessing());
    backend.reply(200, transcriptReply(QStringLiteral("Yeni 2 çay 5 lira")));
    backend.reply(200, lines("Yeni", "Çay", 2, 5));
    awaitTask(state->importAudioFile(audioFile()));
    ASSERT_EQ(reviews.size(), 1);
    backend.open();
    // Waits until the late flow has run out completely. Checking right after the gate opens could
    // miss something it does a moment later.
    awaitTask(std::move(late));
    // The late answer opened no second review and left the newer transcript.
    EXPECT_EQ(reviews.size(), 1);
    EXPECT_EQ(state->transcript(), QStringLiteral("Yeni 2 çay 5 lira"));
    EXPECT_EQ(parseOf(reviews[0].second).items[0].productName, QStringLiteral("Çay"));
    state->reviewAnswered(QVariant());

    // Closed while a transcription runs: its answer shows nothing and opens no review.
    backend.held = 1;
    backend.reply(
        200, transcriptReply(QStringLiteral("Geç 1 su 1 lira"), lines("Geç", "Su", 1, 1)));
    QSignalSpy errors(state.get(), &VoiceCreditState::errorShown);
    auto afterClose = state->importAudioFile(audioFile());
    // The order matters: close comes while the answer is still held, and only then does the gate
    // open.
    state->close();
    backend.open();
    awaitTask(std::move(afterClose));
    EXPECT_EQ(reviews.size(), 1);
    EXPECT_EQ(errors.size(), 0);
    EXPECT_EQ(state->transcript(), QStringLiteral("Yeni 2 çay 5 lira"));
}

TEST_F(VoiceCreditStateTest, TheRecordingLimitStopsAndProcessesLikeAStop)
{
    auto state = makeState();
    open(*state);
    awaitTask(state->toggleRecording());
    backend.reply(
        200, transcriptReply(QStringLiteral("Ali 5 simit 10 lira"), lines("Ali", "Simit", 5, 10)));
    clock.advance(VoiceRecorder::limitMs);
    // The limit starts the processing by itself and the test has no task to await, so it lets
    // events run until the review appears.
    ASSERT_TRUE(settleUntil([&] { return !reviews.isEmpty(); }));
    EXPECT_FALSE(state->isRecording());
    // Exactly one stop: the recording was finished and read like one ended by hand.
    EXPECT_EQ(microphone->stops, 1);
}

TEST_F(VoiceCreditStateTest, PermissionAutoStartAndTheTextChecks)
{
    {
        // Set before the screen opens, since opening checks the permission and, with auto start
        // on, would begin to record.
        microphone->permitted = false;
        auto refused = makeState();
        refused->setAutoStart(true);
        open(*refused);
        EXPECT_FALSE(refused->hasPermission());
        EXPECT_FALSE(refused->isRecording());
        EXPECT_TRUE(refused->errorMessage().startsWith(QStringLiteral("Mikrofon izni verilmedi.")));
        refused->tapRecord(); // the disabled button does nothing
        EXPECT_EQ(microphone->starts, 0);
        refused->clearError();
        EXPECT_TRUE(refused->errorMessage().isEmpty());
    }
    microphone->permitted = true;
    auto state = makeState();
    state->setAutoStart(true);
    open(*state);
    EXPECT_TRUE(state->isRecording()); // without a tap
    EXPECT_EQ(state->title(), QStringLiteral("Sesli Veresiye Kaydı"));
    // The scale runs from -50 to 0 dBFS, so -25 lies halfway: (-25 + 50) / 50 = 0.5.
    microphone->report(-25);
    EXPECT_DOUBLE_EQ(state->level(), 0.5);
    // A new recording empties the transcript, the error and the kept recording.
    backend.reply(500, QJsonObject {});
    awaitTask(state->toggleRecording());
    ASSERT_TRUE(state->canResend());
    awaitTask(state->toggleRecording());
    EXPECT_TRUE(state->isRecording());
    EXPECT_FALSE(state->canResend());
    EXPECT_TRUE(state->errorMessage().isEmpty());
    EXPECT_DOUBLE_EQ(state->level(), 0);
    // Only ends the recording. No reply is scripted and the outcome is not checked; the spy below
    // is made afterwards so that it counts no message from this stop.
    awaitTask(state->toggleRecording());

    // Blanks only and "BİTİR": nothing is sent.
    QSignalSpy errors(state.get(), &VoiceCreditState::errorShown);
    backend.calls.clear();
    state->clearTranscript();
    awaitTask(state->finishEntry());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].toString(), QStringLiteral("Henüz hiçbir şey söylemediniz"));
    EXPECT_TRUE(backend.calls.isEmpty());
    EXPECT_FALSE(state->isProcessing());
}

TEST_F(VoiceCreditStateTest, ASecondTapWhileTheRecordingStopsStartsNothing)
{
    // Kept under its own type because the fixture's pointer is to FakeMicrophone, which does not
    // show the gate. It replaces the microphone before makeState reads it.
    auto slow = std::make_shared<SlowMicrophone>();
    microphone = slow;
    auto state = makeState();
    open(*state);
    state->tapRecord();
    ASSERT_TRUE(settleUntil([&] { return state->isRecording(); }));
    backend.reply(
        200, transcriptReply(QStringLiteral("Ali 5 simit 10 lira"), lines("Ali", "Simit", 5, 10)));
    state->tapRecord(); // "DURDUR"
    state->tapRecord(); // pressed again while the file is being finished
    // Lets pending events run, so that a recording wrongly started by the second tap would show up
    // in the count.
    settleRounds();
    EXPECT_EQ(slow->starts, 1);
    slow->gate.setObjectName(QStringLiteral("done"));
    ASSERT_TRUE(settleUntil([&] { return !reviews.isEmpty(); }));
    // Counted once more after the file is finished: the second tap must not be remembered and
    // carried out late.
    EXPECT_EQ(slow->starts, 1);
    EXPECT_FALSE(state->isRecording());
}

TEST_F(VoiceCreditStateTest, TheWidgetsStopEndsTheRecordingOfTheOpenScreen)
{
    auto state = makeState();
    open(*state);
    awaitTask(state->toggleRecording());
    backend.reply(
        200, transcriptReply(QStringLiteral("Ali 5 simit 10 lira"), lines("Ali", "Simit", 5, 10)));
    // The widget reaches the open screen through one instance shared by the whole process. Its
    // stop returns true after the screen's handler has finished, so the review can be checked
    // right away.
    EXPECT_TRUE(awaitTask(VoiceWidgetRecorder::instance().stop()));
    EXPECT_FALSE(state->isRecording());
    EXPECT_EQ(reviews.size(), 1);
    // Destroying the state has to take its handler out of the shared instance, or the next stop
    // would call into a screen that no longer exists.
    state.reset();
    // A closed screen no longer answers the widget, even with the flag left on.
    VoiceWidgetRecorder::instance().setRecording(true);
    EXPECT_FALSE(awaitTask(VoiceWidgetRecorder::instance().stop()));
}

} // namespace
} // namespace kp::test
