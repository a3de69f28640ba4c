// The voice recorder over a fake sound device and a fake clock: one recording at a time, a stop
// without a recording, files that hold nothing, the level scale, the file name and the
// 13-minute limit; and the widget's stop.

#include "fake_microphone.h"

#include "features/smart_entry/voice_recorder.h"

#include "core/clock.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace kp::test {
namespace {

// The recorder is a member and so is built before SetUp changes TMPDIR. It works because the
// folder is looked up when a recording starts, not when the recorder is made.
class VoiceRecorderTest : public ::testing::Test
{
protected:
    // Recordings go to the temporary folder: this test's own.
    void SetUp() override
    {
        previousTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("TMPDIR", previousTemp); }

    TempDir temp;
    QByteArray previousTemp;
    std::shared_ptr<FakeMicrophone> microphone = std::make_shared<FakeMicrophone>();
    // The last digits, 123, come back in the file name, which shows that the name carries the
    // clock's time down to the millisecond.
    FakeClock clock { QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC) };
    // Declared last because it takes the address of the clock; being destroyed first, it never
    // outlives it.
    VoiceRecorder recorder { microphone, &clock };
};

TEST_F(VoiceRecorderTest, StartingTwiceMakesOneRecording)
{
    EXPECT_EQ(awaitTask(recorder.start()).value(), true);
    // The second start also reports true, since a recording is running, but the device is not
    // asked again.
    EXPECT_EQ(awaitTask(recorder.start()).value(), true);
    EXPECT_EQ(microphone->starts, 1);
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(
        QFileInfo(*recorder.path()).fileName(), QStringLiteral("sesli_kayit_1700000000123.m4a"));
    EXPECT_EQ(
        QFileInfo(*recorder.path()).absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
    clock.advance(4'000);
    EXPECT_EQ(recorder.elapsedMs(), 4'000);
    const auto file = awaitTask(recorder.stop());
    ASSERT_TRUE(file);
    EXPECT_EQ(QFileInfo(*file).size(), microphone->recorded.size());
    EXPECT_FALSE(recorder.isRecording());
}

// Neither stop nor cancel reaches the device while nothing is recording, so callers may use both
// without checking first.
TEST_F(VoiceRecorderTest, StoppingWithoutARecordingAsksNothing)
{
    EXPECT_EQ(awaitTask(recorder.stop()), std::nullopt);
    EXPECT_EQ(microphone->stops, 0);
    recorder.cancel();
    EXPECT_EQ(microphone->cancels, 0);
}

TEST_F(VoiceRecorderTest, AnEmptyFileIsNoRecording)
{
    microphone->recorded.clear();
    ASSERT_TRUE(awaitTask(recorder.start()).value());
    EXPECT_EQ(awaitTask(recorder.stop()), std::nullopt);
    // The device was stopped as usual; it is the zero-byte file that turns the result into none.
    EXPECT_EQ(microphone->stops, 1);
}

TEST_F(VoiceRecorderTest, WithoutThePermissionNothingStarts)
{
    microphone->permitted = false;
    const auto started = awaitTask(recorder.start());
    // A refused permission is a success holding false, not a failure, so a caller has to look at
    // the value as well.
    ASSERT_TRUE(started.isSuccess());
    EXPECT_FALSE(started.value());
    EXPECT_EQ(microphone->starts, 0);
    EXPECT_FALSE(recorder.isRecording());
}

TEST_F(VoiceRecorderTest, TheLevelFollowsTheBarsScale)
{
    // Linear from -50 to 0 dBFS and cut off at both ends: -25 gives 25 / 50 = 0.5, -80 stays at 0
    // and 3 at 1.
    const std::pair<double, double> cases[]
        = { { -80, 0 }, { -50, 0 }, { -25, 0.5 }, { 0, 1 }, { 3, 1 } };
    for (const auto &[dbfs, level] : cases)
        EXPECT_DOUBLE_EQ(VoiceRecorder::levelFromDbfs(dbfs), level) << dbfs;
    // Reports reach the bars only while recording.
    microphone->report(-25);
    EXPECT_DOUBLE_EQ(recorder.level(), 0);
    ASSERT_TRUE(awaitTask(recorder.start()).value());
    microphone->report(-25);
    EXPECT_DOUBLE_EQ(recorder.level(), 0.5);
    awaitTask(recorder.stop());
    // Stopping puts the level back to 0, so the bars do not freeze at the last report.
    EXPECT_DOUBLE_EQ(recorder.level(), 0);
}

TEST_F(VoiceRecorderTest, ARecordingLeftRunningEndsAtThirteenMinutes)
{
    int limits = 0;
    recorder.setOnLimit([&] { ++limits; });
    ASSERT_TRUE(awaitTask(recorder.start()).value());
    // One millisecond short of the limit nothing happens; the next one fires it exactly once.
    clock.advance(VoiceRecorder::limitMs - 1);
    EXPECT_EQ(limits, 0);
    clock.advance(1);
    EXPECT_EQ(limits, 1);

    // A recording stopped in time leaves no limit behind.
    awaitTask(recorder.stop());
    ASSERT_TRUE(awaitTask(recorder.start()).value());
    clock.advance(60'000);
    awaitTask(recorder.stop());
    // Goes well past the point where the second recording's limit would have fired, had stopping
    // not taken it away.
    clock.advance(VoiceRecorder::limitMs);
    EXPECT_EQ(limits, 1);
    // No timer may stay with the clock, as it would call into a recorder that has moved on.
    EXPECT_EQ(clock.pending(), 0);
}

// Uses an object of its own instead of the shared instance, so no handler or flag passes between
// this test and the screen's tests. A stop needs both a handler and the recording flag.
TEST(VoiceWidgetRecorderTest, StopsOnlyARunningRecordingOfAnOpenScreen)
{
    VoiceWidgetRecorder widget;
    EXPECT_FALSE(awaitTask(widget.stop()));
    int handled = 0;
    const quint64 token = widget.registerHandler([&]() -> QCoro::Task<void> {
        ++handled;
        co_return;
    });
    EXPECT_FALSE(awaitTask(widget.stop())); // open but idle
    widget.setRecording(true);
    EXPECT_TRUE(awaitTask(widget.stop()));
    EXPECT_EQ(handled, 1);
    widget.setRecording(true);
    // Only the matching token removes a handler, so a screen that closes late cannot take away the
    // one a newer screen has registered.
    widget.unregisterHandler(token + 1); // another screen's token leaves it
    EXPECT_TRUE(awaitTask(widget.stop()));
    widget.unregisterHandler(token);
    widget.setRecording(true);
    // The flag is on but the handler is gone, so the stop reports false and the count stays at 2.
    EXPECT_FALSE(awaitTask(widget.stop()));
    EXPECT_EQ(handled, 2);
}

} // namespace
} // namespace kp::test
