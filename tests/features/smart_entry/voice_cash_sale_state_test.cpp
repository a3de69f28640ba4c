// The spoken cash sale screen's state over a fake microphone, scripted AI replies and a real
// ledger: a spoken sale is recorded, transcribed, recognised and queued; three queued sales are
// saved as three cash sales; and the failures on the way keep what the user said.

#include "features/smart_entry/voice_cash_sale_state.h"

#include "core/number_format.h"
#include "core/preferences.h"
#include "features/ledger/ledger_fixture.h"
#include "features/ledger/transaction_repository.h"
#include "features/smart_entry/audio_capture_device.h"
#include "features/smart_entry/program_microphone.h"
#include "features/smart_entry/transcription_service.h"
#include "features/smart_entry/voice_ledger_parser.h"
#include "scripted_functions.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "support/settle.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kp::test {
namespace {

// Runs the spoken cash sale from microphone tap to stored sale, with the outside world handed in
// through a Ports value. The fake microphone writes its bytes to a file when stopped, one scripted
// backend answers the transcription and then the parser, and a repository on the fixture's
// database takes the sales. The first toggle starts a recording, the second stops it and carries
// the text through recognition, and only then can lines be queued and the queue saved. Tests
// change the microphone or the business between steps, and the same state sees the change. The
// last test checks the program-wide microphone factory on its own.
class SpeakingMicrophone : public AudioCaptureDevice
{
public:
    // Read anew at each permission request, so a test can refuse and then grant on the same state.
    bool permitted = true;
    // The bytes that stop() writes. Cleared, they give a file that exists but holds nothing, which
    // the state must treat as a failed recording.
    QByteArray recorded = "aac";
    // Set by start() and kept after stop(), so a test can ask whether the state deleted or kept
    // the file. Each new recording overwrites it.
    QString path;
    QCoro::Task<bool> hasPermission() override { co_return permitted; }
    // Only remembers the path. No file exists until stop() writes it, so stop() depends on an
    // earlier start().
    Result<> start(const QString &filePath) override
    {
        path = filePath;
        return Success();
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(recorded);
        const QString written = path; // a copy: co_return moves what it is given
        co_return written;
    }
    void cancel() override { }
};

// Member order matters here: the transcription service and the parser take the addresses of the
// backend and the consent store, so both must be declared before them. The ports point into the
// fixture as well, so a state built from them must not outlive the test body.
class VoiceCashSaleStateTest : public LedgerFixture
{
protected:
    void SetUp() override
    {
        // The variable belongs to the whole process, so the old value is kept for TearDown to put
        // back.
        previousTemp = qgetenv("TMPDIR");
        // On Unix Qt takes its temporary directory from TMPDIR, so files placed there land in this
        // test's own directory.
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        Preferences::setInstance(std::make_shared<MemoryPreferences>());
        addBusiness(QStringLiteral("B"));
        // The stock starts at 30, and the first test counts down from this figure.
        addProduct(QStringLiteral("p-ekmek"), QStringLiteral("B"), 30);
        // Gives the stored row the same name that the catalogue port reports for this id.
        exec(QStringLiteral("UPDATE products SET name = 'Ekmek' WHERE id = 'p-ekmek'"));
    }
    void TearDown() override
    {
        // The preferences instance is shared by the process and would otherwise carry over into
        // the next test.
        Preferences::setInstance(nullptr);
        qputenv("TMPDIR", previousTemp);
    }
    VoiceCashSaleState::Ports ports()
    {
        VoiceCashSaleState::Ports p;
        p.microphone = microphone;
        p.clock = &clock;
        p.ids = &ids;
        p.transcription = &transcription;
        p.parser = &parser;
        // Reads the member at each call rather than copying it, so a test can clear the business
        // in the middle of a run.
        p.businessId = [this] { return business; };
        p.sector = [] { return QStringLiteral("BAKKAL"); };
        p.userId = [] { return QStringLiteral("u1"); };
        // Bread is the one product on offer, which makes any other spoken name an uncatalogued
        // one.
        p.catalogue = []() -> QCoro::Task<QList<CatalogueProduct>> {
            co_return QList<CatalogueProduct> { { QStringLiteral("p-ekmek"),
                QStringLiteral("Ekmek"), QStringLiteral("adet") } };
        };
        p.writeCashSale
            = [this](CashSaleInput input) { return repo.createCashSale(std::move(input)); };
        return p;
    }
    /// One spoken sale: the transcription answers the text, the parse reply nothing (the rules read
    /// it).
    void speak(VoiceCashSaleState &state, const QString &text)
    {
        // Replies are lined up before the taps and in the order of the calls: the transcript
        // first, the parsed items second.
        backend.reply(200, QJsonObject { { "transcript", text } });
        backend.reply(200, QJsonObject { { "items", QJsonArray {} } });
        awaitTask(state.toggleRecording());
        // A failed ASSERT leaves only this helper, not the calling test, so callers check the
        // resulting state themselves.
        ASSERT_TRUE(state.isRecording());
        // The second tap stops the recording; awaiting it also covers transcription and
        // recognition, so the lines are ready on return.
        awaitTask(state.toggleRecording());
    }

    TempDir temp;
    QByteArray previousTemp;
    std::optional<QString> business = QStringLiteral("B");
    std::shared_ptr<SpeakingMicrophone> microphone = std::make_shared<SpeakingMicrophone>();
    ScriptedFunctions backend;
    FixedConsent consent { true };
    TranscriptionService transcription { &backend, &consent.store };
    VoiceLedgerParser parser { &backend, &consent.store };
    TransactionRepository repo { accessor(), clock, ids };
};

// The three sentences cover a price per piece, a price for the whole line and a product outside
// the catalogue.
TEST_F(VoiceCashSaleStateTest, ThreeSpokenSalesAreQueuedAndSavedAsThreeCashSales)
{
    VoiceCashSaleState state(ports());
    QSignalSpy successes(&state, &VoiceCashSaleState::successShown);
    QSignalSpy unknown(&state, &VoiceCashSaleState::uncataloguedShown);
    const QStringList sentences { "3 ekmek tanesi 15 lira", "2 ekmek 20 lira", "1 simit 10 lira" };
    for (const QString &sentence : sentences) {
        speak(state, sentence);
        ASSERT_TRUE(state.showingItems())
            << qPrintable(sentence) << qPrintable(state.errorMessage());
        EXPECT_EQ(state.transcript(), sentence);
        state.addToQueue();
        // Queueing must leave an empty screen, or the next sentence would mix with the lines
        // already queued.
        EXPECT_FALSE(state.showingItems());
        EXPECT_TRUE(state.transcript().isEmpty());
    }
    EXPECT_EQ(state.queuedCount(), 3);
    // The recordings were deleted once their text was in.
    EXPECT_FALSE(QFile::exists(microphone->path));

    awaitTask(state.saveQueuedSales());
    EXPECT_EQ(state.queuedCount(), 0);
    EXPECT_FALSE(state.isProcessing());
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM sales WHERE sale_number LIKE 'NAK%'")).toInt(),
        3);
    // "tanesi" makes 15 a price per piece, so the first sale is 3 × 15 = 45. In the second, 20 is
    // the price of both loaves, and the simit adds 10: 45 + 20 + 10 = 75.
    EXPECT_DOUBLE_EQ(
        scalar(QStringLiteral("SELECT SUM(total_amount) FROM sales")).toDouble(), 75.0);
    // The two bread sales take 3 and 2 from the 30 in stock. The simit has no product row here
    // whose stock could fall.
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("p-ekmek")), 25);
    ASSERT_GE(successes.size(), 4);
    EXPECT_TRUE(successes.last().at(0).toString().startsWith(QStringLiteral("3 satış kaydedildi!")))
        << qPrintable(successes.last().at(0).toString());
    // Only the simit sentence names something outside the catalogue, so the signal comes once,
    // with the name capitalised.
    ASSERT_EQ(unknown.size(), 1);
    EXPECT_EQ(unknown.first().at(0).toStringList(), QStringList { "Simit" });
}

// One state goes through all the failures in turn, so each step also shows that the one before did
// not block a new try.
TEST_F(VoiceCashSaleStateTest, FailuresOnTheWayKeepWhatWasSaid)
{
    VoiceCashSaleState state(ports());
    QSignalSpy errors(&state, &VoiceCashSaleState::errorShown);

    microphone->permitted = false;
    awaitTask(state.toggleRecording());
    EXPECT_FALSE(state.isRecording());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.last().at(0).toString(), QStringLiteral("Mikrofon izni gerekli"));

    microphone->permitted = true;
    // The recorder still returns a path here, but the file is empty. No backend reply is scripted,
    // as the recording is refused before transcription.
    microphone->recorded.clear();
    awaitTask(state.toggleRecording());
    awaitTask(state.toggleRecording());
    EXPECT_EQ(errors.last().at(0).toString(), QStringLiteral("Kayıt alınamadı, tekrar deneyin"));

    // The server's time-out: the recording stays for another try.
    microphone->recorded = "aac";
    // A single reply is enough: when transcription fails there is no text to hand to the parser.
    backend.reply(504, QJsonObject { { "code", "transcribe_timeout" } });
    awaitTask(state.toggleRecording());
    awaitTask(state.toggleRecording());
    EXPECT_EQ(state.errorMessage(),
        QStringLiteral("Sunucu yanıt vermedi. Bağlantınızı kontrol edip tekrar deneyin."));
    EXPECT_TRUE(QFile::exists(microphone->path));

    // Nothing readable: the transcript stays for "Ürünleri Tanı".
    speak(state, QStringLiteral("merhaba"));
    EXPECT_FALSE(state.showingItems());
    EXPECT_EQ(state.transcript(), QStringLiteral("merhaba"));
    EXPECT_EQ(errors.last().at(0).toString(),
        QStringLiteral("Hiçbir ürün tanınamadı. Lütfen tekrar söyleyin."));

    // Queueing without a business keeps the lines; saving an empty queue says so.
    speak(state, QStringLiteral("2 ekmek 20 lira"));
    business.reset();
    state.addToQueue();
    EXPECT_EQ(errors.last().at(0).toString(), QStringLiteral("İşletme seçilmedi"));
    EXPECT_TRUE(state.showingItems());
    // With the business back, the refusal that follows can only come from the empty queue.
    business = QStringLiteral("B");
    awaitTask(state.saveQueuedSales());
    EXPECT_EQ(errors.last().at(0).toString(), QStringLiteral("Kaydedilecek satış yok"));
    // None of the failures above may leave a sale behind.
    EXPECT_EQ(count(QStringLiteral("sales")), 0);
}

TEST_F(VoiceCashSaleStateTest, TheScreenShowsWholeQuantitiesAndWritesWhatWasSaid)
{
    VoiceCashSaleState state(ports());
    // An AI line whose read total (99) disagrees with 1.5 × 12: the screen and the sale both use
    // quantity × price.
    backend.reply(200, QJsonObject { { "transcript", "bir buçuk kilo peynir" } });
    backend.reply(200,
        QJsonObject { { "items",
            QJsonArray { QJsonObject { { "quantity", 1.5 }, { "productName", "Peynir" },
                { "unit", "kg" }, { "unitPrice", 12 }, { "totalPrice", 99 } } } } });
    awaitTask(state.toggleRecording());
    awaitTask(state.toggleRecording());
    ASSERT_TRUE(state.showingItems()) << qPrintable(state.errorMessage());
    const QVariantMap row = state.itemRows().value(0).toMap();
    // The quantity text cuts 1.5 down to 1, while the total is still worked out from the full 1.5
    // × 12 = 18. The row is for reading only and must not feed the sale.
    EXPECT_EQ(row.value("quantityText").toString(), QStringLiteral("1"));
    EXPECT_EQ(row.value("name").toString(), QStringLiteral("Peynir"));
    EXPECT_TRUE(row.value("priceText").toString().endsWith(QStringLiteral(" x 1")))
        << qPrintable(row.value("priceText").toString());
    EXPECT_EQ(row.value("totalText").toString(), formatMoney(18));
    EXPECT_EQ(state.itemsTotalText(), QStringLiteral("Toplam: ") + formatMoney(18));

    state.addToQueue();
    ASSERT_EQ(state.queueRows().size(), 1);
    const QVariantMap queued = state.queueRows().first().toMap();
    EXPECT_EQ(queued.value("names").toString(), QStringLiteral("Peynir"));
    EXPECT_EQ(queued.value("totalText").toString(), formatMoney(18));
    EXPECT_EQ(queued.value("timeText").toString(),
        state.queue().sales().first().createdAt.toString(QStringLiteral("HH:mm")));
    EXPECT_EQ(state.waitingText(), QStringLiteral("1 satış bekliyor"));
    awaitTask(state.saveQueuedSales());
    // The stored quantity is the spoken 1.5, not the 1 shown on the screen.
    EXPECT_DOUBLE_EQ(
        scalar(QStringLiteral("SELECT SUM(quantity) FROM sale_items")).toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT total_amount FROM sales")).toDouble(), 18.0);
}

TEST_F(VoiceCashSaleStateTest, TheMicrophoneAnswersTapsOnlyOnceThePermissionIsIn)
{
    VoiceCashSaleState state(ports());
    EXPECT_TRUE(state.recordingAvailable());
    EXPECT_EQ(state.microphoneText(), QStringLiteral("Ses servisi başlatılıyor..."));
    // Unlike toggleRecording(), a tap depends on the permission answer that start() fetches.
    state.tapMicrophone(); // before the answer: nothing
    EXPECT_FALSE(state.isRecording());

    microphone->permitted = false;
    awaitTask(state.start());
    EXPECT_FALSE(state.hasPermission());
    EXPECT_TRUE(state.errorMessage().startsWith(QStringLiteral("Mikrofon izni verilmedi.")));
    state.tapMicrophone();
    EXPECT_FALSE(state.isRecording());

    microphone->permitted = true;
    VoiceCashSaleState granted(ports());
    awaitTask(granted.start());
    EXPECT_TRUE(granted.hasPermission());
    EXPECT_EQ(granted.microphoneText(), QStringLiteral("Kayıt başlatmak için dokunun"));
    granted.tapMicrophone();
    // A tap gives the test nothing to await, so it waits until the recording has begun.
    ASSERT_TRUE(settleUntil([&] { return granted.isRecording(); }));
    EXPECT_EQ(
        granted.microphoneText(), QStringLiteral("Dinliyorum...\nBitirmek için tekrar dokunun"));
}

TEST_F(VoiceCashSaleStateTest, WithoutARecordingSeamTheScreenSaysSoAndNeverRecords)
{
    auto p = ports();
    // A null microphone is how the ports say that recording is not available; start() and a tap
    // must both cope with it.
    p.microphone = nullptr;
    VoiceCashSaleState state(std::move(p));
    awaitTask(state.start());
    EXPECT_FALSE(state.recordingAvailable());
    EXPECT_EQ(state.microphoneText(), QStringLiteral("Bu bilgisayarda ses kaydı kullanılamıyor"));
    state.tapMicrophone();
    EXPECT_FALSE(state.isRecording());
}

TEST(ProgramMicrophone, TheProgramRecordsOnlyWhereTheComputerOffersVoiceAndTestsPutInTheirOwn)
{
    // This suite runs on Linux, which has no recording seam.
    EXPECT_EQ(programMicrophone(), nullptr);
    auto mine = std::make_shared<SpeakingMicrophone>();
    // The factory holds a shared pointer to the same object, so the program must hand back exactly
    // this microphone.
    setProgramMicrophoneFactory([mine] { return mine; });
    EXPECT_EQ(programMicrophone(), mine);
    // An empty factory restores the default, so the fake does not stay behind for later tests in
    // the process.
    setProgramMicrophoneFactory({});
    EXPECT_EQ(programMicrophone(), nullptr);
}

} // namespace
} // namespace kp::test
