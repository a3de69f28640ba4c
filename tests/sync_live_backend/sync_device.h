#pragma once

// One running copy of the app's sync engine against a real gateway: its own ledger, backend
// client, action queue, upload and download steps, cursor store, write nudger, realtime client
// and realtime service. The action queue runs on a clock of its own, so a caller can bring its
// backed-off retries forward. The ledger is private and in memory unless a file is named (a
// device that is stopped and started again on the same ledger).

#include "backend_client/http_backend_client.h"
#include "backend_client/realtime_client.h"
#include "core/clock.h"
#include "core/connectivity.h"
#include "core/preferences.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "support/await_task.h"
#include "support/memory_session_store.h"
#include "support/test_ledger.h"
#include "sync/action_queue_processor.h"
#include "sync/backup_status_service.h"
#include "sync/realtime_app_engine.h"
#include "sync/realtime_channel_host.h"
#include "sync/realtime_sync_service.h"
#include "sync/sync_cursor_store.h"
#include "sync/sync_service.h"
#include "sync/write_nudger.h"

namespace kp::test {

using namespace kp::sync;

struct Device
{
    Device(const QString &url, const QString &anonKey, const QString &ledgerPath = {})
        : ledger(TestLedgerOptions { .path = ledgerPath })
        , http(std::make_unique<HttpBackendClient>(url, anonKey, sessions))
        , realtime(url, anonKey)
    {
        RealtimeClient::Timing timing;
        timing.joinTimeoutMs = 2000;
        timing.heartbeatMs = 1000;
        timing.backoffMs = { 50, 100, 200 };
        realtime.setTiming(timing);
        realtime.followSession(http.get());
        queue = std::make_unique<ActionQueueProcessor>(ledger.handle(), *http, network, queueClock);
        backup = std::make_unique<BackupStatusService>(
            ledger.handle(), *http, store, network, Clock::system());
        sync = std::make_unique<SyncService>(
            ledger.handle(), *http, *queue, *backup, Clock::system());
        nudger = std::make_unique<WriteNudger>(WriteNudger::targetOf(*sync), Clock::system());
        engine = std::make_unique<AppRealtimeSyncEngine>(
            *sync, cursors, nudger.get(), ledger.handle(), *http, network);
        service = std::make_unique<RealtimeSyncService>(
            *engine, channels, ledger.handle(), Clock::system());
        QObject::connect(service.get(), &RealtimeSyncService::changeEvents,
            [this](const RealtimeChangeEvent &e) {
                heard << e.table + QLatin1Char('/') + e.record.value("id").toString();
            });
    }

    ~Device()
    {
        service.reset();
        realtime.removeAllChannels();
    }

    int count(const QString &sql) { return ledger.count(sql); }

    /// A full download of business "B"; while a live sync holds the run for a moment, `wait`
    /// runs and the download is asked again (bounded).
    Result<SyncReport> downloadEverything(const std::function<void()> &wait)
    {
        auto downloaded = awaitTask(sync->downloadAllExclusive(QStringLiteral("B")));
        for (int again = 0; again < 100 && downloaded.isFailure()
             && downloaded.failure().code() == QStringLiteral("sync_in_progress");
             ++again) {
            wait();
            downloaded = awaitTask(sync->downloadAllExclusive(QStringLiteral("B")));
        }
        return downloaded;
    }

    /// One round of sending: retries brought forward, an upload of every waiting row, the queue
    /// worked through, then `settle` (which runs the event loops and database threads).
    void sendRound(const std::function<void()> &settle)
    {
        queueClock.advance(3 * 3600 * 1000);
        awaitTask(sync->uploadAllExclusive(QStringLiteral("B")));
        awaitTask(queue->processQueue());
        settle();
    }

    TestLedger ledger;
    std::shared_ptr<MemorySessionStore> sessions = std::make_shared<MemorySessionStore>();
    std::unique_ptr<HttpBackendClient> http;
    /// The action queue's clock: its retries wait until the test moves it.
    FakeClock queueClock { QDateTime::currentDateTimeUtc() };
    ManualConnectivity network;
    MemoryPreferences preferences;
    SecureStore store { std::make_shared<MemorySecureStoreBackend>() };
    SyncCursorStore cursors { preferences };
    RealtimeClient realtime;
    RealtimeClientChannelHost channels { &realtime };
    std::unique_ptr<ActionQueueProcessor> queue;
    std::unique_ptr<BackupStatusService> backup;
    std::unique_ptr<SyncService> sync;
    std::unique_ptr<WriteNudger> nudger;
    std::unique_ptr<AppRealtimeSyncEngine> engine;
    std::unique_ptr<RealtimeSyncService> service;
    /// Every change the device's channels delivered, as "table/id".
    QStringList heard;
};

} // namespace kp::test
