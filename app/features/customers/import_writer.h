#pragma once

// The SQL of a file import: the checks against what the business already holds and the rows of
// the file, written on the connection of one transaction the caller holds. Any refusal is
// thrown, so the caller's transaction leaves no row of the file behind.

#include "features/customers/import_file_rules.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace kp {

namespace db {
class SqliteConnection;
}

/// What one import writes and under whom.
struct ImportWriteRequest
{
    QString businessId;
    QString userId;
    ImportKind kind = ImportKind::customers;
    /// The checked records, in file order.
    QList<ImportRecord> records;
    /// The one creation time of every row written.
    QDateTime now;
    /// A new row id for each record.
    std::function<QString()> newId;
};

/// The failure codes a refusal of the writer carries (they reach the caller as they stand).
inline constexpr auto kImportNotOwnerCode = "import_not_owner";
inline constexpr auto kImportRecordMatchesCode = "import_record_matches";

/// Writes every record of the request as a new row; answers the number written. Throws a
/// ValidationFailure when the user does not own the business ("Toplu aktarımı yalnız işletme
/// sahibi yapabilir") or at the first record that matches a row the business holds (not
/// deleted, active or not): a customer by its name, folded for case and Turkish letters, or by
/// its phone text; a product by its barcode or folded name. Must run inside a transaction.
int writeImportRecords(db::SqliteConnection &c, const ImportWriteRequest &request);

} // namespace kp
