#pragma once

// The local `businesses` and `business_members` rows as the business service reads and writes
// them, and the few other reads it needs (a business's customer count, its default
// categories). Every call is one job of the database thread and answers a Result; none throws.
// The business rules (who may create categories, when to ask the backend) stay in the service.
//
//   BusinessRepository businesses;                  // the open gate's database
//   Result<QVector<db::Business>> mine = co_await businesses.userBusinesses(userId);

#include "core/result.h"
#include "database/database_handle.h"
#include "database/rows/business.h"
#include "database/rows/business_member.h"
#include "database/rows/category.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <qcoro/qcorotask.h>

namespace kp {

class BusinessRepository
{
public:
    /// Works on the database the handle names (the open gate's by default).
    explicit BusinessRepository(db::DatabaseHandle database = {});

    /// The businesses of a user: owned ones and those of the user's local memberships; only
    /// active, undeleted rows, in stored order.
    QCoro::Task<Result<QVector<db::Business>>> userBusinesses(QString userId) const;
    /// Whether the business has an active customer. It stops at the first one, so choosing a
    /// business with a hundred thousand customers reads one index entry, not all of them.
    QCoro::Task<Result<bool>> hasActiveCustomer(QString businessId) const;
    /// Inserts the default categories the business does not have yet; answers how many.
    QCoro::Task<Result<int>> insertMissingCategories(
        QString businessId, QVector<db::CategoriesCompanion> rows) const;
    /// Removes the business's default categories of the sector that nothing uses yet: no
    /// product points at them and they never left this computer. Categories the owner made or
    /// already uses stay. One transaction; answers the number removed.
    QCoro::Task<Result<int>> removeUnusedDefaultCategories(
        QString businessId, QString sectorKey) const;
    /// The name of a customer by id, deleted or not; empty when there is none (the team's
    /// activity feed names whom a member's record was for).
    QCoro::Task<Result<QString>> customerName(QString customerId) const;
    /// Inserts a new business row.
    QCoro::Task<Result<>> insertBusiness(db::BusinessesCompanion row) const;
    /// Inserts a membership row.
    QCoro::Task<Result<>> insertMember(db::BusinessMembersCompanion member) const;
    /// Rewrites the business with the row's id and answers it as stored; a business that is
    /// not there is a failure (nothing is inserted).
    QCoro::Task<Result<db::Business>> replaceBusiness(db::Business row) const;
    /// Marks the owner's live business deleted and inactive, for upload, and answers how many
    /// rows changed: 0 when the business is not there, already deleted or owned by somebody
    /// else. Only the business row is written; its records stay as they are.
    QCoro::Task<Result<int>> softDeleteBusiness(
        QString businessId, QString ownerId, QDateTime now) const;

    /// userBusinesses on the caller's connection.
    static QVector<db::Business> userBusinesses(db::SqliteConnection &c, const QString &userId);

private:
    db::DatabaseHandle m_database;
};

} // namespace kp
