/*
 * Wraps each business query or write in a lambda that the DatabaseHandle runs with a connection,
 * and passes the outcome back as an awaitable Result. The lambdas capture their arguments by
 * value, because the work may run after the calling function has returned. Removing default
 * categories is a transaction, since it takes one DELETE per category; the other calls are single
 * jobs. A soft-deleted business stays in its table and drops out of the list through the filter in
 * userBusinesses().
 */
#include "features/business/business_repository.h"

#include "database/app_database.h"
#include "database/record_statements.h"
#include "features/business/business_sectors.h"
#include "features/business/default_categories.h"

namespace kp {

BusinessRepository::BusinessRepository(db::DatabaseHandle database)
    : m_database(std::move(database))
{ }

QVector<db::Business> BusinessRepository::userBusinesses(
    db::SqliteConnection &c, const QString &userId)
{
    QStringList memberOf;
    for (const db::Row &row :
        c.query(QStringLiteral("SELECT business_id FROM business_members WHERE user_id = ?"),
            { userId }))
        memberOf << row.at(0).toString();
    // Each id becomes a bound parameter below, so repeats would only lengthen the query.
    memberOf.removeDuplicates();

    // The parenthesis opened here is closed after the membership part. AND binds tighter than OR,
    // so without it a deleted or inactive business would come back through a membership.
    QString where
        = QStringLiteral("\"is_active\" = 1 AND \"deleted_at\" IS NULL AND (\"user_id\" = ?");
    QVariantList args { userId };
    if (!memberOf.isEmpty()) {
        // Two memberships add OR "id" IN (?, ?), with the arguments in the order user, first id,
        // second id. A business both owned and joined still comes once, as it is one row of one
        // SELECT.
        const QStringList marks(memberOf.size(), QStringLiteral("?"));
        where += QStringLiteral(" OR \"id\" IN (") + marks.join(QStringLiteral(", "))
            + QStringLiteral(")");
        for (const QString &id : memberOf)
            args << id;
    }
    where += QStringLiteral(")");
    return db::selectRecords<db::Business>(c, where, args, QStringLiteral("rowid"));
}

QCoro::Task<Result<QVector<db::Business>>> BusinessRepository::userBusinesses(QString userId) const
{
    return m_database.job([userId](db::SqliteConnection &c) { return userBusinesses(c, userId); });
}

QCoro::Task<Result<bool>> BusinessRepository::hasActiveCustomer(QString businessId) const
{
    return m_database.job([businessId](db::SqliteConnection &c) {
        // SELECT 1 never yields NULL, so a valid value means that a row was found.
        return c
            .scalar(QStringLiteral("SELECT 1 FROM customers WHERE business_id = ? "
                                   "AND is_active = 1 AND deleted_at IS NULL LIMIT 1"),
                { businessId })
            .isValid();
    });
}

QCoro::Task<Result<int>> BusinessRepository::removeUnusedDefaultCategories(
    QString businessId, QString sectorKey) const
{
    return m_database.transaction([businessId, sectorKey](db::SqliteConnection &c) {
        int removed = 0;
        // An unknown sector key gives the categories of "other" here, not an empty list.
        for (const SectorCategory &category : defaultCategoryNames(sectorKey)) {
            // The id is computed from the Turkish name, so a category stored under its English
            // name is found too. The product test does not look at deletion marks: a soft-deleted
            // product still keeps its category.
            removed += c.execute(
                QStringLiteral("DELETE FROM categories WHERE id = ? AND business_id = ? "
                               "AND needs_sync = 0 AND last_synced_at IS NULL AND NOT EXISTS "
                               "(SELECT 1 FROM products WHERE products.category_id = "
                               "categories.id)"),
                { defaultCategoryId(businessId, category.turkish), businessId });
        }
        return removed;
    });
}

QCoro::Task<Result<QString>> BusinessRepository::customerName(QString customerId) const
{
    return m_database.job([customerId](db::SqliteConnection &c) {
        return c
            .scalar(
                QStringLiteral("SELECT name FROM customers WHERE id = ? LIMIT 1"), { customerId })
            .toString();
    });
}

QCoro::Task<Result<int>> BusinessRepository::insertMissingCategories(
    QString businessId, QVector<db::CategoriesCompanion> rows) const
{
    return m_database.job([businessId, rows](db::SqliteConnection &c) {
        return insertMissingDefaultCategories(c, businessId, rows);
    });
}

QCoro::Task<Result<>> BusinessRepository::insertBusiness(db::BusinessesCompanion row) const
{
    return m_database.job(
        [row](db::SqliteConnection &c) { db::AppDatabase::insertBusiness(c, row); });
}

QCoro::Task<Result<>> BusinessRepository::insertMember(db::BusinessMembersCompanion member) const
{
    return m_database.job([member](db::SqliteConnection &c) { db::insertRecord(c, member); });
}

QCoro::Task<Result<db::Business>> BusinessRepository::replaceBusiness(db::Business row) const
{
    return m_database.job([row](db::SqliteConnection &c) {
        // The exception leaves the job and reaches the caller as a failed Result.
        if (!db::AppDatabase::replaceBusiness(c, row))
            throw db::DbError(0, 0, QStringLiteral("business not found"));
        // Dereferenced without a test, because the replace above has just found this id on the
        // same connection.
        return *db::findRecordById<db::Business>(c, row.id);
    });
}

QCoro::Task<Result<int>> BusinessRepository::softDeleteBusiness(
    QString businessId, QString ownerId, QDateTime now) const
{
    return m_database.job([businessId, ownerId, now](db::SqliteConnection &c) {
        const auto row = db::findRecordById<db::Business>(c, businessId);
        // The checks and the update share one job, and a second delete keeps the first deletion
        // time.
        if (!row || row->userId != ownerId || row->deletedAt)
            return 0;
        return db::updateRecordById(c, businessId,
            db::BusinessesCompanion {
                .isActive = false, .needsSync = true, .updatedAt = now, .deletedAt = now });
    });
}

} // namespace kp
