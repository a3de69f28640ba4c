#include "backend_client/error_reporter.h"
#include "backend_client/recent_error_log.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/preferences.h"
#include "fake_backend.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::FakeBackend;

namespace {

class ErrorReporterTest : public ::testing::Test
{
protected:
    ErrorReporter &makeReporter()
    {
        reporter = std::make_unique<ErrorReporter>(
            clock, [this]() -> Preferences & { return prefs; }, [this] { return &backend; });
        return *reporter;
    }
    QJsonArray stored() const
    {
        return QJsonDocument::fromJson(prefs.string(ErrorReporter::kStoreKey).toUtf8()).array();
    }
    // Lets queued calls and finished coroutines run.
    static void settle() { QCoreApplication::processEvents(); }

    FakeClock clock;
    MemoryPreferences prefs;
    FakeBackend backend;
    std::unique_ptr<ErrorReporter> reporter;
};

TEST_F(ErrorReporterTest, RepeatsFoldIntoOneRecordAndAreStoredAtOnce)
{
    ErrorReporter &r = makeReporter();
    r.installHooks();
    for (int i = 0; i < 3; ++i)
        r.report("[SYNC] Yükleme: StateError: kuyruk dolu");
    ASSERT_EQ(r.queue().size(), 1);
    EXPECT_EQ(r.queue().first()->repeat, 3);
    // Stored after every change, so a crash right now loses nothing.
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored().first().toObject().value("tekrar").toInt(), 3);
}

TEST_F(ErrorReporterTest, TheFiftyFirstRecordDropsTheOldest)
{
    ErrorReporter &r = makeReporter();
    r.installHooks();
    for (int i = 0; i < 51; ++i)
        r.report(QStringLiteral("[KAYIT] Hata %1: x")
                     .arg(QChar(u'A' + i % 26) + QString::number(i / 26)));
    ASSERT_EQ(r.queue().size(), 50);
    EXPECT_EQ(r.queue().first()->source, "[KAYIT] Hata B0");
    EXPECT_EQ(r.queue().last()->source, "[KAYIT] Hata Y1");
    EXPECT_EQ(stored().size(), 50);
}

TEST_F(ErrorReporterTest, NetworkNoiseIsDropped)
{
    ErrorReporter &r = makeReporter();
    r.installHooks();
    r.report("[SYNC] Bağlantı: SocketException: Connection refused");
    r.report("[SYNC] Yükleme başarısız", QStringLiteral("ClientException: Connection refused"));
    r.report("[SYNC] Yükleme başarısız", QStringLiteral("Failed host lookup: 'x.co'"));
    EXPECT_TRUE(r.queue().isEmpty());
    EXPECT_FALSE(prefs.contains(ErrorReporter::kStoreKey));
    EXPECT_FALSE(ErrorReporter::isNetworkNoise("connection refused", {})); // exact case only
}

TEST_F(ErrorReporterTest, SendsFiveSecondsAfterTheFirstRecordWithoutRestartingTheTimer)
{
    backend.signIn();
    ErrorReporter &r = makeReporter();
    r.installHooks();
    clock.advance(5000); // the flush of the install finds an empty queue
    r.report("[A] bir: x"); // 0 s: starts the timer
    clock.advance(3000);
    r.report("[B] iki: y"); // 3 s: the pending timer stays as it is
    clock.advance(1000);
    r.report("[C] üç: z"); // 4 s
    clock.advance(999);
    settle();
    EXPECT_TRUE(backend.calls.isEmpty());
    clock.advance(1); // 5 s
    settle();
    ASSERT_EQ(backend.calls.size(), 1);
    EXPECT_EQ(backend.calls.first().first, "hata_kaydet");
    const QJsonArray sent = backend.calls.first().second.value("p_kayitlar").toArray();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent.at(0).toObject().value("kaynak").toString(), "[A] bir");
    EXPECT_EQ(sent.at(2).toObject().value("kaynak").toString(), "[C] üç");
    EXPECT_TRUE(r.queue().isEmpty());
    EXPECT_FALSE(prefs.contains(ErrorReporter::kStoreKey));
    EXPECT_FALSE(r.hasPendingFlush());

    // The next record after the send starts a timer of its own.
    clock.advance(2000);
    r.report("[D] dört: w");
    clock.advance(4999);
    settle();
    EXPECT_EQ(backend.calls.size(), 1);
    clock.advance(1);
    settle();
    EXPECT_EQ(backend.calls.size(), 2);
}

TEST_F(ErrorReporterTest, AStreamOfFailuresIsSentEveryFiveSeconds)
{
    backend.signIn();
    ErrorReporter &r = makeReporter();
    r.installHooks();
    clock.advance(5000);
    for (int i = 0; i < 20; ++i) {
        r.report(QStringLiteral("[S%1] akış: x").arg(i));
        clock.advance(1000);
        settle();
    }
    // Records at 0..19 s: sends at 5, 10, 15 and 20 s, none postponed by the next record.
    EXPECT_EQ(backend.calls.size(), 4);
}

TEST_F(ErrorReporterTest, NothingIsSentWhileSignedOut)
{
    ErrorReporter &r = makeReporter();
    r.installHooks();
    r.report("[A] bir: x");
    clock.advance(60000);
    settle();
    EXPECT_TRUE(backend.calls.isEmpty());
    EXPECT_EQ(r.queue().size(), 1);
    EXPECT_EQ(stored().size(), 1);
}

TEST_F(ErrorReporterTest, ARepeatAfterASendIsCountedForAnHour)
{
    backend.signIn();
    ErrorReporter &r = makeReporter();
    r.installHooks();
    r.report("[A] bir: x");
    clock.advance(5000);
    settle();
    ASSERT_EQ(backend.calls.size(), 1);

    clock.advance(10 * 60 * 1000);
    r.report("[A] bir: x");
    r.report("[A] bir: x");
    EXPECT_TRUE(r.queue().isEmpty()) << "counted, not queued";

    clock.advance(60 * 60 * 1000);
    r.report("[A] bir: x");
    ASSERT_EQ(r.queue().size(), 1);
    EXPECT_EQ(r.queue().first()->repeat, 3); // this one and the two counted
}

TEST_F(ErrorReporterTest, AFailedOrSlowSendKeepsTheRecords)
{
    backend.signIn();
    ErrorReporter &r = makeReporter();
    r.installHooks();
    backend.answer = FakeBackend::Answer::Fail;
    r.report("[A] bir: x");
    clock.advance(5000);
    settle();
    EXPECT_EQ(backend.calls.size(), 1);
    EXPECT_EQ(r.queue().size(), 1);
    EXPECT_FALSE(r.isFlushing());
    EXPECT_FALSE(r.hasPendingFlush()) << "no retry timer after a failure";

    backend.answer = FakeBackend::Answer::Hold;
    r.report("[B] iki: y");
    clock.advance(5000);
    settle();
    ASSERT_EQ(backend.calls.size(), 2);
    EXPECT_TRUE(r.isFlushing());
    r.report("[C] üç: z"); // arrives during the flush
    clock.advance(10000);
    settle();
    EXPECT_FALSE(r.isFlushing()) << "the 10 s limit ends the send";
    EXPECT_EQ(r.queue().size(), 3);
    EXPECT_EQ(stored().size(), 3);
    backend.release(); // a late answer changes nothing
    settle();
    EXPECT_EQ(r.queue().size(), 3);
}

TEST_F(ErrorReporterTest, ASuccessfulFlushRemovesOnlyWhatItSent)
{
    backend.signIn();
    backend.answer = FakeBackend::Answer::Hold;
    ErrorReporter &r = makeReporter();
    r.installHooks();
    r.report("[A] bir: x");
    clock.advance(5000);
    settle();
    r.report("[B] iki: y");
    backend.release();
    settle();
    ASSERT_EQ(r.queue().size(), 1);
    EXPECT_EQ(r.queue().first()->source, "[B] iki");
    EXPECT_EQ(stored().size(), 1);
}

TEST_F(ErrorReporterTest, LoadingKeepsStoredRecordsFirstAndTrimsTheOldest)
{
    // Two stored records; then, before loading, one new failure and a repeat of a stored one.
    ErrorReporter seed(
        clock, [this]() -> Preferences & { return prefs; }, [] { return nullptr; });
    seed.loadPersisted();
    seed.report("[ESKI] bir: x");
    seed.report("[ESKI] iki: y");
    ASSERT_EQ(stored().size(), 2);

    ErrorReporter &r = makeReporter();
    r.report("[YENI] üç: z");
    r.report("[ESKI] iki: y");
    EXPECT_EQ(stored().size(), 2) << "nothing is written before the stored queue is loaded";
    clock.advance(5000);
    EXPECT_EQ(stored().size(), 2) << "nor flushed";

    r.installHooks();
    ASSERT_EQ(r.queue().size(), 3);
    EXPECT_EQ(r.queue().at(0)->source, "[ESKI] bir");
    EXPECT_EQ(r.queue().at(1)->source, "[ESKI] iki");
    EXPECT_EQ(r.queue().at(1)->repeat, 2);
    EXPECT_EQ(r.queue().at(2)->source, "[YENI] üç");
    EXPECT_EQ(stored().size(), 3);
}

TEST_F(ErrorReporterTest, LoadingTrimsToFiftyFromTheOldest)
{
    QByteArray text = "[";
    for (int i = 0; i < 55; ++i) {
        ErrorRecord rec = buildErrorRecord(QStringLiteral("[S%1] x: y").arg(i), {}, {},
            { clock.now(), std::nullopt, HataSeviyesi::hata });
        text += (i ? "," : "") + rec.toOrderedJson();
    }
    prefs.setValue(ErrorReporter::kStoreKey, QString::fromUtf8(text + "]"));
    ErrorReporter &r = makeReporter();
    r.installHooks();
    ASSERT_EQ(r.queue().size(), 50);
    EXPECT_EQ(r.queue().first()->source, "[S5] x");
    EXPECT_EQ(r.queue().last()->source, "[S54] x");
}

TEST_F(ErrorReporterTest, AnUndecodableStoredQueueCountsAsEmpty)
{
    prefs.setValue(ErrorReporter::kStoreKey, QStringLiteral("{bozuk"));
    backend.signIn();
    ErrorReporter &r = makeReporter();
    r.installHooks();
    EXPECT_TRUE(r.isLoaded());
    EXPECT_TRUE(r.queue().isEmpty());
    EXPECT_TRUE(r.hasPendingFlush()) << "start-up goes on";
    r.report("[A] bir: x");
    clock.advance(5000);
    settle();
    EXPECT_EQ(backend.calls.size(), 1);
}

TEST_F(ErrorReporterTest, ASignInFlushesWaitingRecords)
{
    ErrorReporter &r = makeReporter();
    r.installHooks();
    r.report("[A] bir: x");
    clock.advance(5000);
    settle();
    EXPECT_TRUE(backend.calls.isEmpty());
    backend.signIn();
    clock.advance(5000);
    settle();
    EXPECT_EQ(backend.calls.size(), 1);
}

TEST_F(ErrorReporterTest, LogErrorReachesTheReporterAndTheCrashCapture)
{
    ErrorReporter &r = makeReporter();
    QStringList captured;
    r.setCrashCapture(
        [&](const QString &message, const QVariant &, const QString &, const QString &fingerprint,
            HataSeviyesi) { captured << message + "#" + fingerprint.left(4); });
    r.installHooks();
    logError(QStringLiteral("❌ [STORAGE] Yükleme hatası: disk dolu"), QStringLiteral("IOError"));
    logError(QStringLiteral("❌ [STORAGE] Yükleme hatası: disk dolu"), QStringLiteral("IOError"));
    r.report("[X] sessiz: y", {}, {}, { false, HataSeviyesi::uyari });
    ASSERT_EQ(r.queue().size(), 2);
    EXPECT_EQ(r.queue().first()->source, "[STORAGE] Yükleme hatası");
    EXPECT_EQ(r.queue().first()->repeat, 2);
    EXPECT_EQ(r.queue().last()->severity, "uyari");
    EXPECT_EQ(captured.size(), 1) << "repeats and uncaptured reports skip the crash reporter";
    reporter.reset();
    logError(QStringLiteral("after the reporter is gone")); // must not crash
}

TEST_F(ErrorReporterTest, ReportsFromOtherThreadsArriveOnTheOwnThread)
{
    ErrorReporter &r = makeReporter();
    r.installHooks();
    std::thread worker([] { logError(QStringLiteral("[DB] Sorgu: başarısız")); });
    worker.join();
    EXPECT_TRUE(r.queue().isEmpty());
    settle();
    ASSERT_EQ(r.queue().size(), 1);
}

TEST(RecentErrorLog, KeepsTheNewestHundred)
{
    RecentErrorLog log;
    for (int i = 0; i < 105; ++i)
        log.add({ QString::number(i), {}, QStringLiteral("ctx"), std::nullopt, ErrorSeverity::error,
            QDateTime::currentDateTime() });
    ASSERT_EQ(log.entries().size(), 100);
    EXPECT_EQ(log.entries().first().error, "5");
    const QJsonObject json = log.entries().last().toJson();
    EXPECT_EQ(json.value("severity").toString(), "error");
    EXPECT_TRUE(json.value("extras").isNull());
    EXPECT_EQ(json.value("context").toString(), "ctx");
}

TEST(RecentErrorLog, RecordingAlsoReportsToTheErrorLog)
{
    auto prefs = std::make_shared<MemoryPreferences>();
    Preferences::setInstance(prefs);
    FakeClock clock;
    recordRecentError(QStringLiteral("StateError: kanal kapandı"), QStringLiteral("#0 f"),
        QStringLiteral("RealtimeSyncService.syncNow"), clock);
    ASSERT_FALSE(RecentErrorLog::instance().entries().isEmpty());
    EXPECT_EQ(RecentErrorLog::instance().entries().last().context, "RealtimeSyncService.syncNow");
    const auto &queue = ErrorReporter::instance().queue();
    ASSERT_FALSE(queue.isEmpty());
    EXPECT_EQ(queue.last()->source, "RealtimeSyncService.syncNow");
    EXPECT_EQ(queue.last()->errorType, QStringLiteral("StateError"));
    Preferences::setInstance(nullptr);
}

} // namespace
