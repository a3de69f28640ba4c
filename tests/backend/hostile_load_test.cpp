// The kalvoren-backend program under callers who hold what they can: thousands of connections
// that never finish their request, under an open-file limit of 1,024; large bodies sent by
// callers without a signed-in user; hundreds of bodies that never finish. The gateway lives,
// keeps serving an owner, closes what overstays its deadline and holds its memory.

#include "auth_client.h"
#include "backend_fixture.h"
#include "raw_http.h"
#include "tokens.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kpb;
using namespace kpb::test;

namespace {

/// The program started over the test's database, with its own secret and options.
class ChildGateway
{
public:
    ~ChildGateway() { stop(); }

    /// Starts it under an open-file limit of fileLimit (0: the test's own); whether it
    /// announced itself.
    bool start(const QString &conninfo, const QStringList &options, rlim_t fileLimit = 0,
        rlim_t fileSizeLimit = 0)
    {
        m_secret = QByteArray(48, 'k');
        const QString secretPath = m_folder.filePath(QStringLiteral("secret"));
        QFile secret(secretPath);
        if (!secret.open(QIODevice::WriteOnly))
            return false;
        secret.write(m_secret);
        secret.close();
        secret.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        m_process.setProgram(QStringLiteral(KP_BACKEND_PROGRAM));
        m_process.setArguments(QStringList { QStringLiteral("--database"), conninfo,
                                   QStringLiteral("--secret-file"), secretPath }
            + options);
        m_process.setChildProcessModifier([fileLimit, fileSizeLimit] {
            if (fileLimit > 0) {
                const rlimit files { fileLimit, fileLimit };
                ::setrlimit(RLIMIT_NOFILE, &files);
            }
            if (fileSizeLimit > 0) {
                const rlimit size { fileSizeLimit, fileSizeLimit };
                ::setrlimit(RLIMIT_FSIZE, &size);
            }
        });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        QByteArray out;
        QDeadlineTimer deadline(60000);
        while (out.count('\n') < 2 && m_process.state() != QProcess::NotRunning
            && !deadline.hasExpired()) {
            m_process.waitForReadyRead(100);
            out += m_process.readAllStandardOutput();
        }
        const QList<QByteArray> lines = out.split('\n');
        if (lines.size() < 2)
            return false;
        m_port = quint16(QUrl(QString::fromUtf8(lines[0])).port());
        m_anonKey = lines[1];
        return m_port != 0;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(30000))
            m_process.kill();
    }

    bool alive() const { return m_process.state() == QProcess::Running; }
    quint16 port() const { return m_port; }
    QByteArray anonKey() const { return m_anonKey; }
    /// The claims signed with this gateway's secret, running for another hour.
    QByteArray tokenWith(QJsonObject claims) const
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        claims.insert(QStringLiteral("iat"), now);
        claims.insert(QStringLiteral("exp"), now + 3600);
        return TokenKeys(m_secret).sign(claims);
    }
    /// A file of the gateway's folder (mode 0600) holding the bytes.
    QString privateFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(m_folder.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(bytes);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return f.fileName();
    }
    QByteArray tokenFor(const QString &user) const
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        return TokenKeys(m_secret).sign(QJsonObject { { QStringLiteral("sub"), user },
            { QStringLiteral("role"), QStringLiteral("authenticated") },
            { QStringLiteral("iat"), now }, { QStringLiteral("exp"), now + 3600 } });
    }
    /// A folder of the test's own for the program's received bodies.
    QString bodyFolder() const { return m_folder.filePath(QStringLiteral("bodies")); }
    /// Files the program holds open inside folder.
    int openFilesIn(const QString &folder) const
    {
        return kpb::test::openFilesIn(m_process.processId(), folder);
    }
    /// The most memory the program has held at once, in bytes.
    qint64 peakResidentBytes() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
        return -1;
    }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    QByteArray m_secret;
    quint16 m_port = 0;
    QByteArray m_anonKey;
};

/// A connection of the test's own, outside Qt, so that thousands cost little and one that
/// should not read, does not.
struct RawConnection
{
    int fd = -1;
    QByteArray received {};
    bool ended = false;
};

/// A blocking connection from 127.0.0.<host> to the port; -1 when it cannot be made.
int connectFrom(int host, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in from {};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7f000000u | quint32(host));
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n
            = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

/// Reads what each connection was sent until every one has ended (closed or reset) or the
/// deadline passes; how many are still open.
int readUntilEnded(QList<RawConnection> &connections, int deadlineMs)
{
    QDeadlineTimer deadline(deadlineMs);
    int open = 0;
    do {
        std::vector<pollfd> polls;
        QList<RawConnection *> watched;
        for (RawConnection &c : connections)
            if (!c.ended) {
                polls.push_back({ c.fd, POLLIN, 0 });
                watched.append(&c);
            }
        open = int(watched.size());
        if (open == 0)
            break;
        if (::poll(polls.data(), polls.size(), 50) <= 0)
            continue;
        for (size_t i = 0; i < polls.size(); ++i) {
            if (polls[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(polls[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                watched[qsizetype(i)]->received.append(buffer, n);
            else if (n == 0 || errno != EAGAIN)
                watched[qsizetype(i)]->ended = true;
        }
    } while (!deadline.hasExpired());
    return open;
}

/// Writes bytes bytes of body to every connection side by side, as far as the gateway takes
/// them: until each has had them all or was closed, or the deadline passes.
void pushBodies(QList<RawConnection> &connections, qint64 bytes, int deadlineMs)
{
    const QByteArray piece(256 * 1024, 'A');
    QList<qint64> sent(connections.size(), 0);
    QDeadlineTimer deadline(deadlineMs);
    for (bool pending = true; pending && !deadline.hasExpired();) {
        pending = false;
        bool moved = false;
        for (qsizetype i = 0; i < connections.size(); ++i) {
            if (sent[i] < 0 || sent[i] >= bytes)
                continue;
            const ssize_t n = ::send(connections[i].fd, piece.constData(),
                size_t(qMin<qint64>(piece.size(), bytes - sent[i])), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent[i] += n;
                moved = true;
            } else if (errno != EAGAIN) {
                sent[i] = -1; // the gateway closed it
            }
            pending = pending || (sent[i] >= 0 && sent[i] < bytes);
        }
        if (!moved)
            ::usleep(1000);
    }
}

void closeAll(QList<RawConnection> &connections)
{
    for (RawConnection &c : connections)
        if (c.fd >= 0)
            ::close(c.fd);
    connections.clear();
}

int statusOf(const QByteArray &answer)
{
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

RawAnswer exchangeWith(quint16 port, const QByteArray &method, const QByteArray &target,
    const QByteArray &apikey, const QByteArray &token = {}, const QByteArray &body = {})
{
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: x\r\napikey: " + apikey
        + "\r\nContent-Type: application/json\r\nConnection: close\r\n";
    if (!token.isEmpty())
        request += "Authorization: Bearer " + token + "\r\n";
    if (!body.isEmpty())
        request += "Prefer: resolution=merge-duplicates\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n";
    return exchange(port, request + "\r\n" + body);
}

bool spinUntil(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

constexpr qint64 memoryBound = 300 * 1000 * 1000;

} // namespace

class HostileLoadTest : public AuthFixture
{
protected:
    void SetUp() override
    {
        AuthFixture::SetUp();
        // The test's own side of thousands of connections needs as many open files.
        rlimit files {};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        ASSERT_GE(files.rlim_cur, rlim_t(6000)) << "the open-file limit of the test is too low";
    }

    QString conninfo() const { return SharedCluster::instance().conninfo(m_database); }
};

TEST_F(HostileLoadTest, FiveThousandHalfSentConnectionsUnderALowFileLimitLeaveTheOwnerServed)
{
    seedShop("B", "owner", "staff");
    ChildGateway gateway;
    ASSERT_TRUE(gateway.start(conninfo(),
        { QStringLiteral("--head-timeout-ms"), QStringLiteral("3000"),
            QStringLiteral("--idle-timeout-ms"), QStringLiteral("3000"),
            QStringLiteral("--max-connections-per-client"), QStringLiteral("64") },
        1024));

    // From ten addresses other than the owner's: 64 of each are taken in, the rest refused.
    QList<RawConnection> flood;
    const QByteArray halfHead = "POST /rest/v1/customers HTTP/1.1\r\nHost: x\r\nContent-Len";
    for (int i = 0; i < 5000; ++i) {
        const int fd = connectFrom(2 + i % 10, gateway.port());
        if (fd < 0)
            continue;
        ::send(fd, halfHead.constData(), size_t(halfHead.size()), MSG_NOSIGNAL);
        flood.append({ fd, {}, false });
    }
    EXPECT_EQ(flood.size(), 5000);
    ASSERT_TRUE(gateway.alive());

    QElapsedTimer health;
    health.start();
    const RawAnswer healthy = exchangeWith(gateway.port(), "GET", "/health", gateway.anonKey());
    std::printf("      /health under the flood answered in %lld ms\n", health.elapsed());
    EXPECT_EQ(healthy.status, 200);

    // The owner's upload and live changes go on meanwhile.
    QWebSocket live;
    QList<QJsonObject> messages;
    QObject::connect(&live, &QWebSocket::textMessageReceived,
        [&](const QString &t) { messages.append(QJsonDocument::fromJson(t.toUtf8()).object()); });
    live.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?apikey=%2&vsn=1.0.0")
                       .arg(gateway.port())
                       .arg(QString::fromLatin1(gateway.anonKey()))));
    ASSERT_TRUE(spinUntil([&] { return live.state() == QAbstractSocket::ConnectedState; }, 10000));
    const QByteArray token = gateway.tokenFor(QStringLiteral("owner"));
    live.sendTextMessage(QString::fromUtf8(QJsonDocument(
        QJsonObject { { "topic", "realtime:customers" }, { "event", "phx_join" }, { "ref", "1" },
            { "payload",
                QJsonObject { { "access_token", QString::fromLatin1(token) },
                    { "config",
                        QJsonObject { { "postgres_changes",
                            QJsonArray { QJsonObject { { "event", "*" }, { "schema", "public" },
                                { "table", "customers" },
                                { "filter", "business_id=eq.B" } } } } } } } } })
                                               .toJson(QJsonDocument::Compact)));
    ASSERT_TRUE(spinUntil([&] { return !messages.isEmpty(); }, 10000));
    EXPECT_EQ(messages.first().value("payload").toObject().value("status").toString(), "ok");
    const QByteArray customer
        = QJsonDocument(row({ { "id", "c1" }, { "user_id", "owner" }, { "business_id", "B" },
                            { "name", "Ayşe" }, { "updated_at", "2025-01-31T09:15:02.000Z" },
                            { "created_at", "2025-01-31T09:15:02.000Z" } }))
              .toJson(QJsonDocument::Compact);
    const RawAnswer upload = exchangeWith(
        gateway.port(), "POST", "/rest/v1/customers", gateway.anonKey(), token, customer);
    EXPECT_EQ(upload.status, 201) << upload.body.constData();
    EXPECT_TRUE(spinUntil(
        [&] {
            return std::any_of(messages.cbegin(), messages.cend(), [](const QJsonObject &m) {
                return m.value("event").toString() == "postgres_changes";
            });
        },
        10000));

    // Every connection of the flood ends: refused at once past the per-client cap, or
    // answered 408 and closed when its head's deadline passed.
    EXPECT_EQ(readUntilEnded(flood, 30000), 0);
    int refused = 0;
    int timedOut = 0;
    for (const RawConnection &c : std::as_const(flood)) {
        const int status = statusOf(c.received);
        refused += status == 503 || status == 0;
        timedOut += status == 408;
    }
    EXPECT_GE(timedOut, 10);
    EXPECT_GE(refused, 5000 - 10 * 64 * 2);
    closeAll(flood);
    EXPECT_TRUE(gateway.alive());
    EXPECT_EQ(exchangeWith(gateway.port(), "GET", "/health", gateway.anonKey()).status, 200);
}

TEST_F(HostileLoadTest, LargeBodiesOfCallersWithoutASessionAreRefusedBeforeTheyAreRead)
{
    ChildGateway gateway;
    ASSERT_TRUE(gateway.start(conninfo(), {}));
    // 100 recordings of 34 MiB with the public key only, sent side by side.
    constexpr qint64 size = 34 * 1024 * 1024;
    QList<RawConnection> senders;
    for (int i = 0; i < 100; ++i) {
        const int fd = connectFrom(1, gateway.port());
        ASSERT_GE(fd, 0);
        sendAll(fd,
            "POST /functions/v1/transcribe-audio HTTP/1.1\r\nHost: x\r\napikey: "
                + gateway.anonKey() + "\r\nAuthorization: Bearer " + gateway.anonKey()
                + "\r\nContent-Type: application/json\r\nContent-Length: "
                + QByteArray::number(size) + "\r\n\r\n");
        senders.append({ fd, {}, false });
    }
    pushBodies(senders, size, 30000);
    EXPECT_EQ(readUntilEnded(senders, 30000), 0);
    for (const RawConnection &c : std::as_const(senders))
        EXPECT_EQ(statusOf(c.received), 401) << c.received.left(200).constData();
    closeAll(senders);
    const qint64 peak = gateway.peakResidentBytes();
    std::printf(
        "      peak resident memory after 100 refused recordings: %lld MB\n", peak / 1000 / 1000);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, memoryBound);
    EXPECT_TRUE(gateway.alive());
}

TEST_F(HostileLoadTest, UnfinishedBodiesAreHeldWithinOneBudgetAndEndAtTheirDeadline)
{
    ChildGateway gateway;
    // Files for 50 bodies of 8 MB at once.
    ASSERT_TRUE(gateway.start(conninfo(),
        { QStringLiteral("--body-timeout-ms"), QStringLiteral("3000"),
            QStringLiteral("--body-folder"), gateway.bodyFolder(),
            QStringLiteral("--body-file-budget"), QStringLiteral("400000000") }));
    // 200 bodies of 8 MB, each stopped short of its end: the even ones without a key, the odd
    // ones with the public key.
    constexpr qint64 size = 8'000'000;
    QList<RawConnection> senders;
    for (int i = 0; i < 200; ++i) {
        const int fd = connectFrom(2 + i % 20, gateway.port());
        ASSERT_GE(fd, 0);
        const QByteArray key = i % 2 ? "apikey: " + gateway.anonKey() + "\r\n" : QByteArray();
        sendAll(fd,
            "POST /rest/v1/customers HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                + key + "Content-Length: " + QByteArray::number(size) + "\r\n\r\n");
        senders.append({ fd, {}, false });
    }
    pushBodies(senders, size - 1000, 30000);
    // The bodies taken are in files, not in memory (the peak below); once their connections
    // end, so do their files.
    EXPECT_EQ(gateway.openFilesIn(gateway.bodyFolder()), 50);
    EXPECT_EQ(readUntilEnded(senders, 30000), 0);
    EXPECT_TRUE(spinUntil([&] { return gateway.openFilesIn(gateway.bodyFolder()) == 0; }, 10000));
    EXPECT_TRUE(QDir(gateway.bodyFolder()).isEmpty());
    int keyless = 0;
    int busy = 0;
    int timedOut = 0;
    for (qsizetype i = 0; i < senders.size(); ++i) {
        const int status = statusOf(senders[i].received);
        if (i % 2 == 0) {
            keyless += status == 401;
            continue;
        }
        busy += status == 503 && senders[i].received.contains("Retry-After: ");
        timedOut += status == 408;
    }
    // Without a key a body is refused before it is read. The budget of files takes 50 such
    // bodies at once; the others are told to come back, and those taken end at the deadline.
    EXPECT_EQ(keyless, 100);
    EXPECT_EQ(busy, 50);
    EXPECT_EQ(timedOut, 50);
    closeAll(senders);
    const qint64 peak = gateway.peakResidentBytes();
    std::printf(
        "      peak resident memory with 200 unfinished bodies: %lld MB\n", peak / 1000 / 1000);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, memoryBound);
    EXPECT_TRUE(gateway.alive());
    EXPECT_EQ(exchangeWith(gateway.port(), "GET", "/health", gateway.anonKey()).status, 200);
}

TEST_F(HostileLoadTest, ASignedInUsersHundredLargeRecordingsAtOnceStayWithinTheMemoryBound)
{
    // A real account with a live session, its token signed again for the program's secret.
    const QJsonObject session = signedUpByEmail("kasa@example.com", "uzun-bir-sifre");
    const QList<QByteArray> parts = session.value("access_token").toString().toLatin1().split('.');
    ASSERT_EQ(parts.size(), 3);
    const QJsonObject claims
        = QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding))
              .object();
    ASSERT_FALSE(claims.value("session_id").toString().isEmpty());
    ChildGateway gateway;
    // The provider's address answers nothing: every recording taken is read, decoded and
    // offered to it, and fails there.
    const QString keyFile = gateway.privateFile(QStringLiteral("ai-key"), "sk-test\n");
    ASSERT_FALSE(keyFile.isEmpty());
    ASSERT_TRUE(gateway.start(conninfo(),
        { QStringLiteral("--ai-url"), QStringLiteral("http://127.0.0.1:9/v1"),
            QStringLiteral("--ai-key-file"), keyFile, QStringLiteral("--body-folder"),
            gateway.bodyFolder() }));
    const QByteArray token = gateway.tokenWith(claims);

    // 100 recordings of 34 MiB each (the most one may be), whole JSON bodies, side by side.
    constexpr qint64 size = 34 * 1024 * 1024;
    const QByteArray opening = R"({"dosyaAdi":"uzun.m4a","audioBase64":")";
    const QByteArray closing = R"("})";
    const qint64 audio = (size - opening.size() - closing.size()) / 4 * 4;
    const qint64 length = opening.size() + audio + closing.size();
    QList<RawConnection> senders;
    for (int i = 0; i < 100; ++i) {
        const int fd = connectFrom(3 + i % 50, gateway.port());
        ASSERT_GE(fd, 0);
        sendAll(fd,
            "POST /functions/v1/transcribe-audio HTTP/1.1\r\nHost: x\r\napikey: "
                + gateway.anonKey() + "\r\nAuthorization: Bearer " + token
                + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                + QByteArray::number(length) + "\r\n\r\n" + opening);
        senders.append({ fd, {}, false });
    }
    pushBodies(senders, audio, 120000);
    for (const RawConnection &c : std::as_const(senders))
        ::send(c.fd, closing.constData(), size_t(closing.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    EXPECT_EQ(readUntilEnded(senders, 120000), 0);
    int busy = 0;
    int offered = 0;
    for (const RawConnection &c : std::as_const(senders)) {
        const int status = statusOf(c.received);
        if (status == 503 && c.received.contains("Retry-After: ")
            && c.received.contains("PGRST503"))
            ++busy;
        else if (status >= 500)
            ++offered; // taken whole, and the provider could not be reached
        else
            ADD_FAILURE() << c.received.left(300).constData();
    }
    // The budget of files takes 30 such recordings at a time; once whole, they wait in their
    // files for the memory budget, which holds two at once; the rest are told to come back.
    std::printf("      %d recordings taken whole, %d told to come back\n", offered, busy);
    EXPECT_GE(offered, 20);
    EXPECT_EQ(busy + offered, 100);
    closeAll(senders);
    EXPECT_TRUE(spinUntil([&] { return gateway.openFilesIn(gateway.bodyFolder()) == 0; }, 10000));
    const qint64 peak = gateway.peakResidentBytes();
    std::printf("      peak resident memory with 100 signed-in recordings of 34 MiB: %lld MB\n",
        peak / 1000 / 1000);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, memoryBound);
    EXPECT_TRUE(gateway.alive());
}

TEST_F(HostileLoadTest, ABodyTheDiskHasNoRoomForIsAnsweredAndLeavesNoFile)
{
    ChildGateway gateway;
    // Files of the program may grow to 2 MB, as on a disk with that much room left.
    ASSERT_TRUE(gateway.start(
        conninfo(), { QStringLiteral("--body-folder"), gateway.bodyFolder() }, 0, 2'000'000));
    auto post = [&](qint64 size) {
        return exchangeWith(gateway.port(), "POST", "/rest/v1/customers", gateway.anonKey(), {},
            '[' + QByteArray(size - 2, ' ') + ']');
    };
    const RawAnswer full = post(4'000'000);
    EXPECT_EQ(full.status, 507) << full.head.constData();
    EXPECT_EQ(QJsonDocument::fromJson(full.body).object().value("code").toString(), "PGRST507")
        << full.body.constData();
    EXPECT_FALSE(QJsonDocument::fromJson(full.body).object().value("message").toString().isEmpty());
    EXPECT_TRUE(spinUntil([&] { return gateway.openFilesIn(gateway.bodyFolder()) == 0; }, 10000));
    EXPECT_TRUE(QDir(gateway.bodyFolder()).isEmpty());
    ASSERT_TRUE(gateway.alive());
    // The gateway lives, and a body that fits in a file is answered as one kept in memory.
    const RawAnswer fits = post(1'500'000);
    EXPECT_NE(fits.status, 507) << fits.head.constData();
    EXPECT_EQ(fits.status, post(1000).status) << fits.body.left(300).constData();
    EXPECT_EQ(exchangeWith(gateway.port(), "GET", "/health", gateway.anonKey()).status, 200);
}
