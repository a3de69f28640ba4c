#pragma once

// The product categories a business starts with. Their ids are name-based (UUID version 5 in
// the URL namespace over "<business id>:category:<Turkish name>"), so every device of a team
// makes the same ids and a second run, here or elsewhere, never duplicates a category.

#include "database/rows/business.h"
#include "database/rows/category.h"

#include <QString>
#include <QVector>

#include <optional>

namespace kp {

/// The id of a default category: UUIDv5(URL namespace, businessId + ":category:" + name).
QString defaultCategoryId(const QString &businessId, const QString &turkishName);

/// The default category rows of the business's sector, named in the given language, owned by
/// `userId`, in the sector's order (sort_order 0, 1, ...); waiting for upload unless the owner
/// is the account-less user.
QVector<db::CategoriesCompanion> defaultCategoryRows(
    const db::Business &business, const QString &userId, const QString &languageCode);

/// The business's active, undeleted categories by ascending sort_order.
QVector<db::Category> listBusinessCategories(db::SqliteConnection &c, const QString &businessId);

/// Inserts the rows only when the business has no active category, and of those only the ids
/// that do not exist yet (deleted or not). One transaction; answers the number inserted.
int insertMissingDefaultCategories(db::SqliteConnection &c, const QString &businessId,
    const QVector<db::CategoriesCompanion> &rows);

} // namespace kp
