// Realtime change delivery through one gateway: 20 members of one business, each on a socket of
// their own with a channel filtered on the business, while committed changes of the business's
// customers (300 updates of 100 rows, one transaction each, written straight to the database)
// stream in. Measured: changes per second from the first write until every
// subscriber has received every change, and the deliveries per second that makes. Each
// subscriber is a different user, so every change is judged once per subscriber by their own
// row rules. Run with ./dev bench; KP_BENCH_NO_FSYNC=1 runs the cluster without flushing.
//
// On the development machine (KP_BENCH_NO_FSYNC=1): 130 to 172 changes/s (2,600 to 3,440
// deliveries/s) when each change was read again per subscriber; 189 to 210 changes/s (3,770 to
// 4,200 deliveries/s) with each change's own row judged for all subscribers in one round trip;
// 834 changes/s (16,700 deliveries/s, load 28 on 15 cores) with the 20 staff members sharing
// one judgement.
//
// Beside it, an owner's change while one public socket holds the filters it may after asking
// for 10,000 (the caps refuse the rest), and while 300 signed-in users of other businesses
// hold as many filters as a socket may: the time per change until the owner has it. At load
// 28 on 15 cores: 1.7 ms beside the public socket; 42 ms (slowest 69 ms) beside the 300 users,
// 202 ms (slowest 313 ms) while each of their groups was still read.

#include "local_backend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kSubscribers = 20;

void spinUntil(const std::function<bool()> &done, int ms = 60000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QByteArray tokenFor(const QString &url, const QString &user)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(url + QStringLiteral("/__control/token")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = network.post(
        request, QJsonDocument(QJsonObject { { "sub", user } }).toJson(QJsonDocument::Compact));
    spinUntil([reply] { return reply->isFinished(); });
    const QByteArray token = QJsonDocument::fromJson(reply->readAll())
                                 .object()
                                 .value("access_token")
                                 .toString()
                                 .toLatin1();
    reply->deleteLater();
    return token;
}

struct Subscriber
{
    QWebSocket socket;
    int changes = 0;
    bool joined = false;
};

/// The database of a started backend with the business B of "owner"; none (the run marked as
/// failed) when the backend did not start.
std::unique_ptr<kpb::PgConnection> shopDatabase(
    kp::bench::LocalBackend &backend, benchmark::State &state)
{
    QString error = backend.error;
    auto db = backend.ok() ? kpb::PgConnection::open(backend.cluster.conninfo(), &error) : nullptr;
    if (!db) {
        state.SkipWithError(qPrintable(error));
        return nullptr;
    }
    db->exec("INSERT INTO businesses (id, user_id, name) VALUES ('B', 'owner', 'Dükkan')");
    return db;
}

void BM_RealtimeDelivery(benchmark::State &state)
{
    kp::bench::LocalBackend backend;
    auto db = shopDatabase(backend, state);
    if (!db)
        return;
    for (int i = 0; i < kSubscribers; ++i)
        db->exec("INSERT INTO business_members (business_id, user_id, role) VALUES ('B', $1,"
                 " 'staff')",
            { QStringLiteral("member%1").arg(i).toUtf8() });

    constexpr int kRows = 100;
    for (int i = 0; i < kRows; ++i)
        db->exec("INSERT INTO customers (id, user_id, business_id, name) VALUES ($1, 'owner', 'B',"
                 " 'Müşteri')",
            { QStringLiteral("c%1").arg(i).toUtf8() });

    const QString url = backend.gateway->url();
    QString wsUrl = url;
    wsUrl.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
    std::vector<std::unique_ptr<Subscriber>> subscribers;
    for (int i = 0; i < kSubscribers; ++i) {
        auto s = std::make_unique<Subscriber>();
        Subscriber *raw = s.get();
        const QByteArray token = tokenFor(url, QStringLiteral("member%1").arg(i));
        QObject::connect(&s->socket, &QWebSocket::textMessageReceived, [raw](const QString &t) {
            const QJsonObject m = QJsonDocument::fromJson(t.toUtf8()).object();
            const QString event = m.value("event").toString();
            if (event == "postgres_changes")
                ++raw->changes;
            else if (event == "phx_reply")
                raw->joined = true;
        });
        QObject::connect(&s->socket, &QWebSocket::connected, [raw, token] {
            const QJsonObject binding { { "event", "*" }, { "schema", "public" },
                { "table", "customers" }, { "filter", "business_id=eq.B" } };
            const QJsonObject join { { "topic", "realtime:sync_B_customers" },
                { "event", "phx_join" },
                { "payload",
                    QJsonObject {
                        { "config",
                            QJsonObject { { "postgres_changes", QJsonArray { binding } } } },
                        { "access_token", QString::fromLatin1(token) } } },
                { "ref", "1" }, { "join_ref", "1" } };
            raw->socket.sendTextMessage(
                QString::fromUtf8(QJsonDocument(join).toJson(QJsonDocument::Compact)));
        });
        s->socket.open(QUrl(wsUrl + QStringLiteral("/realtime/v1/websocket?vsn=1.0.0&apikey=")
            + QString::fromLatin1(backend.gateway->anonKey())));
        subscribers.push_back(std::move(s));
    }
    spinUntil([&] {
        for (const auto &s : subscribers)
            if (!s->joined)
                return false;
        return true;
    });

    constexpr int kChanges = 300;
    int round = 0;
    for (auto _ : state) {
        for (auto &s : subscribers)
            s->changes = 0;
        // Every row three times, one transaction each.
        for (int i = 0; i < kChanges; ++i)
            db->exec("UPDATE customers SET name = $2 WHERE id = $1",
                { QStringLiteral("c%1").arg(i % kRows).toUtf8(),
                    QStringLiteral("Müşteri %1.%2").arg(round).arg(i).toUtf8() });
        spinUntil([&] {
            for (const auto &s : subscribers)
                if (s->changes < kChanges)
                    return false;
            return true;
        });
        int received = 0;
        for (const auto &s : subscribers)
            received += s->changes;
        if (received < kChanges * kSubscribers)
            state.SkipWithError("not every change reached every subscriber");
        ++round;
    }
    state.counters["changes_per_s"]
        = benchmark::Counter(double(kChanges) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["deliveries_per_s"] = benchmark::Counter(
        double(kChanges) * kSubscribers * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RealtimeDelivery)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// An owner's own change beside one public socket that asked for 10,000 filters (20 channels of
// 500, each refused past the caps) and holds as many as it may (200 on the same table): the
// time from the write's commit until the owner's socket has the change, per change.
void BM_OwnersChangeBesideAFilterFlood(benchmark::State &state)
{
    kp::bench::LocalBackend backend;
    auto db = shopDatabase(backend, state);
    if (!db)
        return;
    db->exec("INSERT INTO customers (id, user_id, business_id, name) VALUES ('c', 'owner', 'B',"
             " 'Müşteri')");
    const QString url = backend.gateway->url();
    QString wsUrl = url;
    wsUrl.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
    wsUrl += QStringLiteral("/realtime/v1/websocket?vsn=1.0.0&apikey=")
        + QString::fromLatin1(backend.gateway->anonKey());
    auto join = [](QWebSocket &socket, const QString &topic, const QJsonArray &bindings,
                    const QByteArray &token) {
        const QJsonObject message { { "topic", topic }, { "event", "phx_join" },
            { "payload",
                QJsonObject { { "config", QJsonObject { { "postgres_changes", bindings } } },
                    { "access_token", QString::fromLatin1(token) } } },
            { "ref", topic }, { "join_ref", topic } };
        socket.sendTextMessage(
            QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    };
    auto filters = [](int count, int from) {
        QJsonArray out;
        for (int i = 0; i < count; ++i)
            out.append(
                QJsonObject { { "event", "*" }, { "schema", "public" }, { "table", "customers" },
                    { "filter", QStringLiteral("name=eq.x%1").arg(from + i) } });
        return out;
    };
    Subscriber flood;
    int floodReplies = 0;
    QObject::connect(&flood.socket, &QWebSocket::textMessageReceived,
        [&](const QString &t) { floodReplies += t.contains(QLatin1String("phx_reply")); });
    flood.socket.open(QUrl(wsUrl));
    spinUntil([&] { return flood.socket.state() == QAbstractSocket::ConnectedState; });
    for (int c = 0; c < 20; ++c)
        join(flood.socket, QStringLiteral("realtime:flood%1").arg(c), filters(500, c * 500),
            backend.gateway->anonKey());
    join(
        flood.socket, QStringLiteral("realtime:held"), filters(200, 0), backend.gateway->anonKey());
    spinUntil([&] { return floodReplies == 21; });

    Subscriber owner;
    QObject::connect(&owner.socket, &QWebSocket::textMessageReceived, [&](const QString &t) {
        owner.changes += t.contains(QLatin1String("\"postgres_changes\""));
        owner.joined = owner.joined || t.contains(QLatin1String("phx_reply"));
    });
    owner.socket.open(QUrl(wsUrl));
    spinUntil([&] { return owner.socket.state() == QAbstractSocket::ConnectedState; });
    join(owner.socket, QStringLiteral("realtime:own"),
        QJsonArray { QJsonObject { { "event", "*" }, { "schema", "public" },
            { "table", "customers" }, { "filter", "business_id=eq.B" } } },
        tokenFor(url, QStringLiteral("owner")));
    spinUntil([&] { return owner.joined; });

    constexpr int kChanges = 50;
    qint64 waitedNs = 0;
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < kChanges; ++i) {
            const int before = owner.changes;
            QElapsedTimer clock;
            clock.start();
            db->exec("UPDATE customers SET name = $1 WHERE id = 'c'",
                { QStringLiteral("Müşteri %1.%2").arg(round).arg(i).toUtf8() });
            spinUntil([&] { return owner.changes > before; });
            waitedNs += clock.nsecsElapsed();
            if (owner.changes == before)
                state.SkipWithError("the owner's change did not arrive");
        }
        ++round;
    }
    state.counters["ms_per_owner_change"]
        = double(waitedNs) / 1e6 / double(kChanges * state.iterations());
}
BENCHMARK(BM_OwnersChangeBesideAFilterFlood)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// An owner's own change while 300 signed-in users of other businesses each hold a socket with
// the most bindings a socket may (200 on the same table: their business, 90 names, and 100
// balance thresholds, alike for all of them): the time from the write's commit until the
// owner's socket has the change, per change.
void BM_OwnersChangeBesideOtherBusinessesFilters(benchmark::State &state)
{
    // Every socket comes from this computer's one address.
    kpb::ConnectionLimits connections;
    connections.maxPerClient = 1024;
    kp::bench::LocalBackend backend(connections);
    auto db = shopDatabase(backend, state);
    if (!db)
        return;
    db->exec("INSERT INTO customers (id, user_id, business_id, name) VALUES ('c', 'owner', 'B',"
             " 'Müşteri')");
    const QString url = backend.gateway->url();
    QString wsUrl = url;
    wsUrl.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
    wsUrl += QStringLiteral("/realtime/v1/websocket?vsn=1.0.0&apikey=")
        + QString::fromLatin1(backend.gateway->anonKey());
    auto join = [](QWebSocket &socket, const QString &topic, const QJsonArray &bindings,
                    const QByteArray &token) {
        const QJsonObject message { { "topic", topic }, { "event", "phx_join" },
            { "payload",
                QJsonObject { { "config", QJsonObject { { "postgres_changes", bindings } } },
                    { "access_token", QString::fromLatin1(token) } } },
            { "ref", topic }, { "join_ref", topic } };
        socket.sendTextMessage(
            QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    };
    auto binding = [](const QString &filter) {
        return QJsonObject { { "event", "*" }, { "schema", "public" }, { "table", "customers" },
            { "filter", filter } };
    };
    constexpr int kOthers = 300;
    constexpr int kChannels = 10;
    std::vector<std::unique_ptr<Subscriber>> others;
    int replies = 0;
    for (int u = 0; u < kOthers; ++u) {
        const QString user = QStringLiteral("other%1").arg(u);
        const QString business = QStringLiteral("B%1").arg(u);
        db->exec("INSERT INTO businesses (id, user_id, name) VALUES ($1, $2, 'Başka')",
            { business.toUtf8(), user.toUtf8() });
        auto s = std::make_unique<Subscriber>();
        QObject::connect(&s->socket, &QWebSocket::textMessageReceived,
            [&](const QString &t) { replies += t.contains(QLatin1String("phx_reply")); });
        s->socket.open(QUrl(wsUrl));
        spinUntil([&] { return s->socket.state() == QAbstractSocket::ConnectedState; });
        const QByteArray token = tokenFor(url, user);
        for (int c = 0; c < kChannels; ++c) {
            QJsonArray bindings;
            bindings.append(binding(QStringLiteral("business_id=eq.") + business));
            for (int n = 0; n < 9; ++n)
                bindings.append(binding(QStringLiteral("name=eq.%1-%2-%3").arg(u).arg(c).arg(n)));
            for (int b = 0; b < 10; ++b)
                bindings.append(binding(QStringLiteral("balance=gt.%1").arg(c * 10 + b)));
            join(s->socket, QStringLiteral("realtime:c%1").arg(c), bindings, token);
        }
        others.push_back(std::move(s));
    }
    spinUntil([&] { return replies == kOthers * kChannels; }, 120000);
    if (replies != kOthers * kChannels) {
        state.SkipWithError("not every join was answered");
        return;
    }

    Subscriber owner;
    QObject::connect(&owner.socket, &QWebSocket::textMessageReceived, [&](const QString &t) {
        owner.changes += t.contains(QLatin1String("\"postgres_changes\""));
        owner.joined = owner.joined || t.contains(QLatin1String("phx_reply"));
    });
    owner.socket.open(QUrl(wsUrl));
    spinUntil([&] { return owner.socket.state() == QAbstractSocket::ConnectedState; });
    join(owner.socket, QStringLiteral("realtime:own"),
        QJsonArray { binding(QStringLiteral("business_id=eq.B")) },
        tokenFor(url, QStringLiteral("owner")));
    spinUntil([&] { return owner.joined; });

    constexpr int kChanges = 50;
    qint64 waitedNs = 0;
    qint64 slowestNs = 0;
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < kChanges; ++i) {
            const int before = owner.changes;
            QElapsedTimer clock;
            clock.start();
            db->exec("UPDATE customers SET name = $1, balance = $2 WHERE id = 'c'",
                { QStringLiteral("Müşteri %1.%2").arg(round).arg(i).toUtf8(),
                    QByteArray::number(i) });
            spinUntil([&] { return owner.changes > before; });
            const qint64 took = clock.nsecsElapsed();
            waitedNs += took;
            slowestNs = qMax(slowestNs, took);
            if (owner.changes == before)
                state.SkipWithError("the owner's change did not arrive");
        }
        ++round;
    }
    state.counters["ms_per_owner_change"]
        = double(waitedNs) / 1e6 / double(kChanges * state.iterations());
    state.counters["ms_slowest_owner_change"] = double(slowestNs) / 1e6;
}
BENCHMARK(BM_OwnersChangeBesideOtherBusinessesFilters)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
