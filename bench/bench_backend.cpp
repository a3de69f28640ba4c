// The backend's write path: single-row customer upserts with duplicate merging, from 8
// concurrent clients, through the gateway over HTTP and, for comparison, the same statements
// sent straight through libpq (the request transaction with the caller's role and claims, the
// merge insert, the commit). Targets: the gateway at most 2x the direct time per upsert, and at
// least 2,000 upserts per second through the gateway. Then devices uploading their queues in
// 250-row merge batches: one device alone and eight at once (the change stamps must let them
// proceed together: eight at least 4x one), each beside the same multi-row upsert over libpq.
//
// A private, durable PostgreSQL cluster is made in a temporary folder for the run; the gateway
// serves it from its own thread with 8 database connections, as `kalvoren-backend` does. Each
// client keeps one connection (HTTP keep-alive, or one libpq connection) and writes 500 rows of
// its own again and again, so the run mixes first inserts with merges of existing rows. Run
// with ./dev bench; KP_BENCH_NO_FSYNC=1 runs the cluster without flushing to disk, as the
// tests' cluster does, to show what the statements cost apart from the disk.

#include "bench_verdict.h"
#include "gateway.h"
#include "migrations.h"
#include "pg.h"
#include "pg_cluster.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace kpb;

namespace {

constexpr int kClients = 8;
constexpr int kRowsPerClient = 500;
constexpr int kBatchRows = 250;

/// The cluster, its database and a gateway on a thread of its own, made once for the run.
struct Backend
{
    QTemporaryDir folder;
    PgCluster cluster;
    QString conninfo;
    QThread gatewayThread;
    QObject *anchor = nullptr;
    Gateway *gateway = nullptr;
    QByteArray token;
    QString error;

    Backend()
    {
        PgCluster::Options options;
        options.durable = qEnvironmentVariableIsEmpty("KP_BENCH_NO_FSYNC");
        if (!folder.isValid() || !cluster.start(folder.path(), options, &error))
            return;
        conninfo = cluster.conninfo();
        auto admin = PgConnection::open(conninfo, &error);
        PgError e;
        if (!admin || !migrate(*admin, &error))
            return;
        if (!admin->run(
                "INSERT INTO businesses (id, user_id, name) VALUES ('B', 'owner', 'Tezgâh')", &e)) {
            error = e.message;
            return;
        }
        QByteArray secret(48, Qt::Uninitialized);
        QRandomGenerator::system()->generate(secret.begin(), secret.end());
        Gateway::Config config;
        config.conninfo = conninfo;
        config.secret = secret.toBase64();
        config.workers = kClients;
        config.maxBodyBytes = 1024 * 1024;
        gatewayThread.start();
        anchor = new QObject;
        anchor->moveToThread(&gatewayThread);
        QMetaObject::invokeMethod(
            anchor,
            [this, config] {
                gateway = new Gateway(config);
                if (!gateway->start(&error)) {
                    delete gateway;
                    gateway = nullptr;
                }
            },
            Qt::BlockingQueuedConnection);
        if (!gateway)
            return;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        token
            = gateway->keys().sign(QJsonObject { { QStringLiteral("sub"), QStringLiteral("owner") },
                { QStringLiteral("role"), QStringLiteral("authenticated") },
                { QStringLiteral("iat"), now }, { QStringLiteral("exp"), now + 86400 } });
    }

    ~Backend()
    {
        if (anchor)
            QMetaObject::invokeMethod(
                anchor,
                [this] {
                    delete gateway;
                    delete anchor;
                },
                Qt::BlockingQueuedConnection);
        gatewayThread.quit();
        gatewayThread.wait();
        cluster.stop();
    }

    bool ok() const { return gateway != nullptr; }
};

std::unique_ptr<Backend> &backendSlot()
{
    static std::unique_ptr<Backend> b;
    return b;
}

Backend &backend()
{
    if (!backendSlot())
        backendSlot() = std::make_unique<Backend>();
    return *backendSlot();
}

/// One customer row as the app uploads it; the name changes with every write.
QByteArray customerJson(int client, int row, qint64 round)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    return QJsonDocument(
        QJsonObject { { QStringLiteral("id"), QStringLiteral("c%1-%2").arg(client).arg(row) },
            { QStringLiteral("user_id"), QStringLiteral("owner") },
            { QStringLiteral("business_id"), QStringLiteral("B") },
            { QStringLiteral("name"),
                QStringLiteral("Müşteri %1/%2 #%3").arg(client).arg(row).arg(round) },
            { QStringLiteral("phone"), QStringLiteral("0532 000 00 00") },
            { QStringLiteral("balance"), double(round % 1000) + 0.5 },
            { QStringLiteral("created_at"), stamp }, { QStringLiteral("updated_at"), stamp } })
        .toJson(QJsonDocument::Compact);
}

/// A minimal keep-alive HTTP/1.1 client on a blocking socket.
class HttpClient
{
public:
    explicit HttpClient(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~HttpClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }

    /// Sends one request and reads the whole answer; its status, or 0 when the socket failed.
    int post(const QByteArray &headBlock, const QByteArray &body)
    {
        const QByteArray request
            = headBlock + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        if (!sendAll(request))
            return 0;
        qsizetype headerEnd = -1;
        while ((headerEnd = m_buffer.indexOf("\r\n\r\n")) < 0)
            if (!receive())
                return 0;
        const QByteArray head = m_buffer.left(headerEnd).toLower();
        const qsizetype at = head.indexOf("content-length:");
        const qsizetype length = at < 0
            ? 0
            : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        while (m_buffer.size() < headerEnd + 4 + length)
            if (!receive())
                return 0;
        const int status = m_buffer.mid(9, 3).toInt();
        m_buffer.remove(0, headerEnd + 4 + length);
        return status;
    }

private:
    bool sendAll(const QByteArray &data)
    {
        qsizetype sent = 0;
        while (sent < data.size()) {
            const auto n
                = ::send(m_fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }
    bool receive()
    {
        char chunk[16384];
        const auto n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, n);
        return true;
    }

    int m_fd = -1;
    QByteArray m_buffer;
};

/// What the gateway runs for a merge upsert of customer rows, statement for statement, in one
/// round trip: open, set the caller (a write commits without waiting for the disk), run, commit,
/// then wait for the disk through a synchronous commit of a new transaction id.
QList<PgStep> requestSteps(const QByteArray &rowsJson)
{
    const QByteArray claims
        = QJsonDocument(QJsonObject { { QStringLiteral("sub"), QStringLiteral("owner") },
                            { QStringLiteral("role"), QStringLiteral("authenticated") } })
              .toJson(QJsonDocument::Compact);
    const QByteArray upsert
        = "WITH _w AS (INSERT INTO \"customers\" (\"id\", \"user_id\", \"business_id\", \"name\","
          " \"phone\", \"balance\", \"created_at\", \"updated_at\") SELECT \"id\", \"user_id\","
          " \"business_id\", \"name\", \"phone\", \"balance\", \"created_at\", \"updated_at\" FROM"
          " json_populate_recordset(NULL::\"customers\", $1::json) ON CONFLICT (\"id\") DO UPDATE"
          " SET \"user_id\" = EXCLUDED.\"user_id\", \"business_id\" = EXCLUDED.\"business_id\","
          " \"name\" = EXCLUDED.\"name\", \"phone\" = EXCLUDED.\"phone\", \"balance\" ="
          " EXCLUDED.\"balance\", \"created_at\" = EXCLUDED.\"created_at\", \"updated_at\" ="
          " EXCLUDED.\"updated_at\" RETURNING *) SELECT coalesce(json_agg(_w), '[]')::text,"
          " count(*) FROM _w";
    return {
        { "BEGIN", {} },
        { "SELECT set_config('role', $1, true),"
          " set_config('request.jwt.claim.sub', $2, true),"
          " set_config('request.jwt.claims', $3, true),"
          " set_config('statement_timeout', '30s', true),"
          " set_config('synchronous_commit', 'off', true)",
            { QByteArray("authenticated"), QByteArray("owner"), claims } },
        { upsert, { rowsJson } },
        { "COMMIT", {} },
        { "SELECT pg_current_xact_id()", {} },
    };
}

/// A client posting customer writes to the gateway on one keep-alive connection: body(round)
/// is one request's JSON, carrying rowsPerRequest rows, sent with the given return preference.
template <typename Body>
void postToGateway(
    benchmark::State &state, const QByteArray &returning, int rowsPerRequest, Body body)
{
    Backend &b = backend();
    if (!b.ok()) {
        state.SkipWithError(qPrintable(QStringLiteral("no backend: ") + b.error));
        return;
    }
    HttpClient client(b.gateway->port());
    if (!client.ok()) {
        state.SkipWithError("cannot connect to the gateway");
        return;
    }
    const QByteArray head = "POST /rest/v1/customers HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Content-Type: application/json\r\n"
                            "Prefer: resolution=merge-duplicates,return="
        + returning + "\r\napikey: " + b.gateway->anonKey() + "\r\nAuthorization: Bearer " + b.token
        + "\r\n";
    qint64 round = 0;
    for (auto _ : state) {
        const int status = client.post(head, body(round));
        if (status != 201) {
            state.SkipWithError(qPrintable(QStringLiteral("the gateway answered %1").arg(status)));
            break;
        }
        ++round;
    }
    state.SetItemsProcessed(round * rowsPerRequest);
}

void gatewayUpserts(benchmark::State &state)
{
    const int me = state.thread_index();
    postToGateway(state, "minimal", 1,
        [me](qint64 round) { return customerJson(me, int(round % kRowsPerClient), round); });
}

/// A client sending the gateway's statements for customer writes straight through libpq on
/// one connection: rowsJson(round) is one request's JSON array, carrying rowsPerRequest rows.
template <typename Rows>
void sendToDatabase(benchmark::State &state, int rowsPerRequest, Rows rowsJson)
{
    Backend &b = backend();
    if (!b.ok()) {
        state.SkipWithError(qPrintable(QStringLiteral("no backend: ") + b.error));
        return;
    }
    QString error;
    auto c = PgConnection::open(b.conninfo, &error);
    if (!c) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    qint64 round = 0;
    for (auto _ : state) {
        PgError e;
        const auto results = c->pipeline(requestSteps(rowsJson(round)), &e);
        if (!results.has_value() || results->size() != 5) {
            state.SkipWithError(qPrintable(e.sqlState + QLatin1Char(' ') + e.message));
            break;
        }
        ++round;
    }
    state.SetItemsProcessed(round * rowsPerRequest);
}

void directUpserts(benchmark::State &state)
{
    const int me = state.thread_index() + kClients; // rows of their own, apart from the gateway's
    sendToDatabase(state, 1, [me](qint64 round) {
        return "[" + customerJson(me, int(round % kRowsPerClient), round) + "]";
    });
}

/// One batch of kBatchRows rows of a client as one JSON array; round picks which of the client's
/// rows it carries, so the run mixes first inserts with merges of existing rows.
QByteArray batchJson(int client, qint64 round)
{
    QByteArray body = "[";
    for (int i = 0; i < kBatchRows; ++i) {
        if (i > 0)
            body += ',';
        body += customerJson(client, int((round * kBatchRows + i) % (kBatchRows * 8)), round);
    }
    return body + ']';
}

/// A device uploading its queue in 250-row batches through the gateway, each batch one merge
/// upsert answered with the rows taken.
void gatewayBatches(benchmark::State &state)
{
    const int me = 100 + state.thread_index(); // rows of their own, apart from the single upserts
    postToGateway(
        state, "representation", kBatchRows, [me](qint64 round) { return batchJson(me, round); });
}

/// The floor for the batches: the same multi-row merge upsert sent straight through libpq in
/// the request transaction the gateway opens.
void directBatches(benchmark::State &state)
{
    const int me = 200 + state.thread_index();
    sendToDatabase(state, kBatchRows, [me](qint64 round) { return batchJson(me, round); });
}

/// Prints the two rates, their ratio and the targets after the runs.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            const auto it = run.counters.find("items_per_second");
            if (it != run.counters.end())
                m_rate[run.run_name.function_name + ':' + std::to_string(run.threads)]
                    = it->second.value;
        }
    }

    void printTargets() const
    {
        printUpsertTargets();
        printBatchTargets();
    }

private:
    std::optional<double> rate(const std::string &name, int threads) const
    {
        const auto it = m_rate.find(name + ':' + std::to_string(threads));
        if (it == m_rate.end() || it->second <= 0)
            return std::nullopt;
        return it->second;
    }

    void printUpsertTargets() const
    {
        const auto g = m_rate.find("gateway_upserts:" + std::to_string(kClients));
        const auto d = m_rate.find("direct_upserts:" + std::to_string(kClients));
        if (g == m_rate.end() || d == m_rate.end() || g->second <= 0) {
            std::printf("\ngateway / direct upserts: %s\n", kp::bench::notMeasured());
            return;
        }
        const double ratio = d->second / g->second;
        std::printf("\n%d clients: gateway %.0f upserts/s, direct libpq %.0f upserts/s\n", kClients,
            g->second, d->second);
        std::printf("  time per upsert, gateway / direct: %.2fx (target <= 2x) %s\n", ratio,
            kp::bench::verdict(ratio <= 2.0));
        std::printf("  gateway rate: %.0f/s (target >= 2000/s) %s\n", g->second,
            kp::bench::verdict(g->second >= 2000));
    }

    // Devices uploading 250-row batches: one alone, then eight at once, beside the same
    // multi-row upserts sent straight through libpq.
    void printBatchTargets() const
    {
        const auto one = rate("gateway_batches", 1);
        const auto eight = rate("gateway_batches", kClients);
        const auto floorOne = rate("direct_batches", 1);
        const auto floorEight = rate("direct_batches", kClients);
        if (!one || !eight || !floorOne || !floorEight) {
            std::printf("\n%d-row batches: %s\n", kBatchRows, kp::bench::notMeasured());
            return;
        }
        std::printf("\n%d-row batches, rows/s: gateway 1 device %.0f, %d devices %.0f;"
                    " direct libpq 1 connection %.0f, %d connections %.0f\n",
            kBatchRows, *one, kClients, *eight, *floorOne, kClients, *floorEight);
        std::printf("  one device through the gateway: %.0f rows/s (target >= 5000/s) %s\n", *one,
            kp::bench::verdict(*one >= 5000));
        std::printf("  %d devices at once / one device: %.2fx (target >= 4x) %s\n", kClients,
            *eight / *one, kp::bench::verdict(*eight / *one >= 4.0));
        std::printf("  gateway / direct libpq, one device: %.2f (floor %.0f rows/s)\n",
            *one / *floorOne, *floorOne);
        std::printf("  gateway / direct libpq, %d devices: %.2f (floor %.0f rows/s)\n", kClients,
            *eight / *floorEight, *floorEight);
    }

    std::map<std::string, double> m_rate;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (auto [name, fn] : { std::pair { "direct_upserts", &directUpserts },
             std::pair { "gateway_upserts", &gatewayUpserts } })
        benchmark::RegisterBenchmark(name, fn)
            ->Threads(kClients)
            ->MinTime(3.0)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    for (auto [name, fn] : { std::pair { "direct_batches", &directBatches },
             std::pair { "gateway_batches", &gatewayBatches } })
        for (const int threads : { 1, kClients })
            benchmark::RegisterBenchmark(name, fn)
                ->Threads(threads)
                ->MinTime(3.0)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    backend(); // made once, before the client threads start
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTargets();
    benchmark::Shutdown();
    backendSlot().reset(); // the gateway and the cluster stop while the application still exists
    return kp::bench::exitCode();
}
