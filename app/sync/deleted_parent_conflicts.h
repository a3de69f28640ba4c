#pragma once

// A record written for a customer or a product that another computer deleted meanwhile: a sale
// for a customer; a sale line, an order line, or a stock movement of its own (a count, a
// receipt), for a product. The server keeps the record as it came and names the deletion it met
// (the row's "parent_deleted_at", which only the server sets); every copy that takes such a row,
// from an upload's answer, a download or the live path, keeps it as an open conflict of the record
// (the sale or order a line belongs to, or the movement), so the writing computer and the deleting
// one (and any other) show it until someone chooses:
//
// * "Müşteriyi geri getir" / "Ürünü geri getir": the customer or product is live again (an
//   edit made from its deleted version, which the server takes as a bring-back); its debt, or
//   its stock (the sum of its live movements), counts again on every copy;
// * "Kaydı iptal et": the sale is cancelled and deleted, the order cancelled, or the movement
//   deleted, one way, on every copy, and the balance or stock it made leaves with it.
//
// Whichever computer chooses, the others learn it from the rows that change (the parent live
// again, the record's mark cleared, the record deleted) and close their conflict by
// themselves. Everything here runs on the database thread, inside the caller's transaction.

#include "core/clock.h"
#include "database/sqlite_connection.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace kp::sync {

/// Whether a conflict's local data names a record written for a deleted customer or product.
bool isDeletedParentConflict(const QString &localData);

/// The customer or product a deleted-parent conflict names ("customers" or "products", its id,
/// its name when recorded) and how the card names its record (a sale's number, a movement's
/// note; empty when not recorded); all empty for any other conflict.
struct DeletedParent
{
    QString table {};
    QString id {};
    QString name {};
    QString recordName {};
};
DeletedParent deletedParentOf(const QString &localData);

/// Takes what a server row of a sale, a sale or order line or a stock movement says about a
/// deleted parent: a live record that the server marked stands as one open conflict of the record
/// per parent (recorded once, however often the row comes, and never again once it was settled); a
/// live row whose mark is gone closes the open one of its parent, and a record cancelled or
/// deleted (an order delivered too) closes every open one of it (resolution "server"). Rows of
/// other tables and rows
/// from a server that marks nothing change nothing. A record that cannot be written is logged
/// and the merge goes on.
void noteDeletedParent(db::SqliteConnection &c, const QString &businessId, const QString &table,
    const QJsonObject &serverRow, const QDateTime &now);

/// "Müşteriyi geri getir" / "Ürünü geri getir": the conflict's customer or product is live
/// again here, waiting for upload as an edit of its deleted version (a product's stock the sum
/// of its live movements), and every open conflict of that parent's records closes (resolution
/// "restored"). A parent already live again (brought back elsewhere) only closes them. Answers
/// the parent. Throws AppFailure "conflict_not_restorable" for a conflict of another kind or a
/// parent this ledger does not hold; nothing is written then.
DeletedParent bringBackDeletedParent(
    db::SqliteConnection &c, const QString &conflictId, const QDateTime &now);

/// "Kaydı iptal et": the conflict's sale is cancelled and deleted with its items and credit
/// (the ledger's own delete, which sets the balance right and brings the goods back), its order
/// cancelled (a one-way state; its open reminders close), or its stock movement deleted (the
/// product's stock rebuilt without it), waiting for upload, and every open conflict of the
/// record closes (resolution "cancelled"). A record cancelled or deleted already only closes
/// them. Answers the notification ids of the reminders it closed, to cancel once the
/// transaction committed. Throws AppFailure "conflict_not_restorable" for a conflict of another
/// kind or an unknown record.
QList<qint64> cancelDeletedParentRecord(
    db::SqliteConnection &c, const QString &conflictId, Clock &clock, IdSource &ids);

} // namespace kp::sync
