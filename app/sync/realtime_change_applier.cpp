/*
 * Applies one live change from the server to the local database and answers what became of it. A
 * change is either a deletion, which goes through deleteAndRepair, or an upsert, which is weighed
 * against the local row and then written, kept out or settled as a conflict. The weighing and the
 * write are separate database jobs, so the write checks again that the row is still the one
 * weighed and otherwise sends the change back for another weighing. Several steps take a Ticket
 * before they wait and stop with Outcome::failed when it is no longer current. Customer balances
 * are recomputed after the row itself is stored.
 */
#include "sync/realtime_change_applier.h"

#include "core/background_task.h"
#include "core/log.h"
#include "database/sqlite_connection.h"
#include "sync/customer_balance_rebuild.h"
#include "sync/downloaded_row_merge.h"
#include "sync/realtime_row_writers.h"
#include "sync/server_row_format.h"

namespace kp::sync {

namespace {

// A missing key and a value that is not text both give an empty string, which
// repairCustomerBalance takes as no customer.
QString textOf(const QJsonObject &record, const char *key)
{
    const QJsonValue v = record.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

QString tableSql(const QString &table)
{
    return db::quoteIdentifier(table);
}

/// How often a change is weighed again when the local row changed under it before giving up.
constexpr int kWeighings = 4;

// The business id is copied into the coroutine's frame, but the engine is held by reference and
// must outlive the upload. The upload's Result is not looked at here.
QCoro::Task<void> uploadLater(RealtimeSyncEngine &engine, QString businessId)
{
    auto uploading = engine.uploadAll(std::move(businessId));
    co_await uploading;
}

} // namespace

QCoro::Task<RealtimeChangeApplier::Outcome> RealtimeChangeApplier::apply(
    RealtimeChangeEvent event, QString businessId)
{
    const std::optional<QString> matched = matchRowById(event.record);
    if (!matched || matched->isEmpty()) {
        logLine(QStringLiteral("⚠️ [REALTIME] ") + event.table
            + QStringLiteral(": değişiklik kimliksiz, atlandı"));
        co_return Outcome::failed;
    }
    const QString id = *matched;
    // Tables on another route are turned away before the event type is looked at, so neither their
    // deletions nor their upserts reach the database from here.
    if (routeOf(event.table) != RealtimeRoute::direct) {
        logLine(QStringLiteral("⚠️ [REALTIME] ") + event.table
            + QStringLiteral(" için upsert desteklenmiyor"));
        co_return Outcome::failed;
    }
    if (event.type == SyncEventType::remove) {
        auto deleting = applyDelete(std::move(event), id);
        co_return co_await deleting;
    }
    auto upserting = applyUpsert(std::move(event), id, std::move(businessId));
    co_return co_await upserting;
}

// Handles a remove event, from which only the table and the id are used. The customer whose
// balance may change is therefore looked up in the local row, and that happens before the deletion
// starts.
QCoro::Task<RealtimeChangeApplier::Outcome> RealtimeChangeApplier::applyDelete(
    RealtimeChangeEvent event, QString id)
{
    const Ticket ticket = this->ticket();
    std::optional<QString> customerId;
    if (event.table == QLatin1String("sales") || event.table == QLatin1String("credits")) {
        auto reading = localCustomerId(event.table, id);
        customerId = co_await reading;
        if (!ticket.current())
            co_return Outcome::failed;
    }
    logLine(QStringLiteral("🗑️ [REALTIME] Lokal kayıt siliniyor: ") + event.table
        + QLatin1Char('/') + id);
    // One reading of this computer's clock serves as both updated_at and deleted_at, since no
    // stamp is taken from the event.
    const QDateTime now = m_clock.now();
    auto deleting = deleteAndRepair(event.table, id, now, now, customerId);
    co_return co_await deleting;
}

// The shared end of both deletion paths: a remove event, which hands over no row content, and an
// upsert whose record carries deleted_at, which hands over the whole record. The balance is
// repaired only after the deletion has succeeded, and a repair that fails still leaves the outcome
// at deleted.
QCoro::Task<RealtimeChangeApplier::Outcome> RealtimeChangeApplier::deleteAndRepair(QString table,
    QString id, QDateTime updatedAt, QDateTime deletedAt, std::optional<QString> customerId,
    QJsonObject deletedRow, QString businessId)
{
    const Ticket ticket = this->ticket();
    auto deleting = softDelete(table, id, updatedAt, deletedAt, deletedRow, businessId);
    const Result<> deleted = co_await deleting;
    // Failed here says that the work was broken off, not that the deletion was undone: the
    // transaction has already ended by this point.
    if (!ticket.current())
        co_return Outcome::failed;
    if (deleted.isFailure()) {
        logLine(QStringLiteral("❌ [REALTIME] Lokal kayıt silme hatası: ")
            + db::failureText(deleted.failure()));
        co_return Outcome::failed;
    }
    if (isBalanceBearing(table) && customerId) {
        auto repairing = repairCustomerBalance(*customerId);
        co_await repairing;
    }
    co_return Outcome::deleted;
}

QCoro::Task<RealtimeChangeApplier::Outcome> RealtimeChangeApplier::applyUpsert(
    RealtimeChangeEvent event, QString id, QString businessId)
{
    const QJsonObject &record = event.record;
    const std::optional<QDateTime> remoteStamp
        = readServerTime(record.value(QLatin1String("updated_at")));
    const std::optional<QDateTime> deletion
        = readServerTime(record.value(QLatin1String("deleted_at")));

    // A record with a readable deleted_at is a deletion although it arrived as an upsert, and it
    // skips the weighing below. Without a readable updated_at the deletion time stands in for it:
    // a deleted_at of 12:00 alone gives 12:00 for both stamps.
    if (deletion) {
        auto deleting = deleteAndRepair(event.table, id, remoteStamp.value_or(*deletion), *deletion,
            textOf(record, "customer_id"), record, businessId);
        co_return co_await deleting;
    }

    const Ticket ticket = this->ticket();
    // Kept outside the loop so that the conflict handler is told at most once per change, however
    // often the row is weighed.
    bool published = false;
    // An empty answer from weighAndWrite means that the row changed between its reading and its
    // writing, and asks for another round; an outcome ends the loop. With four weighings, a fourth
    // empty answer gives the change up.
    for (int weighing = 0; weighing < kWeighings; ++weighing) {
        auto weighingTask = weighAndWrite(event, id, businessId, &published);
        const std::optional<Outcome> outcome = co_await weighingTask;
        if (!ticket.current())
            co_return Outcome::failed;
        if (outcome)
            co_return *outcome;
    }
    // The row kept changing under the change: the next download brings the server's version.
    logLine(QStringLiteral("⚠️ [REALTIME] ") + event.table + QLatin1Char('/') + id
        + QStringLiteral(": yerel kayıt sürekli değişti; tam senkrona bırakıldı."));
    co_return Outcome::failed;
}

// One round of reading the local row, deciding and writing. It answers none only when the local
// row was no longer the weighed one at the time of writing; nothing was written then, so the round
// can be repeated.
QCoro::Task<std::optional<RealtimeChangeApplier::Outcome>> RealtimeChangeApplier::weighAndWrite(
    RealtimeChangeEvent event, QString id, QString businessId, bool *published)
{
    const QJsonObject &record = event.record;
    const std::optional<QDateTime> remoteStamp
        = readServerTime(record.value(QLatin1String("updated_at")));
    const Ticket ticket = this->ticket();
    auto reading = readLocalStamp(event.table, id);
    const std::optional<LocalStamp> local = co_await reading;
    if (!ticket.current())
        co_return Outcome::failed;
    if (local && local->deleted && local->needsSync) {
        // A deletion made here and not yet uploaded wins over any version from elsewhere: the
        // row stays deleted and waiting, so the deletion still goes up.
        logLine(QStringLiteral("⚠️ [REALTIME] ") + event.table + QLatin1Char('/') + id
            + QStringLiteral(": yerelde silinmiş, yükleme bekliyor; uzak sürüm alınmadı."));
        co_return Outcome::keptLocal;
    }
    // Without a local row or a readable server version, replaces stays false. The early exit below
    // asks for both as well, so such a change goes on to decideRemoteChange instead of being
    // dropped as old.
    const std::optional<ServerMicros> serverStamp = serverStampOf(record);
    // The same order the download's merge and the server follow (edit_order.h).
    const bool replaces = local && serverStamp
        && serverVersionReplaces(local->version, *serverStamp, rankOfServerRow(record));
    // A row still waiting for upload does not leave here even when the incoming version is older:
    // its case goes on to the decision below, where resolveConflict can keep it and start its
    // upload.
    if (local && !local->needsSync && serverStamp && !replaces) {
        // A late or repeated live change never takes a row back to an older version (the next
        // full download brings whatever it may still hold, a one-way state among it).
        logLine(QStringLiteral("⚠️ [REALTIME] ") + event.table + QLatin1Char('/') + id
            + QStringLiteral(": uzak sürüm yereldekinden eski; alınmadı."));
        co_return Outcome::keptLocal;
    }
    // The last argument says whether the two sides can be compared at all: the remote updated_at,
    // the server version and the local updated_at must all be there, and one missing makes it
    // false. Which side is later is not asked here; that is already in replaces.
    const IncomingChangeDecision decision = decideRemoteChange(local && local->needsSync,
        local.has_value(), remoteStamp && serverStamp && local && local->updatedAt);

    switch (decision) {
    case IncomingChangeDecision::conflict: {
        RealtimeConflict conflict { event.table, id, record };
        // Told before resolveConflict runs, since that may overwrite the local row, and before the
        // conflict is moved away.
        if (m_onConflict && !*published)
            m_onConflict(conflict);
        *published = true;
        // The dereference of local relies on a conflict being decided only for a row that exists.
        // A version that does not replace the local one counts as the local row being later.
        auto resolving = resolveConflict(
            std::move(conflict), !replaces, std::move(businessId), remoteStamp, *local);
        co_return co_await resolving;
    }
    case IncomingChangeDecision::keepLocal:
        logLine(QStringLiteral("⚠️ [REALTIME] ") + event.table + QLatin1Char('/') + id
            + QStringLiteral(": damga okunamadı, senkronlanmamış yerel kayıt korundu (tam "
                             "senkrona bırakıldı)."));
        co_return Outcome::keptLocal;
    case IncomingChangeDecision::apply:
        break;
    }
    auto writing = writeRow(event.table, record, businessId, remoteStamp, local);
    const WriteAnswer written = co_await writing;
    if (!ticket.current() || written == WriteAnswer::failed)
        co_return Outcome::failed;
    // Sends the change back to applyUpsert's loop, which reads the row afresh.
    if (written == WriteAnswer::changedMeanwhile)
        co_return std::nullopt;
    if (isBalanceBearing(event.table) || event.table == QLatin1String("customers")) {
        // A balance is derived here from the ledger's own rows, never taken from elsewhere.
        auto repairing = repairCustomerBalance(
            event.table == QLatin1String("customers") ? id : textOf(record, "customer_id"));
        co_await repairing;
    }
    co_return Outcome::written;
}

// Reads what a change is weighed against, or none when the row does not exist. It runs twice per
// write, once for the weighing and once inside writeRow's transaction, and the two results are
// compared; so what LocalStamp's comparison covers decides which local changes are noticed. The
// first two bound values belong to the inner select, the third to the row itself.
std::optional<RealtimeChangeApplier::LocalStamp> RealtimeChangeApplier::localStampOf(
    db::SqliteConnection &c, const QString &table, const QString &id)
{
    std::optional<LocalStamp> stamp;
    // Every table with a live channel that is written here keeps server_updated_at.
    const QVector<db::Row> rows = c.query(
        QStringLiteral("SELECT updated_at, needs_sync, deleted_at IS NOT NULL AS deleted, "
                       "server_updated_at, (SELECT base_server_version FROM sync_edit_versions "
                       "WHERE table_name = ? AND record_id = ?) AS base FROM ")
            + tableSql(table) + QStringLiteral(" WHERE id = ?"),
        { table, id, id });
    if (rows.isEmpty())
        return stamp;
    const db::Row &row = rows.first();
    const QVariant seconds = row.value(QStringLiteral("updated_at"));
    stamp = LocalStamp {};
    if (!seconds.isNull())
        stamp->updatedAt = QDateTime::fromSecsSinceEpoch(seconds.toLongLong(), Qt::UTC);
    stamp->needsSync = row.value(QStringLiteral("needs_sync")).toLongLong() == 1;
    stamp->deleted = row.value(QStringLiteral("deleted")).toLongLong() == 1;
    LocalVersion &version = stamp->version;
    version.waiting = stamp->needsSync;
    // A NULL updated_at becomes 0 here while updatedAt above stays none, so whether there is a
    // stamp must be asked of updatedAt.
    version.updatedAtSeconds = seconds.toLongLong();
    if (const QVariant v = row.value(QStringLiteral("server_updated_at")); !v.isNull())
        version.version = v.toLongLong();
    // The inner select gives NULL both when no edit version is kept for the row and when its base
    // is not known; either way base stays none rather than 0.
    if (const QVariant v = row.value(QStringLiteral("base")); !v.isNull())
        version.base = v.toLongLong();
    version.deviceId = thisDeviceId(c);
    return stamp;
}

QCoro::Task<std::optional<RealtimeChangeApplier::LocalStamp>> RealtimeChangeApplier::readLocalStamp(
    QString table, QString id)
{
    auto reading = m_database.job(
        [table, id](db::SqliteConnection &c) { return localStampOf(c, table, id); });
    const auto read = co_await reading;
    if (read.isFailure()) {
        logLine(QStringLiteral("⚠️ [REALTIME] Lokal kayıt okuma hatası (") + table
            + QLatin1Char('/') + id + QStringLiteral("): ") + db::failureText(read.failure()));
        // A failed read looks like a missing row to the caller. That cannot overwrite a row
        // unseen: writeRow reads the stamp again, finds a row where none was weighed, and answers
        // changedMeanwhile.
        co_return std::nullopt;
    }
    co_return read.value();
}

// Writes the remote row if the local one still equals weighed, where none means that no row may
// exist yet. When alignTo is given it becomes the row's updated_at in whole seconds, so
// 12:00:05.900 is stored as 12:00:05; otherwise the stamp stays as writeRemoteRow left it.
QCoro::Task<RealtimeChangeApplier::WriteAnswer> RealtimeChangeApplier::writeRow(QString table,
    QJsonObject record, QString businessId, std::optional<QDateTime> alignTo,
    std::optional<LocalStamp> weighed)
{
    logLine(QStringLiteral("📥 [REALTIME] Lokal kayıt güncelleniyor: ") + table + QLatin1Char('/')
        + textOf(record, "id"));
    const QDateTime now = m_clock.now();
    auto writing = m_database.transaction(
        [table, record, businessId, alignTo, weighed, now](db::SqliteConnection &c) {
            const QString id = record.value(QLatin1String("id")).toString();
            // Checked in the same transaction as the write, so no edit can slip in between.
            // Checked earlier, an edit saved after the weighing would be overwritten without
            // having been weighed.
            if (localStampOf(c, table, id) != weighed)
                return false;
            // Created before the row is overwritten and finished by afterWrite(), so it spans both
            // the write and the stamp's alignment.
            RemoteWriteGuard guard(c, businessId, table, record);
            writeRemoteRow(c, table, record, businessId, now);
            // Aligned before the guard's last step: a one-way state it keeps waiting is then an
            // edit of the version the row now holds.
            if (alignTo)
                c.execute(QStringLiteral("UPDATE ") + tableSql(table)
                        + QStringLiteral(" SET updated_at = ? WHERE id = ?"),
                    { alignTo->toSecsSinceEpoch(), id });
            guard.afterWrite();
            return true;
        });
    const Result<bool> written = co_await writing;
    if (written.isFailure()) {
        logLine(QStringLiteral("❌ [REALTIME] Lokal kayıt güncelleme hatası: ")
            + db::failureText(written.failure()));
        co_return WriteAnswer::failed;
    }
    if (!written.value()) {
        logLine(QStringLiteral("🔄 [REALTIME] ") + table + QLatin1Char('/') + textOf(record, "id")
            + QStringLiteral(": yerel kayıt bu arada değişti, yeniden tartılıyor."));
        co_return WriteAnswer::changedMeanwhile;
    }
    co_return WriteAnswer::written;
}

// Settles a conflict in favour of the later side. If the remote row wins, it is written under the
// same check as a plain change, and none is answered when the row changed meanwhile. If the local
// row wins, the database is left alone and an upload is started when someone is signed in.
QCoro::Task<std::optional<RealtimeChangeApplier::Outcome>> RealtimeChangeApplier::resolveConflict(
    RealtimeConflict conflict, bool localIsLater, QString businessId,
    std::optional<QDateTime> remoteStamp, LocalStamp weighed)
{
    logLine(QStringLiteral("🔄 [REALTIME] Conflict çözülüyor: ") + conflict.table + QLatin1Char('/')
        + conflict.recordId);
    const Ticket ticket = this->ticket();
    if (!localIsLater) {
        // The remote row is the later one: it replaces the local one, stamp and all, so an edit
        // made here after it is stamped after it (an edit is never stamped before the version
        // it was made from) and its base is the version it was made from.
        auto writing = writeRow(conflict.table, conflict.record, businessId, remoteStamp, weighed);
        const WriteAnswer written = co_await writing;
        if (written == WriteAnswer::failed) {
            logError(QStringLiteral("❌ [REALTIME] Conflict çözme hatası: ") + conflict.table
                + QLatin1Char('/') + conflict.recordId);
            co_return Outcome::failed;
        }
        if (!ticket.current())
            co_return Outcome::failed;
        if (written == WriteAnswer::changedMeanwhile)
            co_return std::nullopt;
        if (isBalanceBearing(conflict.table)) {
            auto repairing = repairCustomerBalance(textOf(conflict.record, "customer_id"));
            co_await repairing;
        }
        co_return Outcome::conflictTookRemote;
    }
    // The local row is the later one: nothing of it is written. It still waits for upload, or
    // its upload's answer (or a download) came since it was read; marking it again would make
    // the version it holds now an edit of itself, sent with itself as its base, and a device
    // whose edit it replaced would take that for a sight of its edit.
    if (!m_engine.isSignedIn())
        co_return Outcome::conflictKeptLocal;
    // Not awaited, so the outcome is answered at once and does not depend on how the upload ends.
    startInBackground(uploadLater(m_engine, businessId),
        QStringLiteral("⚠️ [REALTIME] Yükleme başlatılamadı: "), BackgroundFailure::line);
    co_return Outcome::conflictKeptLocal;
}

// Recomputes one customer's balance after a row was written or deleted. A failure is only logged,
// because that row is already stored and the caller's outcome describes the row, not the balance.
QCoro::Task<void> RealtimeChangeApplier::repairCustomerBalance(QString customerId)
{
    if (customerId.isEmpty())
        co_return;
    auto repairing = recomputeCustomerBalance(m_database, customerId);
    const Result<> repaired = co_await repairing;
    if (repaired.isFailure())
        logLine(QStringLiteral("⚠️ [REALTIME] Bakiye onarılamadı (") + customerId
            + QStringLiteral("): ") + db::failureText(repaired.failure()));
}

// Takes a deletion in one transaction: first the deleted row's content, when there is any, then
// the deletion itself.
QCoro::Task<Result<>> RealtimeChangeApplier::softDelete(QString table, QString id,
    QDateTime updatedAt, QDateTime deletedAt, QJsonObject deletedRow, QString businessId)
{
    const QDateTime now = m_clock.now();
    auto deleting = m_database.transaction([table, id, updatedAt, deletedAt, now, deletedRow,
                                               businessId](db::SqliteConnection &c) {
        if (!deletedRow.isEmpty()) {
            // Only an unreadable row is forgiven. Another exception, such as a database error,
            // leaves the lambda before the deletion below is reached.
            try {
                mergeDownloadedRow(c, table, deletedRow, MergeContext { businessId, now });
            } catch (const DownloadedRowError &e) {
                // A row the merge cannot read: the deletion alone is taken below.
                logLine(QStringLiteral("⚠️ [REALTIME] Silinen satır okunamadı (") + table
                    + QLatin1Char('/') + id + QStringLiteral("): ") + QString::fromUtf8(e.what()));
            }
        }
        // Comes after the merge so that the deletion has the last word over whatever the merge
        // wrote.
        applyRemoteDelete(c, table, id, updatedAt, deletedAt, now);
    });
    co_return co_await deleting;
}

// The customer a local row belongs to. A missing row, a NULL customer_id and a failed read all
// give none, and the deletion then goes on without a balance repair. Rows already marked deleted
// are not filtered out, so a repeated deletion still finds its customer.
QCoro::Task<std::optional<QString>> RealtimeChangeApplier::localCustomerId(
    QString table, QString id)
{
    auto reading = m_database.job([table, id](db::SqliteConnection &c) {
        std::optional<QString> customer;
        const QVector<db::Row> rows = c.query(QStringLiteral("SELECT customer_id FROM ")
                + tableSql(table) + QStringLiteral(" WHERE id = ?"),
            { id });
        if (!rows.isEmpty() && !rows.first().value(QStringLiteral("customer_id")).isNull())
            customer = rows.first().value(QStringLiteral("customer_id")).toString();
        return customer;
    });
    const auto read = co_await reading;
    co_return read.isSuccess() ? read.value() : std::nullopt;
}

} // namespace kp::sync
