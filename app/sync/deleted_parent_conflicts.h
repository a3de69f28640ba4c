#pragma once

// A sale written for a customer that another computer deleted meanwhile. The server keeps the
// sale as it came and names the deletion it met (the sale row's "parent_deleted_at", which
// only the server sets); every copy that takes such a row, from an upload's answer, a download
// or the live path, keeps it as an open conflict of the sale, so the writing computer and the
// deleting one (and any other) show it until someone chooses:
//
// * "Müşteriyi geri getir": the customer is live again (an edit made from its deleted version,
//   which the server takes as a bring-back), and its debt counts again on every copy;
// * "Kaydı iptal et": the sale is cancelled and deleted, one way, on every copy.
//
// Whichever computer chooses, the others learn it from the rows that change (the customer
// live again, the sale's mark cleared, the sale deleted) and close their conflict by
// themselves. Everything here runs on the database thread, inside the caller's transaction.

#include "core/clock.h"
#include "database/sqlite_connection.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace kp::sync {

/// Whether a conflict's local data names a record written for a deleted customer.
bool isDeletedParentConflict(const QString &localData);

/// The customer a deleted-parent conflict names (its id and its name when recorded); empty for
/// any other conflict.
struct DeletedParent
{
    QString id {};
    QString name {};
};
DeletedParent deletedParentOf(const QString &localData);

/// Takes what a server sale row says about a deleted customer: a live sale that the server
/// marked stands as one open conflict of the sale (recorded once per sale, however often the
/// row comes, and never again once it was settled); a sale whose mark is gone, or that is
/// cancelled or deleted, closes its open one (resolution "server"). Rows of other tables and
/// rows from a server that marks nothing change nothing. A record that cannot be written is
/// logged and the merge goes on.
void noteDeletedParent(db::SqliteConnection &c, const QString &businessId, const QString &table,
    const QJsonObject &serverRow, const QDateTime &now);

/// "Müşteriyi geri getir": the conflict's customer is live again here, waiting for upload as
/// an edit of its deleted version, and every open conflict of that customer's sales closes
/// (resolution "restored"). A customer already live again (brought back elsewhere) only closes
/// them. Throws AppFailure "conflict_not_restorable" for a conflict of another kind or a
/// customer this ledger does not hold; nothing is written then.
void bringBackDeletedParent(
    db::SqliteConnection &c, const QString &conflictId, const QDateTime &now);

/// "Kaydı iptal et": the conflict's sale is cancelled and deleted with its items and credit
/// (the ledger's own delete, which sets the balance right), waiting for upload, and the
/// conflict closes (resolution "cancelled"). A sale deleted already only closes it. Throws
/// AppFailure "conflict_not_restorable" for a conflict of another kind or an unknown sale.
void cancelDeletedParentRecord(
    db::SqliteConnection &c, const QString &conflictId, Clock &clock, IdSource &ids);

} // namespace kp::sync
