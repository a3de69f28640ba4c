#pragma once

// The overdue change log, table overdue_changes: which customers' overdue debts a write may
// have changed, kept by triggers so that a reading of the overdue debts kept in memory is
// brought up to date by reading those customers again, never the whole business.
//
//   seq          the order the changes were written in (never goes back: see the trim)
//   business_id  the business of the credit or payment written (NULL for a customers row:
//                whether a customer is live counts in every business)
//   customer_id  the customer whose credits, payments or live state changed
//   credit_row, sale_row  the rowid of a credit or sale deleted
//
// Inserts of credits and sales are not logged: a trigger on them, even one that writes
// nothing, makes every insert keep a statement journal, and a first download or a bulk insert
// of millions of credits would be slowed down by half or more. A new row takes a rowid above
// every row of its table (SQLite's rule for a table without INTEGER PRIMARY KEY while its
// rowids stay below 2^63), so a reading remembers each table's last rowid and the rows above it
// are the ones inserted since; a row deleted meanwhile is logged with its rowid, since the
// next insert may take it again, and the rows from there on are read as new.
//
// overdue_changes_state holds one row: `generation`, drawn at random when the log is made (a
// log made anew is another log, however its seq runs), and `floor`, the last seq trimmed away.
// A reading kept at seq p can be brought up to date while floor <= p.
//
// overdue_kept_debts holds, per business, the last whole reading's debts as the ledger stood at
// a mark of the log, in parts (`build` tells which parts belong together; part 0 describes the
// reading). A reading after a start is taken from it and brought up to date from the log, as a
// reading kept in memory is; it goes with the log when the log is made anew.
//
// The triggers log what the overdue reading reads, column for column: an update of a credit's
// business, customer, amounts, due date, creation time, status or deletion mark; of a
// payment's business, customer, amount, type, status or deletion mark (any row of sales that
// is or was a payment); a credit or sale deleted; a customer's id and deletion mark, a
// customer's deletion and the insert of a customer that already has credits. An update logs
// the row's old customer and, when it moved, the new one.

#include "database/sqlite_connection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace kp::db {

/// How many changes the log keeps at least: every 1,024th change trims what lies further back.
inline constexpr qint64 kOverdueChangesKept = 8192;

/// Derived data of this device (never uploaded, never part of the catalogue). A file without
/// the log, one of its triggers or its state row, or with an earlier form of them, gets them
/// made anew (an empty log of a new generation); a file that has them is not written, so an
/// opening that finds them commits nothing. Its writes roll back with the write that made them,
/// and a write of another connection or process to the file logs as the program's own do.
void ensureOverdueChangeLog(SqliteConnection &c);

/// Where the log stands: its generation, the last seq trimmed away and the last seq written,
/// and the last rowid of credits and of sales.
struct OverdueChangeMark
{
    qint64 generation = 0;
    qint64 floor = 0;
    qint64 last = 0;
    qint64 creditRows = 0;
    qint64 saleRows = 0;
    friend bool operator==(const OverdueChangeMark &, const OverdueChangeMark &) = default;
};

/// The log's mark, none when the file has no log.
std::optional<OverdueChangeMark> overdueChangeMark(SqliteConnection &c);

/// The customers of the business whose overdue debts may differ from a reading taken at
/// `since`: those logged after it (for the business or for every business) and those of the
/// credits and payments of the business inserted since, in the order SQL compares text, at
/// most `limit` of them; none when more than `limit` were or more than kOverdueChangesKept rows
/// were inserted since.
std::optional<QVector<QByteArray>> overdueCustomersChangedSince(
    SqliteConnection &c, const QString &businessId, const OverdueChangeMark &since, int limit);

/// Whether a table is the log, its state or the kept debts (as the update hook names it):
/// device-only, never announced as a change of the ledger.
bool isOverdueChangeLogTable(const char *table);

/// The names of the log's triggers.
const QStringList &overdueChangeLogTriggers();

} // namespace kp::db
