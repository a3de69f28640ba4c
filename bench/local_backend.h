#pragma once

// A local backend for the benchmarks that talk to one: a PostgreSQL cluster with the server
// schema in a temporary folder and a gateway (control interface on) on a thread of its own, as
// bench_backend runs them. KP_BENCH_NO_FSYNC=1 runs the cluster without flushing to disk.

#include "gateway.h"
#include "migrations.h"
#include "pg.h"
#include "pg_cluster.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <type_traits>

namespace kp::bench {

/// Runs the event loop until done() holds or the time runs out; done() is asked every 200 ms
/// only, as it may read a ledger on the database thread the queue works on, and each time the
/// optional signal fires (the queue telling that a batch landed), so the end is seen when it
/// happens rather than up to 200 ms later. The loop sleeps between events (the backend's
/// answers), never spins.
template <typename Sender = QObject, typename Signal = std::nullptr_t>
bool runEventsUntil(const std::function<bool()> &done, qint64 limitMs,
    const Sender *sender = nullptr, Signal signal = nullptr)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limitMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        QMetaObject::Connection woken;
        if constexpr (!std::is_same_v<Signal, std::nullptr_t>)
            if (sender)
                woken = QObject::connect(sender, signal, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(woken);
    }
    return true;
}

/// A cluster with the server schema and a gateway (control interface on) on its own thread.
struct LocalBackend
{
    QTemporaryDir folder;
    kpb::PgCluster cluster;
    QThread thread;
    QObject *anchor = nullptr;
    kpb::Gateway *gateway = nullptr;
    QString error;

    /// connections: the gateway's caps (a benchmark of many sockets from one address raises
    /// the per-client one).
    explicit LocalBackend(const kpb::ConnectionLimits &connections = {})
    {
        kpb::PgCluster::Options options;
        options.durable = qEnvironmentVariableIsEmpty("KP_BENCH_NO_FSYNC");
        if (!folder.isValid() || !cluster.start(folder.path(), options, &error))
            return;
        auto admin = kpb::PgConnection::open(cluster.conninfo(), &error);
        if (!admin || !kpb::migrate(*admin, &error))
            return;
        QByteArray secret(48, Qt::Uninitialized);
        QRandomGenerator::system()->generate(secret.begin(), secret.end());
        kpb::Gateway::Config config;
        config.conninfo = cluster.conninfo();
        config.secret = secret.toBase64();
        config.control = true;
        config.connections = connections;
        thread.start();
        anchor = new QObject;
        anchor->moveToThread(&thread);
        QMetaObject::invokeMethod(
            anchor,
            [this, config] {
                gateway = new kpb::Gateway(config);
                if (!gateway->start(&error)) {
                    delete gateway;
                    gateway = nullptr;
                }
            },
            Qt::BlockingQueuedConnection);
    }
    ~LocalBackend()
    {
        if (anchor)
            QMetaObject::invokeMethod(
                anchor,
                [this] {
                    delete gateway;
                    delete anchor;
                },
                Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        cluster.stop();
    }
    bool ok() const { return gateway != nullptr; }

    /// Accounts start confirmed, so the client's sign-up signs in at once.
    bool confirmAccountsAtOnce()
    {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(gateway->url() + QStringLiteral("/__control/auth-settings")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply
            = network.sendCustomRequest(request, "PATCH", R"({"mailer_autoconfirm":true})");
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status == 200;
    }
};

} // namespace kp::bench
