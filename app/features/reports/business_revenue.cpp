/*
 * Decides which businesses a user may see figures of, and sums their sales in one grouped query.
 * The membership rows that readMemberships returns feed eligibleRevenueBusinesses, and the ids of
 * the businesses it keeps are what readAllTimeTotals expects; that function does no access check
 * of its own.
 */
#include "features/reports/business_revenue.h"

#include "ui/ledger_screen_session.h"

namespace kp {

QVector<db::Business> eligibleRevenueBusinesses(const QVector<db::Business> &businesses,
    const QString &userId, const QVector<RevenueMembership> &memberships)
{
    const bool guest = userId == QLatin1String(kGuestUserId);
    QVector<db::Business> out;
    for (const db::Business &b : businesses) {
        // Ownership is enough by itself. Otherwise a membership of the same business must carry
        // exactly "owner" or "admin"; any other role text leaves the business out.
        bool eligible = b.userId == userId;
        if (!eligible && !guest)
            for (const RevenueMembership &m : memberships)
                if (m.businessId == b.id
                    && (m.role == QLatin1String("owner") || m.role == QLatin1String("admin")))
                    eligible = true;
        if (eligible)
            out.append(b);
    }
    return out;
}

QVector<RevenueMembership> readMemberships(db::SqliteConnection &c, const QString &userId)
{
    QVector<RevenueMembership> out;
    for (const db::Row &r :
        c.query(QStringLiteral("SELECT business_id, role FROM business_members WHERE user_id = ?"),
            { userId }))
        out.append({ r.at(0).toString(), r.at(1).toString() });
    return out;
}

QHash<QString, AllTimeTotals> readAllTimeTotals(
    db::SqliteConnection &c, const QStringList &businessIds)
{
    QHash<QString, AllTimeTotals> out;
    if (businessIds.isEmpty())
        return out;
    // The rule of computeAllTimeTotals, term for term: a cash sale or a payment brought its paid
    // amount, or its whole total when none was written; a card one counts as card money.
    static const QString taken
        = QStringLiteral("(CASE WHEN paid_amount > 0 THEN paid_amount ELSE total_amount END)");
    // One placeholder per id, so the ids are bound as values and never become part of the SQL
    // text.
    QStringList marks(businessIds.size(), QStringLiteral("?"));
    QVariantList args;
    for (const QString &id : businessIds)
        args.append(id);
    // Credit sales count as revenue but not as money received, and payments the other way round. A
    // cash sale of 100 with paid_amount 0 brings 100. IS NOT 'card' also holds for a null payment
    // method, which therefore counts as cash; with <> such a row would be in neither sum.
    const auto groups = c.query(
        QStringLiteral(
            "SELECT business_id, "
            "SUM(CASE WHEN sale_type IN ('cash', 'credit') THEN total_amount ELSE 0 END), "
            "SUM(CASE WHEN sale_type IN ('cash', 'payment') AND payment_method IS NOT 'card' "
            "THEN %1 ELSE 0 END), "
            "SUM(CASE WHEN sale_type IN ('cash', 'payment') AND payment_method IS 'card' "
            "THEN %1 ELSE 0 END) "
            "FROM sales WHERE business_id IN (%2) AND deleted_at IS NULL "
            "AND status NOT IN ('cancelled', 'canceled') GROUP BY business_id")
            .arg(taken, marks.join(QLatin1Char(','))),
        args);
    // The query yields revenue, cash, card, while the totals are filled as cash, card, revenue,
    // hence the order 2, 3, 1.
    for (const db::Row &g : groups)
        out.insert(
            g.at(0).toString(), { g.at(2).toDouble(), g.at(3).toDouble(), g.at(1).toDouble() });
    return out;
}

} // namespace kp
