#include "database/migrations/overdue_change_log.h"

#include "database/migrations/stored_schema.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

namespace kp::db {

namespace {

const QString kCreateLog = QStringLiteral(
    "CREATE TABLE overdue_changes (seq INTEGER PRIMARY KEY, business_id TEXT, customer_id TEXT, "
    "credit_row INTEGER, sale_row INTEGER)");
const QString kCreateState
    = QStringLiteral("CREATE TABLE overdue_changes_state (id INTEGER PRIMARY KEY CHECK (id = 1), "
                     "generation INTEGER NOT NULL, floor INTEGER NOT NULL)");

/// Logs one customer. A plain INSERT: its seq is new, so no conflict clause of the statement
/// that fires the trigger (the sync's INSERT OR FAIL, say) can change what it does.
const QString kCreateKeptDebts = QStringLiteral(
    "CREATE TABLE overdue_kept_debts (business_id TEXT NOT NULL, part INTEGER NOT NULL, "
    "build INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY (business_id, part))");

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
        const QStringList keys { QStringLiteral("business_id"), QStringLiteral("customer_id") };
        const QString movedTo = logMovedTo(
            QStringLiteral("NEW.business_id"), QStringLiteral("NEW.customer_id"), keys);
        const QString payment = QStringLiteral("%1.sale_type = 'payment'");
        return QList<std::pair<QString, QString>> {
            { QStringLiteral("overdue_changes_credit_update"),
                QStringLiteral("CREATE TRIGGER overdue_changes_credit_update AFTER UPDATE OF %1 ON "
                               "credits WHEN %2 BEGIN ")
                        .arg(kCreditColumns.join(QStringLiteral(", ")), anyChanged(kCreditColumns))
                    + oldRow + QLatin1Char(' ') + movedTo + QStringLiteral(" END") },
            // A deleted row's rowid too: the next row inserted may take it (see the header).
            { QStringLiteral("overdue_changes_credit_delete"),
                QStringLiteral("CREATE TRIGGER overdue_changes_credit_delete AFTER DELETE ON "
                               "credits BEGIN INSERT INTO overdue_changes (business_id, "
                               "customer_id, credit_row) VALUES (OLD.business_id, "
                               "OLD.customer_id, OLD.rowid); END") },
            { QStringLiteral("overdue_changes_payment_update"),
                QStringLiteral(
                    "CREATE TRIGGER overdue_changes_payment_update AFTER UPDATE OF %1 ON "
                    "sales WHEN (%2 OR %3) AND (%4) BEGIN ")
                        .arg(kPaymentColumns.join(QStringLiteral(", ")),
                            payment.arg(QStringLiteral("OLD")), payment.arg(QStringLiteral("NEW")),
                            anyChanged(kPaymentColumns))
                    + oldRow + QLatin1Char(' ') + movedTo + QStringLiteral(" END") },
            // Every sale, not only payments: a payment inserted next may take its rowid.
            { QStringLiteral("overdue_changes_sale_delete"),
                QStringLiteral("CREATE TRIGGER overdue_changes_sale_delete AFTER DELETE ON sales "
                               "BEGIN INSERT INTO overdue_changes (business_id, customer_id, "
                               "sale_row) VALUES (OLD.business_id, OLD.customer_id, OLD.rowid); "
                               "END") },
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

} // namespace

bool isOverdueChangeLogTable(const char *table)
{
    return std::strcmp(table, "overdue_changes") == 0
        || std::strcmp(table, "overdue_changes_state") == 0
        || std::strcmp(table, "overdue_kept_debts") == 0;
}

const QStringList &overdueChangeLogTriggers()
{
    static const QStringList names = schemaNames(triggers());
    return names;
}

void ensureOverdueChangeLog(SqliteConnection &c)
{
    const bool current = standsAsWritten(c, QStringLiteral("table"),
                             { { QStringLiteral("overdue_changes"), kCreateLog },
                                 { QStringLiteral("overdue_changes_state"), kCreateState },
                                 { QStringLiteral("overdue_kept_debts"), kCreateKeptDebts } })
        && standsAsWritten(c, QStringLiteral("trigger"), triggers())
        && c.scalar(QStringLiteral("SELECT COUNT(*) FROM overdue_changes_state")).toInt() == 1;
    if (current)
        return;
    for (const auto &[name, sql] : triggers())
        c.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS overdue_changes"));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS overdue_changes_state"));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS overdue_kept_debts"));
    c.exec(kCreateLog);
    c.exec(kCreateState);
    c.exec(kCreateKeptDebts);
    c.exec(QStringLiteral("INSERT INTO overdue_changes_state (id, generation, floor) VALUES (1, "
                          "random(), 0)"));
    for (const auto &[name, sql] : triggers())
        c.exec(sql);
}

std::optional<OverdueChangeMark> overdueChangeMark(SqliteConnection &c)
{
    // Each read by key: the state's one row, the log's last seq, the last rowids.
    try {
        Statement st(c,
            QStringLiteral("SELECT generation, floor, (SELECT COALESCE(MAX(seq), 0) FROM "
                           "overdue_changes), (SELECT COALESCE(MAX(rowid), 0) FROM credits), "
                           "(SELECT COALESCE(MAX(rowid), 0) FROM sales) FROM "
                           "overdue_changes_state WHERE id = 1"));
        if (!st.step())
            return std::nullopt;
        return OverdueChangeMark { st.columnInt64(0), st.columnInt64(1), st.columnInt64(2),
            st.columnInt64(3), st.columnInt64(4) };
    } catch (const DbError &) {
        // A file without the log: its making failed at the opening (and was logged there).
        return std::nullopt;
    }
}

std::optional<QVector<QByteArray>> overdueCustomersChangedSince(
    SqliteConnection &c, const QString &businessId, const OverdueChangeMark &since, int limit)
{
    std::set<QByteArray, std::less<>> customers;
    const auto add = [&](QByteArrayView customer) {
        if (customers.find(customer) != customers.end())
            return true;
        if (customers.size() >= size_t(limit))
            return false;
        customers.insert(customer.toByteArray());
        return true;
    };
    // The log holds a few thousand changes at most: read by seq, gathered and sorted here.
    qint64 creditsAfter = since.creditRows;
    qint64 salesAfter = since.saleRows;
    Statement logged(c,
        QStringLiteral("SELECT customer_id, business_id = ? OR business_id IS NULL, credit_row, "
                       "sale_row FROM overdue_changes WHERE seq > ?"));
    logged.bindText(1, businessId);
    logged.bindInt64(2, since.last);
    while (logged.step()) {
        // A row deleted at or below the last rowid lets a later insert take that rowid again.
        if (!logged.columnIsNull(2))
            creditsAfter = std::min(creditsAfter, logged.columnInt64(2) - 1);
        if (!logged.columnIsNull(3))
            salesAfter = std::min(salesAfter, logged.columnInt64(3) - 1);
        if (!logged.columnIsNull(0) && logged.columnInt64(1) != 0 && !add(logged.columnUtf8(0)))
            return std::nullopt;
    }
    // The rows inserted since, by rowid: a new row takes a rowid above every one in its table.
    // The unary + keeps SQLite off the business's index, which would read every row of it.
    // As many rows as the log keeps at most, so the job stays short after a bulk insert of
    // the rows of a few customers.
    qint64 rowsRead = 0;
    const auto inserted = [&](const QString &sql, qint64 after) {
        Statement st(c, sql);
        st.bindInt64(1, after);
        st.bindText(2, businessId);
        while (st.step()) {
            if (++rowsRead > kOverdueChangesKept || (!st.columnIsNull(0) && !add(st.columnUtf8(0))))
                return false;
        }
        return true;
    };
    if (!inserted(QStringLiteral("SELECT customer_id FROM credits WHERE rowid > ? AND "
                                 "+business_id = ?"),
            creditsAfter)
        || !inserted(QStringLiteral("SELECT customer_id FROM sales WHERE rowid > ? AND "
                                    "+business_id = ? AND +sale_type = 'payment'"),
            salesAfter))
        return std::nullopt;
    return QVector<QByteArray>(customers.begin(), customers.end());
}

} // namespace kp::db
