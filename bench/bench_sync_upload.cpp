// The upload of a shop's waiting rows to the local backend: 10,000 customers written offline
// are queued by one upload run and sent by the action queue through the app's HTTP client to a
// gateway over a fresh PostgreSQL cluster, in multi-row upserts of up to 250 rows (two of them
// travelling at once), each row marked synced after its answer. The run queues the table in pages
// and the queue sends the first pages while the rest are queued. Reports the queueing time of the
// run and the rows per second from the run's start until every row is marked synced and the queue
// is empty (target at least 5,000 rows/s: a 100,000-row ledger in 20 s), beside two floors: the
// same rows sent as multi-row upserts straight over libpq to the same database, and the same
// client's single-row upserts one after another without the queue (what the upload did before it
// batched).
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
#include "database/database_handle.h"
#include "sync/action_queue.h"
#include "sync/action_queue_processor.h"
#include "sync/backup_status_service.h"
#include "sync/sync_service.h"
#include "sync/waiting_rows.h"

#include "local_backend.h"
#include "support/memory_session_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace kp;
using kp::bench::LocalBackend;
using kp::test::MemorySessionStore;

namespace {

constexpr int kRows = 10'000;
constexpr double kTargetRowsPerSecond = 5'000;
const QString kBusiness = QStringLiteral("B");

/// The floor of the upload: the rows' server forms (ids of their own) written as multi-row merge
/// upserts of 250 rows, each in its own transaction, straight over libpq to the same database.
/// None when a statement failed.
std::optional<double> libpqFloor(LocalBackend &backend, const QVector<QJsonObject> &rows)
{
    QString error;
    auto c = kpb::PgConnection::open(backend.cluster.conninfo(), &error);
    if (!c || rows.isEmpty())
        return std::nullopt;
    QList<QByteArray> columns;
    for (const QString &key : rows.first().keys())
        columns << '"' + key.toUtf8() + '"';
    QList<QByteArray> updates;
    for (const QByteArray &column : std::as_const(columns))
        if (column != "\"id\"")
            updates << column + " = EXCLUDED." + column;
    const QByteArray list = columns.join(", ");
    const QByteArray upsert = "INSERT INTO customers (" + list + ") SELECT " + list
        + " FROM json_populate_recordset(NULL::customers, $1::json) ON CONFLICT (\"id\") DO "
          "UPDATE SET "
        + updates.join(", ");
    constexpr int kBatch = sync::ActionQueueProcessor::kBatchRows;
    QElapsedTimer timer;
    timer.start();
    for (int start = 0; start < rows.size(); start += kBatch) {
        QJsonArray batch;
        for (int i = start; i < std::min<int>(start + kBatch, rows.size()); ++i) {
            QJsonObject row = rows[i];
            row.insert(QStringLiteral("id"), QStringLiteral("floor-") + row.value("id").toString());
            batch.append(row);
        }
        kpb::PgError e;
        if (!c->pipeline({ { "BEGIN", {} },
                             { upsert, { QJsonDocument(batch).toJson(QJsonDocument::Compact) } },
                             { "COMMIT", {} } },
                &e)) {
            std::printf("  libpq floor failed: %s\n", qPrintable(e.message));
            return std::nullopt;
        }
    }
    return rows.size() / (timer.nsecsElapsed() / 1e9);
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
    const QVector<QJsonObject> serverForms = ledger.executor.runSync([](db::SqliteConnection &c) {
        return sync::waitingServerRows(c, QStringLiteral("customers"), kBusiness);
    });
    const std::optional<double> floorRate = libpqFloor(backend, serverForms);
    ManualConnectivity connectivity({ QStringLiteral("ethernet") });
    SecureStore store(std::make_shared<MemorySecureStoreBackend>());
    sync::ActionQueueProcessor queue(handle, client, connectivity);
    sync::BackupStatusService status(handle, client, store, connectivity, Clock::system());
    sync::SyncService service(handle, client, queue, status, Clock::system());
    const auto settled = [&] {
        return ledger.executor.runSync([](db::SqliteConnection &c) {
            // The live actions first: while they wait, the 22 counts of waiting rows are not run.
            return sync::countLiveActions(c) == 0 && sync::countUnsyncedRows(c) == 0;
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
        if (!bench::runEventsUntil(
                settled, 600'000, &queue, &sync::ActionQueueProcessor::queueChanged)) {
            state.SkipWithError("the queue did not send every row within ten minutes");
            std::printf("upload of %d queued rows: %s\n", kRows, bench::notMeasured());
            return;
        }
        const double seconds = run.nsecsElapsed() / 1e9;
        const double rate = kRows / seconds;
        state.SetIterationTime(seconds);
        state.counters["rows"] = kRows;
        state.counters["queue_run_s"] = queuedSeconds;
        state.counters["rows_per_s"] = rate;
        state.counters["direct_upserts_per_s"] = directRate;
        std::printf("upload of %d queued rows: queued in %.2f s (sending meanwhile), all sent and "
                    "marked synced in "
                    "%.2f s: %.0f rows/s (target >= %.0f) %s\n",
            kRows, queuedSeconds, seconds, rate, kTargetRowsPerSecond,
            bench::verdict(rate >= kTargetRowsPerSecond));
        if (floorRate)
            std::printf("  floor: the same rows as %d-row upserts over libpq: %.0f rows/s "
                        "(upload / floor %.2f)\n",
                sync::ActionQueueProcessor::kBatchRows, *floorRate, rate / *floorRate);
        else
            std::printf("  floor over libpq: %s\n", bench::notMeasured());
        std::printf("  the same client's single-row upserts one after another, without the "
                    "queue: %.0f/s\n",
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
