#include "support/temp_dir.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

namespace {
QProcessEnvironment hostEnvironment(const QString &runtimeDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("HOME"), runtimeDir); // a private data folder
    env.insert(QStringLiteral("XDG_DATA_HOME"), runtimeDir + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtimeDir + QStringLiteral("/config"));
    return env;
}
} // namespace

// The real program: the first start keeps running with its window; a second start hands over
// and exits 0 while the first one stays.
TEST(HostProgram, SecondStartExitsZeroAndLeavesTheFirstRunning)
{
    kp::test::TempDir runtime;
    const QString program = QStringLiteral(KP_BINARY_DIR "/kalvoren_plus");
    QProcess first;
    first.setProcessEnvironment(hostEnvironment(runtime.path()));
    first.start(program, { QStringLiteral("--bir"), QStringLiteral("iki kelime") });
    ASSERT_TRUE(first.waitForStarted(10000));
    // Wait until the first instance holds its guard, then start again.
    const QString lock = runtime.file(QStringLiteral("KalvorenPlus_TekKopya_v1.lock"));
    for (int i = 0; i < 200 && !QFile::exists(lock); ++i)
        QTest::qWait(50);
    ASSERT_TRUE(QFile::exists(lock)) << first.readAllStandardError().toStdString();
    QTest::qWait(200); // the socket is listening right after the lock is taken

    QProcess second;
    second.setProcessEnvironment(hostEnvironment(runtime.path()));
    second.start(program);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    if (!first.waitForFinished(5000))
        first.kill();
}
