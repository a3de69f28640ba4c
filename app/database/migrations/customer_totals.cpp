#include "database/migrations/customer_totals.h"

#include "database/migrations/stored_schema.h"

#include <QList>

#include <utility>

namespace kp::db {

namespace {

const QString kCreateTable = QStringLiteral(
    "CREATE TABLE customer_totals (business_id TEXT NOT NULL, customer_type TEXT NOT NULL, "
    "listed INTEGER NOT NULL DEFAULT 0, listed_debt_kurus INTEGER NOT NULL DEFAULT 0, "
    "active INTEGER NOT NULL DEFAULT 0, debtors INTEGER NOT NULL DEFAULT 0, "
    "debt_kurus INTEGER NOT NULL DEFAULT 0, crumbs INTEGER NOT NULL DEFAULT 0, "
    "PRIMARY KEY (business_id, customer_type))");

/// The group of the customers row `r` ("NEW", "OLD" or the table's name in a fill).
QString groupBusiness(const QString &r)
{
    return QStringLiteral("COALESCE(%1.business_id, '')").arg(r);
}
QString groupType(const QString &r)
{
    return QStringLiteral("COALESCE(%1.customer_type, '')").arg(r);
}

QString kurus(const QString &r)
{
    return QStringLiteral("CAST(ROUND(%1.balance * 100) AS INTEGER)").arg(r);
}

/// What the row `r` adds to each column of its group, in column order. Every condition is the
/// one of the reads these figures stand for, term for term.
QList<std::pair<QString, QString>> contributions(const QString &r)
{
    const QString listed = QStringLiteral("%1.is_active = 1").arg(r);
    const QString active = QStringLiteral("%1.is_active = 1 AND %1.deleted_at IS NULL").arg(r);
    const auto when = [](const QString &condition, const QString &value) {
        return QStringLiteral("CASE WHEN %1 THEN %2 ELSE 0 END").arg(condition, value);
    };
    return {
        { QStringLiteral("listed"), when(listed, QStringLiteral("1")) },
        { QStringLiteral("listed_debt_kurus"),
            when(listed + QStringLiteral(" AND %1.balance >= 0.005").arg(r), kurus(r)) },
        { QStringLiteral("active"), when(active, QStringLiteral("1")) },
        { QStringLiteral("debtors"),
            when(active + QStringLiteral(" AND %1.balance > 0").arg(r), QStringLiteral("1")) },
        { QStringLiteral("debt_kurus"),
            when(active + QStringLiteral(" AND %1.balance > 0").arg(r), kurus(r)) },
        { QStringLiteral("crumbs"),
            when(listed
                    + QStringLiteral(" AND %1.balance > 0 AND NOT (%1.balance < 1e12 AND "
                                     "%1.balance = ROUND(%1.balance * 100) / 100.0)")
                          .arg(r),
                QStringLiteral("1")) },
    };
}

/// Adds (sign "+") or takes away (sign "-") the row `r` from its group's row.
QString applyRow(const QString &r, const QString &sign)
{
    QStringList sets;
    for (const auto &[column, value] : contributions(r))
        sets << QStringLiteral("%1 = %1 %2 %3").arg(column, sign, value);
    return QStringLiteral("UPDATE customer_totals SET %1 WHERE business_id = %2 AND "
                          "customer_type = %3;")
        .arg(sets.join(QStringLiteral(", ")), groupBusiness(r), groupType(r));
}

/// Makes the group row of `r` when it has none. Never INSERT OR IGNORE: a trigger's conflict
/// clause yields to the one of the statement that fires it (the sync's INSERT OR FAIL would
/// then fail on every second customer of a business).
QString makeGroup(const QString &r)
{
    return QStringLiteral("INSERT INTO customer_totals (business_id, customer_type) SELECT %1, %2 "
                          "WHERE NOT EXISTS (SELECT 1 FROM customer_totals WHERE business_id = %1 "
                          "AND customer_type = %2);")
        .arg(groupBusiness(r), groupType(r));
}

/// The triggers by name, each with its CREATE statement exactly as the file stores it.
const QList<std::pair<QString, QString>> &triggers()
{
    static const QList<std::pair<QString, QString>> all = {
        { QStringLiteral("customer_totals_insert"),
            QStringLiteral("CREATE TRIGGER customer_totals_insert AFTER INSERT ON customers "
                           "BEGIN ")
                + makeGroup(QStringLiteral("NEW")) + QLatin1Char(' ')
                + applyRow(QStringLiteral("NEW"), QStringLiteral("+")) + QStringLiteral(" END") },
        // Only a change of what the figures test: an edit of a name or a phone, or the sync's
        // marks, fires nothing.
        { QStringLiteral("customer_totals_update"),
            QStringLiteral(
                "CREATE TRIGGER customer_totals_update AFTER UPDATE OF business_id, "
                "customer_type, is_active, deleted_at, balance ON customers WHEN "
                "OLD.business_id IS NOT NEW.business_id OR OLD.customer_type IS NOT "
                "NEW.customer_type OR OLD.is_active IS NOT NEW.is_active OR OLD.deleted_at IS NOT "
                "NEW.deleted_at OR OLD.balance IS NOT NEW.balance BEGIN ")
                + applyRow(QStringLiteral("OLD"), QStringLiteral("-")) + QLatin1Char(' ')
                + makeGroup(QStringLiteral("NEW")) + QLatin1Char(' ')
                + applyRow(QStringLiteral("NEW"), QStringLiteral("+")) + QStringLiteral(" END") },
        { QStringLiteral("customer_totals_delete"),
            QStringLiteral("CREATE TRIGGER customer_totals_delete AFTER DELETE ON customers "
                           "BEGIN ")
                + applyRow(QStringLiteral("OLD"), QStringLiteral("-")) + QStringLiteral(" END") },
    };
    return all;
}

} // namespace

double debtorsOwed(SqliteConnection &c, const QString &businessId, const CustomerTotals &kept)
{
    if (kept.crumbs == 0)
        return double(kept.debtKurus) / 100.0;
    return c
        .scalar(QStringLiteral("SELECT COALESCE(SUM(balance), 0.0) FROM customers WHERE "
                               "business_id = ? AND is_active = 1 AND deleted_at IS NULL AND "
                               "balance > 0"),
            { businessId })
        .toDouble();
}

const QStringList &customerTotalsTriggers()
{
    static const QStringList names = schemaNames(triggers());
    return names;
}

void ensureCustomerTotals(SqliteConnection &c)
{
    const bool current = standsAsWritten(c, QStringLiteral("table"),
                             { { QString::fromLatin1(kCustomerTotalsTable), kCreateTable } })
        && standsAsWritten(c, QStringLiteral("trigger"), triggers());
    if (current)
        return;
    for (const auto &[name, sql] : triggers())
        c.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS customer_totals"));
    c.exec(kCreateTable);
    for (const auto &[name, sql] : triggers())
        c.exec(sql);
    const QString row = QStringLiteral("customers");
    QStringList columns;
    QStringList sums;
    for (const auto &[column, value] : contributions(row)) {
        columns << column;
        sums << QStringLiteral("SUM(%1)").arg(value);
    }
    c.exec(QStringLiteral("INSERT INTO customer_totals (business_id, customer_type, %1) SELECT "
                          "%2, %3, %4 FROM customers GROUP BY %2, %3")
               .arg(columns.join(QStringLiteral(", ")), groupBusiness(row), groupType(row),
                   sums.join(QStringLiteral(", "))));
}

QString customerTotalsStatement(bool byType)
{
    return QStringLiteral("SELECT COALESCE(SUM(listed), 0), COALESCE(SUM(listed_debt_kurus), 0), "
                          "COALESCE(SUM(active), 0), COALESCE(SUM(debtors), 0), "
                          "COALESCE(SUM(debt_kurus), 0), COALESCE(SUM(crumbs), 0) FROM "
                          "customer_totals WHERE business_id = ?")
        + (byType ? QStringLiteral(" AND customer_type = ?") : QString());
}

CustomerTotals readCustomerTotals(
    SqliteConnection &c, const QString &businessId, const std::optional<QString> &type)
{
    const bool byType = type && !type->isEmpty();
    QVariantList args { businessId };
    if (byType)
        args << *type;
    const Row r = c.query(customerTotalsStatement(byType), args).first(); // an aggregate's row
    return { r.at(0).toLongLong(), r.at(1).toLongLong(), r.at(2).toLongLong(), r.at(3).toLongLong(),
        r.at(4).toLongLong(), r.at(5).toLongLong() };
}

} // namespace kp::db
