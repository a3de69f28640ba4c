/*
 * Keeps the ledger of one business in step with the server while the app runs. A start uploads,
 * downloads from the stored cursor, replays held changes and then opens one channel per table;
 * afterwards timers, connectivity and app state drive further syncs and restarts. Incoming changes
 * are applied one at a time through m_queue, held in m_pending while a sync step runs, or answered
 * with a delayed sync. Coroutines test a QPointer for the service's deletion after a wait, and the
 * syncs also compare m_generation, which sign-out raises.
 */
#include "sync/realtime_sync_service.h"

#include "core/background_task.h"
#include "core/connectivity.h"
#include "core/log.h"
#include "core/signal_wait.h"

#include <QPointer>
#include <QScopeGuard>

namespace kp::sync {

namespace {

QString failureTextOf(const AppException &failure)
{
    return db::failureText(failure);
}

bool isRefusal(const AppException &failure)
{
    return failure.code() == QLatin1String(kStepRefusedCode);
}

} // namespace

RealtimeSyncService::RealtimeSyncService(RealtimeSyncEngine &engine, RealtimeChannelHost &channels,
    db::DatabaseHandle database, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_channelHost(channels)
    , m_clock(clock)
    , m_applier(std::move(database), engine, clock)
{
    m_applier.setConflictListener([this](const RealtimeConflict &conflict) {
        m_conflicts.append(conflict);
        emit conflictDetected(conflict);
    });
    QPointer<RealtimeSyncService> self(this);
    m_engine.setStepEndedHandler([self] {
        if (self)
            self->onStepEnded();
    });
}

RealtimeSyncService::~RealtimeSyncService()
{
    m_engine.setStepEndedHandler({});
    stopTimers();
    if (m_debounceTimer)
        m_clock.cancel(*m_debounceTimer);
    if (m_reconnectTimer)
        m_clock.cancel(*m_reconnectTimer);
    // m_channels is emptied before the first remove, so a status reported during removal finds no
    // held channel and is ignored by onChannelStatus.
    for (const Channel &c : std::exchange(m_channels, {}))
        m_channelHost.remove(c.id);
}

void RealtimeSyncService::setStatus(Status status)
{
    m_status = status;
    emit statusChanged(status);
}

// An overflowed buffer is empty but still owes a full download, so it counts as one: 3 held events
// give 3, an overflow gives 0 + 1 = 1.
int RealtimeSyncService::heldEventCount() const
{
    return m_pending.size() + (m_pending.overflowed() ? 1 : 0);
}

// ---- start ----

QCoro::Task<void> RealtimeSyncService::start(QString businessId)
{
    // Only the connected state short-circuits. A start for the same business in any other state,
    // connecting and syncing included, runs the whole sequence again.
    if (businessId == m_businessId && m_status == Status::connected) {
        logLine(QStringLiteral("🔄 [REALTIME] Zaten bağlı: ") + businessId);
        co_return;
    }
    auto starting = startSequence(std::move(businessId));
    co_await starting;
}

QCoro::Task<void> RealtimeSyncService::startSequence(QString businessId)
{
    QPointer<RealtimeSyncService> self(this);
    const quint64 generation = m_generation;
    if (businessId != m_businessId) {
        // Changes held for another business must never be written under this one.
        m_pending.clear();
        m_queue.clear();
        m_conflicts.clear();
        m_cursor.reset();
    }
    m_businessId = businessId;
    setStatus(Status::connecting);
    logLine(QStringLiteral("🔄 [REALTIME] Başlatılıyor - Business: ") + businessId);
    startTimers();
    m_engine.watchWrites(businessId);

    auto syncing = initialSync(businessId);
    co_await syncing;
    // Another start may have switched the business during the first sync. Its own sequence then
    // opens the channels, and this one must not open channels or report connected for the old id.
    if (!self || generation != m_generation || m_businessId != businessId)
        co_return;
    subscribeChannels(businessId);
    setStatus(Status::connected);
}

QCoro::Task<void> RealtimeSyncService::initialSync(QString businessId)
{
    QPointer<RealtimeSyncService> self(this);
    // While this count is above zero onStepEnded leaves held changes alone, because the sync
    // replays them itself at its end. It is a count since syncs can overlap, and sign-out does not
    // reset it, so the guard has to lower it on every way out.
    ++m_ownSyncs;
    const auto done = qScopeGuard([self] {
        if (self)
            --self->m_ownSyncs;
    });
    const quint64 generation = m_generation;
    auto uploading = m_engine.uploadAll(businessId);
    const Result<> upload = co_await uploading;
    if (!self || generation != m_generation)
        co_return;
    // The download goes ahead even when the upload failed, unlike in syncNow. The cursor is read
    // back from storage, since a fresh start or a switch of business leaves m_cursor empty.
    m_cursor = m_engine.readCursor(businessId);
    auto downloading = m_engine.downloadAll(businessId, m_cursor);
    const Result<std::optional<QDateTime>> download = co_await downloading;
    if (!self || generation != m_generation)
        co_return;
    if (download.isSuccess())
        advanceCursor(download.value());

    // Refused steps are left out here: an upload refused with "sync_in_progress" plus a successful
    // download logs nothing and leaves the status alone, while another failure of either one leads
    // to error.
    const bool uploadFailed = upload.isFailure() && !isRefusal(upload.failure());
    const bool downloadFailed = download.isFailure() && !isRefusal(download.failure());
    if (uploadFailed || downloadFailed) {
        if (!uploadFailed)
            logError(QStringLiteral("❌ [REALTIME] İlk senkron KISMİ: yükleme tamam, İNDİRME "
                                    "BAŞARISIZ → ")
                + failureTextOf(download.failure()));
        else if (!downloadFailed)
            logError(QStringLiteral("❌ [REALTIME] İlk senkron KISMİ: indirme tamam, YÜKLEME "
                                    "BAŞARISIZ → ")
                + failureTextOf(upload.failure()));
        else
            logError(QStringLiteral("❌ [REALTIME] İlk senkron BAŞARISIZ: yükleme=")
                + failureTextOf(upload.failure()) + QStringLiteral(" · indirme=")
                + failureTextOf(download.failure()));
        setStatus(Status::error);
    }
    auto replaying = replayPendingEvents();
    co_await replaying;
}

// ---- channels ----

void RealtimeSyncService::subscribeChannels(const QString &businessId)
{
    if (!m_engine.isSignedIn())
        return;
    closeChannels();
    m_subscribedCount = 0;
    m_expectedCount = int(realtimeTables().size());
    for (const QString &table : realtimeTables()) {
        QPointer<RealtimeSyncService> self(this);
        // The callbacks need the channel's id, but open returns it only after they have been
        // built. They share this cell, which is filled as soon as open returns.
        auto id = std::make_shared<RealtimeChannelHost::ChannelId>(0);
        const ChangeFilter filter { QStringLiteral("*"), QStringLiteral("public"), table,
            channelFilter(businessId, table) };
        *id = m_channelHost.open(
            channelName(businessId, table), filter,
            [self, id, table](const RealtimeChange &change) {
                if (!self)
                    return;
                // A change of a channel this service no longer holds (closed, removed at
                // sign-out) is dropped: it belongs to a business that is gone.
                for (const Channel &c : self->m_channels) {
                    if (c.id == *id) {
                        self->onChange(table, change);
                        return;
                    }
                }
            },
            [self, id, table](ChannelStatus status, const QString &error) {
                if (self)
                    self->onChannelStatus(*id, table, status, error);
            });
        m_channels.append({ *id, table });
    }
    logLine(QStringLiteral("🔄 [REALTIME] ") + QString::number(m_expectedCount)
        + QStringLiteral(" kanal için abonelik isteği gönderildi (tablo başına bir kanal)."));
}

// The list is swapped out before the host is called, so a closed status arriving for these
// channels is no longer matched by onChannelStatus and cannot disturb the counters of the next
// set.
void RealtimeSyncService::closeChannels()
{
    const QList<Channel> channels = std::exchange(m_channels, {});
    m_subscribedCount = 0;
    m_failureCount = 0;
    for (const Channel &c : channels)
        m_channelHost.close(c.id);
}

void RealtimeSyncService::removeAllChannels()
{
    const QList<Channel> channels = std::exchange(m_channels, {});
    m_subscribedCount = 0;
    m_failureCount = 0;
    for (const Channel &c : channels)
        m_channelHost.remove(c.id);
}

// Keeps two counters: m_subscribedCount for channels now live, and m_failureCount for transient
// failures since the last subscription. Reports of channels that are no longer held are dropped
// first, so late ones cannot move either.
void RealtimeSyncService::onChannelStatus(RealtimeChannelHost::ChannelId id, const QString &table,
    ChannelStatus status, const QString &error)
{
    const bool held = std::any_of(
        m_channels.cbegin(), m_channels.cend(), [id](const Channel &c) { return c.id == id; });
    if (!held)
        return;
    const QString quoted = QLatin1Char('"') + table + QLatin1Char('"');
    switch (status) {
    case ChannelStatus::subscribed:
        ++m_subscribedCount;
        m_failureCount = 0;
        if (m_subscribedCount == m_expectedCount)
            logLine(QStringLiteral("✅ [REALTIME] ") + QString::number(m_subscribedCount)
                + QLatin1Char('/') + QString::number(m_expectedCount)
                + QStringLiteral(" kanal ABONE — anlık teslimat açık."));
        return;
    case ChannelStatus::closed:
        if (m_subscribedCount > 0)
            --m_subscribedCount;
        logLine(QStringLiteral("⚠️ [REALTIME] ") + quoted + QStringLiteral(" kanalı kapandı."));
        return;
    case ChannelStatus::channelError:
    case ChannelStatus::timedOut:
        break;
    }
    const bool timedOut = status == ChannelStatus::timedOut;
    // A permanent failure returns before the counter, so a table the server refuses is only logged
    // and does not push the others towards a reconnect.
    if (isPermanentChannelFailure(timedOut, error)) {
        logError(QStringLiteral("❌ [REALTIME] ") + quoted
            + QStringLiteral(" KANAL HATASI — bu tablonun anlık değişiklikleri gelmeyecek. "
                             "Sebep: ")
            + error);
        return;
    }
    if (++m_failureCount == 1)
        logLine(QStringLiteral("📴 [REALTIME] ") + quoted + QStringLiteral(" kanalı ")
            + (timedOut ? QStringLiteral("ZAMAN AŞIMI") : QStringLiteral("ağ hatası"))
            + QStringLiteral(": ") + error);
    // With 23 channels, the 23rd transient failure without a subscription in between gives up the
    // whole set. The status must be error before the timer fires, because the reconnect acts on
    // that state alone.
    if (m_failureCount >= m_expectedCount && !m_channels.isEmpty()) {
        setStatus(Status::error);
        removeAllChannels();
        scheduleReconnect();
    }
}

// ---- timers, lifecycle, network ----

void RealtimeSyncService::scheduleReconnect()
{
    // Every channel failing together is a lost connection, not a refused table: live changes
    // come back after a short wait instead of at the next auto-sync minutes later.
    if (m_reconnectTimer)
        return;
    QPointer<RealtimeSyncService> self(this);
    m_reconnectTimer = m_clock.schedule(kReconnectMs, [self] {
        if (!self)
            return;
        // The spent handle is forgotten before restarting, otherwise scheduleReconnect would see a
        // pending timer and never arm again.
        self->m_reconnectTimer.reset();
        // Another path may have changed the status during the wait: a connected service needs no
        // restart, and a disconnected one is restarted by onConnectivityChanged.
        if (self->m_status == Status::error)
            self->restart();
    });
}

void RealtimeSyncService::startTimers()
{
    stopTimers();
    scheduleAutoSync();
    scheduleHeartbeat();
}

void RealtimeSyncService::stopTimers()
{
    if (m_autoSyncTimer)
        m_clock.cancel(*std::exchange(m_autoSyncTimer, std::nullopt));
    if (m_heartbeatTimer)
        m_clock.cancel(*std::exchange(m_heartbeatTimer, std::nullopt));
}

void RealtimeSyncService::scheduleAutoSync()
{
    QPointer<RealtimeSyncService> self(this);
    m_autoSyncTimer = m_clock.schedule(kTickMs, [self] {
        if (!self)
            return;
        // The next tick is armed before this one's work begins, so a slow or failing sync cannot
        // break the chain.
        self->scheduleAutoSync();
        startInBackground(self->autoSyncTick(), QStringLiteral("❌ [REALTIME] Auto-sync: "),
            BackgroundFailure::line);
    });
}

void RealtimeSyncService::scheduleHeartbeat()
{
    QPointer<RealtimeSyncService> self(this);
    m_heartbeatTimer = m_clock.schedule(kTickMs, [self] {
        if (!self)
            return;
        self->scheduleHeartbeat();
        startInBackground(self->heartbeatTick(), QStringLiteral("💔 [REALTIME] Heartbeat: "),
            BackgroundFailure::line);
    });
}

void RealtimeSyncService::pause()
{
    if (m_autoSyncTimer || m_heartbeatTimer)
        stopTimers();
}

// Does nothing while the timers still run, so becoming active after merely being inactive triggers
// no sync. After a real pause a connected service syncs at once to fetch what it missed.
void RealtimeSyncService::resume()
{
    if (m_businessId.isEmpty() || m_autoSyncTimer)
        return;
    startTimers();
    if (m_status == Status::connected)
        startInBackground(syncNow(), QStringLiteral("❌ [REALTIME] Sync hatası: "));
}

// An online report restarts from disconnected alone, so changes between online kinds do not
// reconnect. Sign-out leaves the same status, but restart then stops at the empty business id.
void RealtimeSyncService::onConnectivityChanged(bool online)
{
    if (!online) {
        setStatus(Status::disconnected);
        removeAllChannels();
        return;
    }
    if (m_status == Status::disconnected) {
        logLine(
            QStringLiteral("📶 [REALTIME] İnternet bağlantısı geri geldi, yeniden bağlanılıyor..."));
        restart();
    }
}

void RealtimeSyncService::onApplicationStateChanged(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        resume();
        return;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        pause();
        return;
    case Qt::ApplicationInactive:
        return;
    }
}

void RealtimeSyncService::followConnectivity(Connectivity &connectivity)
{
    disconnect(m_connectivity);
    m_connectivity = connect(&connectivity, &Connectivity::kindsChanged, this,
        [this](const QStringList &kinds) { onConnectivityChanged(Connectivity::isOnline(kinds)); });
}

namespace {
// A QPointer turns null when the service is destroyed, so instance() gives null then and not a
// dangling pointer.
QPointer<RealtimeSyncService> g_instance;
}

RealtimeSyncService *RealtimeSyncService::instance()
{
    return g_instance;
}

void RealtimeSyncService::setInstance(RealtimeSyncService *service)
{
    g_instance = service;
}

void RealtimeSyncService::restart()
{
    if (m_businessId.isEmpty())
        return;
    startInBackground(start(m_businessId), QStringLiteral("❌ [REALTIME] Başlatma hatası: "));
}

QCoro::Task<void> RealtimeSyncService::heartbeatTick()
{
    if (m_status != Status::connected)
        co_return;
    QPointer<RealtimeSyncService> self(this);
    auto pinging = m_engine.heartbeat();
    const bool alive = co_await pinging;
    if (!self || alive || m_businessId.isEmpty())
        co_return;
    logLine(QStringLiteral("💔 [REALTIME] Heartbeat başarısız, yeniden bağlanılıyor..."));
    // The status can still be connected here, and start would then return at once for the same
    // business, so the sequence is called directly.
    auto starting = startSequence(m_businessId);
    co_await starting;
}

// Has two paths: a connected service runs syncNow, and an online one in any other state uploads
// and downloads without relying on live channels and then restarts to get them back.
QCoro::Task<void> RealtimeSyncService::autoSyncTick()
{
    QPointer<RealtimeSyncService> self(this);
    auto asking = m_engine.isOnline();
    const bool online = co_await asking;
    if (!self || !online)
        co_return;
    if (m_status == Status::connected) {
        auto syncing = syncNow();
        co_await syncing;
        co_return;
    }
    const quint64 generation = m_generation;
    const QString businessId = m_businessId;
    if (businessId.isEmpty()) {
        logError(QStringLiteral("⚠️ [REALTIME] Auto-sync: işletme seçili değil, atlandı"));
        co_return;
    }
    auto uploading = m_engine.uploadAll(businessId);
    const Result<> upload = co_await uploading;
    if (!self || generation != m_generation)
        co_return;
    if (upload.isFailure())
        logError(
            QStringLiteral("❌ [REALTIME] Kopuk-mod yükleme: ") + failureTextOf(upload.failure()));
    m_cursor = m_engine.readCursor(businessId);
    auto downloading = m_engine.downloadAll(businessId, m_cursor);
    const auto download = co_await downloading;
    if (!self || generation != m_generation)
        co_return;
    if (download.isSuccess())
        advanceCursor(download.value());
    else
        logError(QStringLiteral("❌ [REALTIME] Kopuk-mod indirme başarısız: ")
            + failureTextOf(download.failure()));
    restart();
}

// ---- syncs and the cursor ----

QCoro::Task<void> RealtimeSyncService::syncNow()
{
    if (m_businessId.isEmpty())
        co_return;
    QPointer<RealtimeSyncService> self(this);
    const quint64 generation = m_generation;
    const QString businessId = m_businessId;
    ++m_ownSyncs;
    const auto done = qScopeGuard([self] {
        if (self)
            --self->m_ownSyncs;
    });
    setStatus(Status::syncing);
    auto uploading = m_engine.uploadAll(businessId);
    const Result<> upload = co_await uploading;
    if (!self || generation != m_generation)
        co_return;
    // Without a finished upload the download is skipped and the cursor stays where it was, so the
    // next sync asks for the same span again.
    if (upload.isFailure()) {
        logLine(QStringLiteral("⚠️ [REALTIME] Upload atlandı: ") + upload.failure().message());
    } else {
        auto downloading = m_engine.downloadAll(businessId, m_cursor);
        const auto download = co_await downloading;
        if (!self || generation != m_generation)
            co_return;
        if (download.isFailure())
            logLine(QStringLiteral("⚠️ [REALTIME] Download atlandı: ")
                + download.failure().message());
        else
            advanceCursor(download.value());
    }
    setStatus(Status::connected);
    auto replaying = replayPendingEvents();
    co_await replaying;
}

// Moves the cursor forwards only: at 10:00, a mark of 09:58 or 10:00 is ignored and 10:05 is
// taken. No mark means the download brought nothing. When storing fails, m_cursor has moved all
// the same and serves the next syncNow.
void RealtimeSyncService::advanceCursor(std::optional<QDateTime> mark)
{
    if (!mark || !mark->isValid() || m_businessId.isEmpty())
        return;
    if (m_cursor && *mark <= *m_cursor)
        return;
    m_cursor = mark;
    if (!m_engine.writeCursor(m_businessId, *mark))
        logLine(QStringLiteral("⚠️ [REALTIME] Kursör yazılamadı: ") + m_businessId);
}

// ---- changes ----

void RealtimeSyncService::onChange(const QString &table, const RealtimeChange &change)
{
    logLine(QStringLiteral("📩 [REALTIME] Event: ") + table + QStringLiteral(" - ") + change.type);
    // Where record is empty the row is taken from oldRecord, so a deletion that carries only the
    // old row still tells which row it concerns.
    RealtimeChangeEvent event { table, eventTypeOf(change.type),
        change.record.isEmpty() ? change.oldRecord : change.record };
    emit changeEvents(event);

    switch (routeOf(table)) {
    case RealtimeRoute::unknown:
        return;
    case RealtimeRoute::syncOnly:
        scheduleDebouncedSync();
        return;
    case RealtimeRoute::direct:
        break;
    }
    // Held changes stay ahead of later ones: while anything is held, a new change is held
    // behind it, so no change overtakes an earlier one of the same row.
    if (m_engine.isSyncRunning() || m_pending.overflowed()) {
        const bool overflow
            = m_pending.add(std::move(event)) == PendingEventBuffer::Answer::fullDownloadNeeded;
        // A step of this service replays at its end, and one of another part (the write
        // nudger's upload) lets the held changes in when it ends (onStepEnded). Only an
        // overflow needs a sync, whose replay downloads everything.
        if (overflow)
            scheduleDebouncedSync();
        return;
    }
    flushHeldIntoQueue();
    enqueue(std::move(event));
}

void RealtimeSyncService::scheduleDebouncedSync()
{
    // Each call starts the wait afresh, so a burst of changes ends in a single sync once it has
    // been quiet for kDebounceMs.
    if (m_debounceTimer)
        m_clock.cancel(*m_debounceTimer);
    QPointer<RealtimeSyncService> self(this);
    m_debounceTimer = m_clock.schedule(kDebounceMs, [self] {
        if (!self)
            return;
        self->m_debounceTimer.reset();
        startInBackground(self->syncNow(), QStringLiteral("❌ [REALTIME] Sync hatası: "));
    });
}

void RealtimeSyncService::onStepEnded()
{
    // Leaves the held changes alone while one of this service's syncs is under way, without a
    // business to write them under, or when a further step has already taken the flag; that step's
    // end calls here again.
    if (m_ownSyncs > 0 || m_businessId.isEmpty() || m_engine.isSyncRunning())
        return;
    if (m_pending.overflowed()) {
        scheduleDebouncedSync();
        return;
    }
    if (m_pending.size() == 0)
        return;
    flushHeldIntoQueue();
    // A running runQueue loop picks up the appended events itself; a second one would apply
    // changes side by side and lose their order.
    if (!m_applying)
        startInBackground(runQueue(), QStringLiteral("⚠️ Bekleyen olay uygulanamadı: "),
            BackgroundFailure::line);
}

void RealtimeSyncService::flushHeldIntoQueue()
{
    // An overflowed buffer must not be drained here: drain would clear the mark, and the full
    // download it stands for would be forgotten.
    if (m_pending.overflowed() || m_pending.size() == 0)
        return;
    for (RealtimeChangeEvent &held : m_pending.drain())
        m_queue.append(std::move(held));
}

void RealtimeSyncService::enqueue(RealtimeChangeEvent event)
{
    m_queue.append(std::move(event));
    if (!m_applying)
        startInBackground(runQueue(),
            QStringLiteral("⚠️ [REALTIME] Değişiklik uygulanamadı: "),
            BackgroundFailure::line);
}

// The single consumer of m_queue, guarded by m_applying, which callers test before starting it.
// Events appended during an await are taken by the same loop.
QCoro::Task<void> RealtimeSyncService::runQueue()
{
    QPointer<RealtimeSyncService> self(this);
    const quint64 generation = m_generation;
    m_applying = true;
    while (!m_queue.isEmpty()) {
        const RealtimeChangeEvent event = m_queue.takeFirst();
        auto applying = m_applier.apply(event, m_businessId);
        const RealtimeChangeApplier::Outcome outcome = co_await applying;
        // After sign-out m_applying is not touched: shutdownForSignOut has already lowered it and
        // a newer loop may own it.
        if (!self || generation != m_generation)
            co_return;
        emit changeApplied(event, outcome);
    }
    m_applying = false;
    emit queueDrained();
}

QCoro::Task<void> RealtimeSyncService::waitForQueue()
{
    // An empty queue is not enough, as the last event has left it while still being applied.
    if (!m_applying && m_queue.isEmpty())
        co_return;
    co_await nextSignal(this, &RealtimeSyncService::queueDrained);
}

QCoro::Task<void> RealtimeSyncService::replayPendingEvents()
{
    QPointer<RealtimeSyncService> self(this);
    // Read before drain, which clears the overflow mark.
    const bool overflowed = m_pending.overflowed();
    const QList<RealtimeChangeEvent> held = m_pending.drain();
    if (overflowed) {
        if (m_businessId.isEmpty())
            co_return;
        // Which changes were dropped is unknown, so the download runs without a cursor and asks
        // for every row.
        auto downloading = m_engine.downloadAll(m_businessId, std::nullopt);
        co_await downloading;
        co_return;
    }
    if (held.isEmpty())
        co_return;
    logLine(QStringLiteral("🔄 ") + QString::number(held.size())
        + QStringLiteral(" bekleyen realtime olayı uygulanıyor"));
    // Through the one queue, behind anything already in it, so arrival order holds.
    for (const RealtimeChangeEvent &event : held)
        m_queue.append(event);
    if (!m_applying)
        startInBackground(runQueue(), QStringLiteral("⚠️ Bekleyen olay uygulanamadı: "),
            BackgroundFailure::line);
    // runQueue starts running inside the call above and may already have emitted signals, whose
    // handlers could have deleted the service.
    if (!self)
        co_return;
    auto waiting = waitForQueue();
    co_await waiting;
}

// ---- sign-out ----

void RealtimeSyncService::shutdownForSignOut()
{
    // Raised first, so a sync or queue loop that resumes later sees the difference and returns
    // without writing a cursor or status for the signed-out user.
    ++m_generation;
    m_applier.cancelAll();
    removeAllChannels();
    stopTimers();
    if (m_debounceTimer)
        m_clock.cancel(*std::exchange(m_debounceTimer, std::nullopt));
    if (m_reconnectTimer)
        m_clock.cancel(*std::exchange(m_reconnectTimer, std::nullopt));
    m_pending.clear();
    m_queue.clear();
    m_applying = false;
    // The abandoned runQueue returns without this signal, so it is sent here to release whoever
    // waits in waitForQueue.
    emit queueDrained();
    m_conflicts.clear();
    m_cursor.reset();
    m_engine.resetCursor();
    m_engine.watchWrites({});
    // From here on restart, resume, syncNow and onStepEnded stop at the empty id, so leftover
    // callbacks start no sync through them.
    m_businessId.clear();
    setStatus(Status::disconnected);
}

} // namespace kp::sync
