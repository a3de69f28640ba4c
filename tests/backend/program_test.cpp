// The kalvoren-backend program as a user starts it: a private cluster in a data folder, the URL
// and anon key on its first two lines, one owner per folder, a clean stop on SIGTERM.

#include "backend_fixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <sys/stat.h>

using namespace kpb::test;

namespace {

// Holds what the program announced, url from the first line and anonKey from the second. Both stay
// empty when nothing with a newline was read, so callers test the fields and not a separate
// success flag.
struct Started
{
    QString url;
    QByteArray anonKey;
};

// Starts the program and reads its two announcement lines.
Started startProgram(QProcess &p, const QStringList &args)
{
    p.setProgram(QStringLiteral(KP_BACKEND_PROGRAM));
    p.setArguments(args);
    p.start();
    Started s;
    QByteArray out;
    // Up to 600 rounds of at most 100 ms give the program about a minute to make its cluster and
    // print. The loop ends early once two newlines are in or the process has ended, so a refused
    // start does not cost the full wait. Output is gathered across rounds because a line may come
    // in pieces.
    for (int i = 0; i < 600 && out.count('\n') < 2 && p.state() != QProcess::NotRunning; ++i) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    const QList<QByteArray> lines = out.split('\n');
    // One newline already gives two pieces, so a program that stopped after its first line leaves
    // url set and anonKey without a full value.
    if (lines.size() >= 2) {
        s.url = QString::fromUtf8(lines[0]);
        s.anonKey = lines[1];
    }
    return s;
}

// Runs one GET to its end in a local event loop. The result is 0 when no HTTP status came, as on a
// refused connection or after ten seconds, so it can't be taken for a real status.
int httpStatus(const QString &url, const QByteArray &anonKey)
{
    QNetworkAccessManager manager;
    // Keeps the request on a direct path to the loopback address, even where the system has a
    // proxy configured.
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request { QUrl(url) };
    request.setRawHeader("apikey", anonKey);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

/// The processes whose parent is pid, from /proc.
QList<pid_t> childrenOf(pid_t pid)
{
    QList<pid_t> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t child = pid_t(entry.toInt(&number));
        // Names such as "self" or "net" are not processes.
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        // A process may end between the listing and this open; it is then passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, so count from its end.
        const QByteArray line = stat.readAll();
        // For "41 (a b) S 7 ..." the last ")" plus two leaves "S 7 ...", so fields[0] is the state
        // and fields[1] the parent, here 7.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == pid)
            out.append(child);
    }
    return out;
}

} // namespace

TEST(BackendProgram, MakesAClusterAnnouncesItselfOwnsTheFolderAndStopsCleanly)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Run as root, the cluster belongs to the postgres account, which must reach the folder.
    QFile::setPermissions(root.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    // Only the root exists so far; the program has to make this folder itself.
    const QString data = root.filePath(QStringLiteral("data"));

    // If an assertion leaves the test early, the QProcess destructor kills the program, so it does
    // not run on after the test.
    QProcess gateway;
    // Port 0 asks the system for a free port, so the URL is matched against a pattern and not a
    // fixed text.
    const Started started = startProgram(
        gateway, { QStringLiteral("--data"), data, QStringLiteral("--port"), QStringLiteral("0") });
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:\\d+$"))
                    .match(started.url)
                    .hasMatch())
        << qPrintable(started.url) << gateway.readAllStandardError().constData();
    // Two dots mean three parts, the header, payload and signature of a JSON Web Token.
    ASSERT_EQ(started.anonKey.count('.'), 2);
    EXPECT_EQ(
        httpStatus(started.url + QStringLiteral("/rest/v1/uygulama_ayarlari"), started.anonKey),
        200);
    EXPECT_EQ(httpStatus(started.url + QStringLiteral("/rest/v1/uygulama_ayarlari"), "wrong"), 401);
    // Without --control the control routes do not exist.
    EXPECT_EQ(
        httpStatus(started.url + QStringLiteral("/__control/requests"), started.anonKey), 404);

    // The word struct is needed because the function stat hides the type of the same name.
    struct stat st
    {
    };
    ASSERT_EQ(stat(QFile::encodeName(data + QStringLiteral("/jwt_secret")).constData(), &st), 0);
    // The mask drops the file type bits; 0600 lets the owner alone read and write the secret.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // PostgreSQL keeps this file while its server runs and removes it in an orderly shutdown, so
    // the tests here read it as the sign of a running cluster.
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/pgdata/postmaster.pid")));

    // A second gateway on the same folder is refused with directions.
    QProcess second;
    second.start(QStringLiteral(KP_BACKEND_PROGRAM), { QStringLiteral("--data"), data });
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("--database"));

    ::kill(pid_t(gateway.processId()), SIGTERM);
    ASSERT_TRUE(gateway.waitForFinished(60000));
    EXPECT_EQ(gateway.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/pgdata/postmaster.pid")));

    // A restart keeps the secret, so the anon key stays the same, and finds its schema.
    QProcess again;
    // No port is given this time, so the requests below use the URL this run announced and not the
    // earlier one.
    const Started restarted = startProgram(again, { QStringLiteral("--data"), data });
    EXPECT_EQ(restarted.anonKey, started.anonKey);
    EXPECT_EQ(
        httpStatus(restarted.url + QStringLiteral("/rest/v1/uygulama_ayarlari"), restarted.anonKey),
        200);
    ::kill(pid_t(again.processId()), SIGINT);
    // This run was ended by SIGINT, which must stop the cluster as fully as SIGTERM did above.
    ASSERT_TRUE(again.waitForFinished(60000));
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/pgdata/postmaster.pid")));
}

TEST(BackendProgram, RefusesContradictoryOptions)
{
    // The empty list is a case of its own, a start with no options at all. 70000 lies past 65535,
    // the highest port number.
    const QList<QStringList> cases {
        {},
        { QStringLiteral("--data"), QStringLiteral("/tmp/x"), QStringLiteral("--database"),
            QStringLiteral("host=/tmp") },
        { QStringLiteral("--database"), QStringLiteral("host=/nonexistent") },
        { QStringLiteral("--data"), QStringLiteral("/tmp/x"), QStringLiteral("--port"),
            QStringLiteral("70000") },
    };
    for (const QStringList &args : cases) {
        QProcess p;
        p.start(QStringLiteral(KP_BACKEND_PROGRAM), args);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 1) << qPrintable(args.join(' '));
        EXPECT_FALSE(p.readAllStandardError().isEmpty()) << qPrintable(args.join(' '));
    }
}

TEST(BackendProgram, AGatewayKilledOutrightTakesItsClusterWithIt)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QFile::setPermissions(root.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    const QString data = root.filePath(QStringLiteral("data"));
    const QString pid = data + QStringLiteral("/pgdata/postmaster.pid");

    QProcess gateway;
    const Started started = startProgram(gateway, { QStringLiteral("--data"), data });
    ASSERT_FALSE(started.url.isEmpty()) << gateway.readAllStandardError().constData();
    ASSERT_TRUE(QFile::exists(pid));
    ::kill(pid_t(gateway.processId()), SIGKILL);
    ASSERT_TRUE(gateway.waitForFinished(30000));
    // The cluster is shut down by another process after the gateway is dead, so the file goes some
    // time after waitForFinished returns and has to be polled for.
    QDeadlineTimer deadline(30000);
    while (QFile::exists(pid) && !deadline.hasExpired())
        QThread::msleep(50);
    EXPECT_FALSE(QFile::exists(pid)) << "the cluster outlived its gateway";

    // A cluster left running all the same (its watcher killed too) is taken over, and said so.
    QProcess second;
    ASSERT_FALSE(startProgram(second, { QStringLiteral("--data"), data }).url.isEmpty());
    const QList<pid_t> watchers = childrenOf(pid_t(second.processId()));
    // The kill below takes the first child as the watcher, which holds only while the gateway has
    // exactly one. The watcher is killed before the gateway so that it can't act on the gateway's
    // death.
    ASSERT_EQ(watchers.size(), 1);
    ::kill(watchers.first(), SIGKILL);
    ::kill(pid_t(second.processId()), SIGKILL);
    ASSERT_TRUE(second.waitForFinished(30000));
    // The file still being there shows that nothing shut the cluster down, which is the state the
    // next start has to cope with.
    ASSERT_TRUE(QFile::exists(pid));
    QProcess again;
    const Started restarted = startProgram(again, { QStringLiteral("--data"), data });
    ASSERT_FALSE(restarted.url.isEmpty());
    EXPECT_TRUE(again.readAllStandardError().contains("takes it over"));
    EXPECT_EQ(httpStatus(restarted.url + QStringLiteral("/health"), restarted.anonKey), 200);
    ::kill(pid_t(again.processId()), SIGTERM);
    ASSERT_TRUE(again.waitForFinished(60000));
    EXPECT_EQ(again.exitCode(), 0);
    // The cluster taken over must be stopped by its new gateway as if that one had started it.
    EXPECT_FALSE(QFile::exists(pid));
}
