#pragma once

// Writing one reviewed photo record: a new customer (when the page names one by typing) and its
// credit sale commit together in one transaction, or neither does. The commit removes the saved
// record from the reading by its key, wherever it then sits in the list, and only then starts
// one backup of the business: a backup never runs inside the transaction, so it cannot upload
// rows that are rolled back. The sale id is kept on the record before the write, so an attempt
// after a failure, also from a page opened anew, writes under the same id; the ledger skips an
// id that exists.
//
//   auto saving = commitReviewedRecord(ports, provider, record.key, write);
//   const Result<ReviewedRecordWritten> saved = co_await saving;

#include "core/clock.h"
#include "core/result.h"
#include "database/database_handle.h"
#include "database/sqlite_connection.h"
#include "features/ledger/sale_line_input.h"
#include "features/smart_entry/smart_reading_provider.h"

#include <QPointer>
#include <QString>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kp {

class BackupUploader;

/// One reviewed record as it is written.
struct ReviewedRecordWrite
{
    QString businessId {};
    /// The id the rows are written under (the signed-in user, else the account-less user).
    QString userId {};
    /// A customer of the book; none writes a new customer named newCustomerName.
    std::optional<QString> customerId {};
    QString newCustomerName {};
    QVector<SaleLineInput> lines {};
    QString saleId {};
    std::optional<QString> note {};
};

/// What the write committed.
struct ReviewedRecordWritten
{
    QString customerId;
    QString saleId;
    /// A customer was made by this write.
    bool newCustomer = false;
};

/// Failure codes the write raises on purpose (they reach the page as they stand).
inline constexpr auto kReviewCustomerFailed = "ocr_review_customer_failed";
inline constexpr auto kReviewSaleFailed = "ocr_review_sale_failed";

/// The write on the caller's connection, inside the caller's transaction; raises on failure so
/// the transaction rolls back the customer with the sale. A sale id that exists already writes
/// nothing and answers that sale's customer (a retry after a lost answer makes no second
/// customer). A new customer of the account-less user past the guest limit is refused.
ReviewedRecordWritten writeReviewedRecord(db::SqliteConnection &c, Clock &clock, IdSource &ids,
    const ReviewedRecordWrite &write, int guestCustomerLimit);

/// Where the commit writes and whom it tells.
struct ReviewSavePorts
{
    db::DatabaseHandle database {};
    Clock *clock = &Clock::system();
    IdSource *ids = &IdSource::system();
    /// Receives the one backup after a commit; none starts no backup.
    std::shared_ptr<BackupUploader> backup {};
    int guestCustomerLimit = 10;

    /// The app's ledger, clock, ids and backup.
    static ReviewSavePorts app();
};

/// Runs the write in one transaction; after the commit removes the record with recordKey from
/// the provider (when the provider still lives and holds it) and starts one backup. Never
/// throws.
QCoro::Task<Result<ReviewedRecordWritten>> commitReviewedRecord(ReviewSavePorts ports,
    QPointer<SmartReadingProvider> provider, quint64 recordKey, ReviewedRecordWrite write);

} // namespace kp
