/*
 * Builds the starting categories of a business and inserts them without duplicating or reviving a
 * row. defaultCategoryRows() works from the business alone, with ids from defaultCategoryId();
 * insertMissingDefaultCategories() then compares those ids with the database.
 */
#include "features/business/default_categories.h"

#include "database/app_database.h"
#include "database/record_statements.h"
#include "features/business/business_sectors.h"

#include <QUuid>

namespace kp {

namespace {
const QString kGuestUserId = QStringLiteral("guest-local-user");
}

// Business "b1" and name "Gıda" hash the text "b1:category:Gıda". The Turkish name is used
// whatever the display language; changing it, the separator or the namespace gives new ids, and
// existing rows would no longer be recognised.
QString defaultCategoryId(const QString &businessId, const QString &turkishName)
{
    static const QUuid urlNamespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
    return QUuid::createUuidV5(
        urlNamespace, businessId + QStringLiteral(":category:") + turkishName)
        .toString(QUuid::WithoutBraces);
}

QVector<db::CategoriesCompanion> defaultCategoryRows(
    const db::Business &business, const QString &userId, const QString &languageCode)
{
    const QList<SectorCategory> names = defaultCategoryNames(business.businessType);
    // Decided by the owner stored in the business, not by the `userId` argument written into the
    // rows.
    const bool guest = business.userId == kGuestUserId;
    QVector<db::CategoriesCompanion> rows;
    rows.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        rows.append(db::CategoriesCompanion {
            .id = defaultCategoryId(business.id, names[i].turkish),
            .userId = userId,
            .businessId = business.id,
            .name = localizedCategoryName(names[i], languageCode),
            .sortOrder = qint64(i),
            .isActive = true,
            .version = qint64(1),
            .needsSync = !guest,
        });
    }
    return rows;
}

QVector<db::Category> listBusinessCategories(db::SqliteConnection &c, const QString &businessId)
{
    return db::selectRecords<db::Category>(c,
        QStringLiteral("\"business_id\" = ? AND \"is_active\" = 1 AND \"deleted_at\" IS NULL"),
        { businessId }, QStringLiteral("\"sort_order\" ASC"));
}

int insertMissingDefaultCategories(db::SqliteConnection &c, const QString &businessId,
    const QVector<db::CategoriesCompanion> &rows)
{
    return db::inTransaction(c, [&] {
        // Checked inside the transaction, together with the inserts. A single active category,
        // even one the user made, stops everything. With none active, five rows of which two exist
        // as deleted give three inserts and the answer 3.
        if (!listBusinessCategories(c, businessId).isEmpty())
            return 0;
        int inserted = 0;
        for (const db::CategoriesCompanion &row : rows) {
            // A row with this id exists when another device or an earlier run made it, or
            // when the user deleted it: both are kept as they are.
            if (db::findRecordById<db::Category>(c, row.id.value()))
                continue;
            db::AppDatabase::insertCategory(c, row);
            ++inserted;
        }
        return inserted;
    });
}

} // namespace kp
