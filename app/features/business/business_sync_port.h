#pragma once

// What the business context needs of the sync engine: the download of the user's businesses,
// realtime sync of the current business, a full sync and a backup of one business. The business
// feature sits below the sync engine, so EngineSyncPort reaches it through what the engine
// installs when it starts (the realtime starter, the full sync runner and the backup uploader);
// before that a full sync answers "Senkronizasyon henüz başlatılmadı".

#include "core/result.h"
#include "features/business/user_business_download.h"

#include <QStringList>

#include <functional>

#include <qcoro/qcorotask.h>

namespace kp {

class BusinessSyncPort
{
public:
    virtual ~BusinessSyncPort() = default;
    /// The user's businesses and memberships from the backend; the ids returned. May throw
    /// when the step itself breaks (the caller marks the cloud fetch failed).
    virtual QCoro::Task<QStringList> fetchUserBusinesses() = 0;
    /// Connects the realtime channels of the business (nothing when already connected).
    virtual QCoro::Task<void> startRealtime(QString businessId) = 0;
    /// A full sync of the business: upload, then download.
    virtual QCoro::Task<Result<>> syncBusiness(QString businessId) = 0;
    /// Uploads every row of the business that waits for upload.
    virtual QCoro::Task<Result<>> uploadAll(QString businessId) = 0;
};

/// How live sync of a business starts, installed by the sync engine when it runs; until then
/// startRealtime does nothing (the rows' needs_sync flags carry the changes meanwhile).
using RealtimeStarter = std::function<QCoro::Task<void>(QString businessId)>;
void setRealtimeStarter(RealtimeStarter start);

/// A full sync of one business (upload, then download of every row); a failure when it could
/// not run or a step failed.
using FullSyncRunner = std::function<QCoro::Task<Result<>>(QString businessId)>;
/// Installed by the sync engine when it starts; none uninstalls it.
void setFullSyncRunner(FullSyncRunner run);
/// A full sync through the runner installed at this moment; without one the failure
/// "Senkronizasyon henüz başlatılmadı" (code "no_session").
QCoro::Task<Result<>> runFullSync(QString businessId);

class EngineSyncPort : public BusinessSyncPort
{
public:
    /// fullSync: how syncBusiness runs (the engine's installed runner unless a test gives one).
    explicit EngineSyncPort(UserBusinessDownload download, FullSyncRunner fullSync = &runFullSync)
        : m_download(std::move(download))
        , m_fullSync(std::move(fullSync))
    { }
    QCoro::Task<QStringList> fetchUserBusinesses() override;
    QCoro::Task<void> startRealtime(QString businessId) override;
    QCoro::Task<Result<>> syncBusiness(QString businessId) override;
    QCoro::Task<Result<>> uploadAll(QString businessId) override;

private:
    UserBusinessDownload m_download;
    FullSyncRunner m_fullSync;
};

} // namespace kp
