/*
 * Finds damaged trees in a ledger and rebuilds the ledger from its table rows. The walk reads each
 * ordinary table without its indexes and then each index on its own, so an error names the tree it
 * came from. The rebuild copies schema and rows into a second encrypted file beside the ledger,
 * checks that file, and only then swaps the names, keeping the damaged pair under a new one. Until
 * the swap the ledger keeps its name; a failure removes the half-made file and comes back as text
 * in the outcome.
 */
#include "database/ledger_repair.h"

#include "database/encrypted_ledger_opener.h"
#include "database/ledger_files.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

namespace kp::db {

const QString LedgerRepair::rebuiltNotice = QStringLiteral(
    "Defterde bozuk bir dizin bulundu ve defter kayıtlarınızdan yeniden kuruldu; hiçbir kayıt "
    "kaybolmadı. Defterin bulunduğu hali şu adla saklandı: {0}");

namespace {

struct SchemaEntry
{
    QString type;
    QString name;
    QString table;
    QString sql;
};

QVector<SchemaEntry> schemaOf(SqliteConnection &c)
{
    QVector<SchemaEntry> entries;
    // Row id order is the order in which SQLite recorded the objects, and rebuildInto creates them
    // again in that order within each kind.
    for (const Row &row : c.query(
             QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid")))
        entries.append({ row.at(0).toString(), row.at(1).toString(), row.at(2).toString(),
            row.at(3).toString() });
    return entries;
}

bool isVirtual(const SchemaEntry &e)
{
    // The schema lists virtual tables with type "table" as well, so only the SQL text tells them
    // apart.
    return e.sql.startsWith(QLatin1String("CREATE VIRTUAL TABLE"), Qt::CaseInsensitive);
}

bool isInternal(const QString &name)
{
    // SQLite reserves this prefix for its own objects and refuses a plain CREATE for them.
    return name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

/// The condition of a partial index ("… WHERE deleted_at IS NULL"), which a scan through the
/// index must repeat; empty for a whole index.
QString partialCondition(const QString &sql)
{
    // Depth returns to 0 where the column list closes. For "ON t (lower(name), id) WHERE
    // deleted_at IS NULL" it runs 1, 2, 1, 0; the rest starts with WHERE, and dropping those five
    // letters leaves "deleted_at IS NULL".
    int depth = 0;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar ch = sql.at(i);
        if (ch == QLatin1Char('('))
            ++depth;
        else if (ch == QLatin1Char(')') && --depth == 0) {
            const QString rest = sql.mid(i + 1).trimmed();
            if (rest.startsWith(QLatin1String("WHERE"), Qt::CaseInsensitive))
                return rest.mid(5).trimmed();
            return {};
        }
    }
    return {};
}

QStringList columnsOf(SqliteConnection &c, const QString &table)
{
    // table_info leaves out generated columns, which suits copyRows: an INSERT may not give them
    // values.
    QStringList columns;
    for (const Row &row :
        c.query(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table))))
        columns << row.value(QStringLiteral("name")).toString();
    return columns;
}

bool hasRowId(SqliteConnection &c, const QString &table)
{
    try {
        // No row is wanted; what counts is whether SQLite accepts the name rowid for this table.
        Statement probe(
            c.handle(), QStringLiteral("SELECT rowid FROM %1 LIMIT 0").arg(quoteIdentifier(table)));
        return true;
    } catch (const DbError &) {
        return false; // a table WITHOUT ROWID
    }
}

QString quotedList(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << quoteIdentifier(name);
    return quoted.join(QStringLiteral(", "));
}

/// Reads every row of the statement, touching every column so that overflow pages are read.
void readWhole(sqlite3 *db, const QString &sql)
{
    Statement read(db, sql);
    const int columns = read.columnCount();
    while (read.step())
        for (int i = 0; i < columns; ++i)
            read.columnUtf8(i);
}

[[noreturn]] void damagedTree(const QString &kind, const QString &name, const DbError &e)
{
    // An interrupted read says nothing about the tree, so it passes on unchanged and is not
    // reported as damage.
    if (e.code() == SQLITE_INTERRUPT)
        throw e;
    // Whatever the first code was, callers see SQLITE_CORRUPT with the tree's kind and name; the
    // first message is kept in brackets.
    throw DbError(SQLITE_CORRUPT, SQLITE_CORRUPT,
        QStringLiteral("database disk image is malformed: %1 %2 okunamadı (%3)")
            .arg(kind, name, e.message()));
}

void syncFile(const QString &path)
{
    // A read-only descriptor is enough for fsync and also works on a folder, which
    // rebuildFromTables needs. A path that cannot be opened is skipped.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

/// Copies every row of one table, with its row id where it has one.
void copyRows(SqliteConnection &from, SqliteConnection &to, const QString &table,
    const std::atomic<bool> *stop)
{
    const QStringList columns = columnsOf(from, table);
    // Without the explicit row id, a table with no INTEGER PRIMARY KEY would get its rows
    // renumbered, and gaps left by deleted rows would close.
    const bool rowId = hasRowId(from, table);
    const QString list = quotedList(columns);
    // WHERE 1 keeps SQLite from copying the table's indexes page by page along with it.
    Statement read(from.handle(),
        QStringLiteral("SELECT %1%2 FROM %3 NOT INDEXED WHERE 1")
            .arg(rowId ? QStringLiteral("rowid, ") : QString(), list, quoteIdentifier(table)));
    QStringList marks;
    // One mark per column and one for the row id: three columns with a row id give "?, ?, ?, ?".
    for (int i = 0; i < columns.size() + (rowId ? 1 : 0); ++i)
        marks << QStringLiteral("?");
    Statement write(to.handle(),
        QStringLiteral("INSERT INTO %1 (%2%3) VALUES (%4)")
            .arg(quoteIdentifier(table), rowId ? QStringLiteral("rowid, ") : QString(), list,
                marks.join(QStringLiteral(", "))));
    const int n = int(marks.size());
    qint64 rows = 0;
    try {
        while (read.step()) {
            // Parameters count from 1 and result columns from 0. The row id stands first in both
            // statements, so the positions match.
            for (int i = 0; i < n; ++i)
                write.bindColumnOf(i + 1, read, i);
            write.step();
            write.reset();
            // The flag is looked at once per 4096 rows of a table, which keeps the check cheap.
            // The exception is no DbError, so the handler below does not turn it into damage.
            if (stop && (++rows % 4096) == 0 && stop->load())
                throw std::runtime_error("the rebuild was stopped");
        }
    } catch (const DbError &e) {
        // Only codes that can point to a broken source tree are reported as such; others, a full
        // disk for instance, keep their own code.
        if (e.code() == SQLITE_CORRUPT || e.code() == SQLITE_NOTADB || e.code() == SQLITE_ERROR)
            damagedTree(QStringLiteral("tablo"), table, e);
        throw;
    }
}

void rebuildInto(SqliteConnection &from, SqliteConnection &to, const std::atomic<bool> *stop)
{
    const QVector<SchemaEntry> schema = schemaOf(from);
    // Journal and syncs are dispensable here: the target is discarded on any failure, and
    // rebuildFromTables syncs it once when it is complete.
    to.exec(QStringLiteral("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"));
    to.exec(QStringLiteral("BEGIN"));
    // Virtual tables first: they make their own storage tables, which are then filled with
    // the rows of the damaged ledger's.
    for (const SchemaEntry &e : schema)
        if (e.type == QLatin1String("table") && isVirtual(e))
            to.exec(e.sql);
    QStringList tables;
    for (const SchemaEntry &e : schema) {
        // SQLite's own tables cannot be created by hand; the sequence and statistics tables are
        // filled separately further down.
        if (e.type != QLatin1String("table") || isVirtual(e) || isInternal(e.name))
            continue;
        // A table that already exists here is a virtual table's storage. It is emptied, because
        // the module may have put first rows into it that would collide with the copied ones.
        const bool made = to.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE "
                                                   "type = 'table' AND name = ?"),
                                { e.name })
                              .toInt()
            > 0;
        if (made)
            to.exec(QStringLiteral("DELETE FROM %1").arg(quoteIdentifier(e.name)));
        else
            to.exec(e.sql);
        tables << e.name;
    }
    for (const QString &table : tables)
        copyRows(from, to, table, stop);
    // Indexes are built from the copied rows, and triggers made only now, so that the copy
    // fires none of them.
    for (const QString &type :
        { QStringLiteral("index"), QStringLiteral("trigger"), QStringLiteral("view") })
        for (const SchemaEntry &e : schema)
            if (e.type == type && !e.sql.isEmpty() && !isInternal(e.name))
                to.exec(e.sql);
    // Asks the damaged ledger's schema, not the new one's.
    const auto hasTable = [&](const char *name) {
        for (const SchemaEntry &e : schema)
            if (e.type == QLatin1String("table") && e.name == QLatin1String(name))
                return true;
        return false;
    };
    // The inserts above have already left counters here, taken from the highest copied id. With
    // ids 1 to 10 used and 10 deleted, the copy alone would give 9 and hand out 10 again; the old
    // counter keeps it at 10.
    if (hasTable("sqlite_sequence")) {
        to.exec(QStringLiteral("DELETE FROM sqlite_sequence"));
        for (const Row &row :
            from.query(QStringLiteral("SELECT name, seq FROM sqlite_sequence NOT INDEXED")))
            to.execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"),
                row.values());
    }
    if (hasTable("sqlite_stat1")) {
        // SQLite makes its statistics table only itself: a throwaway table is analysed, then
        // the statistics of the damaged ledger take its place.
        to.exec(QStringLiteral("CREATE TABLE kp_rebuild_stat (x); ANALYZE kp_rebuild_stat; "
                               "DROP TABLE kp_rebuild_stat; DELETE FROM sqlite_stat1;"));
        for (const Row &row :
            from.query(QStringLiteral("SELECT tbl, idx, stat FROM sqlite_stat1 NOT INDEXED")))
            to.execute(QStringLiteral("INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES (?, ?, ?)"),
                row.values());
    }
    for (const char *pragma : { "user_version", "application_id" })
        to.exec(QStringLiteral("PRAGMA %1 = %2")
                    .arg(QLatin1String(pragma))
                    .arg(from.scalar(QStringLiteral("PRAGMA %1").arg(QLatin1String(pragma)))
                             .toLongLong()));
    to.exec(QStringLiteral("COMMIT"));
    // The argument 1 ends the check at the first problem; a sound file gives the single row "ok".
    // Throwing here keeps the new file from replacing the ledger.
    const QString verdict = to.scalar(QStringLiteral("PRAGMA integrity_check(1)")).toString();
    if (verdict != QLatin1String("ok"))
        throw std::runtime_error(QStringLiteral("yeniden kurulan defter denetimden geçmedi: %1")
                                     .arg(verdict)
                                     .toStdString());
}
} // namespace

void LedgerRepair::walkEveryTree(SqliteConnection &reader)
{
    const QVector<SchemaEntry> schema = schemaOf(reader);
    for (const SchemaEntry &e : schema) {
        // A virtual table has no tree of its own; its storage tables are ordinary entries and are
        // walked as such.
        if (e.type != QLatin1String("table") || isVirtual(e))
            continue;
        try {
            readWhole(reader.handle(),
                QStringLiteral("SELECT * FROM %1 NOT INDEXED").arg(quoteIdentifier(e.name)));
        } catch (const DbError &error) {
            damagedTree(QStringLiteral("tablo"), e.name, error);
        }
    }
    for (const SchemaEntry &e : schema) {
        if (e.type != QLatin1String("index"))
            continue;
        // Indexes SQLite makes for PRIMARY KEY or UNIQUE have no SQL text and always cover the
        // whole table.
        const QString condition = e.sql.isEmpty() ? QString() : partialCondition(e.sql);
        // INDEXED BY makes SQLite use this very index or fail. A partial index on t gives "SELECT
        // sum(1) FROM t INDEXED BY i WHERE deleted_at IS NULL"; without the repeated condition
        // SQLite would refuse the index.
        const QString sql
            = QStringLiteral("SELECT sum(1) FROM %1 INDEXED BY %2%3")
                  .arg(quoteIdentifier(e.table), quoteIdentifier(e.name),
                      condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition);
        try {
            readWhole(reader.handle(), sql);
        } catch (const DbError &error) {
            // An index SQLite cannot walk on its own (no plan through it) has nothing to say.
            if (error.code() == SQLITE_ERROR
                && error.message().contains(QLatin1String("no query solution")))
                continue;
            damagedTree(QStringLiteral("dizin"), e.name, error);
        }
    }
}

LedgerRepair::Outcome LedgerRepair::rebuildFromTables(
    const QString &file, const QString &key, const std::atomic<bool> *stop)
{
    const QString wal = file + QStringLiteral("-wal");
    const QString shm = file + QStringLiteral("-shm");
    // Noted before the ledger is opened, since opening one in WAL mode can create both files, and
    // the clean-up must tell those from files that were there already.
    const bool hadWal = QFileInfo::exists(wal);
    const bool hadShm = QFileInfo::exists(shm);
    const QString rebuilt = file + QStringLiteral(".yeniden-kuruluyor");
    const auto discard = [&] {
        for (const QString &side : { QString(), QStringLiteral("-journal"), QStringLiteral("-wal"),
                 QStringLiteral("-shm") })
            QFile::remove(rebuilt + side);
    };
    // Clears what a run cut short earlier may have left, so the new connection starts on an empty
    // file.
    discard();
    Outcome outcome;
    try {
        // Room for a second ledger, with a margin for its log.
        const QStorageInfo disk(QFileInfo(file).absolutePath());
        // The shift gives 16 MiB: a 40 MiB ledger with a 2 MiB log needs 58 MiB free. A missing
        // log counts as 0.
        const qint64 needed = QFileInfo(file).size() + QFileInfo(wal).size() + (16 << 20);
        // When the disk cannot be queried, the rebuild goes ahead and a lack of space shows up as
        // a write error.
        if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < needed)
            throw std::runtime_error("diskte defterin yeniden kurulacağı kadar yer yok");
        {
            // Both connections live only in this block, so they are closed before the side files
            // are removed and the files renamed.
            std::unique_ptr<SqliteConnection> from
                = EncryptedLedgerOpener::openKeyed(file, key, true);
            SqliteConnection to(rebuilt);
            // SQLCipher needs the key before the first access to the file, so this comes ahead of
            // any schema statement.
            EncryptedLedgerOpener::applyKey(to, key);
            EncryptedLedgerOpener::assertSqlCipherLoaded(to);
            try {
                rebuildInto(*from, to, stop);
            } catch (...) {
                try {
                    // An error of the rollback is swallowed so that the one that stopped the
                    // rebuild is the one reported.
                    to.exec(QStringLiteral("ROLLBACK"));
                } catch (...) { }
                throw;
            }
        }
        LedgerFiles::removeSideFilesOfReader(file, hadWal, hadShm);
        // The content must be on disk before the file takes the ledger's name; otherwise a power
        // cut could leave that name on an incomplete file.
        syncFile(rebuilt);
        // The damaged pair is kept as found, and the new ledger takes the old name.
        const QString kept = LedgerFiles::keptName(file, QStringLiteral("hasarli"));
        // From here until the rebuilt file is renamed, nothing bears the ledger's name, so a
        // failure in between is undone below.
        LedgerFiles::rename(file, kept);
        try {
            // An empty log (one a reader made) holds nothing worth keeping.
            if (QFileInfo(wal).size() > 0)
                LedgerFiles::rename(wal, kept + QStringLiteral("-wal"));
            else
                LedgerFiles::removeIfExists(wal);
            // The index can be made anew from the log, so it is not kept. Neither side file may
            // stay, as it would then lie beside a ledger it does not belong to.
            LedgerFiles::removeIfExists(shm);
            LedgerFiles::rename(rebuilt, file);
        } catch (...) {
            // Never left without a ledger: the damaged pair goes back where it was.
            if (!QFileInfo::exists(file))
                LedgerFiles::rename(kept, file);
            // The log goes back only if it was moved and its old place is free; without it the
            // ledger would lack rows not yet checkpointed.
            if (QFileInfo::exists(kept + QStringLiteral("-wal")) && !QFileInfo::exists(wal))
                LedgerFiles::rename(kept + QStringLiteral("-wal"), wal);
            throw;
        }
        outcome.keptAs = kept;
        LedgerFiles::restrictToOwner(file);
        LedgerFiles::restrictToOwner(outcome.keptAs);
        // The kept log exists only if the old one held data; restrictToOwner passes over a missing
        // file.
        LedgerFiles::restrictToOwner(outcome.keptAs + QStringLiteral("-wal"));
        // The renames are entries of the folder, so the folder itself is synced to make them last.
        syncFile(QFileInfo(file).absolutePath());
        outcome.rebuilt = true;
    } catch (const std::exception &e) {
        discard();
        LedgerFiles::removeSideFilesOfReader(file, hadWal, hadShm);
        // Replaces the outcome as a whole, so a failure reports no kept name, only the error's
        // text.
        outcome = Outcome { false, {}, QString::fromUtf8(e.what()) };
    }
    return outcome;
}

} // namespace kp::db
