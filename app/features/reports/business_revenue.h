#pragma once

// The turnover of every business whose figures the user may see: the money that came into the
// till (cash and card) and the sales revenue of all time, from the sales synchronised into this
// computer's ledger. A business counts when the user owns it, or (signed in) is its owner or
// admin by membership; a staff member's business counts nowhere.

#include "features/finance/all_time_totals.h"

#include "database/rows/records.h"
#include "database/sqlite_connection.h"

#include <QHash>
#include <QString>
#include <QVector>

namespace kp {

/// One membership of the user: the business and the role text as stored.
struct RevenueMembership
{
    QString businessId;
    QString role;
    bool operator==(const RevenueMembership &) const = default;
};

/// The businesses of the list (in its order) the user may see the figures of. The account-less
/// user ("guest-local-user") sees only the businesses it owns; memberships are not consulted.
QVector<db::Business> eligibleRevenueBusinesses(const QVector<db::Business> &businesses,
    const QString &userId, const QVector<RevenueMembership> &memberships);

/// The user's rows of `business_members`.
QVector<RevenueMembership> readMemberships(db::SqliteConnection &c, const QString &userId);

/// computeAllTimeTotals of each business's sales, summed by SQL per business (never a row in
/// memory); a business without sales is absent.
QHash<QString, AllTimeTotals> readAllTimeTotals(
    db::SqliteConnection &c, const QStringList &businessIds);

} // namespace kp
