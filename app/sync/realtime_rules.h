#pragma once

// The pure rules of live sync: which tables have a channel, which are written straight into
// the ledger and which only wake a sync, how an incoming row is weighed against the local one,
// which channel failures are final, and the buffer that holds changes while a sync step runs.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kp::sync {

enum class SyncEventType {
    insert,
    update,
    remove,
};

/// One change received on a live channel: the table, the kind of change and the row in the
/// server's JSON form.
struct RealtimeChangeEvent
{
    QString table;
    SyncEventType type = SyncEventType::update;
    QJsonObject record;
};

/// The 23 synced tables, in the order their channels are opened.
const QStringList &realtimeTables();

/// How a table's changes are handled.
enum class RealtimeRoute {
    /// Only a sync 1.5 s after the last change of any such table.
    syncOnly,
    /// Written straight into the ledger (held while a sync step runs).
    direct,
    /// Not a synced table.
    unknown,
};
RealtimeRoute routeOf(const QString &table);
/// sales, credits and payments: a change rebuilds the customer's balance.
bool isBalanceBearing(const QString &table);

/// The channel name of a table of a business: "sync_<business>_<table>".
QString channelName(const QString &businessId, const QString &table);
/// The server-side row filter of a table's channel: the business row itself for businesses,
/// the business's rows for every other table ("business_id=eq.<business>").
QString channelFilter(const QString &businessId, const QString &table);

/// "INSERT" and "DELETE" as such; anything else counts as an update.
SyncEventType eventTypeOf(const QString &wireType);

/// A channel failure that retrying cannot mend (a refused right, a wrong filter, a missing
/// table). Time-outs and failures without a reason are always transient.
bool isPermanentChannelFailure(bool timedOut, const QString &reason);

enum class IncomingChangeDecision {
    apply,
    keepLocal,
    conflict,
};

/// How an incoming row is met: a missing or synced local row takes the remote; an unsynced
/// local row is kept when a stamp is unknown, and is otherwise a conflict, which the one order
/// of edits settles (serverVersionReplaces, edit_order.h).
IncomingChangeDecision decideRemoteChange(bool localNeedsSync, bool localExists, bool stampsKnown);

/// Changes of directly written tables held while a sync step runs, at most `limit`; beyond
/// that the buffer drops everything and asks for a full download instead.
class PendingEventBuffer
{
public:
    enum class Answer {
        held,
        fullDownloadNeeded,
    };

    explicit PendingEventBuffer(int limit = 500)
        : m_limit(limit)
    { }

    Answer add(RealtimeChangeEvent event);
    /// Every held event in arrival order, emptying the buffer; none (and the overflow cleared)
    /// after an overflow.
    QList<RealtimeChangeEvent> drain();
    /// Drops everything, the overflow included.
    void clear();

    bool overflowed() const { return m_overflowed; }
    bool isEmpty() const { return m_events.isEmpty() && !m_overflowed; }
    int size() const { return int(m_events.size()); }

private:
    int m_limit;
    QList<RealtimeChangeEvent> m_events;
    bool m_overflowed = false;
};

} // namespace kp::sync
