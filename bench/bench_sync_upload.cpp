// The upload of a shop's waiting rows to the local backend: 10,000 customers written offline
// are queued by one upload run and sent by the action queue through the app's HTTP client to a
// gateway over a fresh PostgreSQL cluster, each row marked synced after its answer. Reports the
// queueing time of the run and the rows per second from the run's start until every row is
// marked synced and the queue is empty, and, as the floor, the rate of the same client's row
// upserts sent one after another without the queue.
//
// The cluster and gateway are local_backend.h's; KP_BENCH_NO_FSYNC=1 runs the cluster without
// flushing to disk. Run with ./dev bench.

#include "bench_support.h"
#include "bench_verdict.h"

#include "backend/http_backend_client.h"
#include "core/clock.h"
#include "core/connectivity.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "database/database_handle.h"
#include "sync/action_queue.h"
#include "sync/action_queue_processor.h"
#include "sync/backup_status_service.h"
#include "sync/sync_service.h"

#include "local_backend.h"
#include "support/memory_session_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace kp;
using kp::bench::LocalBackend;
using kp::test::MemorySessionStore;

namespace {

constexpr int kRows = 10'000;
const QString kBusiness = QStringLiteral("B");

/// Runs the event loop until done() holds or the time runs out; done() is asked every 200 ms
/// only, as it reads the ledger on the database thread the queue works on.
bool runUntil(const std::function<bool()> &done, qint64 limitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limitMs)
            return false;
        QElapsedTimer slice;
        slice.start();
        while (slice.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

void uploadQueuedRows(benchmark::State &state)
{
    LocalBackend backend;
    if (!backend.ok() || !backend.confirmAccountsAtOnce()) {
        state.SkipWithError(qPrintable(QStringLiteral("backend: ") + backend.error));
        return;
    }
    HttpBackendClient client(backend.gateway->url(),
        QString::fromLatin1(backend.gateway->anonKey()), std::make_shared<MemorySessionStore>());
    const auto signedUp = bench::await(client.signUp(
        { QStringLiteral("bench@example.com"), {} }, QStringLiteral("Gizli-Parola-93!")));
    if (signedUp.isFailure() || !signedUp.value()) {
        state.SkipWithError("sign-up did not start a session");
        return;
    }
    const QString user = signedUp.value()->userId;
    RestRequest business { .method = RestRequest::Method::Insert,
        .table = QStringLiteral("businesses"),
        .body
        = QJsonObject { { QStringLiteral("id"), kBusiness }, { QStringLiteral("user_id"), user },
            { QStringLiteral("name"), QStringLiteral("Tezgâh") } } };
    if (bench::await(client.rest(business)).isFailure()) {
        state.SkipWithError("the business could not be made on the backend");
        return;
    }

    // The floor the queue works against: one row upsert after another through the same client.
    constexpr int kDirect = 500;
    QElapsedTimer direct;
    direct.start();
    for (int i = 0; i < kDirect; ++i) {
        RestRequest upsert { .method = RestRequest::Method::Upsert,
            .table = QStringLiteral("customers"),
            .body = QJsonObject { { QStringLiteral("id"), QStringLiteral("direct-%1").arg(i) },
                { QStringLiteral("user_id"), user }, { QStringLiteral("business_id"), kBusiness },
                { QStringLiteral("name"), QStringLiteral("Doğrudan %1").arg(i) } } };
        if (bench::await(client.rest(upsert)).isFailure()) {
            state.SkipWithError("a direct upsert failed");
            return;
        }
    }
    const double directRate = kDirect / (direct.nsecsElapsed() / 1e9);

    bench::EncryptedLedger ledger(QStringLiteral("upload.db"));
    ledger.executor.runSync([&](db::SqliteConnection &c) {
        c.exec(QStringLiteral("BEGIN"));
        c.execute(QStringLiteral("INSERT INTO businesses (id, user_id, name) VALUES (?, ?, ?)"),
            { kBusiness, user, QStringLiteral("Tezgâh") });
        for (int i = 0; i < kRows; ++i)
            c.execute(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, "
                                     "phone, balance, needs_sync) VALUES (?, ?, ?, ?, ?, ?, 1)"),
                { QStringLiteral("c%1").arg(i, 5, 10, QLatin1Char('0')), user, kBusiness,
                    QStringLiteral("Müşteri %1").arg(i), QStringLiteral("0532 000 00 00"),
                    double(i % 1000) + 0.5 });
        c.exec(QStringLiteral("COMMIT"));
    });
    const db::DatabaseHandle handle(ledger.database.get());
    ManualConnectivity connectivity({ QStringLiteral("ethernet") });
    SecureStore store(std::make_shared<MemorySecureStoreBackend>());
    sync::ActionQueueProcessor queue(handle, client, connectivity);
    sync::BackupStatusService status(handle, client, store, connectivity, Clock::system());
    sync::SyncService service(handle, client, queue, status, Clock::system());
    const auto settled = [&] {
        return ledger.executor.runSync([](db::SqliteConnection &c) {
            return sync::countUnsyncedRows(c) == 0 && sync::countLiveActions(c) == 0;
        });
    };

    for (auto _ : state) {
        QElapsedTimer run;
        run.start();
        const Result<sync::SyncReport> report = bench::await(service.uploadAllExclusive(kBusiness));
        const double queuedSeconds = run.nsecsElapsed() / 1e9;
        if (report.isFailure() || report.value().uploadedCount != kRows) {
            state.SkipWithError("the upload run did not queue every row");
            std::printf("upload of %d queued rows: %s\n", kRows, bench::notMeasured());
            return;
        }
        queue.start();
        if (!runUntil(settled, 600'000)) {
            state.SkipWithError("the queue did not send every row within ten minutes");
            std::printf("upload of %d queued rows: %s\n", kRows, bench::notMeasured());
            return;
        }
        const double seconds = run.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        state.counters["rows"] = kRows;
        state.counters["queue_run_s"] = queuedSeconds;
        state.counters["rows_per_s"] = kRows / seconds;
        state.counters["direct_upserts_per_s"] = directRate;
        std::printf("upload of %d queued rows: queued in %.2f s, all sent and marked synced in "
                    "%.2f s: %.0f rows/s\n",
            kRows, queuedSeconds, seconds, kRows / seconds);
        std::printf("  the same client's upserts one after another, without the queue: %.0f/s\n",
            directRate);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("upload_10000_queued_rows", &uploadQueuedRows)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::ledgers().clear();
    return kp::bench::exitCode();
}
