// The spoken cash sale screen in the program's own window: AppRoot with the real start-up, a
// guest shop in a private folder, the route opened as the new-entry sheet opens it. Without a
// recording seam (this computer) the screen says recording is not available and offers no
// microphone; with a device put in, the microphone waits for its permission and then records.
//
// When KP_SCREENSHOT_DIR names a folder, a picture of each state is saved there at 1280×720 and
// 800×600; run under Xvfb with QT_QPA_PLATFORM=xcb for the real look:
//   KP_SCREENSHOT_DIR=/tmp/voice QT_QPA_PLATFORM=xcb DISPLAY=:N
//   build/tests/test_features_smart_entry_walk

#include "core/preferences.h"
#include "features/smart_entry/audio_capture_device.h"
#include "features/smart_entry/program_microphone.h"
#include "shell/routes/router.h"
#include "support/qml_harness.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

namespace {

constexpr int kStartMs = 30000;
constexpr int kStepMs = 10000;

class PermittedMicrophone : public AudioCaptureDevice
{
public:
    QString path;
    QCoro::Task<bool> hasPermission() override { co_return true; }
    Result<> start(const QString &filePath) override
    {
        path = filePath;
        return Success();
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("aac");
        const QString written = path;
        co_return written;
    }
    void cancel() override { }
};

class VoiceCashSaleWalk : public ::testing::TestWithParam<QSize>
{
protected:
    void SetUp() override
    {
        for (const char *name :
            { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" }) {
            const QString path = home.file(QString::fromLatin1(name));
            QDir().mkpath(path);
            qputenv(name, path.toLocal8Bit());
        }
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        Preferences::instance().setValue(QStringLiteral("language_code"), QStringLiteral("tr"));
    }
    void TearDown() override { setProgramMicrophoneFactory({}); }

    bool shows(const QString &text, int timeoutMs = kStepMs)
    {
        return h.waitFor([&] { return h.findText(text) != nullptr; }, timeoutMs);
    }
    QQuickItem *named(const QString &name) const
    {
        for (QQuickItem *item : h.root()->window()->contentItem()->findChildren<QQuickItem *>())
            if (item->objectName() == name && item->isVisible())
                return item;
        return nullptr;
    }
    void shot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        h.settle();
        EXPECT_TRUE(h.grab().save(dir + u'/' + name + QStringLiteral("-%1.png").arg(size.width())));
    }
    /// The guest shop's home, then the spoken cash sale screen on top of it.
    void openScreen()
    {
        ASSERT_TRUE(h.load(QStringLiteral("AppRoot { anchors.fill: parent }")))
            << h.errors().toStdString();
        ASSERT_TRUE(shows(QStringLiteral("Hemen Başla"), kStartMs));
        h.settle();
        Router::instance().push(QStringLiteral("/voice-cash-sales"));
        ASSERT_TRUE(h.waitFor(
            [&] { return Router::instance().currentName() == QStringLiteral("/voice-cash-sales"); },
            kStepMs));
        ASSERT_TRUE(shows(QStringLiteral("Sesli Nakit Satış")))
            << h.visibleTexts().join(u" | ").toStdString();
        h.settle();
    }

    kp::test::TempDir home;
    QSize size = GetParam();
    QmlHarness h { GetParam() };
};

TEST_P(VoiceCashSaleWalk, WithoutARecordingSeamTheScreenSaysSo)
{
    openScreen();
    EXPECT_TRUE(shows(QStringLiteral("Bu bilgisayarda ses kaydı kullanılamıyor")));
    EXPECT_TRUE(shows(QStringLiteral("Nasıl Kullanılır?")));
    EXPECT_EQ(named(QStringLiteral("microphoneButton")), nullptr);
    EXPECT_TRUE(h.errors().isEmpty()) << h.errors().toStdString();
    shot(QStringLiteral("voice_cash_sale_no_seam"));
}

TEST_P(VoiceCashSaleWalk, WithAMicrophoneATapStartsRecording)
{
    auto microphone = std::make_shared<PermittedMicrophone>();
    setProgramMicrophoneFactory([microphone] { return microphone; });
    openScreen();
    ASSERT_TRUE(shows(QStringLiteral("Kayıt başlatmak için dokunun")));
    shot(QStringLiteral("voice_cash_sale_ready"));
    QQuickItem *button = named(QStringLiteral("microphoneButton"));
    ASSERT_NE(button, nullptr);
    h.click(button);
    ASSERT_TRUE(shows(QStringLiteral("Dinliyorum...\nBitirmek için tekrar dokunun")))
        << h.visibleTexts().join(u" | ").toStdString();
    EXPECT_FALSE(microphone->path.isEmpty());
    shot(QStringLiteral("voice_cash_sale_recording"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, VoiceCashSaleWalk,
    ::testing::Values(QSize(1280, 720), QSize(800, 600)),
    [](const auto &info) { return std::to_string(info.param.width()); });

} // namespace
