// ledger-inspect: reads a ledger, leaving its folder as it found it, and prints, as JSON, its
// cipher version, schema version, connection settings and the row count of every table; or
// seeds a known key into a secure store. The key is read from a file (or standard input) or
// from the ledger folder's key vault, never from the command line, and is never printed.
//
//   ledger-inspect --data-dir DIR [--key-file FILE|-] [--sealing-key FILE] [--store-dir DIR]
//   ledger-inspect seed-key --key-file FILE|- [--store-dir DIR] [--sealing-key FILE]

#include "core/aes_gcm_data_protector.h"
#include "core/clock.h"
#include "core/data_protector.h"
#include "core/secure_store.h"
#include "core/secure_store_file_backend.h"
#include "database/database_key.h"
#include "database/encrypted_ledger_opener.h"
#include "database/ledger_files.h"
#include "database/ledger_location.h"
#include "database/local_key_vault.h"
#include "database/plain_ledger_encryption.h"
#include "database/sqlite_connection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <stdexcept>

using namespace kp;
using namespace kp::db;

namespace {

struct Options
{
    QString command;
    QString dataDir;
    QString keyFile;
    QString sealingKey;
    QString storeDir;
};

/// Runs a task to its end on a local event loop (the vault's waits are real timers here).
template <typename T> T finish(QCoro::Task<T> task)
{
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto body = [&]() -> QCoro::Task<void> {
        try {
            out.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = body();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*out);
}

[[noreturn]] void fail(const QString &message)
{
    QTextStream(stderr) << "ledger-inspect: " << message << Qt::endl;
    std::exit(1);
}

Options parse(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Inspects a Kalvoren+ ledger."));
    parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("command"), QStringLiteral("\"inspect\" (the default) or \"seed-key\""));
    parser.addOptions({
        { QStringLiteral("data-dir"), QStringLiteral("Folder holding kalvoren_plus.db."),
            QStringLiteral("dir") },
        { QStringLiteral("key-file"),
            QStringLiteral("File holding the 64-hex-digit key (\"-\" for standard input)."),
            QStringLiteral("file") },
        { QStringLiteral("sealing-key"),
            QStringLiteral("The user's sealing-key file (default: the user's own)."),
            QStringLiteral("file") },
        { QStringLiteral("store-dir"),
            QStringLiteral("Secure-store folder (default: guvenli_depo of the data folder)."),
            QStringLiteral("dir") },
    });
    parser.process(app);
    Options o;
    o.command = parser.positionalArguments().value(0, QStringLiteral("inspect"));
    o.dataDir = parser.value(QStringLiteral("data-dir"));
    o.keyFile = parser.value(QStringLiteral("key-file"));
    o.sealingKey = parser.value(QStringLiteral("sealing-key"));
    o.storeDir = parser.value(QStringLiteral("store-dir"));
    return o;
}

QString readKeyFile(const QString &path)
{
    QFile file;
    const bool opened = path == QLatin1String("-")
        ? file.open(stdin, QIODevice::ReadOnly)
        : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened)
        fail(QStringLiteral("anahtar dosyası okunamadı: ") + path);
    const QString key = QString::fromLatin1(file.readAll()).trimmed();
    if (!DatabaseKey::isValidText(key))
        fail(QStringLiteral("anahtar dosyası 64 onaltılık hane içermiyor"));
    return key;
}

std::shared_ptr<DataProtector> protectorFor(const Options &o)
{
    if (o.sealingKey.isEmpty())
        return DataProtector::platform();
    return AesGcmDataProtector::fromKeyFile(o.sealingKey);
}

std::shared_ptr<SecureStore> storeFor(const Options &o, const QString &dataDir)
{
    const QString folder = o.storeDir.isEmpty()
        ? QDir(dataDir).filePath(QStringLiteral("guvenli_depo"))
        : o.storeDir;
    return std::make_shared<SecureStore>(
        std::make_shared<SecureStoreFileBackend>(folder, protectorFor(o)));
}

/// The key from the file, else from the folder's vault (which may rebuild its main copy or
/// take a key over from the secure store, as the program itself would).
QString keyFor(const Options &o, const QString &dataDir)
{
    if (!o.keyFile.isEmpty())
        return readKeyFile(o.keyFile);
    LocalKeyVault vault(dataDir, protectorFor(o), storeFor(o, dataDir), Clock::system());
    const std::optional<QString> key = finish(vault.readKey());
    if (!key || !DatabaseKey::isValidText(*key))
        fail(QStringLiteral("kasada geçerli bir anahtar yok"));
    return *key;
}

/// The file this run reads, so that inspecting leaves the ledger's folder as it found it. A
/// read-only open of a WAL ledger makes "-wal" and "-shm" beside it and cannot remove them. While
/// both exist (the program has the ledger open, or ended without closing it) SQLite reads
/// through them and makes nothing, so the ledger is read where it lies, uncheckpointed rows
/// included. Otherwise nothing has the ledger open: it is copied, with a lone "-wal", into a
/// private temporary folder and the copy is read.
QString readablePlace(const QString &ledger, const QTemporaryDir &scratch)
{
    const QString wal = ledger + QStringLiteral("-wal");
    if (QFileInfo::exists(wal) && QFileInfo::exists(ledger + QStringLiteral("-shm")))
        return ledger;
    if (!scratch.isValid())
        fail(QStringLiteral("geçici klasör oluşturulamadı"));
    const QString copy = scratch.filePath(LedgerLocation::fileName);
    LedgerFiles::copy(ledger, copy);
    if (QFileInfo::exists(wal))
        LedgerFiles::copy(wal, copy + QStringLiteral("-wal"));
    return copy;
}

QJsonObject inspect(const QString &ledger, const QString &key)
{
    const QTemporaryDir scratch;
    const auto connection
        = EncryptedLedgerOpener::openKeyed(readablePlace(ledger, scratch), key, true);
    SqliteConnection &c = *connection;
    // The per-connection settings of the program; the journal mode is the file's own and is
    // only read, since a read-only connection cannot set it.
    for (const QString &pragma : EncryptedLedgerOpener::tuningPragmas)
        if (!pragma.contains(QLatin1String("journal_mode")))
            c.exec(pragma);

    QJsonObject settings;
    for (const char *name : { "journal_mode", "synchronous", "cache_size", "temp_store",
             "mmap_size", "foreign_keys", "cipher_page_size" }) {
        const QVariant value = c.scalar(QStringLiteral("PRAGMA %1;").arg(QLatin1String(name)));
        bool numeric = false;
        const qlonglong number = value.toLongLong(&numeric);
        settings.insert(
            QLatin1String(name), numeric ? QJsonValue(number) : QJsonValue(value.toString()));
    }
    QJsonObject tables;
    for (const auto &[table, count] : PlainLedgerEncryption::countRowsPerTable(c))
        tables.insert(table, count);

    QJsonObject out;
    out.insert(QStringLiteral("ledger"), ledger);
    out.insert(QStringLiteral("encrypted"), !PlainLedgerEncryption::isPlainDatabase(ledger));
    out.insert(QStringLiteral("cipher_version"),
        c.scalar(QStringLiteral("PRAGMA cipher_version;")).toString());
    out.insert(QStringLiteral("user_version"),
        c.scalar(QStringLiteral("PRAGMA user_version;")).toLongLong());
    out.insert(QStringLiteral("settings"), settings);
    out.insert(QStringLiteral("tables"), tables);
    return out;
}

int run(const Options &o)
{
    const QString dataDir = o.dataDir.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        : o.dataDir;
    if (o.command == QLatin1String("seed-key")) {
        if (o.keyFile.isEmpty())
            fail(QStringLiteral("seed-key bir --key-file ister"));
        const QString key = readKeyFile(o.keyFile);
        const Result<> written
            = finish(storeFor(o, dataDir)->write(LocalKeyVault::secureStoreKey, key));
        if (written.isFailure())
            fail(written.failure().message());
        QJsonObject out { { QStringLiteral("seeded"), LocalKeyVault::secureStoreKey } };
        std::fputs(QJsonDocument(out).toJson().constData(), stdout);
        return 0;
    }
    if (o.command != QLatin1String("inspect"))
        fail(QStringLiteral("bilinmeyen komut: ") + o.command);
    const QString ledger = QDir(dataDir).filePath(LedgerLocation::fileName);
    if (!QFile::exists(ledger))
        fail(QStringLiteral("defter bulunamadı: ") + ledger);
    std::fputs(QJsonDocument(inspect(ledger, keyFor(o, dataDir))).toJson().constData(), stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kalvoren"));
    QCoreApplication::setApplicationName(QStringLiteral("Kalvoren Plus"));
    const Options options = parse(app);
    try {
        return run(options);
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    }
}
