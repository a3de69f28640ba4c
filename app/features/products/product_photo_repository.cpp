/*
 * Lists the product rows whose image address points into a local folder, and swaps such an address
 * for a public one after the upload. The row may change between the two calls, so the swap checks
 * the old address again inside its transaction. Both report a database failure as a Result with a
 * translated message.
 */
#include "features/products/product_photo_repository.h"

#include "core/translation_service.h"
#include "database/record_statements.h"
#include "database/rows/records.h"

namespace kp {

ProductPhotoRepository::ProductPhotoRepository(db::DatabaseHandle database, Clock &clock)
    : m_database(std::move(database))
    , m_clock(clock)
{ }

QCoro::Task<Result<QVector<WaitingProductPhoto>>> ProductPhotoRepository::waitingPhotos(
    QString folderUrl)
{
    // "%text%" without its first "%": the addresses that start with the folder's.
    const QString prefix = db::likeContains(folderUrl).mid(1);
    auto task = m_database.job(
        [prefix](db::SqliteConnection &c) {
            // The limit is the second bound value and sits in the ordering text. The id breaks
            // ties between equal edit times, so a capped pass picks its rows predictably. LIKE
            // never matches a null address, so the empty fallback below is only a formality.
            const QVector<db::Product> rows = db::selectRecords<db::Product>(c,
                QStringLiteral("image_url LIKE ? ESCAPE '\\' AND deleted_at IS NULL"),
                { prefix, kPassLimit }, QStringLiteral("updated_at, id LIMIT ?"));
            QVector<WaitingProductPhoto> waiting;
            waiting.reserve(rows.size());
            for (const db::Product &p : rows)
                waiting.append({ p.id, p.businessId, p.imageUrl.value_or(QString()) });
            return waiting;
        },
        { AppFailure(translate(QStringLiteral("Bekleyen ürün fotoğrafları okunamadı")),
            QStringLiteral("read_failed")) });
    co_return co_await task;
}

QCoro::Task<Result<bool>> ProductPhotoRepository::replaceLocalPhoto(
    QString productId, QString localUrl, QString publicUrl)
{
    const QDateTime now = m_clock.now();
    auto task = m_database.transaction(
        [productId, localUrl, publicUrl, now](db::SqliteConnection &c) {
            const std::optional<db::Product> row = db::findRecordById<db::Product>(c, productId);
            // A vanished row or a different address is a normal answer of false, not a failure.
            if (!row || row->imageUrl != localUrl)
                return false;
            // Never stamped at or before the edit it replaces: the newer row wins a merge.
            const QDateTime stamp = row->updatedAt < now ? now : row->updatedAt.addSecs(1);
            // If now is 12:00:00 but the row says 12:00:05, the stamp becomes 12:00:06; equal
            // times also move one second on.
            db::updateRecordById(c, productId,
                db::ProductsCompanion {
                    .imageUrl = std::optional<QString>(publicUrl),
                    .needsSync = true,
                    .updatedAt = stamp,
                });
            return true;
        },
        { AppFailure(translate(QStringLiteral("Ürün fotoğrafı kaydedilemedi")),
            QStringLiteral("write_failed")) });
    co_return co_await task;
}

} // namespace kp
