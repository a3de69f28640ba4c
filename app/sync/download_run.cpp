#include "sync/download_run.h"

#include "core/log.h"
#include "core/translation_service.h"
#include "database/derived_row_upkeep.h"
#include "database/sqlite_connection.h"
#include "features/products/product_stock_rule.h"
#include "sync/backup_status_service.h"
#include "sync/customer_balance_rebuild.h"
#include "sync/edit_order.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <QPointer>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>

namespace kp::sync {

namespace {

/// A run whose owner went away while it waited.
AppFailure stoppedFailure()
{
    return AppFailure(QStringLiteral("stopped"), QStringLiteral("stopped"));
}

const QString kBusinesses = QStringLiteral("businesses");
/// A batch merge refused for a row whose parent row this ledger does not hold.
constexpr QLatin1StringView kParentMissing("download_parent_missing");
const QString kServerUpdatedAt = QStringLiteral("server_updated_at");

RestFilter filter(const QString &column, const QString &op, const QString &value)
{
    return RestFilter { column, op, value };
}

QString markText(ServerMicros micros)
{
    return serverMicrosText(micros);
}

/// The mark row of a first download (table_name '') and the tables' cursors.
const QString kProgressMark = QString();

struct FirstDownloadStart
{
    bool bulk = false;
    bool resumed = false;
    std::optional<QHash<QString, std::pair<ServerMicros, QString>>> cursors;
};

void markFirstDownload(db::SqliteConnection &c, const QString &businessId)
{
    c.execute(QStringLiteral("INSERT OR REPLACE INTO sync_download_progress (business_id, "
                             "table_name, stamp, last_id) VALUES (?, ?, NULL, NULL)"),
        { businessId, kProgressMark });
}

void keepTableCursor(db::SqliteConnection &c, const QString &businessId, const QString &table,
    ServerMicros stamp, const QString &lastId)
{
    c.execute(QStringLiteral("INSERT OR REPLACE INTO sync_download_progress (business_id, "
                             "table_name, stamp, last_id) VALUES (?, ?, ?, ?)"),
        { businessId, table, stamp, lastId });
}

void forgetFirstDownload(db::SqliteConnection &c, const QString &businessId)
{
    c.execute(
        QStringLiteral("DELETE FROM sync_download_progress WHERE business_id = ?"), { businessId });
}

/// The cursors of an unfinished first download of the business; none when there is none, or
/// when the ledger no longer holds what they name (the local data was cleared after the run
/// stopped): then the kept progress is dropped and the download starts from the beginning.
std::optional<QHash<QString, std::pair<ServerMicros, QString>>> unfinishedFirstDownload(
    db::SqliteConnection &c, const QString &businessId)
{
    bool marked = false;
    QHash<QString, std::pair<ServerMicros, QString>> cursors;
    for (const db::Row &row :
        c.query(QStringLiteral("SELECT table_name, stamp, last_id FROM "
                               "sync_download_progress WHERE business_id = ?"),
            { businessId })) {
        const QString table = row.value(QStringLiteral("table_name")).toString();
        if (table.isEmpty()) {
            marked = true;
            continue;
        }
        if (!pagedDownloadTables().contains(table))
            continue;
        cursors.insert(table,
            { row.value(QStringLiteral("stamp")).toLongLong(),
                row.value(QStringLiteral("last_id")).toString() });
    }
    if (!marked) {
        if (!cursors.isEmpty())
            forgetFirstDownload(c, businessId);
        return std::nullopt;
    }
    // Each table holds the row its cursor names (product_costs writes into products; a deleted
    // row this ledger never knew is skipped, so one cursor alone may name no row).
    bool held = cursors.isEmpty();
    for (auto it = cursors.cbegin(); it != cursors.cend() && !held; ++it)
        held = it.key() != QStringLiteral("product_costs")
            && c.scalar(QStringLiteral("SELECT 1 FROM ") + db::quoteIdentifier(it.key())
                        + QStringLiteral(" WHERE id = ?"),
                    { it->second })
                   .isValid();
    if (!held) {
        forgetFirstDownload(c, businessId);
        return std::nullopt;
    }
    return cursors;
}

} // namespace

struct DownloadRun::RunState
{
    QString businessId;
    /// A first download: rows written in bulk, derived rows built once at the end.
    bool bulk = false;
    /// A first download's table cursors kept in the ledger by an earlier run that stopped
    /// before its end: each table goes on strictly after its (stamp, id).
    QHash<QString, std::pair<ServerMicros, QString>> resumeFrom;
    ServerMicros since = 0;
    ServerMicros highWaterMark = 0;
    int downloaded = 0;
    QStringList failedTables;
    QDateTime now;
    /// Where each table's read reached: the stamp of the last row merged (the read's start
    /// before any).
    QHash<QString, ServerMicros> reached;
    /// A later pass: each table read again from its own stamp on (inclusive).
    QHash<QString, ServerMicros> rereadFrom;
    /// Tables of this pass whose rows named a parent row the ledger does not hold.
    QSet<QString> missingParent;
};

DownloadRun::DownloadRun(db::DatabaseHandle database, BackendClient &backend, Clock &clock)
    : m_database(std::move(database))
    , m_backend(backend)
    , m_clock(clock)
{ }

RestRequest DownloadRun::pageRequest(const QString &table, const QString &businessId,
    ServerMicros cursor, const std::optional<QString> &lastId)
{
    RestRequest request;
    request.table = table;
    request.columns = QStringLiteral("*");
    request.filters << filter(QStringLiteral("business_id"), QStringLiteral("eq"), businessId);
    const QString cursorText = serverMicrosText(cursor);
    if (!lastId) {
        request.filters << filter(kServerUpdatedAt, QStringLiteral("gte"), cursorText);
    } else {
        // Strictly after the last (stamp, id) pair: rows that share a stamp across a page
        // boundary are neither skipped nor read twice.
        request.filters << restAnyOf({ filter(kServerUpdatedAt, QStringLiteral("gt"), cursorText),
            restAllOf({ filter(kServerUpdatedAt, QStringLiteral("eq"), cursorText),
                filter(QStringLiteral("id"), QStringLiteral("gt"), *lastId) }) });
    }
    request.orderBy = kServerUpdatedAt;
    request.thenOrderBy = QStringLiteral("id");
    request.ascending = true;
    request.nullsLast = true;
    request.limit = pageSize;
    return request;
}

QCoro::Task<Result<SyncReport>> DownloadRun::downloadAll(
    QString businessId, std::optional<QDateTime> since)
{
    RunState state;
    state.businessId = businessId;
    const qint64 sinceMs = since ? since->toMSecsSinceEpoch() : 0;
    state.highWaterMark = sinceMs * 1000;
    state.since = since ? (sinceMs - cursorOverlapSeconds * 1000) * 1000 : 0;
    state.now = m_clock.now();
    logLine(QStringLiteral("📥 [SYNC] Pull started. Last Sync: ")
        + (since ? markText(state.highWaterMark) : QStringLiteral("null")));

    RestRequest businessRequest;
    businessRequest.table = kBusinesses;
    businessRequest.filters = { filter(QStringLiteral("id"), QStringLiteral("eq"), businessId),
        filter(kServerUpdatedAt, QStringLiteral("gte"), serverMicrosText(state.since)) };
    QCoro::Task<Result<QJsonValue>> fetchingBusiness = m_backend.rest(businessRequest);
    const Result<QJsonValue> business = co_await fetchingBusiness;
    if (ownerGone())
        co_return Failure(stoppedFailure());
    if (business.isFailure()) {
        const QString text = db::failureText(business.failure());
        logError(QStringLiteral("❌ [SYNC] Download Failed: ") + text);
        co_return Failure(AppFailure(translate(QStringLiteral("İndirme hatası: {0}"), { text }),
            QStringLiteral("download_error"), business.failure().message()));
    }
    QCoro::Task<Result<>> mergingBusiness = mergeBusinessRows(&state, business.value().toArray());
    const Result<> businessMerged = co_await mergingBusiness;
    if (ownerGone())
        co_return Failure(stoppedFailure());
    if (businessMerged.isFailure())
        state.failedTables << kBusinesses;

    if (!since) {
        QCoro::Task<bool> starting = startBulk(&state);
        state.bulk = co_await starting;
        if (ownerGone())
            co_return Failure(stoppedFailure());
    }
    for (int pass = 0; pass <= parentPasses; ++pass) {
        if (pass > 0) {
            // A row whose parent another computer uploaded after the parent's table was read
            // (a new customer and its sale) failed its table. Every table is read once more
            // from where it reached, parents before their rows: the parent comes, then the row.
            logLine(QStringLiteral("📥 [SYNC] Üst kaydı sonradan gelen satırlar var, tablolar "
                                   "kaldıkları yerden yeniden okunuyor"));
            state.rereadFrom.clear();
            for (auto it = state.reached.cbegin(); it != state.reached.cend(); ++it)
                state.rereadFrom.insert(
                    it.key(), std::max(state.since, it.value() - cursorOverlapSeconds * 1'000'000));
            state.failedTables.removeIf([](const QString &t) { return t != kBusinesses; });
            state.missingParent.clear();
        }
        for (const QString &table : pagedDownloadTables()) {
            QCoro::Task<Result<>> pulling = pullTable(&state, table);
            const Result<> pulled = co_await pulling;
            if (ownerGone())
                co_return Failure(stoppedFailure());
            if (pulled.isFailure())
                state.failedTables << table;
        }
        if (state.missingParent.isEmpty())
            break;
    }

    bool balancesBuilt = false;
    if (state.bulk) {
        QCoro::Task<bool> finishing = finishBulk(businessId);
        balancesBuilt = co_await finishing;
        if (ownerGone())
            co_return Failure(stoppedFailure());
    }
    if (!balancesBuilt) {
        QCoro::Task<void> rebuilding = rebuildBalances(businessId);
        co_await rebuilding;
        if (ownerGone())
            co_return Failure(stoppedFailure());
    }

    if (!state.failedTables.isEmpty()) {
        const QString names = state.failedTables.join(QStringLiteral(", "));
        logError(QStringLiteral("❌ [SYNC] Download KISMİ: ")
            + QString::number(state.failedTables.size()) + QStringLiteral(" tablo indirilemedi (")
            + names + QStringLiteral("). İnen kayıt: ") + QString::number(state.downloaded)
            + QStringLiteral(". Kursör İLERLETİLMİYOR."));
        co_return Failure(
            AppFailure(translate(QStringLiteral("Şu tablolar indirilemedi: {0}"), { names }),
                QStringLiteral("download_partial")));
    }
    logLine(QStringLiteral("✅ [SYNC] Download Finished. Total: ")
        + QString::number(state.downloaded) + QStringLiteral(" records. High Water Mark: ")
        + markText(state.highWaterMark));
    co_return Success(SyncReport { translate(QStringLiteral("Download OK")),
        serverMicrosToDateTime(state.highWaterMark).toUTC(), 0, state.downloaded });
}

QCoro::Task<Result<SyncReport>> DownloadRun::downloadFromCursor(
    QString businessId, SyncCursorStore *cursors)
{
    QCoro::Task<Result<SyncReport>> downloading
        = downloadAll(businessId, cursors->cursor(businessId));
    Result<SyncReport> report = co_await downloading;
    if (ownerGone())
        co_return report;
    if (report.isSuccess() && report.value().highWaterMark)
        cursors->advance(businessId, *report.value().highWaterMark);
    co_return report;
}

QCoro::Task<Result<>> DownloadRun::mergeBusinessRows(RunState *state, QJsonArray rows)
{
    const MergeContext context { state->businessId, state->now };
    const ServerMicros highest = state->highWaterMark;
    auto merging = m_database.transaction([rows, context, highest](db::SqliteConnection &c) {
        return mergeDownloadedPage(c, kBusinesses, rows, context, highest).highest;
    });
    const Result<ServerMicros> merged = co_await merging;
    if (merged.isFailure()) {
        logError(QStringLiteral("❌ [SYNC] \"businesses\" indirilemedi (diğer tablolara devam "
                                "ediliyor): ")
            + db::failureText(merged.failure()));
        co_return Failure(merged.failure());
    }
    state->highWaterMark = std::max(state->highWaterMark, merged.value());
    co_return Success();
}

QCoro::Task<Result<>> DownloadRun::pullTable(RunState *state, QString table)
{
    MergeContext context { state->businessId, state->now };
    context.bulk = state->bulk;
    ServerMicros cursor = state->since;
    std::optional<QString> lastId;
    if (const auto again = state->rereadFrom.constFind(table);
        again != state->rereadFrom.constEnd()) {
        cursor = *again;
    } else if (const auto resumed = state->resumeFrom.constFind(table);
               resumed != state->resumeFrom.constEnd()) {
        cursor = resumed->first;
        lastId = resumed->second;
    }
    if (!state->reached.contains(table))
        state->reached.insert(table, cursor);
    const auto failTable = [&](const AppException &failure) {
        logError(QStringLiteral("❌ [SYNC] \"") + table
            + QStringLiteral("\" indirilemedi (diğer tablolara devam ediliyor): ")
            + db::failureText(failure));
        return Failure(failure);
    };
    // A first download merges many pages in one transaction (fewer commits, each index page
    // written once per batch rather than once per page) and keeps the table's cursor with them.
    const qsizetype batchRows = state->bulk ? bulkBatchRows : 1;
    QJsonArray batch;
    bool last = false;
    while (!last) {
        logLine(QStringLiteral("📥 [SYNC] Fetching ") + table + QStringLiteral(" (cursor: ")
            + serverMicrosText(cursor) + QStringLiteral(" / ")
            + lastId.value_or(QStringLiteral("null")) + QLatin1Char(')'));
        QCoro::Task<Result<QJsonValue>> fetching
            = m_backend.rest(pageRequest(table, state->businessId, cursor, lastId));
        const Result<QJsonValue> page = co_await fetching;
        if (ownerGone())
            co_return Failure(stoppedFailure());
        if (page.isFailure())
            co_return failTable(page.failure());
        const QJsonArray rows = page.value().toArray();
        last = rows.size() < pageSize;
        bool mergeNow = last;
        if (!rows.isEmpty()) {
            // The next page starts after this one's last row. A last row without a readable
            // stamp or id ends the batch here: its merge refuses it and names why.
            const QJsonObject lastRow = rows.last().toObject();
            const std::optional<ServerMicros> lastStamp = serverStampOf(lastRow);
            const QJsonValue id = lastRow.value(QLatin1StringView("id"));
            if (lastStamp && id.isString()) {
                cursor = *lastStamp;
                lastId = id.toString();
            } else {
                mergeNow = true;
            }
            for (const QJsonValue &row : rows)
                batch.append(row);
        }
        if (batch.isEmpty() || (batch.size() < batchRows && !mergeNow))
            continue;
        const ServerMicros highest = state->highWaterMark;
        const bool keepsCursor = state->bulk;
        const QString businessId = state->businessId;
        auto merging = m_database.transaction([table, batch, context, highest, keepsCursor,
                                                  businessId](db::SqliteConnection &c) {
            try {
                const MergedPage merged = mergeDownloadedPage(c, table, batch, context, highest);
                if (keepsCursor)
                    keepTableCursor(c, businessId, table, merged.lastStamp, merged.lastId);
                return merged;
            } catch (const db::DbError &e) {
                if (e.extendedCode() != SQLITE_CONSTRAINT_FOREIGNKEY)
                    throw;
                throw AppFailure(e.message(), QString(kParentMissing));
            }
        });
        const Result<MergedPage> merged = co_await merging;
        if (ownerGone())
            co_return Failure(stoppedFailure());
        if (merged.isFailure()) {
            const auto raised = db::causeAsFailure(merged.failure().cause());
            if (raised && raised->code() == kParentMissing)
                state->missingParent.insert(table);
            co_return failTable(merged.failure());
        }
        state->reached.insert(table, cursor);
        state->downloaded += merged.value().rows;
        state->highWaterMark = std::max(state->highWaterMark, merged.value().highest);
        batch = QJsonArray();
    }
    logLine(QStringLiteral("📥 [SYNC] ") + table + QStringLiteral(" download complete"));
    co_return Success();
}

QCoro::Task<void> DownloadRun::rebuildBalances(QString businessId)
{
    // One transaction for every customer: each commit of its own would write (and encrypt)
    // the pages of one customer's update again, a hundred thousand times in a big shop.
    auto rebuilding = m_database.transaction([businessId](db::SqliteConnection &c) {
        return rebuildActiveCustomerBalances(c, businessId);
    });
    const Result<int> rebuilt = co_await rebuilding;
    if (rebuilt.isFailure())
        logLine(QStringLiteral("⚠️ [SYNC] Bakiye yeniden hesaplama atlandı: ")
            + db::failureText(rebuilt.failure()));
}

QCoro::Task<bool> DownloadRun::startBulk(RunState *state)
{
    const QString businessId = state->businessId;
    auto starting = m_database.transaction([businessId](db::SqliteConnection &c) {
        FirstDownloadStart start;
        start.cursors = unfinishedFirstDownload(c, businessId);
        start.resumed = start.cursors.has_value();
        const bool empty = !start.resumed
            && !c.scalar(QStringLiteral("SELECT 1 FROM customers LIMIT 1")).isValid()
            && !c.scalar(QStringLiteral("SELECT 1 FROM sales WHERE business_id = ? LIMIT 1"),
                     { businessId })
                    .isValid();
        start.bulk = start.resumed || empty;
        if (start.bulk) {
            db::pauseDerivedRowUpkeep(c);
            if (empty)
                markFirstDownload(c, businessId);
        }
        return start;
    });
    const Result<FirstDownloadStart> started = co_await starting;
    if (started.isFailure()) {
        logLine(QStringLiteral(
                    "⚠️ [SYNC] İlk indirme toplu yazılamıyor, satır satır sürüyor: ")
            + db::failureText(started.failure()));
        co_return false;
    }
    if (started.value().resumed) {
        state->resumeFrom = *started.value().cursors;
        for (const auto &[stamp, id] : std::as_const(state->resumeFrom))
            state->highWaterMark = std::max(state->highWaterMark, stamp);
        logLine(QStringLiteral("📥 [SYNC] Yarıda kalan ilk indirme kaldığı yerden sürüyor (")
            + QString::number(state->resumeFrom.size()) + QStringLiteral(" tablo)"));
    } else if (started.value().bulk) {
        logLine(QStringLiteral("📥 [SYNC] İlk indirme: satırlar toplu yazılıyor, arama anahtarları "
                               "ve toplamlar sonda kurulacak"));
    }
    co_return started.value().bulk;
}

int DownloadRun::buildAfterFirstDownload(db::SqliteConnection &c, const QString &businessId)
{
    // The indexes first (the balances read each customer's sales through one), then the
    // balances while the customers' triggers are still paused, so their updates fire none and
    // the totals built next read them as they stand.
    db::restorePausedIndexes(c);
    rebuildActiveCustomerBalances(c, businessId);
    db::rebuildDerivedRows(c);
    return rebuildBusinessProductStocks(c, businessId);
}

QCoro::Task<bool> DownloadRun::finishBulk(QString businessId)
{
    auto finishing = m_database.transaction([businessId](db::SqliteConnection &c) {
        const int stocks = buildAfterFirstDownload(c, businessId);
        // The cursors serve a run that never reached its end (killed, or the program closed).
        // One that reached it forgets them even with a failed table: the next run is then a
        // download like any other, not a bulk one that pauses the ledger's upkeep each time a
        // table keeps failing.
        forgetFirstDownload(c, businessId);
        return stocks;
    });
    const Result<int> finished = co_await finishing;
    // A failure leaves the upkeep paused: the next opening builds the keys and totals.
    if (finished.isFailure())
        logError(QStringLiteral("❌ [SYNC] İlk indirmenin arama anahtarları ve toplamları "
                                "kurulamadı (açılışta kurulacak): ")
            + db::failureText(finished.failure()));
    co_return finished.isSuccess();
}

// ---- the sync service's download steps ----
// They live beside the run they start; the service's guard and upload run are in
// sync_service.cpp.

QCoro::Task<Result<SyncReport>> SyncService::downloadAll(
    QString businessId, std::optional<QDateTime> since)
{
    DownloadRun run(m_database, m_client, m_clock);
    run.stopWhenGone(m_life);
    auto downloading = run.downloadAll(businessId, since);
    co_return co_await downloading;
}

QCoro::Task<Result<SyncReport>> SyncService::downloadAllExclusive(
    QString businessId, std::optional<QDateTime> since)
{
    auto guarded
        = runExclusive([this, businessId, since] { return downloadAll(businessId, since); });
    co_return co_await guarded;
}

QCoro::Task<Result<SyncReport>> SyncService::syncBusiness(QString businessId)
{
    const std::optional<QString> userId = currentUserId();
    QPointer<SyncService> self(this);
    // The steps of the full sync; any failure among them is the full sync's failure.
    auto fullSync = [self, businessId, userId]() -> QCoro::Task<Result<SyncReport>> {
        logLine(QStringLiteral("🔄 [SYNC] Started for business: ") + businessId);
        const auto stopped = [] {
            return Failure(AppFailure(QStringLiteral("stopped"), QStringLiteral("stopped")));
        };
        auto checking = self->m_status.isOnline();
        const bool online = co_await checking;
        if (!self)
            co_return stopped();
        if (!online)
            co_return Failure(AppFailure(translate(QStringLiteral("İnternet bağlantısı yok")),
                QStringLiteral("no_connection")));
        auto uploading = self->uploadAll(businessId);
        const Result<SyncReport> uploaded = co_await uploading;
        if (!self)
            co_return stopped();
        if (uploaded.isFailure())
            co_return Failure(uploaded.failure());
        auto downloading = self->downloadAll(businessId, std::nullopt);
        const Result<SyncReport> downloaded = co_await downloading;
        if (!self)
            co_return stopped();
        if (downloaded.isFailure())
            co_return Failure(downloaded.failure());
        if (userId) {
            auto counting = self->m_status.countPending(businessId);
            const Result<int> pending = co_await counting;
            if (!self)
                co_return stopped();
            if (pending.isFailure())
                co_return Failure(pending.failure());
            if (pending.value() == 0) {
                auto stamping = self->m_status.writeBackupStamp(businessId, *userId);
                co_await stamping;
            }
        }
        co_return Success(SyncReport { translate(QStringLiteral("Senkronizasyon tamamlandı")),
            downloaded.value().highWaterMark, uploaded.value().uploadedCount,
            downloaded.value().downloadedCount });
    };
    auto guarded = runExclusive(fullSync);
    Result<SyncReport> result = co_await guarded;
    const bool refused = result.isFailure()
        && (result.failure().hasCode(QString::fromLatin1(kSyncInProgress))
            || result.failure().hasCode(QString::fromLatin1(kNoSession)));
    if (result.isSuccess() || refused)
        co_return result;
    const QString text = db::failureText(result.failure());
    logError(QStringLiteral("❌ [SYNC] Failed: ") + text);
    co_return Failure(AppFailure(translate(QStringLiteral("Sync hatası: {0}"), { text }),
        QString::fromLatin1(kSyncFailed), result.failure().message()));
}

} // namespace kp::sync
