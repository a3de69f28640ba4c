// The live delivery time between two devices of one business through the local backend: a
// customer written on device A (waiting for upload, as a screen writes it) until device B's
// ledger holds it with needs_sync 0. Each device is the app's whole sync engine (its ledger,
// backend client, action queue, write nudger, realtime client and service), both signed in as
// the same owner. Prints the median and the worst of the runs against the 2 s target. The time
// includes the nudger's 1.5 s pause after the last write, which the app waits on purpose so a
// burst of writes goes out as one upload. Run with ./dev bench.

#include "bench_verdict.h"
#include "local_backend.h"

#include "support/await_task.h"
#include "sync_live_backend/sync_device.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kp;
using namespace kp::test;

namespace {

constexpr int kRuns = 15;
const QString kPassword = QStringLiteral("Gizli-Parola-93!");

/// Runs the event loop and both database threads until done() holds; false past the limit.
bool runUntil(Device &a, Device &b, const std::function<bool()> &done, qint64 limitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        a.ledger.flush();
        b.ledger.flush();
    }
    return true;
}

bool allJoined(Device &d)
{
    for (RealtimeChannel *c : d.realtime.channels())
        if (c->state() != RealtimeChannel::State::joined)
            return false;
    return !d.realtime.channels().isEmpty();
}

int run()
{
    bench::LocalBackend backend;
    if (!backend.ok() || !backend.confirmAccountsAtOnce()) {
        std::fprintf(stderr, "backend: %s\n", qPrintable(backend.error));
        return 1;
    }
    const QString url = backend.gateway->url();
    const QString anonKey = QString::fromLatin1(backend.gateway->anonKey());
    Device a(url, anonKey);
    Device b(url, anonKey);
    const auto signedUp
        = awaitTask(a.http->signUp({ QStringLiteral("canli@example.com"), {} }, kPassword));
    if (signedUp.isFailure() || !signedUp.value()) {
        std::fprintf(stderr, "sign-up did not start a session\n");
        return 1;
    }
    const QString owner = signedUp.value()->userId;
    RestRequest business { .method = RestRequest::Method::Insert,
        .table = QStringLiteral("businesses"),
        .body = QJsonObject { { QStringLiteral("id"), QStringLiteral("B") },
            { QStringLiteral("user_id"), owner },
            { QStringLiteral("name"), QStringLiteral("Dükkan") } } };
    if (awaitTask(a.http->rest(business)).isFailure()) {
        std::fprintf(stderr, "the business could not be made on the backend\n");
        return 1;
    }
    if (awaitTask(
            b.http->signInWithPassword({ QStringLiteral("canli@example.com"), {} }, kPassword))
            .isFailure()) {
        std::fprintf(stderr, "the second device could not sign in\n");
        return 1;
    }
    for (Device *d : { &a, &b }) {
        d->queue->start();
        awaitTask(d->service->start(QStringLiteral("B")));
        if (d->service->status() != RealtimeSyncService::Status::connected) {
            std::fprintf(stderr, "live sync did not connect\n");
            return 1;
        }
    }
    if (!runUntil(
            a, b, [&] { return allJoined(a) && allJoined(b); }, 20'000)) {
        std::fprintf(stderr, "the channels did not join\n");
        return 1;
    }

    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const QString id = QStringLiteral("c%1").arg(i);
        QElapsedTimer delivery;
        delivery.start();
        a.ledger.exec(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, "
                                     "needs_sync) VALUES (?, ?, 'B', ?, 1)"),
            { id, owner, QStringLiteral("Müşteri %1").arg(i) });
        const bool arrived = runUntil(
            a, b,
            [&] {
                return b.count(QStringLiteral("SELECT COUNT(*) FROM customers WHERE id = '%1' AND "
                                              "needs_sync = 0")
                                   .arg(id))
                    == 1;
            },
            30'000);
        if (!arrived) {
            std::fprintf(stderr, "customer %d did not arrive within 30 s\n", i);
            return 1;
        }
        times.push_back(delivery.nsecsElapsed() / 1e6);
        std::fprintf(stderr, "run %d: %.0f ms\n", i, times.back());
        // Both sides quiet again before the next one (the sender's upload acknowledged).
        runUntil(
            a, b,
            [&] {
                return a.count(
                           QStringLiteral("SELECT COUNT(*) FROM customers WHERE needs_sync = 1"))
                    == 0;
            },
            30'000);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double worst = times.back();
    std::printf("live delivery of a new customer from one device to another (%d runs, target "
                "2000 ms):\n  median %.0f ms, best %.0f ms, worst %.0f ms %s\n",
        kRuns, median, times.front(), worst, kp::bench::verdict(median <= 2000));
    return kp::bench::exitCode();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return run();
}
