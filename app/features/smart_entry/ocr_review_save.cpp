/*
 * Writes one reviewed record as a credit sale, creating its customer first when none was chosen.
 * commitReviewedRecord runs writeReviewedRecord as a transaction job, and only after success
 * removes the record from the provider and starts the backup. The sale id in the request ties
 * repeated attempts together: a sale already stored under it is returned instead of written again.
 */
#include "features/smart_entry/ocr_review_save.h"

#include "core/background_task.h"
#include "core/backup_uploader.h"
#include "core/translation_service.h"
#include "features/auth/guest_mode_service.h"
#include "features/customers/customer_repository.h"
#include "features/ledger/ledger_writer.h"
#include "features/smart_entry/smart_reading_provider.h"

namespace kp {

namespace {

const BackupTexts kBackupTexts { QStringLiteral("☁️ Fişten veresiye yedekleniyor: "),
    QStringLiteral("✅ Fişten veresiye yedeklendi: ") };

QString newCustomerFor(db::SqliteConnection &c, Clock &clock, IdSource &ids,
    const ReviewedRecordWrite &write, int guestCustomerLimit)
{
    if (write.userId == GuestModeService::guestUserId) {
        // Counts only customers of this business that are not deleted, so deleting one makes room
        // again. The limit is the number allowed: with a limit of 5, a guest holding 4 may add one
        // and a guest holding 5 is refused.
        const int guests = c.scalar(QStringLiteral("SELECT COUNT(*) FROM customers WHERE user_id = "
                                                   "? AND deleted_at IS NULL AND business_id = ?"),
                                { write.userId, write.businessId })
                               .toInt();
        if (guests >= guestCustomerLimit)
            throw AppFailure(translate(QStringLiteral("Devam etmek için ücretsiz hesap oluşturun")),
                QString::fromLatin1(kReviewCustomerFailed));
    }
    const QString name = write.newCustomerName.trimmed();
    if (name.isEmpty())
        throw AppFailure(translate(QStringLiteral("Müşteri oluşturulamadı")),
            QString::fromLatin1(kReviewCustomerFailed));
    CustomerFields fields;
    fields.name = name;
    const QString id = ids.newId();
    db::AppDatabase::insertCustomer(c,
        CustomerRepository::newCustomerRow(
            id, write.businessId, write.userId, fields, clock.now()));
    return id;
}

} // namespace

ReviewedRecordWritten writeReviewedRecord(db::SqliteConnection &c, Clock &clock, IdSource &ids,
    const ReviewedRecordWrite &write, int guestCustomerLimit)
{
    // Must come before any write: on a repeated attempt, a customer created ahead of this check
    // would be a duplicate without a sale. The customer returned is the stored sale's, even if the
    // request now names another.
    const QVariant existing
        = c.scalar(QStringLiteral("SELECT customer_id FROM sales WHERE id = ?"), { write.saleId });
    if (existing.isValid())
        return { existing.toString(), write.saleId, false };

    ReviewedRecordWritten written;
    written.saleId = write.saleId;
    if (write.customerId) {
        written.customerId = *write.customerId;
    } else {
        // The customer is inserted before the sale because the sale needs its id.
        written.customerId = newCustomerFor(c, clock, ids, write, guestCustomerLimit);
        written.newCustomer = true;
    }
    CreditSaleInput sale;
    sale.businessId = write.businessId;
    sale.customerId = written.customerId;
    sale.lines = write.lines;
    sale.userId = write.userId;
    // The lines name no product: nothing moves in stock.
    sale.trackStock = false;
    sale.saleId = write.saleId;
    sale.note = write.note;
    // A guest's writes reach the ledger with no signed-in user, though sale.userId still carries
    // the guest id.
    const std::optional<QString> signedIn = write.userId == GuestModeService::guestUserId
        ? std::nullopt
        : std::optional<QString>(write.userId);
    // The failure is thrown on rather than swallowed, so the job does not end normally after a
    // customer was inserted without its sale.
    try {
        LedgerWriter(c, clock, ids, signedIn).writeCreditSale(sale);
    } catch (const AppException &e) {
        // The ledger's own reason (a line it refuses, a limit) is what the page shows.
        throw AppFailure(e.message().isEmpty()
                ? translate(QStringLiteral("Satış kaydı oluşturulamadı"))
                : e.message(),
            QString::fromLatin1(kReviewSaleFailed));
    }
    return written;
}

ReviewSavePorts ReviewSavePorts::app()
{
    ReviewSavePorts ports;
    ports.backup = BackupUploader::instance();
    return ports;
}

QCoro::Task<Result<ReviewedRecordWritten>> commitReviewedRecord(ReviewSavePorts ports,
    QPointer<SmartReadingProvider> provider, quint64 recordKey, ReviewedRecordWrite write)
{
    // Copied before write is moved into the job below; the backup still needs it afterwards.
    const QString businessId = write.businessId;
    Clock *clock = ports.clock;
    IdSource *ids = ports.ids;
    const int limit = ports.guestCustomerLimit;
    // Clock and id source are captured as bare pointers, so both must outlive the job.
    auto job = [clock, ids, limit, write = std::move(write)](db::SqliteConnection &c) {
        return writeReviewedRecord(c, *clock, *ids, write, limit);
    };
    auto task = ports.database.transaction(std::move(job),
        { AppFailure(translate(QStringLiteral("Kayıt başarısız oldu")),
              QStringLiteral("ocr_review_save_failed")),
            { QString::fromLatin1(kReviewCustomerFailed),
                QString::fromLatin1(kReviewSaleFailed) } });
    Result<ReviewedRecordWritten> written = co_await task;
    // On failure the record stays in the reading, so the user can try again.
    if (written.isFailure())
        co_return written;
    // Committed: the record leaves the reading here, whether or not its page still exists, so
    // no page can write it a second time.
    if (provider)
        provider->removeRecord(recordKey);
    // Not awaited: the caller gets the written result without waiting for the backup, and a failed
    // backup does not turn the save into a failure.
    if (ports.backup)
        startInBackground(runBackup(ports.backup, businessId, kBackupTexts),
            QStringLiteral("⚠️ Yedekleme başarısız: "));
    co_return written;
}

} // namespace kp
