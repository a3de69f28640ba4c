// A guest shop moved into a new account and uploaded: 20,000 customers and 100,000 sales
// written without an account are moved to the account that signed up (one transaction), then
// the upload run queues every row and the action queue sends them in batches through the
// app's HTTP client to a gateway over a fresh PostgreSQL cluster, until each row is marked
// synced. Prints the wall time of the move, of the queueing and of the whole way until the
// last row is synced, and the rows per second of the whole upload (target at least 5,000 rows/s:
// the shop's 120,000 rows up within 24 s of the move). A 5 ms timer on the main thread (the UI
// thread of the program) measures how long that thread was held at most during the move and
// during the queueing, the two steps a sign-in starts.
//
// The cluster and gateway are local_backend.h's; KP_BENCH_NO_FSYNC=1 runs the cluster without
// flushing to disk. Run with ./dev bench.

#include "bench_support.h"
#include "bench_verdict.h"

#include "backend_client/http_backend_client.h"
#include "core/clock.h"
#include "core/connectivity.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "database/bulk_inserter.h"
#include "database/database_handle.h"
#include "database/rows/business.h"
#include "database/rows/customer.h"
#include "database/rows/sale.h"
#include "features/auth/guest_mode_service.h"
#include "sync/action_queue.h"
#include "sync/action_queue_processor.h"
#include "sync/backup_status_service.h"
#include "sync/sync_service.h"
#include "sync/upload_progress.h"

#include "local_backend.h"
#include "support/memory_session_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

using namespace kp;
using kp::bench::LocalBackend;
using kp::test::MemorySessionStore;

namespace {

constexpr int kCustomers = 20'000;
constexpr int kSales = 100'000;
constexpr int kRows = 1 + kCustomers + kSales;
constexpr double kTargetRowsPerSecond = 5'000;
const QString kBusiness = QStringLiteral("guest-shop");

/// The guest's shop as the program writes it without an account.
void writeGuestShop(bench::EncryptedLedger &ledger)
{
    const QString guest = GuestModeService::guestUserId;
    ledger.executor.runSync([&](db::SqliteConnection &c) {
        db::inTransaction(c, [&] {
            db::BulkInserter business(c, db::Business::table(),
                { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("name"),
                    QStringLiteral("needs_sync") });
            business.row(kBusiness, guest, QStringLiteral("Ayşe Bakkal"), 1);
            db::BulkInserter customers(c, db::Customer::table(),
                { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                    QStringLiteral("name"), QStringLiteral("phone"), QStringLiteral("balance"),
                    QStringLiteral("needs_sync") });
            for (int i = 0; i < kCustomers; ++i)
                customers.row(QStringLiteral("c%1").arg(i, 6, 10, QLatin1Char('0')), guest,
                    kBusiness, QStringLiteral("Müşteri %1").arg(i), QStringLiteral("05321234567"),
                    0.0, 1);
            db::BulkInserter sales(c, db::Sale::table(),
                { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                    QStringLiteral("customer_id"), QStringLiteral("sale_number"),
                    QStringLiteral("sale_type"), QStringLiteral("total_amount"),
                    QStringLiteral("paid_amount"), QStringLiteral("sale_date"),
                    QStringLiteral("needs_sync") });
            const qint64 start = 1'700'000'000;
            for (int i = 0; i < kSales; ++i)
                sales.row(QStringLiteral("s%1").arg(i, 7, 10, QLatin1Char('0')), guest, kBusiness,
                    QStringLiteral("c%1").arg(i % kCustomers, 6, 10, QLatin1Char('0')),
                    QStringLiteral("S-%1").arg(i), QStringLiteral("cash"), 125.5, 125.5,
                    start + i * 60, 1);
        });
    });
}

void moveGuestShop(benchmark::State &state)
{
    LocalBackend backend;
    if (!backend.ok() || !backend.confirmAccountsAtOnce()) {
        state.SkipWithError(qPrintable(QStringLiteral("backend: ") + backend.error));
        std::printf("guest shop moved and uploaded: %s\n", bench::notMeasured());
        return;
    }
    HttpBackendClient client(backend.gateway->url(),
        QString::fromLatin1(backend.gateway->anonKey()), std::make_shared<MemorySessionStore>());
    const auto signedUp = bench::await(client.signUp(
        { QStringLiteral("misafir@example.com"), {} }, QStringLiteral("Gizli-Parola-93!")));
    if (signedUp.isFailure() || !signedUp.value()) {
        state.SkipWithError("sign-up did not start a session");
        std::printf("guest shop moved and uploaded: %s\n", bench::notMeasured());
        return;
    }
    const QString user = signedUp.value()->userId;

    bench::EncryptedLedger ledger(QStringLiteral("guest.db"));
    writeGuestShop(ledger);
    const db::DatabaseHandle handle(ledger.database.get());
    ManualConnectivity connectivity({ QStringLiteral("ethernet") });
    auto store = std::make_shared<SecureStore>(std::make_shared<MemorySecureStoreBackend>());
    GuestModeService guest(store, handle);
    sync::ActionQueueProcessor queue(handle, client, connectivity);
    sync::BackupStatusService status(handle, client, *store, connectivity, Clock::system());
    sync::SyncService service(handle, client, queue, status, Clock::system());
    const auto settled = [&] {
        return ledger.executor.runSync([](db::SqliteConnection &c) {
            // The live actions first: while they wait, the 22 counts of waiting rows are not run.
            return sync::countLiveActions(c) == 0 && sync::countUnsyncedRows(c) == 0;
        });
    };
    int progressUpdates = 0;
    QObject::connect(&sync::UploadProgress::instance(), &sync::UploadProgress::changed,
        [&] { ++progressUpdates; });

    // The longest time between two turns of the main thread's event loop.
    QElapsedTimer sinceTick;
    qint64 longestPauseNs = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestPauseNs = std::max(longestPauseNs, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    const auto startGauge = [&] {
        longestPauseNs = 0;
        sinceTick.start();
        ticker.start(5);
    };
    const auto stopGauge = [&] {
        ticker.stop();
        return std::max(longestPauseNs, sinceTick.nsecsElapsed()) / 1e6;
    };

    for (auto _ : state) {
        QElapsedTimer run;
        run.start();
        startGauge();
        const Result<int> moved = bench::await(guest.migrateGuestData(user));
        const double moveSeconds = run.nsecsElapsed() / 1e9;
        const double movePauseMs = stopGauge();
        if (moved.isFailure() || moved.value() != kRows) {
            state.SkipWithError("the guest rows did not move");
            std::printf("guest shop moved and uploaded: %s\n", bench::notMeasured());
            return;
        }
        startGauge();
        queue.start();
        const Result<sync::SyncReport> report = bench::await(service.uploadAllExclusive(kBusiness));
        const double queuedSeconds = run.nsecsElapsed() / 1e9;
        const double queuePauseMs = stopGauge();
        if (report.isFailure() || report.value().uploadedCount != kRows) {
            state.SkipWithError("the upload run did not queue every row");
            std::printf("guest shop moved and uploaded: %s\n", bench::notMeasured());
            return;
        }
        if (!bench::runEventsUntil(
                settled, 900'000, &queue, &sync::ActionQueueProcessor::queueChanged)) {
            state.SkipWithError("the queue did not send every row within fifteen minutes");
            std::printf("guest shop moved and uploaded: %s\n", bench::notMeasured());
            return;
        }
        const double seconds = run.nsecsElapsed() / 1e9;
        const double rate = kRows / (seconds - moveSeconds);
        state.SetIterationTime(seconds);
        state.counters["rows"] = kRows;
        state.counters["rows_per_s"] = rate;
        std::printf("guest shop of %d customers and %d sales moved into an account and uploaded:\n",
            kCustomers, kSales);
        std::printf("  moved in %.2f s, queued by %.2f s, every row synced after %.2f s "
                    "(wall time), %d progress updates\n",
            moveSeconds, queuedSeconds, seconds, progressUpdates);
        std::printf("  the main thread held at most %.0f ms during the move, %.0f ms while the "
                    "rows were queued (a 5 ms timer)\n",
            movePauseMs, queuePauseMs);
        std::printf("  upload %.0f rows/s (target >= %.0f) %s\n", rate, kTargetRowsPerSecond,
            bench::verdict(rate >= kTargetRowsPerSecond));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("guest_shop_moved_and_uploaded", &moveGuestShop)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::ledgers().clear();
    return kp::bench::exitCode();
}
