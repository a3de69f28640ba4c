#include "shell/sync_engine_startup.h"

#include "backend_client/backend_client.h"
#include "backend_client/realtime_client.h"
#include "core/background_task.h"
#include "core/backup_uploader.h"
#include "core/clock.h"
#include "core/connectivity.h"
#include "core/log.h"
#include "core/secure_store.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "database/database_handle.h"
#include "features/business/business_service.h"
#include "features/business/business_sync_port.h"
#include "features/products/product_photo_uploads.h"
#include "shell/env_file.h"
#include "shell/team_live_wiring.h"
#include "sync/action_queue_processor.h"
#include "sync/backup_status_service.h"
#include "sync/realtime_app_engine.h"
#include "sync/realtime_channel_host.h"
#include "sync/realtime_sync_service.h"
#include "sync/sync_backup_uploader.h"
#include "sync/sync_cursor_store.h"
#include "sync/sync_service.h"
#include "sync/write_nudger.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

#include <memory>

namespace kp {

bool startLiveSync(sync::RealtimeSyncService &live, bool signedIn, const QString &businessId)
{
    // Account-less use uploads nothing and has no server to listen to.
    if (!signedIn || businessId.isEmpty())
        return false;
    startInBackground(live.start(businessId), QStringLiteral("❌ [REALTIME] Başlatma hatası: "));
    return true;
}

FullSyncRunner fullSyncOf(sync::SyncService &service)
{
    return [engine = QPointer<sync::SyncService>(&service)](
               QString businessId) -> QCoro::Task<Result<>> {
        if (!engine)
            co_return Failure(
                AppFailure(translate(QStringLiteral("Senkronizasyon henüz başlatılmadı")),
                    QString::fromLatin1(sync::kNoSession)));
        QCoro::Task<Result<sync::SyncReport>> syncing = engine->syncBusiness(businessId);
        const Result<sync::SyncReport> synced = co_await syncing;
        if (synced.isFailure())
            co_return Failure(synced.failure());
        co_return Success();
    };
}

void followForPhotoUploads(BackendClient &client, Connectivity &connectivity, QObject *context)
{
    // Photos kept while there was no account or no network go up as soon as both exist.
    auto nudge = [signedIn = &client] {
        if (signedIn->isSignedIn())
            ProductPhotoUploads::instance()->nudge();
    };
    QObject::connect(&client, &BackendClient::sessionChanged, context, nudge);
    // The queue ends with the event loop, before the objects its passes use are torn down.
    if (auto *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, context,
            [] { ProductPhotoUploads::setInstance(nullptr); });
    QObject::connect(
        &connectivity, &Connectivity::kindsChanged, context, [nudge](const QStringList &kinds) {
            if (Connectivity::isOnline(kinds))
                nudge();
        });
    nudge();
}

void startSyncEngine()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    QObject *app = QCoreApplication::instance();
    BackendClient &client = BackendClient::instance();
    Connectivity &connectivity = Connectivity::instance();

    auto *queue = new sync::ActionQueueProcessor(
        db::DatabaseHandle(), client, connectivity, Clock::system(), IdSource::system(), app);
    sync::ActionQueueProcessor::setInstance(queue);

    static const std::unique_ptr<sync::BackupStatusService> status
        = std::make_unique<sync::BackupStatusService>(
            db::DatabaseHandle(), client, SecureStore::instance(), connectivity, Clock::system());
    sync::BackupStatusService::setInstance(status.get());

    auto *service = new sync::SyncService(
        db::DatabaseHandle(), client, *queue, *status, Clock::system(), app);
    sync::SyncService::setInstance(service);
    BackupUploader::setInstance(std::make_shared<sync::SyncBackupUploader>(*service));
    // The dashboard's refresh, the first download of an empty business and the team
    // admission's download run the engine's full sync.
    setFullSyncRunner(fullSyncOf(*service));

    auto *nudger
        = new sync::WriteNudger(sync::WriteNudger::targetOf(*service), Clock::system(), app);
    sync::WriteNudger::setInstance(nudger);
    // Live sync: the service points the nudger at the business it runs for, so the nudger
    // has no wiring of its own. The channels reach the same server as the backend client.
    const EnvFile &env = EnvFile::instance();
    const QString url = env.value(QStringLiteral("SUPABASE_URL"));
    RealtimeClient *realtime = nullptr;
    if (!url.isEmpty()) {
        realtime = new RealtimeClient(url, env.value(QStringLiteral("SUPABASE_ANON_KEY")), app);
        realtime->followSession(&client);
    }
    static sync::SyncCursorStore cursors;
    static sync::RealtimeClientChannelHost channels(realtime);
    static sync::AppRealtimeSyncEngine engine(
        *service, cursors, nudger, db::DatabaseHandle(), client, connectivity);
    auto *live = new sync::RealtimeSyncService(
        engine, channels, db::DatabaseHandle(), Clock::system(), app);
    sync::RealtimeSyncService::setInstance(live);
    live->followConnectivity(connectivity);
    wireAppTeamToLiveSync(*live, channels);
    if (auto *gui = qobject_cast<QGuiApplication *>(app))
        QObject::connect(gui, &QGuiApplication::applicationStateChanged, live,
            &sync::RealtimeSyncService::onApplicationStateChanged);
    setRealtimeStarter([&client](QString businessId) -> QCoro::Task<void> {
        sync::RealtimeSyncService *running = sync::RealtimeSyncService::instance();
        // The account-less user has no server to listen to.
        if (!running || !client.isSignedIn() || businessId.isEmpty())
            co_return;
        auto starting = running->start(std::move(businessId));
        co_await starting;
    });
    // A business chosen before the engine started asked for live sync when nobody listened.
    startLiveSync(*live, client.isSignedIn(),
        StateHolders::instance().get<BusinessService>().currentBusinessId());

    followForPhotoUploads(client, connectivity, app);

    queue->start();
    logLine(QStringLiteral("✅ [SYNC] Eşitleme motoru başladı"));
}

} // namespace kp
