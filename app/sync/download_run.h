#pragma once

// The download of one business: its business row, then 23 server tables one after the other,
// each in keyset pages of 250 rows ordered by (server_updated_at, id), every page merged in one
// local transaction (downloaded_row_merge.h), and at the end the balance of every active
// customer rebuilt from the ledger rows. A table that fails (a request, a row this device
// cannot take, a write the schema refuses) keeps the pages merged before it, is named in the
// result ("download_partial") and the next table runs; the caller then leaves the cursor where
// it was, so the same rows come again. A table whose row names a parent this ledger does not
// hold (another computer uploaded both while the run read the tables between them) is not
// left for the next run: every table is read again from where it reached, parents first, up to
// parentPasses times, and the run ends complete once the parent came. Only a failed request
// for the business row fails the whole run ("download_error").
//
// A first download (asked from the start, into a ledger that holds no customer at all and no
// sale of the business) writes its rows as new rows in bulk, bulkBatchRows to a transaction:
// the customers' search keys and kept totals are not kept row by row meanwhile but built once
// after the last table, with every product's stock from its movements (a page of a later
// download rebuilds the stock of the products it names). Each batch keeps its table's cursor
// in the ledger in its own transaction (sync_download_progress), so a run killed mid-way
// resumes at the next run strictly after the last batch it committed, every table from its own
// cursor, still in bulk; the kept cursors go once a run reaches its end (a failed table then
// comes again at the next download, as in any download). The
// keys and totals of a killed run are built by the next opening from the rows
// (derived_row_upkeep.h), and again once at the end of the resumed run.
//
//   DownloadRun run(database, BackendClient::instance(), Clock::system());
//   auto downloading = run.downloadAll(businessId, cursors.cursor(businessId));
//   Result<SyncReport> report = co_await downloading;

#include "backend_client/backend_client.h"
#include "core/clock.h"
#include "core/result.h"
#include "database/database_handle.h"
#include "sync/downloaded_row_merge.h"
#include "sync/sync_cursor_store.h"
#include "sync/sync_service.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kp::sync {

class DownloadRun
{
public:
    /// Rows per page; a shorter page is the table's last.
    static constexpr int pageSize = 250;
    /// Rows a first download merges in one transaction (whole pages, the table's last batch
    /// shorter); a run killed mid-way loses at most the batch it was merging.
    static constexpr int bulkBatchRows = 5000;
    /// How far before its since time a run asks. The mark is the highest stamp over tables
    /// read at different moments, so a row committed during a run with a lower stamp than a
    /// later table's rows would fall behind a cursor taken from it; reading the last two
    /// minutes again brings such rows (the merge takes a row twice without harm).
    static constexpr qint64 cursorOverlapSeconds = 120;
    /// How many times a run reads every table again when a row came before its parent (the
    /// parent uploaded elsewhere after its own table was read).
    static constexpr int parentPasses = 2;

    /// The client and clock must outlive every run started through this object.
    DownloadRun(db::DatabaseHandle database, BackendClient &backend, Clock &clock);

    /// Ties the run to its owner's life: once the token expired (the owner and the client and
    /// database it lent are gone), a run resumed from a wait stops before its next step with
    /// failure "stopped" instead of calling into them.
    void stopWhenGone(std::weak_ptr<const void> owner)
    {
        m_owner = std::move(owner);
        m_tied = true;
    }

    /// Downloads and merges every row of the business changed at or after `since` minus
    /// cursorOverlapSeconds (from the start of the Unix epoch without one). Success: SyncReport
    /// with the high-water mark (the latest server change time seen; the since time or the epoch
    /// start when nothing came) and the number of table rows fetched. Failure "download_partial"
    /// names the failed tables; "download_error" when the business row could not be read. Never
    /// throws.
    QCoro::Task<Result<SyncReport>> downloadAll(
        QString businessId, std::optional<QDateTime> since = std::nullopt);

    /// downloadAll from the business's stored cursor (a full download without one); after a run in
    /// which every table succeeded the high-water mark becomes the cursor. A partial or failed run
    /// leaves the cursor where it was.
    QCoro::Task<Result<SyncReport>> downloadFromCursor(
        QString businessId, SyncCursorStore *cursors);

    /// What a first download builds once after its rows, inside the caller's transaction:
    /// the paused indexes, every active customer's balance, the search keys, kept totals and
    /// overdue figures' upkeep (derived_row_upkeep.h), and every product's stock from its
    /// movements. Answers the products whose stock was rebuilt.
    static int buildAfterFirstDownload(db::SqliteConnection &c, const QString &businessId);

    /// The request for one page of a table: the business's rows from the page cursor on, the
    /// first page inclusive ("gte"), later pages strictly after the last (stamp, id) pair.
    static RestRequest pageRequest(const QString &table, const QString &businessId,
        ServerMicros cursor, const std::optional<QString> &lastId);

private:
    struct RunState;
    QCoro::Task<Result<>> mergeBusinessRows(RunState *state, QJsonArray rows);
    QCoro::Task<Result<>> pullTable(RunState *state, QString table);
    QCoro::Task<void> rebuildBalances(QString businessId);
    /// A first download (no rows of the business here yet): the derived rows' upkeep paused
    /// until the end, where they are rebuilt once with the stock (download_run.cpp).
    QCoro::Task<bool> startBulk(RunState *state);
    /// True when the keys, figures and balances were built.
    QCoro::Task<bool> finishBulk(QString businessId);
    bool ownerGone() const { return m_tied && m_owner.expired(); }

    db::DatabaseHandle m_database;
    BackendClient &m_backend;
    Clock &m_clock;
    std::weak_ptr<const void> m_owner;
    bool m_tied = false;
};

} // namespace kp::sync
