// What the gateway costs: single-row merge upserts of customers through HTTP with 8 concurrent
// clients (keep-alive connections), against the same statements in the same per-request
// transactions (caller's role and id set locally) sent straight through libpq by 8 threads.
// Prints both rates and the gateway/direct time ratio (target: at most 2x, and at least
// 2,000 upserts per second through the gateway). The cluster is durable, as a shop's is.
// Run with ./dev bench.

#include "gateway.h"
#include "migrations.h"
#include "pg.h"
#include "pg_cluster.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int clients = 8;
constexpr int upsertsPerClient = 1500;

QByteArray customerJson(const QString &id, int round)
{
    return QJsonDocument(
        QJsonObject { { "id", id }, { "user_id", "owner" }, { "business_id", "B" },
            { "name", QStringLiteral("Müşteri %1").arg(round) }, { "phone", "05321234567" },
            { "balance", 125.5 }, { "updated_at", "2025-01-31T09:15:02.000Z" },
            { "created_at", "2025-01-31T09:15:02.000Z" }, { "deleted_at", QJsonValue() } })
        .toJson(QJsonDocument::Compact);
}

// One keep-alive HTTP/1.1 client on a plain socket; answers false on any failure.
bool runHttpClient(quint16 port, const QByteArray &anonKey, const QByteArray &token, int client,
    std::atomic<int> &failures)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return false;
    }
    std::string buffer;
    char chunk[8192];
    for (int i = 0; i < upsertsPerClient; ++i) {
        const QByteArray body = customerJson(QStringLiteral("c%1-%2").arg(client).arg(i % 50), i);
        const QByteArray request = "POST /rest/v1/customers HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "apikey: "
            + anonKey + "\r\nAuthorization: Bearer " + token
            + "\r\nPrefer: resolution=merge-duplicates\r\nContent-Type: application/json\r\n"
              "Content-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        if (::send(fd, request.constData(), size_t(request.size()), 0) != request.size())
            return false;
        // Read one answer: headers, then Content-Length bytes.
        size_t headerEnd;
        while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            buffer.append(chunk, size_t(n));
        }
        const std::string head = buffer.substr(0, headerEnd);
        const size_t at = head.find("Content-Length: ");
        const size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
        while (buffer.size() < headerEnd + 4 + length) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            buffer.append(chunk, size_t(n));
        }
        if (head.compare(9, 3, "201") != 0)
            ++failures;
        buffer.erase(0, headerEnd + 4 + length);
    }
    ::close(fd);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QStringLiteral("/tmp/kpb-bench-XXXXXX"));
    QFile::setPermissions(dir.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    kpb::PgCluster cluster;
    QString error;
    kpb::PgCluster::Options options;
    options.durable = qEnvironmentVariableIsEmpty("KP_BENCH_NO_FSYNC");
    if (!cluster.start(dir.path(), options, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    {
        auto c = kpb::PgConnection::open(cluster.conninfo(), &error);
        if (!c || !kpb::migrate(*c, &error)
            || !c->run(
                "INSERT INTO businesses (id, user_id, name) VALUES ('B', 'owner', 'Dükkan')")) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }

    kpb::Gateway::Config config;
    config.conninfo = cluster.conninfo();
    config.secret = QByteArray(48, 'b');
    config.workers = clients;
    kpb::Gateway gateway(config);
    if (!gateway.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QByteArray token = gateway.keys().sign(QJsonObject {
        { "sub", "owner" }, { "role", "authenticated" }, { "exp", qint64(4102444800) } });

    // Through the gateway: the clients run on their own threads, the gateway on this one.
    std::atomic<int> finished { 0 };
    std::atomic<int> failures { 0 };
    std::atomic<bool> broken { false };
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            if (!runHttpClient(gateway.port(), gateway.anonKey(), token, c, failures))
                broken = true;
            ++finished;
            QMetaObject::invokeMethod(&app, [&] {
                if (finished == clients)
                    app.quit();
            });
        });
    app.exec();
    const double gatewaySeconds = clock.nsecsElapsed() / 1e9;
    for (auto &t : threads)
        t.join();
    if (broken || failures > 0) {
        std::fprintf(stderr, "gateway run failed (%d answers were not 201)\n", failures.load());
        return 1;
    }

    // Straight through libpq: the same statements in the same one-round-trip transaction per
    // upsert, made durable the same way.
    const QByteArray statement
        = "WITH _w AS (INSERT INTO customers (id, user_id, business_id, name, phone, balance,"
          " updated_at, created_at, deleted_at) SELECT id, user_id, business_id, name, phone,"
          " balance, updated_at, created_at, deleted_at FROM "
          "json_populate_recordset(NULL::customers,"
          " $1::json) ON CONFLICT (id) DO UPDATE SET user_id = EXCLUDED.user_id, business_id ="
          " EXCLUDED.business_id, name = EXCLUDED.name, phone = EXCLUDED.phone, balance ="
          " EXCLUDED.balance, updated_at = EXCLUDED.updated_at, created_at = EXCLUDED.created_at,"
          " deleted_at = EXCLUDED.deleted_at RETURNING *) SELECT coalesce(json_agg(_w), "
          "'[]')::text,"
          " count(*) FROM _w";
    clock.restart();
    threads.clear();
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            QString e;
            auto conn = kpb::PgConnection::open(cluster.conninfo(), &e);
            for (int i = 0; conn && i < upsertsPerClient; ++i) {
                const QByteArray row
                    = '[' + customerJson(QStringLiteral("d%1-%2").arg(c).arg(i % 50), i) + ']';
                const auto results = conn->pipeline({
                    { "BEGIN", {} },
                    {
                        "SELECT set_config('role', $1, true), set_config('request.jwt.claim.sub', "
                        "$2, true),"
                        " set_config('request.jwt.claims', $3, true), "
                        "set_config('statement_timeout', '30s', true),"
                        " set_config('synchronous_commit', 'off', true)",
                        {
                            QByteArray("authenticated"),
                            QByteArray("owner"),
                            QByteArray("{}"),
                        },
                    },
                    { statement, { row } },
                    { "COMMIT", {} },
                    { "SELECT pg_current_xact_id()", {} },
                });
                const bool ok = results.has_value();
                if (!ok)
                    broken = true;
            }
        });
    for (auto &t : threads)
        t.join();
    const double directSeconds = clock.nsecsElapsed() / 1e9;
    if (broken) {
        std::fprintf(stderr, "direct run failed\n");
        return 1;
    }

    const int total = clients * upsertsPerClient;
    std::printf("backend upserts, %d clients x %d single-row merge upserts (durable cluster)\n",
        clients, upsertsPerClient);
    std::printf("  through the gateway: %8.0f upserts/s (%.2f s)\n", total / gatewaySeconds,
        gatewaySeconds);
    std::printf(
        "  straight via libpq:  %8.0f upserts/s (%.2f s)\n", total / directSeconds, directSeconds);
    std::printf("  gateway/direct time: %.2fx (target <= 2.0x; gateway target >= 2000/s)\n",
        gatewaySeconds / directSeconds);
    return 0;
}
