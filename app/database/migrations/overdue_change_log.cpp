#include "database/migrations/overdue_change_log.h"

#include <QList>

#include <set>
#include <utility>

namespace kp::db {

namespace {

const QString kCreateLog = QStringLiteral("CREATE TABLE overdue_changes (seq INTEGER PRIMARY KEY, "
                                          "business_id TEXT, customer_id TEXT)");
const QString kCreateState
    = QStringLiteral("CREATE TABLE overdue_changes_state (id INTEGER PRIMARY KEY CHECK (id = 1), "
                     "generation INTEGER NOT NULL, floor INTEGER NOT NULL)");

/// Logs one customer. A plain INSERT: its seq is new, so no conflict clause of the statement
/// that fires the trigger (the sync's INSERT OR FAIL, say) can change what it does.
QString logRow(const QString &business, const QString &customer)
{
    return QStringLiteral("INSERT INTO overdue_changes (business_id, customer_id) VALUES (%1, %2);")
        .arg(business, customer);
}

/// Logs the NEW row's customer when the row moved to another business or customer.
QString logMovedTo(const QString &business, const QString &customer, const QStringList &keys)
{
    QStringList moved;
    for (const QString &key : keys)
        moved << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(key);
    return QStringLiteral("INSERT INTO overdue_changes (business_id, customer_id) SELECT %1, %2 "
                          "WHERE %3;")
        .arg(business, customer, moved.join(QStringLiteral(" OR ")));
}

QString anyChanged(const QStringList &columns)
{
    QStringList changed;
    for (const QString &column : columns)
        changed << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(column);
    return changed.join(QStringLiteral(" OR "));
}

/// What the overdue reading reads of each table, beside the business and the customer.
const QStringList kCreditColumns { QStringLiteral("business_id"), QStringLiteral("customer_id"),
    QStringLiteral("total_amount"), QStringLiteral("paid_amount"), QStringLiteral("due_date"),
    QStringLiteral("created_at"), QStringLiteral("status"), QStringLiteral("deleted_at") };
const QStringList kPaymentColumns { QStringLiteral("business_id"), QStringLiteral("customer_id"),
    QStringLiteral("total_amount"), QStringLiteral("sale_type"), QStringLiteral("status"),
    QStringLiteral("deleted_at") };
const QStringList kCustomerColumns { QStringLiteral("id"), QStringLiteral("deleted_at") };

/// The triggers by name, each with its CREATE statement exactly as the file stores it.
const QList<std::pair<QString, QString>> &triggers()
{
    static const QList<std::pair<QString, QString>> all = [] {
        const QString oldRow
            = logRow(QStringLiteral("OLD.business_id"), QStringLiteral("OLD.customer_id"));
        const QString newRow
            = logRow(QStringLiteral("NEW.business_id"), QStringLiteral("NEW.customer_id"));
        const QStringList keys { QStringLiteral("business_id"), QStringLiteral("customer_id") };
        const QString movedTo = logMovedTo(
            QStringLiteral("NEW.business_id"), QStringLiteral("NEW.customer_id"), keys);
        const QString payment = QStringLiteral("%1.sale_type = 'payment'");
        return QList<std::pair<QString, QString>> {
            { QStringLiteral("overdue_changes_credit_insert"),
                QStringLiteral("CREATE TRIGGER overdue_changes_credit_insert AFTER INSERT ON "
                               "credits BEGIN ")
                    + newRow + QStringLiteral(" END") },
            { QStringLiteral("overdue_changes_credit_update"),
                QStringLiteral("CREATE TRIGGER overdue_changes_credit_update AFTER UPDATE OF %1 ON "
                               "credits WHEN %2 BEGIN ")
                        .arg(kCreditColumns.join(QStringLiteral(", ")), anyChanged(kCreditColumns))
                    + oldRow + QLatin1Char(' ') + movedTo + QStringLiteral(" END") },
            { QStringLiteral("overdue_changes_credit_delete"),
                QStringLiteral("CREATE TRIGGER overdue_changes_credit_delete AFTER DELETE ON "
                               "credits BEGIN ")
                    + oldRow + QStringLiteral(" END") },
            // Only payments: a sale of goods writes nothing here.
            { QStringLiteral("overdue_changes_payment_insert"),
                QStringLiteral("CREATE TRIGGER overdue_changes_payment_insert AFTER INSERT ON "
                               "sales WHEN %1 BEGIN ")
                        .arg(payment.arg(QStringLiteral("NEW")))
                    + newRow + QStringLiteral(" END") },
            { QStringLiteral("overdue_changes_payment_update"),
                QStringLiteral(
                    "CREATE TRIGGER overdue_changes_payment_update AFTER UPDATE OF %1 ON "
                    "sales WHEN (%2 OR %3) AND (%4) BEGIN ")
                        .arg(kPaymentColumns.join(QStringLiteral(", ")),
                            payment.arg(QStringLiteral("OLD")), payment.arg(QStringLiteral("NEW")),
                            anyChanged(kPaymentColumns))
                    + oldRow + QLatin1Char(' ') + movedTo + QStringLiteral(" END") },
            { QStringLiteral("overdue_changes_payment_delete"),
                QStringLiteral("CREATE TRIGGER overdue_changes_payment_delete AFTER DELETE ON "
                               "sales WHEN %1 BEGIN ")
                        .arg(payment.arg(QStringLiteral("OLD")))
                    + oldRow + QStringLiteral(" END") },
            // A new customer matters only when credits name it already (a download that brought
            // the credits first): an import of customers writes nothing here.
            { QStringLiteral("overdue_changes_customer_insert"),
                QStringLiteral("CREATE TRIGGER overdue_changes_customer_insert AFTER INSERT ON "
                               "customers WHEN EXISTS (SELECT 1 FROM credits WHERE customer_id "
                               "= NEW.id) BEGIN ")
                    + logRow(QStringLiteral("NULL"), QStringLiteral("NEW.id"))
                    + QStringLiteral(" END") },
            { QStringLiteral("overdue_changes_customer_update"),
                QStringLiteral("CREATE TRIGGER overdue_changes_customer_update AFTER UPDATE OF %1 "
                               "ON customers WHEN %2 BEGIN ")
                        .arg(kCustomerColumns.join(QStringLiteral(", ")),
                            anyChanged(kCustomerColumns))
                    + logRow(QStringLiteral("NULL"), QStringLiteral("OLD.id")) + QLatin1Char(' ')
                    + logMovedTo(
                        QStringLiteral("NULL"), QStringLiteral("NEW.id"), { QStringLiteral("id") })
                    + QStringLiteral(" END") },
            { QStringLiteral("overdue_changes_customer_delete"),
                QStringLiteral("CREATE TRIGGER overdue_changes_customer_delete AFTER DELETE ON "
                               "customers BEGIN ")
                    + logRow(QStringLiteral("NULL"), QStringLiteral("OLD.id"))
                    + QStringLiteral(" END") },
            // Every 1,024th change trims what lies more than kOverdueChangesKept changes back.
            // The change just written always stays, so the next seq never goes back.
            { QStringLiteral("overdue_changes_trim"),
                QStringLiteral("CREATE TRIGGER overdue_changes_trim AFTER INSERT ON "
                               "overdue_changes WHEN NEW.seq % 1024 = 0 BEGIN DELETE FROM "
                               "overdue_changes WHERE seq <= NEW.seq - %1; UPDATE "
                               "overdue_changes_state SET floor = NEW.seq - %1 WHERE floor < "
                               "NEW.seq - %1; END")
                    .arg(kOverdueChangesKept) },
        };
    }();
    return all;
}

QString storedSql(SqliteConnection &c, const QString &type, const QString &name)
{
    return c
        .scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = ? AND name = ?"),
            { type, name })
        .toString();
}

} // namespace

const QStringList &overdueChangeLogTriggers()
{
    static const QStringList names = [] {
        QStringList all;
        for (const auto &[name, sql] : triggers())
            all << name;
        return all;
    }();
    return names;
}

void ensureOverdueChangeLog(SqliteConnection &c)
{
    bool current
        = storedSql(c, QStringLiteral("table"), QStringLiteral("overdue_changes")) == kCreateLog
        && storedSql(c, QStringLiteral("table"), QStringLiteral("overdue_changes_state"))
            == kCreateState;
    for (const auto &[name, sql] : triggers())
        current = current && storedSql(c, QStringLiteral("trigger"), name) == sql;
    current = current
        && c.scalar(QStringLiteral("SELECT COUNT(*) FROM overdue_changes_state")).toInt() == 1;
    if (current)
        return;
    for (const auto &[name, sql] : triggers())
        c.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS overdue_changes"));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS overdue_changes_state"));
    c.exec(kCreateLog);
    c.exec(kCreateState);
    c.exec(QStringLiteral("INSERT INTO overdue_changes_state (id, generation, floor) VALUES (1, "
                          "random(), 0)"));
    for (const auto &[name, sql] : triggers())
        c.exec(sql);
}

std::optional<OverdueChangeMark> overdueChangeMark(SqliteConnection &c)
{
    // Both read by key: the state's one row and the log's last seq.
    try {
        Statement st(c,
            QStringLiteral("SELECT generation, floor, (SELECT COALESCE(MAX(seq), 0) FROM "
                           "overdue_changes) FROM overdue_changes_state WHERE id = 1"));
        if (!st.step())
            return std::nullopt;
        return OverdueChangeMark { st.columnInt64(0), st.columnInt64(1), st.columnInt64(2) };
    } catch (const DbError &) {
        // A file without the log: its making failed at the opening (and was logged there).
        return std::nullopt;
    }
}

std::optional<QVector<QByteArray>> overdueCustomersChangedSince(
    SqliteConnection &c, const QString &businessId, qint64 since, int limit)
{
    // The log holds a few thousand changes at most: read by seq, gathered and sorted here.
    Statement st(c,
        QStringLiteral("SELECT customer_id FROM overdue_changes WHERE seq > ? AND customer_id IS "
                       "NOT NULL AND (business_id = ? OR business_id IS NULL)"));
    st.bindInt64(1, since);
    st.bindText(2, businessId);
    std::set<QByteArray, std::less<>> customers;
    while (st.step()) {
        const QByteArrayView customer = st.columnUtf8(0);
        if (customers.find(customer) != customers.end())
            continue;
        if (customers.size() >= size_t(limit))
            return std::nullopt;
        customers.insert(customer.toByteArray());
    }
    return QVector<QByteArray>(customers.begin(), customers.end());
}

} // namespace kp::db
