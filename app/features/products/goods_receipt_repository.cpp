/*
 * Reads and adds a business's suppliers through the database handle. Each method passes a job with
 * the failure to report, and the job captures copies of its inputs, since it runs apart from the
 * calling coroutine.
 */
#include "features/products/goods_receipt_repository.h"

#include "core/translation_service.h"
#include "features/products/supplier_ledger_writer.h"

namespace kp {

GoodsReceiptRepository::GoodsReceiptRepository(
    db::DatabaseHandle database, Clock &clock, IdSource &ids)
    : m_database(std::move(database))
    , m_clock(clock)
    , m_ids(ids)
{ }

QCoro::Task<Result<QVector<db::Supplier>>> GoodsReceiptRepository::getSuppliers(QString businessId)
{
    auto task = m_database.job(
        [businessId](db::SqliteConnection &c) {
            // Sorting by the folded name leaves ties between names that fold alike; rowid settles
            // them, so the order stays the same between reads.
            return db::selectRecords<db::Supplier>(c,
                QStringLiteral("business_id = ? AND deleted_at IS NULL"), { businessId },
                QStringLiteral("tr_fold(name), rowid"));
        },
        { AppFailure(translate(QStringLiteral("Tedarikçiler yüklenemedi")),
            QStringLiteral("get_suppliers_failed")) });
    co_return co_await task;
}

QCoro::Task<Result<QString>> GoodsReceiptRepository::insertSupplier(
    QString businessId, QString userId, QString name)
{
    // Id and time are taken before the transaction, so the job does not touch this object's id
    // source or clock.
    const QString id = m_ids.newId();
    const QDateTime now = m_clock.now();
    auto task = m_database.transaction(
        [=](db::SqliteConnection &c) {
            SupplierLedgerWriter::insertSupplier(c, id, userId, businessId, { .name = name }, now);
            return id;
        },
        { AppFailure(translate(QStringLiteral("Tedarikçi kaydedilemedi")),
            QStringLiteral("insert_supplier_failed")) });
    co_return co_await task;
}

} // namespace kp
