#include "migrations.h"

#include "pg.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace kpb {

QList<Migration> builtInMigrations()
{
    QList<Migration> out;
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)_([a-z0-9_]+)\\.sql$"));
    QDir dir(QStringLiteral(":/kalvoren/sql"));
    for (const QString &file :
        dir.entryList({ QStringLiteral("*.sql") }, QDir::Files, QDir::Name)) {
        const auto m = pattern.match(file);
        if (!m.hasMatch())
            continue;
        QFile f(dir.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        out.append({ m.captured(1).toInt(), m.captured(2), f.readAll() });
    }
    return out;
}

namespace {

/// A migration as its file is named: "055_kept_columns".
QString fileName(int version, const QString &name)
{
    return QStringLiteral("%1_%2").arg(version, 3, 10, QLatin1Char('0')).arg(name);
}

} // namespace

bool migrate(PgConnection &c, QString *error, const QList<Migration> &migrations)
{
    auto fail = [&](const QString &message) {
        c.run("ROLLBACK");
        c.run("SELECT pg_advisory_unlock(7260021)");
        if (error)
            *error = message;
        return false;
    };
    PgError e;
    if (!c.run("SELECT pg_advisory_lock(7260021)", &e))
        return fail(e.message);
    if (!c.run("CREATE SCHEMA IF NOT EXISTS kp_meta;"
               "CREATE TABLE IF NOT EXISTS kp_meta.schema_versions ("
               " version integer PRIMARY KEY, name text NOT NULL,"
               " applied_at timestamptz NOT NULL DEFAULT now());"
               "REVOKE ALL ON SCHEMA kp_meta FROM PUBLIC",
            &e))
        return fail(e.message);
    // A number is a file's for good: two files of one number, or a file whose number the
    // database recorded under another name, would leave one of them never applied without a
    // word. The gateway refuses to start instead, naming both.
    QHash<int, QString> ours;
    for (const Migration &m : migrations) {
        if (ours.contains(m.version))
            return fail(
                QStringLiteral("two migrations share number %1: %2 and %3; give the newer "
                               "one a number of its own")
                    .arg(m.version)
                    .arg(fileName(m.version, ours.value(m.version)), fileName(m.version, m.name)));
        ours.insert(m.version, m.name);
    }
    auto current = c.exec("SELECT version, name FROM kp_meta.schema_versions", {}, &e);
    if (!current)
        return fail(e.message);
    // Files are applied by whether they were, not by the highest number applied: a file that
    // joined the program with a number below one a database already has is applied still.
    QSet<int> applied;
    int have = 0;
    for (int i = 0; i < current->rows(); ++i) {
        const int version = current->text(i, 0).toInt();
        const QString name = current->text(i, 1);
        if (ours.contains(version) && ours.value(version) != name)
            return fail(QStringLiteral("the database applied migration %1 as %2, but this "
                                       "gateway's migration %1 is %3; a number already applied "
                                       "cannot name another file: give the new file a number of "
                                       "its own")
                            .arg(version)
                            .arg(fileName(version, name), fileName(version, ours.value(version))));
        applied.insert(version);
        have = qMax(have, version);
    }
    const int known = migrations.isEmpty() ? 0 : migrations.last().version;
    if (have > known)
        return fail(QStringLiteral("the database has schema version %1, newer than this gateway "
                                   "knows (%2); use a newer kalvoren-backend")
                        .arg(have)
                        .arg(known));
    for (const Migration &m : migrations) {
        if (applied.contains(m.version))
            continue;
        if (!c.run("BEGIN; SET LOCAL search_path = public", &e))
            return fail(e.message);
        if (!c.run(m.sql, &e))
            return fail(QStringLiteral("migration %1_%2 failed: %3 %4")
                            .arg(m.version)
                            .arg(m.name, e.sqlState, e.message));
        if (!c.exec("INSERT INTO kp_meta.schema_versions (version, name) VALUES ($1, $2)",
                { QByteArray::number(m.version), m.name.toUtf8() }, &e)
            || !c.run("COMMIT", &e))
            return fail(e.message);
    }
    c.run("SELECT pg_advisory_unlock(7260021)");
    return true;
}

} // namespace kpb
