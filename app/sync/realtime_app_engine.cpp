/*
 * Puts the app's sync, cursor, write-watching, session and network services behind the
 * RealtimeSyncEngine interface. Most calls pass straight through; uploads and downloads wait for
 * the sync service's exclusive step and cut its report down to success, the failure or the
 * download's high-water mark. The end of a run reaches the handler through one signal connection,
 * made in the constructor and cut in the destructor.
 */
#include "sync/realtime_app_engine.h"

#include "backend_client/backend_client.h"
#include "core/connectivity.h"
#include "sync/sync_cursor_store.h"
#include "sync/sync_service.h"
#include "sync/write_nudger.h"

namespace kp::sync {

AppRealtimeSyncEngine::AppRealtimeSyncEngine(SyncService &sync, SyncCursorStore &cursors,
    WriteNudger *nudger, db::DatabaseHandle database, BackendClient &backend,
    Connectivity &connectivity)
    : m_sync(sync)
    , m_cursors(cursors)
    , m_nudger(nudger)
    , m_database(std::move(database))
    , m_backend(backend)
    , m_connectivity(connectivity)
{
    // The signal is passed on only when it finds no run in progress, and dropped while no handler
    // is set.
    m_runningWatch = QObject::connect(&m_sync, &SyncService::runningChanged, &m_sync, [this] {
        if (!m_sync.isRunning() && m_stepEnded)
            m_stepEnded();
    });
}

AppRealtimeSyncEngine::~AppRealtimeSyncEngine()
{
    // The lambda captures this engine but its context object is the sync service, so Qt would keep
    // calling it after the engine is gone.
    QObject::disconnect(m_runningWatch);
}

bool AppRealtimeSyncEngine::isSyncRunning() const
{
    return m_sync.isRunning();
}

void AppRealtimeSyncEngine::setStepEndedHandler(std::function<void()> handler)
{
    m_stepEnded = std::move(handler);
}

QCoro::Task<Result<>> AppRealtimeSyncEngine::uploadAll(QString businessId)
{
    auto uploading = m_sync.uploadAllExclusive(std::move(businessId));
    const Result<SyncReport> report = co_await uploading;
    if (report.isFailure())
        co_return Failure(report.failure());
    co_return Success();
}

QCoro::Task<Result<std::optional<QDateTime>>> AppRealtimeSyncEngine::downloadAll(
    QString businessId, std::optional<QDateTime> since)
{
    auto downloading = m_sync.downloadAllExclusive(std::move(businessId), since);
    const Result<SyncReport> report = co_await downloading;
    if (report.isFailure())
        co_return Failure(report.failure());
    // The mark is only handed back; this method does not store it, writeCursor does.
    co_return Success(report.value().highWaterMark);
}

std::optional<QDateTime> AppRealtimeSyncEngine::readCursor(const QString &businessId)
{
    return m_cursors.cursor(businessId);
}

bool AppRealtimeSyncEngine::writeCursor(const QString &businessId, const QDateTime &cursor)
{
    m_cursors.advance(businessId, cursor);
    // Judged by reading the cursor back: one already later than the asked time counts as written,
    // and a missing one compares as less and gives false.
    return m_cursors.cursor(businessId) >= cursor;
}

void AppRealtimeSyncEngine::resetCursor()
{
    m_cursors.reset();
}

void AppRealtimeSyncEngine::watchWrites(const QString &businessId)
{
    // The QPointer turns null when the nudger is destroyed, so this covers one never given and one
    // already gone.
    if (!m_nudger)
        return;
    // An empty business stops the nudger: it keeps no subscription to the database's writes.
    m_nudger->watch(businessId, businessId.isEmpty() ? nullptr : m_database.database());
}

bool AppRealtimeSyncEngine::isSignedIn() const
{
    return m_backend.isSignedIn();
}

QCoro::Task<bool> AppRealtimeSyncEngine::isOnline()
{
    auto asking = m_connectivity.currentKinds();
    const Result<QStringList> kinds = co_await asking;
    // A check that fails says nothing about the network; the tick goes on and its requests
    // fail on their own when the network is really gone.
    co_return kinds.isFailure() || Connectivity::isOnline(kinds.value());
}

QCoro::Task<bool> AppRealtimeSyncEngine::heartbeat()
{
    RestRequest request;
    request.table = QStringLiteral("businesses");
    request.columns = QStringLiteral("id");
    request.limit = 1;
    auto asking = m_backend.rest(request);
    const Result<QJsonValue> answer = co_await asking;
    // An empty list is a success too: the answer's content is not looked at.
    co_return answer.isSuccess();
}

} // namespace kp::sync
