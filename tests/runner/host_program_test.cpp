#include "support/temp_dir.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <csignal>
#include <sys/types.h>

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
    env.insert(QStringLiteral("XDG_CACHE_HOME"), runtimeDir + QStringLiteral("/cache"));
    env.insert(QStringLiteral("TMPDIR"), runtimeDir);
    return env;
}
} // namespace

// The real program: the first start keeps running with its window; a second start hands over,
// says so in one line and exits 0 while the first one stays. Both have a runtime folder of
// their own, so the program the user runs on the same machine plays no part.
TEST(HostProgram, SecondStartExitsZeroAndLeavesTheFirstRunning)
{
    kp::test::TempDir runtime;
    const QString program = QStringLiteral(KP_BINARY_DIR "/kalvoren_plus");
    QProcess first;
    first.setProcessEnvironment(hostEnvironment(runtime.path()));
    first.start(program, { QStringLiteral("--bir"), QStringLiteral("iki kelime") });
    ASSERT_TRUE(first.waitForStarted(10000));
    // Wait until the first instance listens beside its lock, then start again.
    const QString socket = runtime.file(QStringLiteral("KalvorenPlus_TekKopya_v1.socket"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000))
        << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(hostEnvironment(runtime.path()));
    second.start(program);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const QStringList said = QString::fromUtf8(second.readAllStandardOutput())
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(said,
        QStringList {
            QStringLiteral("Kalvoren Plus zaten açık; açık olan pencere öne getirildi.") });
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    if (!first.waitForFinished(5000))
        first.kill();
}

// A link given to a second start reaches the first window, which opens the link's place (the
// app's log, kept with KALVOREN_LOG=1, names every route it opens); the second exits 0.
TEST(HostProgram, ALinkGivenToASecondStartReachesTheFirstWindow)
{
    kp::test::TempDir runtime;
    const QString program = QStringLiteral(KP_BINARY_DIR "/kalvoren_plus");
    QProcessEnvironment env = hostEnvironment(runtime.path());
    env.insert(QStringLiteral("KALVOREN_LOG"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kp.debug=true"));
    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(program);
    ASSERT_TRUE(first.waitForStarted(10000));
    QString log;
    const auto logged = [&](const QString &text) {
        return QTest::qWaitFor(
            [&] {
                log += QString::fromUtf8(first.readAll());
                return log.contains(text);
            },
            60000);
    };
    // The first route other than the splash means start-up has handed over.
    ASSERT_TRUE(logged(QStringLiteral("ROTA replace /splash → "))) << log.toStdString();

    QProcess second;
    second.setProcessEnvironment(hostEnvironment(runtime.path()));
    second.start(program,
        { QStringLiteral("https://kalvorenplus.com/kalvoren-plus/ekibe-katil?kod=ab12cd34") });
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(logged(QStringLiteral("ROTA push /join-team"))) << log.toStdString();
    EXPECT_TRUE(
        QFile::exists(runtime.path() + QStringLiteral("/data/applications/kalvorenplus.desktop")));
    first.terminate();
    if (!first.waitForFinished(5000))
        first.kill();
}

// A start while the running program hangs (stopped here) is not taken as handed over: it says
// the program does not answer and exits non-zero; once the program runs again, a start hands
// over as before.
TEST(HostProgram, AStartWhileTheProgramHangsSaysItDoesNotAnswer)
{
    kp::test::TempDir runtime;
    const QString program = QStringLiteral(KP_BINARY_DIR "/kalvoren_plus");
    QProcess first;
    first.setProcessEnvironment(hostEnvironment(runtime.path()));
    first.start(program);
    ASSERT_TRUE(first.waitForStarted(10000));
    const QString socket = runtime.file(QStringLiteral("KalvorenPlus_TekKopya_v1.socket"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000));
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);

    QProcess second;
    second.setProcessEnvironment(hostEnvironment(runtime.path()));
    second.start(program);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError())
                    .contains(QStringLiteral("zaten çalışıyor ama yanıt vermiyor")));

    ASSERT_EQ(::kill(pid_t(first.processId()), SIGCONT), 0);
    QProcess third;
    third.setProcessEnvironment(hostEnvironment(runtime.path()));
    third.start(program);
    ASSERT_TRUE(third.waitForFinished(20000));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    if (!first.waitForFinished(5000))
        first.kill();
}
