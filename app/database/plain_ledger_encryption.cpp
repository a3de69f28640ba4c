#include "database/plain_ledger_encryption.h"

#include "database/migrations/overdue_figures.h"

#include "core/exception_text.h"
#include "core/log.h"
#include "database/database_key.h"
#include "database/encrypted_ledger_opener.h"
#include "database/ledger_files.h"
#include "database/sqlite_connection.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace kp::db {

namespace {
const QByteArray sqliteHeader("SQLite format 3\0", 16);

void removeWithCompanions(const QString &path)
{
    LedgerFiles::removeIfExists(path);
    LedgerFiles::removeIfExists(path + QStringLiteral("-wal"));
    LedgerFiles::removeIfExists(path + QStringLiteral("-shm"));
}

/// Steps 3 to 9 of the move; throws on any error.
void moveIntoEncryptedCopy(const QString &ledger, const QString &key)
{
    const QString copy = PlainLedgerEncryption::encryptedTempPath(ledger);
    const QString backup = PlainLedgerEncryption::plainBackupPath(ledger);
    removeWithCompanions(copy);
    const auto counts = PlainLedgerEncryption::exportToEncryptedCopy(ledger, key);
    if (!PlainLedgerEncryption::verifyEncryptedCopy(ledger, key, counts)) {
        logError(QStringLiteral("DB göç doğrulaması DÜŞTÜ — düz veritabanı korunuyor."));
        removeWithCompanions(copy);
        return;
    }
    LedgerFiles::rename(ledger, backup);
    LedgerFiles::rename(copy, ledger);
    LedgerFiles::removeIfExists(ledger + QStringLiteral("-wal"));
    LedgerFiles::removeIfExists(ledger + QStringLiteral("-shm"));
    LedgerFiles::removeIfExists(backup);
}
} // namespace

QString PlainLedgerEncryption::encryptedTempPath(const QString &ledger)
{
    return ledger + QStringLiteral(".sifreli.tmp");
}

QString PlainLedgerEncryption::plainBackupPath(const QString &ledger)
{
    return ledger + QStringLiteral(".duz.yedek");
}

bool PlainLedgerEncryption::isPlainDatabase(const QString &path)
{
    if (!LedgerFiles::hasData(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(sqliteHeader.size()) == sqliteHeader;
}

void PlainLedgerEncryption::restorePlainBackupIfMissing(const QString &ledger)
{
    const QString backup = plainBackupPath(ledger);
    if (LedgerFiles::hasData(ledger) || !LedgerFiles::hasData(backup))
        return;
    // An empty P (a crash while it was created) is replaced in one rename; the backup stays
    // the only copy until that rename has happened.
    LedgerFiles::rename(backup, ledger);
}

void PlainLedgerEncryption::encryptPlainDatabase(const QString &ledger, const QString &key)
{
    std::exception_ptr failure;
    try {
        restorePlainBackupIfMissing(ledger);
        if (!isPlainDatabase(ledger)) {
            removeWithCompanions(encryptedTempPath(ledger));
            // The backup goes only once P holds a ledger that is not plain; while P is
            // missing or empty the backup may be the only copy of the data.
            if (LedgerFiles::hasData(ledger))
                LedgerFiles::removeIfExists(plainBackupPath(ledger));
            return;
        }
        moveIntoEncryptedCopy(ledger, key);
        return;
    } catch (...) {
        failure = std::current_exception();
    }
    logError(QStringLiteral("DB şifreleme göçü başarısız: ") + exceptionText(failure),
        exceptionText(failure));
    removeWithCompanions(encryptedTempPath(ledger));
    restorePlainBackupIfMissing(ledger);
}

PlainLedgerEncryption::RowCounts PlainLedgerEncryption::exportToEncryptedCopy(
    const QString &ledger, const QString &key)
{
    SqliteConnection plain(ledger);
    // The copy numbers the rows of credits and sales anew, so the overdue figures, which name
    // them by row, would not hold in it: they go before the copy and are built again, in the
    // background, at its first opening.
    if (plain
            .scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                                   "name = 'overdue_figures_state'"))
            .toInt()
        > 0)
        inTransaction(plain, [&] { markOverdueFiguresUnbuilt(plain); });
    plain.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
    const RowCounts counts = countRowsPerTable(plain);
    const QVariant version = plain.scalar(QStringLiteral("PRAGMA user_version;"));
    if (!version.isValid())
        throw std::runtime_error("PRAGMA user_version satır döndürmedi");
    // Made readable by the user only before SQLite writes into it; the key travels as a bound
    // value, never inside the SQL text.
    LedgerFiles::createPrivateFile(encryptedTempPath(ledger));
    plain.execute(QStringLiteral("ATTACH DATABASE ? AS sifreli KEY ?;"),
        { encryptedTempPath(ledger), DatabaseKey::rawKeyLiteral(key) });
    plain.exec(QStringLiteral("PRAGMA sifreli.cipher_page_size = %1;")
                   .arg(EncryptedLedgerOpener::cipherPageSize));
    plain.scalar(QStringLiteral("SELECT sqlcipher_export('sifreli');"));
    plain.exec(QStringLiteral("PRAGMA sifreli.user_version = %1;").arg(version.toLongLong()));
    plain.exec(QStringLiteral("DETACH DATABASE sifreli;"));
    return counts;
}

bool PlainLedgerEncryption::verifyEncryptedCopy(
    const QString &ledger, const QString &key, const RowCounts &plainCounts)
{
    try {
        SqliteConnection copy(encryptedTempPath(ledger));
        EncryptedLedgerOpener::applyKey(copy, key);
        EncryptedLedgerOpener::assertSqlCipherLoaded(copy);
        if (copy.scalar(QStringLiteral("PRAGMA integrity_check;")).toString()
            != QLatin1String("ok"))
            return false;
        const RowCounts copyCounts = countRowsPerTable(copy);
        if (copyCounts.size() != plainCounts.size())
            return false;
        for (const auto &[table, count] : plainCounts) {
            qint64 copied = -1;
            for (const auto &[name, n] : copyCounts)
                if (name == table)
                    copied = n;
            if (copied != count) {
                logError(QStringLiteral("DB göçü: %1 satır sayısı tutmadı (%2 → %3).")
                             .arg(table)
                             .arg(count)
                             .arg(copied));
                return false;
            }
        }
        return true;
    } catch (const std::exception &e) {
        logError(QStringLiteral("DB göç doğrulaması hata verdi: ") + QString::fromUtf8(e.what()),
            QString::fromUtf8(e.what()));
        return false;
    }
}

PlainLedgerEncryption::RowCounts PlainLedgerEncryption::countRowsPerTable(SqliteConnection &c)
{
    RowCounts counts;
    const auto tables = c.query(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' "
        "ORDER BY name;"));
    for (const Row &table : tables) {
        const QString name = table.at(0).toString();
        // The name comes from the file's own catalogue and is quoted as an identifier.
        const qint64 n
            = c.scalar(QStringLiteral("SELECT COUNT(*) AS n FROM %1;").arg(quoteIdentifier(name)))
                  .toLongLong();
        counts.append({ name, n });
    }
    return counts;
}

} // namespace kp::db
