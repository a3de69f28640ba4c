#include "database/encrypted_ledger_opener.h"

#include "database/database_key.h"
#include "database/plain_ledger_encryption.h"
#include "database/sqlite_connection.h"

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
/// Why the folder cannot be written ("Read-only file system", "Permission denied"); none when
/// it can.
std::optional<QString> unwritableFolderCause(const QString &folder)
{
#ifdef Q_OS_UNIX
    if (::access(QFile::encodeName(folder).constData(), W_OK) == 0)
        return std::nullopt;
    return QString::fromLocal8Bit(std::strerror(errno));
#else
    if (QFileInfo(folder).isWritable())
        return std::nullopt;
    return QStringLiteral("yazma izni yok");
#endif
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
        auto connection = openKeyed(file, key);
        applyTuning(*connection);
        if (schemaStep)
            schemaStep(*connection);
        return connection;
    } catch (const std::exception &e) {
        // SQLite says only "unable to open database file" when it cannot make its journal
        // files; a folder the program may not write is the cause worth reporting.
        const QString folder = QFileInfo(file).absolutePath();
        if (const std::optional<QString> cause = unwritableFolderCause(folder))
            throw std::runtime_error(QStringLiteral("Defter klasörüne yazılamıyor: %1 (%2); %3")
                                         .arg(folder, *cause, QString::fromUtf8(e.what()))
                                         .toStdString());
        throw;
    }
}

} // namespace kp::db
