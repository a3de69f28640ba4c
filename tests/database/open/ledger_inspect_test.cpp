/*
 * Runs the ledger-inspect program as a separate process against ledgers made by the opening code,
 * and compares its JSON report with what was written. The first test seeds a key with the tool,
 * lets the gate open a new ledger through the same store and sealing key, then asks for a report.
 * The second lists the folder's files before and after a report, once with the ledger closed and
 * once with it open. Both skip when the program was not built.
 */
#include "open_fixture.h"

#include "core/secure_store_file_backend.h"
#include "database/database_key.h"
#include "database/encrypted_ledger_opener.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

using namespace kp;
using namespace kp::db;
using namespace kp::test;

namespace {

const QString tool = QStringLiteral(KP_BINARY_DIR "/bin/ledger-inspect");

// A failed expectation here does not stop the caller: the output is returned even after a timeout
// or a non-zero exit, and text that is not JSON becomes an empty object in the callers.
QByteArray runTool(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(tool, args);
    p.write(input);
    // Ends the tool's standard input, so a run that reads the key from it (--key-file -) sees the
    // end of the data instead of waiting for more.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

} // namespace

TEST(LedgerInspect, SeededKeyOpensTheNewLedgerAndTheToolReportsItWithoutTheKey)
{
    if (!QFileInfo::exists(tool))
        GTEST_SKIP() << "ledger-inspect not built";
    TempDir dir;
    FakeClock clock;
    const QString data = dir.file(QStringLiteral("veri"));
    const QString storeDir = dir.file(QStringLiteral("depo"));
    const QString sealingKey = dir.file(QStringLiteral("muhur.key"));
    const QString key = DatabaseKey::generate();

    // Support seeds a known key into the secure store, as an earlier release kept it there.
    runTool(
        { QStringLiteral("seed-key"), QStringLiteral("--key-file"), QStringLiteral("-"),
            QStringLiteral("--store-dir"), storeDir, QStringLiteral("--sealing-key"), sealingKey },
        key.toLatin1());

    auto protector = AesGcmDataProtector::fromKeyFile(sealingKey);
    // Same folder and sealing key as the seeding run, so that the vault can find the seeded key.
    auto store = std::make_shared<SecureStore>(
        std::make_shared<SecureStoreFileBackend>(storeDir, protector));
    auto vault = std::make_shared<LocalKeyVault>(data, protector, store, clock);
    DbOpenGate gate({ LedgerLocation(data), vault, store, &clock, standInSchema });
    ASSERT_TRUE(drive(gate.open(), clock).isSuccess());
    gate.database().runSync([](SqliteConnection &c) {
        c.execute(QStringLiteral("INSERT INTO customers VALUES ('c1', 'Çiğdem')"));
    });
    gate.closeDatabase();
    QCoreApplication::processEvents();

    const QString ledger = QDir(data).filePath(LedgerLocation::fileName);
    EXPECT_FALSE(startsWithSqliteHeader(ledger));
    // Reading the row with the seeded key proves that the gate took that key from the store; under
    // a newly generated one this read would fail.
    EXPECT_EQ(encryptedScalar(ledger, key, QStringLiteral("SELECT name FROM customers")).toString(),
        "Çiğdem");

    // No --key-file this time: the tool is given only the store folder and the sealing key, so it
    // has to fetch the ledger key itself.
    const QByteArray report = runTool({ QStringLiteral("--data-dir"), data,
        QStringLiteral("--store-dir"), storeDir, QStringLiteral("--sealing-key"), sealingKey });
    EXPECT_FALSE(report.contains(key.toLatin1()));
    const QJsonObject json = QJsonDocument::fromJson(report).object();
    EXPECT_EQ(json.value("user_version").toInt(), 24);
    EXPECT_TRUE(json.value("encrypted").toBool());
    EXPECT_FALSE(json.value("cipher_version").toString().isEmpty());
    EXPECT_EQ(json.value("settings").toObject().value("journal_mode").toString(), "wal");
    EXPECT_EQ(json.value("settings").toObject().value("foreign_keys").toInt(), 1);
    EXPECT_EQ(json.value("tables").toObject().value("customers").toInt(), 1);

    // The report has been checked by now, so skipping here leaves out only the cross-check with an
    // independent program.
    if (QStandardPaths::findExecutable(QStringLiteral("sqlcipher")).isEmpty())
        GTEST_SKIP() << "sqlcipher command-line program not installed";
    EXPECT_TRUE(sqlcipherAnswer(
        ledger, key, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'customers';"))
                    .contains("CREATE TABLE customers"));
}

namespace {

/// Every file under the folder, relative names in order, as one line.
std::string filesUnder(const QString &folder)
{
    QStringList out;
    QDirIterator it(
        folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        out << QDir(folder).relativeFilePath(it.filePath());
    }
    // Directory iteration has no fixed order; sorting makes two listings of the same files equal
    // strings, so "b" and "a" give "a, b" either way.
    out.sort();
    return out.join(QStringLiteral(", ")).toStdString();
}

} // namespace

// The tool says it only reads: a read-only open of a WAL ledger once left "-wal" and "-shm"
// beside it. Checked with the ledger closed and while the program holds it open with rows
// that are not yet checkpointed.
TEST(LedgerInspect, LeavesTheLedgerFolderAsItFoundIt)
{
    if (!QFileInfo::exists(tool))
        GTEST_SKIP() << "ledger-inspect not built";
    TempDir dir;
    const QString data = dir.file(QStringLiteral("veri"));
    const QString keyFile = dir.file(QStringLiteral("anahtar"));
    const QString key = DatabaseKey::generate();
    writeBytes(keyFile, key.toLatin1());
    const LedgerLocation location(data);
    // Opening creates the ledger and reset closes it at once, so the main file has no log beside
    // it when the baseline is taken.
    EncryptedLedgerOpener::open(location, key, standInSchema).reset();
    ASSERT_FALSE(QFileInfo::exists(location.targetFile() + QStringLiteral("-wal")));
    const QStringList args { QStringLiteral("--data-dir"), data, QStringLiteral("--key-file"),
        keyFile };

    const std::string closed = filesUnder(data);
    QJsonObject json = QJsonDocument::fromJson(runTool(args)).object();
    EXPECT_EQ(json.value("tables").toObject().value("customers").toInt(), 0);
    EXPECT_EQ(json.value("ledger").toString(), location.targetFile());
    EXPECT_EQ(filesUnder(data), closed);

    // The program has the ledger open; its newest row is still in the "-wal" only.
    auto running = EncryptedLedgerOpener::open(location, key, standInSchema);
    // Without this an automatic checkpoint could copy the new row into the main file, and the test
    // would no longer show that the tool reads the log.
    running->exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    running->execute(QStringLiteral("INSERT INTO customers VALUES ('c1', 'Çiğdem')"));
    const std::string open = filesUnder(data);
    ASSERT_NE(open.find("kalvoren_plus.db-wal"), std::string::npos) << open;
    json = QJsonDocument::fromJson(runTool(args)).object();
    // The main file alone would give 0 here; 1 means the row was read from the log.
    EXPECT_EQ(json.value("tables").toObject().value("customers").toInt(), 1);
    EXPECT_EQ(filesUnder(data), open);
    running.reset();
    EXPECT_EQ(filesUnder(data), closed) << "the program's own close still cleans up";
}
