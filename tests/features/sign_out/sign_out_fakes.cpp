/*
 * Fills and counts the ledger tables that a sign-out wipes. Both functions walk
 * SignOutGuard::clearedTables(), so after a fill of an empty ledger the count equals the length of
 * that list, and after a full wipe it is 0. Column names come from the live schema, so a new
 * required column needs no change here.
 */
#include "sign_out_fakes.h"

#include "database/sqlite_connection.h"
#include "features/auth/sign_out_guard.h"

#include <algorithm>

namespace kp::test {

void fillEveryTable(TestLedger &ledger)
{
    ledger.sync([](db::SqliteConnection &c) {
        // Parents first, the reverse of the order the wipe empties them.
        QStringList tables = SignOutGuard::clearedTables();
        std::reverse(tables.begin(), tables.end());
        for (const QString &table : tables) {
            QStringList columns;
            QVariantList values;
            const QVector<db::Row> info
                = c.query(QStringLiteral("PRAGMA table_info(") + db::quoteIdentifier(table) + u')');
            for (const db::Row &column : info) {
                const QString name = column.value(QStringLiteral("name")).toString();
                // A column that is nullable or has a default can be left out of the INSERT. For
                // example, "name TEXT NOT NULL" is filled, "amount INTEGER NOT NULL DEFAULT 0" is
                // not.
                const bool required = column.value(QStringLiteral("notnull")).toInt() == 1
                    && column.value(QStringLiteral("dflt_value")).isNull();
                const bool reference = name == u"id" || name.endsWith(QStringLiteral("_id"));
                if (!required && !reference)
                    continue;
                columns << db::quoteIdentifier(name);
                const QString type = column.value(QStringLiteral("type")).toString().toUpper();
                if (reference || type.contains(QStringLiteral("TEXT")))
                    values << QStringLiteral("r1");
                else
                    values << 1;
            }
            // Columns and values grow together, so one placeholder per column matches the bound
            // values.
            c.execute(QStringLiteral("INSERT INTO ") + db::quoteIdentifier(table) + u'('
                    + columns.join(u',') + QStringLiteral(") VALUES (")
                    + QStringList(columns.size(), QStringLiteral("?")).join(u',') + u')',
                values);
        }
    });
}

int rowsInEveryTable(TestLedger &ledger)
{
    int total = 0;
    for (const QString &table : SignOutGuard::clearedTables())
        total += ledger.count(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    return total;
}

} // namespace kp::test
