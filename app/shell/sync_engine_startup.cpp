#include "shell/sync_engine_startup.h"

#include "backend/backend_client.h"
#include "core/backup_uploader.h"
#include "core/clock.h"
#include "core/connectivity.h"
#include "core/log.h"
#include "core/secure_store.h"
#include "core/state_holders.h"
#include "database/database_handle.h"
#include "features/business/business_service.h"
#include "sync/action_queue_processor.h"
#include "sync/backup_status_service.h"
#include "sync/sync_backup_uploader.h"
#include "sync/sync_service.h"
#include "sync/write_nudger.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>

namespace kp {

namespace {

/// Points the nudger at the current business while a user is signed in; account-less use
/// uploads nothing, so there is nothing to nudge.
void followCurrentBusiness(
    sync::WriteNudger &nudger, BackendClient &client, BusinessService &business)
{
    const QString businessId = business.currentBusinessId();
    if (client.isSignedIn() && !businessId.isEmpty())
        nudger.watch(businessId, db::DatabaseHandle().database());
}

} // namespace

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

    auto *nudger
        = new sync::WriteNudger(sync::WriteNudger::targetOf(*service), Clock::system(), app);
    sync::WriteNudger::setInstance(nudger);
    auto &business = StateHolders::instance().get<BusinessService>();
    QPointer<BusinessService> businessAlive(&business);
    const auto follow = [nudger, &client, businessAlive] {
        if (businessAlive)
            followCurrentBusiness(*nudger, client, *businessAlive);
    };
    QObject::connect(&business, &BusinessService::currentBusinessIdChanged, nudger, follow);
    QObject::connect(&client, &BackendClient::sessionChanged, nudger, follow);
    follow();

    queue->start();
    logLine(QStringLiteral("✅ [SYNC] Eşitleme motoru başladı"));
}

} // namespace kp
