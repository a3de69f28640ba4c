#pragma once

// What SQLite plans for the statements a piece of code prepares: the statements are recorded
// on the connection while the code runs, then each is explained. A list a screen shows must be
// read off an index ("SEARCH … USING … INDEX") and stop after its page: a plan that scans a
// table or sorts into a temporary b-tree costs the whole table at every page.

#include "database/sqlite_connection.h"

#include <QStringList>

#include <sqlite3.h>

namespace kp::test {

/// Records the text of every statement the connection runs from start() until stop().
class StatementRecorder
{
public:
    void start(db::SqliteConnection &c)
    {
        sqlite3_trace_v2(
            c.handle(), SQLITE_TRACE_STMT,
            [](unsigned, void *sink, void *statement, void *) {
                const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
                static_cast<QStringList *>(sink)->append(QString::fromUtf8(sql));
                return 0;
            },
            &statements);
    }
    void stop(db::SqliteConnection &c) { sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr); }

    QStringList statements;
};

/// The steps of the statement's plan joined by " | ", every "?" bound to `value`.
inline QString queryPlan(db::SqliteConnection &c, const QString &sql, const QVariant &value)
{
    QStringList steps;
    for (const db::Row &r : c.query(QStringLiteral("EXPLAIN QUERY PLAN ") + sql,
             QVariantList(sql.count(QLatin1Char('?')), value)))
        steps << r.value(QStringLiteral("detail")).toString();
    return steps.join(QStringLiteral(" | "));
}

/// Whether every step of the plan searches an index (or a table by its key) and nothing is
/// sorted afterwards.
inline bool readsOffAnIndex(const QString &plan)
{
    if (plan.contains(QStringLiteral("TEMP B-TREE")))
        return false;
    for (const QString &step : plan.split(QStringLiteral(" | "))) {
        if (step.startsWith(QStringLiteral("SCAN")))
            return false;
    }
    return true;
}

} // namespace kp::test
