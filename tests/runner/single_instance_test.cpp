#include "single_instance.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>

#include <gtest/gtest.h>

using kp::host::SingleInstance;

namespace {
QString guardName()
{
    return QStringLiteral("kp-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

/// A later start, as another program would make it: on a thread of its own, while this
/// thread's event loop serves the running instance (which must answer it).
SingleInstance::Outcome startLater(const QString &name, const QString &folder,
    const QStringList &arguments = {}, int timeLimitMs = SingleInstance::defaultHandOverTimeLimitMs)
{
    std::future<SingleInstance::Outcome> outcome = std::async(std::launch::async, [=] {
        SingleInstance later(name, folder, timeLimitMs);
        later.setArguments(arguments);
        return later.acquire();
    });
    const bool ended = QTest::qWaitFor(
        [&] { return outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        timeLimitMs + 10000);
    EXPECT_TRUE(ended);
    return outcome.get();
}
} // namespace

TEST(SingleInstance, SecondStartActivatesTheFirstAndAThirdRunsAfterItCloses)
{
    kp::test::TempDir dir;
    const QString name = guardName();
    auto first = std::make_unique<SingleInstance>(name, dir.path());
    ASSERT_EQ(first->acquire(), SingleInstance::Outcome::Primary);
    QSignalSpy activated(first.get(), &SingleInstance::activationRequested);

    EXPECT_EQ(startLater(name, dir.path()), SingleInstance::Outcome::HandedOver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated.size() == 1; }));

    first.reset();
    SingleInstance third(name, dir.path());
    EXPECT_EQ(third.acquire(), SingleInstance::Outcome::Primary);
}

TEST(SingleInstance, ALaterStartHandsItsArgumentsToTheFirst)
{
    kp::test::TempDir dir;
    const QString name = guardName();
    SingleInstance first(name, dir.path());
    ASSERT_EQ(first.acquire(), SingleInstance::Outcome::Primary);
    QSignalSpy activated(&first, &SingleInstance::activationRequested);
    QSignalSpy handed(&first, &SingleInstance::argumentsReceived);

    // A line break inside an argument would split it: such an argument is not handed over.
    EXPECT_EQ(startLater(name, dir.path(),
                  { QStringLiteral("kalvorenplus://sifre-yenile?code=abc"),
                      QStringLiteral("iki\nsatir") }),
        SingleInstance::Outcome::HandedOver);
    // The answer comes once the message was taken in: it is there when the start returns.
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(activated.size(), 1);
    EXPECT_EQ(handed.first().first().toStringList(),
        QStringList { QStringLiteral("kalvorenplus://sifre-yenile?code=abc") });

    // A start without arguments only activates.
    EXPECT_EQ(startLater(name, dir.path()), SingleInstance::Outcome::HandedOver);
    EXPECT_EQ(activated.size(), 2);
    EXPECT_EQ(handed.size(), 1);
}

// The socket is the runtime folder's, beside the lock: an instance with another runtime folder
// (another session, a test) neither reaches this one nor is reached by it.
TEST(SingleInstance, TheSocketSitsBesideTheLockInTheGivenFolder)
{
    kp::test::TempDir dir;
    kp::test::TempDir other;
    const QString name = guardName();
    SingleInstance first(name, dir.path());
    ASSERT_EQ(first.acquire(), SingleInstance::Outcome::Primary);
    EXPECT_EQ(
        QFileInfo(first.socketPath()).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_EQ(
        QFileInfo(first.socketPath()).absolutePath(), QFileInfo(first.lockPath()).absolutePath());
    EXPECT_TRUE(QFileInfo(first.socketPath()).exists());

    SingleInstance elsewhere(name, other.path());
    EXPECT_EQ(elsewhere.acquire(), SingleInstance::Outcome::Primary);
}

// A start that finds its own instance's lock held but nobody answering says so rather than
// exiting as if it had handed over.
TEST(SingleInstance, ALockHeldWithNobodyAnsweringIsUnreachable)
{
    kp::test::TempDir dir;
    const QString name = guardName();
    QLockFile held(QDir(dir.path()).filePath(name + QStringLiteral(".lock")));
    ASSERT_TRUE(held.tryLock(0));

    SingleInstance later(name, dir.path(), 200);
    EXPECT_EQ(later.acquire(), SingleInstance::Outcome::Unreachable);
}

// An instance that hangs still has its connections taken by the system; a start that hears no
// answer from it says it does not answer, whether the instance reads the message or not.
TEST(SingleInstance, AnInstanceThatTakesTheConnectionButNeverAnswersIsUnreachable)
{
    for (const bool reads : { false, true }) {
        SCOPED_TRACE(reads ? "reads the message" : "reads nothing");
        kp::test::TempDir dir;
        const QString name = guardName();
        QLockFile held(QDir(dir.path()).filePath(name + QStringLiteral(".lock")));
        ASSERT_TRUE(held.tryLock(0));
        QLocalServer hanging;
        ASSERT_TRUE(hanging.listen(QDir(dir.path()).filePath(name + QStringLiteral(".socket"))));
        QByteArray heard;
        QObject::connect(&hanging, &QLocalServer::newConnection, [&] {
            while (QLocalSocket *client = hanging.nextPendingConnection())
                if (reads)
                    QObject::connect(client, &QLocalSocket::readyRead,
                        [client, &heard] { heard += client->readAll(); });
        });
        EXPECT_EQ(startLater(name, dir.path(), {}, 1500), SingleInstance::Outcome::Unreachable);
        if (reads) {
            EXPECT_EQ(heard, QByteArray("activate\n\n"));
        }
    }
}

// A folder others may enter is no place for the guard: the program runs without it.
TEST(SingleInstance, AFolderOthersMayUseIsRefused)
{
    kp::test::TempDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
            | QFile::ExeOther));
    EXPECT_FALSE(SingleInstance::isPrivateFolder(dir.path()));
    SingleInstance guard(guardName(), dir.path());
    EXPECT_EQ(guard.acquire(), SingleInstance::Outcome::GuardUnavailable);
    EXPECT_FALSE(QFileInfo::exists(guard.socketPath()));
    EXPECT_FALSE(SingleInstance::isPrivateFolder(QString()));
}

// A connection from another account is closed unheard, even when the socket is reachable for
// it. Run as root only: the other account is "nobody", taken by a child process.
TEST(SingleInstance, AnotherUsersStartIsNotHeard)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start a child as another user";
    kp::test::TempDir dir;
    const QString name = guardName();
    SingleInstance first(name, dir.path());
    ASSERT_EQ(first.acquire(), SingleInstance::Outcome::Primary);
    QSignalSpy handed(&first, &SingleInstance::argumentsReceived);
    // Opened up for the test only: the guard's own folder and socket never are.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(first.socketPath()).constData(), 0777), 0);

    const QByteArray path = QFile::encodeName(first.socketPath());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        if (::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(3);
        const char message[] = "activate\nkalvorenplus://sifre-yenile?code=stolen\n";
        [[maybe_unused]] const auto sent = ::write(s, message, sizeof message - 1);
        ::close(s);
        ::_exit(0);
    }
    int status = 0;
    // The child's connection is served by the event loop; its end is waited for while it runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child reached the socket";

    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0700), 0);
    // The same user's start afterwards is heard, after the other account's connection was
    // served (it came first): only its arguments arrive.
    EXPECT_EQ(startLater(name, dir.path(), { QStringLiteral("kendi") }),
        SingleInstance::Outcome::HandedOver);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const QList<QVariant> &call : handed)
            if (call.first().toStringList() == QStringList { QStringLiteral("kendi") })
                return true;
        return false;
    }));
    ASSERT_EQ(handed.size(), 1) << handed.first().first().toStringList().join(' ').toStdString();
}
