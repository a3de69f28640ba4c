#pragma once

// Writes one live change of a directly written table into the ledger:
//
//   - a deletion (or a row whose deleted_at is set) becomes the local soft delete shared with
//     the download, whatever the local row waits to upload, and a ledger row's customer gets
//     its balance rebuilt;
//   - an insert or update is weighed against the local row's stamp (decideRemoteChange): the
//     remote row is written through the table's writer and the local updated_at is aligned to
//     the remote one; an unsynced local row with an unknown stamp is left for the next full
//     sync; both sides changed is settled at once, last write wins (the later remote version
//     is taken with its stamp, so an edit made here after it is stamped after it; a later
//     local row is left as it is and goes up again).
//
// A change is weighed against the local row read before its write; the write's transaction
// first checks that the row still has that stamp. An edit made here, an upload's answer or a
// download that came between sends the change back to be weighed again, so no decision taken on
// an older state of the row overwrites a newer one.
//
// The stamp is aligned only after the row was written, in the same transaction: a write that
// fails leaves the old stamp, so the next download still sees the remote version as newer and
// brings it.
//
// The applier never throws: each failure ends its change and is logged. A change whose applier
// was cancelled (sign-out) or destroyed (its service went away, the app quits) while it waited
// on the database stops there: it touches neither the applier nor the ledger again.

#include "core/clock.h"
#include "database/database_handle.h"
#include "sync/edit_order.h"
#include "sync/realtime_rules.h"
#include "sync/realtime_sync_engine.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

namespace kp::sync {

/// A change whose row both sides changed, settled in memory and never written to the
/// conflicts table.
struct RealtimeConflict
{
    QString table;
    QString recordId;
    QJsonObject record;
};

class RealtimeChangeApplier
{
public:
    /// What became of one change (tests and logs read it).
    enum class Outcome {
        written,
        deleted,
        keptLocal,
        conflictKeptLocal,
        conflictTookRemote,
        failed,
    };

    RealtimeChangeApplier(db::DatabaseHandle database, RealtimeSyncEngine &engine, Clock &clock)
        : m_database(std::move(database))
        , m_engine(engine)
        , m_clock(clock)
    { }
    ~RealtimeChangeApplier() { m_life->alive = false; }
    RealtimeChangeApplier(const RealtimeChangeApplier &) = delete;
    RealtimeChangeApplier &operator=(const RealtimeChangeApplier &) = delete;

    /// Called for every conflict before it is settled.
    void setConflictListener(std::function<void(const RealtimeConflict &)> listener)
    {
        m_onConflict = std::move(listener);
    }

    /// Applies one change for the business it arrived for (the business rows of payments and
    /// sale_items without one are written under it).
    QCoro::Task<Outcome> apply(RealtimeChangeEvent event, QString businessId);
    /// Changes in flight stop before their next write (sign-out): outcome failed.
    void cancelAll() { ++m_life->generation; }

private:
    /// What a change in flight reads after each wait: it outlives the applier, so a change
    /// resumed after the applier died finds it dead instead of reading freed memory.
    struct Life
    {
        quint64 generation = 0;
        bool alive = true;
    };
    /// Taken before a wait; current() afterwards tells whether the change may go on.
    class Ticket
    {
    public:
        explicit Ticket(std::shared_ptr<const Life> life)
            : m_life(std::move(life))
            , m_generation(m_life->generation)
        { }
        bool current() const { return m_life->alive && m_life->generation == m_generation; }

    private:
        std::shared_ptr<const Life> m_life;
        quint64 m_generation;
    };
    Ticket ticket() const { return Ticket(m_life); }

    struct LocalStamp
    {
        std::optional<QDateTime> updatedAt;
        bool needsSync = false;
        bool deleted = false;
        /// The local row as the server's versions weigh it (edit_order.h).
        LocalVersion version {};
        bool operator==(const LocalStamp &other) const
        {
            return updatedAt == other.updatedAt && needsSync == other.needsSync
                && deleted == other.deleted && version.version == other.version.version
                && version.base == other.version.base;
        }
    };
    /// What a write of the remote row did.
    enum class WriteAnswer {
        written,
        /// The local row's stamp is no longer the one the change was weighed against (an edit
        /// here, an upload's answer or a download came between): nothing was written.
        changedMeanwhile,
        failed,
    };

    QCoro::Task<Outcome> applyDelete(RealtimeChangeEvent event, QString id);
    QCoro::Task<Outcome> applyUpsert(RealtimeChangeEvent event, QString id, QString businessId);
    /// One weighing of the change against the local row and its write; none when the local
    /// row changed between the two, so the change is weighed again.
    QCoro::Task<std::optional<Outcome>> weighAndWrite(
        RealtimeChangeEvent event, QString id, QString businessId, bool *published);
    /// The soft delete, then the balance rebuild of the customer (when given) of a sale or
    /// credit; failed when the write fails or the applier stopped meanwhile. With the deleted
    /// row in server form (`deletedRow`), the deletion is taken as the download takes it: the
    /// row's content becomes the server's and an edit waiting here stands as a conflict.
    QCoro::Task<Outcome> deleteAndRepair(QString table, QString id, QDateTime updatedAt,
        QDateTime deletedAt, std::optional<QString> customerId, QJsonObject deletedRow = {},
        QString businessId = {});
    static std::optional<LocalStamp> localStampOf(
        db::SqliteConnection &c, const QString &table, const QString &id);
    QCoro::Task<std::optional<LocalStamp>> readLocalStamp(QString table, QString id);
    /// Writes the row and aligns updated_at to the remote stamp, in one transaction that first
    /// checks the local row still has the stamp `weighed` (none: no row) it was weighed against.
    QCoro::Task<WriteAnswer> writeRow(QString table, QJsonObject record, QString businessId,
        std::optional<QDateTime> alignTo, std::optional<LocalStamp> weighed);
    /// Settles a change whose row both sides changed; none when the local row changed since
    /// `weighed` was read.
    QCoro::Task<std::optional<Outcome>> resolveConflict(RealtimeConflict conflict,
        bool localIsLater, QString businessId, std::optional<QDateTime> remoteStamp,
        LocalStamp weighed);
    QCoro::Task<void> repairCustomerBalance(QString customerId);
    QCoro::Task<std::optional<QString>> localCustomerId(QString table, QString id);
    /// The soft delete shared with the download, in its own transaction.
    QCoro::Task<Result<>> softDelete(QString table, QString id, QDateTime updatedAt,
        QDateTime deletedAt, QJsonObject deletedRow, QString businessId);

    db::DatabaseHandle m_database;
    RealtimeSyncEngine &m_engine;
    Clock &m_clock;
    std::function<void(const RealtimeConflict &)> m_onConflict;
    std::shared_ptr<Life> m_life = std::make_shared<Life>();
};

} // namespace kp::sync
