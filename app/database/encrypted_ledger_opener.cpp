#include "database/encrypted_ledger_opener.h"

#include "database/database_key.h"
#include "database/ledger_files.h"
#include "database/plain_ledger_encryption.h"
#include "database/sqlite_connection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace kp::db {

namespace {
/// Why the folder or file cannot be written ("Read-only file system", "Permission denied");
/// none when it can, or when there is nothing there yet.
std::optional<QString> unwritableCause(const QString &path)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
#ifdef Q_OS_UNIX
    if (::access(QFile::encodeName(path).constData(), W_OK) == 0)
        return std::nullopt;
    return QString::fromLocal8Bit(std::strerror(errno));
#else
    if (QFileInfo(path).isWritable())
        return std::nullopt;
    return QStringLiteral("yazma izni yok");
#endif
}

struct Deadline
{
    QElapsedTimer timer;
    int limitMs;
};

int pastDeadline(void *deadline)
{
    const auto *d = static_cast<const Deadline *>(deadline);
    return d->timer.elapsed() >= d->limitMs ? 1 : 0;
}
} // namespace

const QString EncryptedLedgerOpener::missingKeyText = QStringLiteral(
    "Yerel DB anahtarı kasada yok. Defter açılmamalı; yeni anahtar üretmek mevcut defteri "
    "kalıcı olarak kilitler.");

const QString EncryptedLedgerOpener::stillPlainText
    = QStringLiteral("Düz defter şifrelenemedi; defter açılmadı ve dosyaya dokunulmadı.");

const QStringList EncryptedLedgerOpener::tuningPragmas = {
    QStringLiteral("PRAGMA journal_mode = WAL;"),
    QStringLiteral("PRAGMA synchronous = NORMAL;"),
    QStringLiteral("PRAGMA cache_size = -64000;"),
    QStringLiteral("PRAGMA temp_store = MEMORY;"),
    QStringLiteral("PRAGMA mmap_size = 268435456;"),
    QStringLiteral("PRAGMA foreign_keys = ON;"),
};

void EncryptedLedgerOpener::applyKey(SqliteConnection &connection, const QString &key, int pageSize)
{
    if (!DatabaseKey::isValidText(key))
        throw std::runtime_error(missingKeyText.toStdString());
    connection.applyKey(DatabaseKey::rawBytes(key));
    connection.exec(QStringLiteral("PRAGMA cipher_page_size = %1;").arg(pageSize));
}

void EncryptedLedgerOpener::assertSqlCipherLoaded(SqliteConnection &connection)
{
    const auto rows = connection.query(QStringLiteral("PRAGMA cipher_version;"));
    if (rows.isEmpty() || rows.first().size() == 0 || rows.first().at(0).toString().isEmpty())
        throw std::runtime_error("SQLCipher yüklenmedi: PRAGMA cipher_version boş döndü. "
                                 "Veritabanı ŞİFRESİZ açılmış olurdu.");
}

void EncryptedLedgerOpener::probeSchema(SqliteConnection &connection)
{
    connection.query(QStringLiteral("SELECT count(*) FROM sqlite_master;"));
}

std::unique_ptr<SqliteConnection> EncryptedLedgerOpener::openKeyed(
    const QString &file, const QString &key, bool readOnly)
{
    auto keyed = [&](int pageSize) {
        auto connection = std::make_unique<SqliteConnection>(file, readOnly);
        applyKey(*connection, key, pageSize);
        assertSqlCipherLoaded(*connection);
        probeSchema(*connection);
        return connection;
    };
    try {
        return keyed(cipherPageSize);
    } catch (const DbError &e) {
        if (e.code() != SQLITE_NOTADB)
            throw;
    }
    // A ledger made with SQLCipher's own defaults (another tool, a support copy) reads as a
    // wrong key under the larger pages; a key that fails here too is the wrong key.
    return keyed(defaultCipherPageSize);
}

void EncryptedLedgerOpener::applyTuning(SqliteConnection &connection)
{
    for (const QString &pragma : tuningPragmas)
        connection.exec(pragma);
}

bool EncryptedLedgerOpener::quickCheckWithin(
    SqliteConnection &connection, int timeLimitMs, qint64 fullCheckBytes)
{
    const qint64 bytes = connection.scalar(QStringLiteral("PRAGMA page_count")).toLongLong()
        * connection.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
    if (bytes <= fullCheckBytes) {
        // SQLite's check runs as one step that no deadline can cut short; its cost is bounded
        // by the ledger's size instead.
        const QVector<Row> rows = connection.query(QStringLiteral("PRAGMA quick_check(1)"));
        const QString verdict = rows.isEmpty() ? QString() : rows.first().at(0).toString();
        if (verdict != QLatin1String("ok"))
            throw DbError(SQLITE_CORRUPT, SQLITE_CORRUPT,
                QStringLiteral("database disk image is malformed: %1").arg(verdict));
        return true;
    }
    // A larger ledger: every table's rows are walked, row by row, until the deadline; a page
    // that is missing or damaged fails the walk with SQLite's own "malformed" error.
    Deadline deadline { {}, timeLimitMs };
    deadline.timer.start();
    sqlite3_progress_handler(connection.handle(), 1000, pastDeadline, &deadline);
    try {
        const QVector<Row> tables = connection.query(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
        for (const Row &table : tables)
            connection.query(QStringLiteral("SELECT sum(1) FROM %1")
                                 .arg(quoteIdentifier(table.at(0).toString())));
    } catch (const DbError &e) {
        sqlite3_progress_handler(connection.handle(), 0, nullptr, nullptr);
        if (e.code() == SQLITE_INTERRUPT)
            return false; // not finished in time: no verdict, the opening goes on
        throw;
    }
    sqlite3_progress_handler(connection.handle(), 0, nullptr, nullptr);
    return true;
}

void EncryptedLedgerOpener::checkBeforeWriting(const QString &file, const QString &key)
{
    if (!LedgerFiles::hasData(file))
        return;
    const QString wal = file + QStringLiteral("-wal");
    const QString shm = file + QStringLiteral("-shm");
    const bool hadWal = QFileInfo::exists(wal);
    const bool hadShm = QFileInfo::exists(shm);
    try {
        std::unique_ptr<SqliteConnection> reader = openKeyed(file, key, true);
        quickCheckWithin(*reader, integrityCheckTimeMs);
    } catch (...) {
        // Only what the check itself made goes: an empty WAL and its index.
        if (!hadWal && QFileInfo(wal).size() == 0)
            QFile::remove(wal);
        if (!hadShm)
            QFile::remove(shm);
        throw;
    }
}

std::unique_ptr<SqliteConnection> EncryptedLedgerOpener::open(
    const LedgerLocation &location, const QString &key, const SchemaStep &schemaStep)
{
    const QString file = location.resolveDatabaseFile();
    if (!DatabaseKey::isValidText(key))
        throw std::runtime_error(missingKeyText.toStdString());
    try {
        PlainLedgerEncryption::encryptPlainDatabase(file, key);
        // Opening a plain file under a key would read as a wrong key; it is refused as a
        // passing failure instead, so the move is tried again and the file is never touched.
        if (PlainLedgerEncryption::isPlainDatabase(file))
            throw std::runtime_error(stillPlainText.toStdString());
        checkBeforeWriting(file, key);
        auto connection = openKeyed(file, key);
        applyTuning(*connection);
        if (schemaStep)
            schemaStep(*connection);
        return connection;
    } catch (const DbError &e) {
        // A damaged file or a wrong key is what it is, whatever the permissions.
        if (e.code() == SQLITE_CORRUPT || e.code() == SQLITE_NOTADB)
            throw;
        throwWhenUnwritable(file, QString::fromUtf8(e.what()));
        throw;
    } catch (const std::exception &e) {
        throwWhenUnwritable(file, QString::fromUtf8(e.what()));
        throw;
    }
}

void EncryptedLedgerOpener::throwWhenUnwritable(const QString &file, const QString &error)
{
    // SQLite says only "unable to open database file" when it cannot make its journal
    // files, and "attempt to write a readonly database" of a file it may not write; the
    // folder or the file the program may not write is the cause worth reporting.
    const QString folder = QFileInfo(file).absolutePath();
    if (const std::optional<QString> cause = unwritableCause(folder))
        throw UnwritableLedgerError(folder, {},
            QStringLiteral("Defter klasörüne yazılamıyor: %1 (%2); %3").arg(folder, *cause, error));
    if (const std::optional<QString> cause = unwritableCause(file))
        throw UnwritableLedgerError({}, file,
            QStringLiteral("Defter dosyasına yazılamıyor: %1 (%2); %3").arg(file, *cause, error));
}

} // namespace kp::db
