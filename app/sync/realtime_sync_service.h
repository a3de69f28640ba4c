#pragma once

// Live sync of the selected business while the program runs. For one business at a time the
// service:
//
//   - runs an initial sync (upload, then download from the stored cursor) when it starts;
//   - opens one channel per synced table (23), filtered on the server by the business, and
//     routes every change: the 13 sync-only tables wake one sync 1.5 s after the last change;
//     the 10 directly written tables are applied through ONE queue, strictly in arrival order,
//     or held (at most 500) while a sync step holds the running flag and replayed after the
//     next sync;
//   - runs an auto-sync and a heartbeat every 300 s on its clock, pauses both while the app is
//     in the background and catches up when it comes back;
//   - follows the network: offline closes the channels, back online starts again;
//   - points the write nudger at the business;
//   - publishes every incoming change (changeEvents) for the listeners of other parts.
//
// shutdownForSignOut() ends all of it before the sign-out wipes the ledger: channels removed,
// timers stopped, held and queued changes dropped, the stored cursor forgotten. A change still
// on its way stops at its next step, so no change of the old business writes after the wipe.
//
// Every failure stays inside the service: start, the syncs, the ticks and the handlers never
// throw to their callers.

#include "core/clock.h"
#include "database/database_handle.h"
#include "sync/realtime_change_applier.h"
#include "sync/realtime_channel_host.h"
#include "sync/realtime_rules.h"
#include "sync/realtime_sync_engine.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace kp {
class Connectivity;
}

namespace kp::sync {

class RealtimeSyncService : public QObject
{
    Q_OBJECT
public:
    enum class Status {
        connected,
        connecting,
        disconnected,
        error,
        syncing,
    };
    Q_ENUM(Status)

    /// Period of the auto-sync and of the heartbeat.
    static constexpr qint64 kTickMs = 300'000;
    /// Quiet time after the last change of a sync-only table before its sync.
    static constexpr qint64 kDebounceMs = 1'500;
    /// Wait before a new start after the channels failed all together (a lost socket).
    static constexpr qint64 kReconnectMs = 5'000;

    RealtimeSyncService(RealtimeSyncEngine &engine, RealtimeChannelHost &channels,
        db::DatabaseHandle database, Clock &clock, QObject *parent = nullptr);
    ~RealtimeSyncService() override;

    /// Starts live sync of the business (nothing but a log line when it is already connected
    /// to it); completes when the start sequence ended, whatever its outcome.
    QCoro::Task<void> start(QString businessId);
    /// Upload, download from the held cursor, cursor advance, then the replay of held changes.
    QCoro::Task<void> syncNow();
    /// Holds and stores a later cursor; an earlier or equal one changes nothing.
    void advanceCursor(std::optional<QDateTime> mark);

    /// The app went to the background: both timers stop (channels stay).
    void pause();
    /// The app came back: the timers run again and a connected service catches up.
    void resume();
    /// The network went (offline) or came back.
    void onConnectivityChanged(bool online);
    /// Ends live sync before a sign-out wipe: channels, timers, held changes and the cursor.
    void shutdownForSignOut();

    /// The app's state changed: the background (hidden, suspended) pauses, the foreground
    /// resumes; a window that only lost the focus changes nothing.
    void onApplicationStateChanged(Qt::ApplicationState state);
    /// Follows the connectivity service's lists from now on (one subscription; a later call
    /// replaces it).
    void followConnectivity(Connectivity &connectivity);

    /// The process-wide service; none until the start-up wiring sets one.
    static RealtimeSyncService *instance();
    static void setInstance(RealtimeSyncService *service);

    /// Routes one change a channel delivered for `table`.
    void onChange(const QString &table, const RealtimeChange &change);

    Status status() const { return m_status; }
    QString businessId() const { return m_businessId; }
    std::optional<QDateTime> cursor() const { return m_cursor; }
    int channelCount() const { return int(m_channels.size()); }
    /// Auto-sync, heartbeat or debounce timer scheduled.
    bool hasTimers() const
    {
        return m_autoSyncTimer || m_heartbeatTimer || m_debounceTimer || m_reconnectTimer;
    }
    bool timersRunning() const { return m_autoSyncTimer.has_value(); }
    /// Changes held for the replay (plus one for an overflow that waits for its download).
    int heldEventCount() const;
    /// Changes queued for application, the one being applied included.
    int queuedEventCount() const { return int(m_queue.size()) + (m_applying ? 1 : 0); }
    QList<RealtimeConflict> conflicts() const { return m_conflicts; }

Q_SIGNALS:
    /// Every status set, also when it does not change.
    void statusChanged(kp::sync::RealtimeSyncService::Status status);
    /// Every incoming change of every table, before it is routed.
    void changeEvents(const kp::sync::RealtimeChangeEvent &event);
    /// A change whose row both sides changed.
    void conflictDetected(const kp::sync::RealtimeConflict &conflict);
    /// One change was applied (or failed) from the queue.
    void changeApplied(const kp::sync::RealtimeChangeEvent &event,
        kp::sync::RealtimeChangeApplier::Outcome outcome);
    /// The application queue ran empty.
    void queueDrained();

private:
    struct Channel
    {
        RealtimeChannelHost::ChannelId id;
        QString table;
    };

    void setStatus(Status status);
    QCoro::Task<void> startSequence(QString businessId);
    QCoro::Task<void> initialSync(QString businessId);
    void subscribeChannels(const QString &businessId);
    void closeChannels();
    void removeAllChannels();
    void onChannelStatus(RealtimeChannelHost::ChannelId id, const QString &table,
        ChannelStatus status, const QString &error);

    void startTimers();
    void stopTimers();
    void scheduleAutoSync();
    void scheduleHeartbeat();
    QCoro::Task<void> autoSyncTick();
    QCoro::Task<void> heartbeatTick();
    void restart();

    void scheduleDebouncedSync();
    void scheduleReconnect();
    void enqueue(RealtimeChangeEvent event);
    void flushHeldIntoQueue();
    /// A sync step let the running flag go: changes held during a step of another part (the
    /// write nudger's upload) are applied now; this service's own syncs replay at their end.
    void onStepEnded();
    QCoro::Task<void> runQueue();
    QCoro::Task<void> replayPendingEvents();
    QCoro::Task<void> waitForQueue();

    RealtimeSyncEngine &m_engine;
    RealtimeChannelHost &m_channelHost;
    Clock &m_clock;
    RealtimeChangeApplier m_applier;

    Status m_status = Status::disconnected;
    QString m_businessId;
    std::optional<QDateTime> m_cursor;
    QList<RealtimeConflict> m_conflicts;
    PendingEventBuffer m_pending;
    QList<Channel> m_channels;
    int m_subscribedCount = 0;
    int m_expectedCount = 0;
    int m_failureCount = 0;

    std::optional<Clock::TimerId> m_autoSyncTimer;
    std::optional<Clock::TimerId> m_heartbeatTimer;
    std::optional<Clock::TimerId> m_debounceTimer;
    std::optional<Clock::TimerId> m_reconnectTimer;

    QMetaObject::Connection m_connectivity;
    QList<RealtimeChangeEvent> m_queue;
    bool m_applying = false;
    /// syncNow and initial syncs of this service in progress (they replay held changes).
    int m_ownSyncs = 0;
    /// Moves at every sign-out: work begun before it stops at its next step.
    quint64 m_generation = 0;
};

} // namespace kp::sync
