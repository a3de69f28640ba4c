/*
 * Builds encrypted ledgers in a temporary folder and opens them through
 * EncryptedLedgerOpener::open, under the right key and under wrong ones. A helper makes one kind
 * with plain sqlite3 calls, so nothing of the opener's settings goes into the file; the opener
 * makes the other kind itself. The tests check that the first kind opens with its page size kept,
 * and that a wrong key gives the same error for both.
 */
#include "open_fixture.h"

#include "database/database_key.h"
#include "database/defter_hatasi.h"
#include "database/encrypted_ledger_opener.h"

#include <sqlite3.h>

using namespace kp;
using namespace kp::db;
using namespace kp::test;

namespace {

/// Makes an encrypted ledger through SQLCipher's C API with nothing but the key: the library's
/// own page size and settings, as another tool or a support copy would make it.
void makeLedgerWithDefaultCipherSettings(const QString &path, const QString &key)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
        SQLITE_OK);
    // The x'...' form hands SQLCipher the 64 hex digits as the raw 32-byte key, 67 characters in
    // all; without it the digits would count as a passphrase and derive a different key.
    const QByteArray keyText = "x'" + key.toLatin1() + "'";
    ASSERT_EQ(sqlite3_key(db, keyText.constData(), int(keyText.size())), SQLITE_OK);
    // The first pages are written here, so the key has to be set before this call or the file
    // would be plain SQLite.
    ASSERT_EQ(sqlite3_exec(db,
                  "CREATE TABLE customers (id TEXT PRIMARY KEY, name TEXT NOT NULL);"
                  "INSERT INTO customers VALUES ('c1', 'Şükrü');"
                  "PRAGMA user_version = 24;",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
}

} // namespace

TEST(CipherSettings, ALedgerMadeWithTheLibrarysDefaultsOpensAndKeepsItsPageSize)
{
    TempDir dir;
    const LedgerLocation location(dir.file(QStringLiteral("destek")));
    const QString key = DatabaseKey::generate();
    makeLedgerWithDefaultCipherSettings(location.targetFile(), key);

    auto connection = EncryptedLedgerOpener::open(location, key, standInSchema);
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->scalar(QStringLiteral("SELECT name FROM customers")).toString(),
        QStringLiteral("Şükrü"));
    EXPECT_EQ(connection->scalar(QStringLiteral("PRAGMA cipher_page_size")).toInt(),
        EncryptedLedgerOpener::defaultCipherPageSize);
    EXPECT_EQ(connection->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), "wal");
    // Writing under the settings that opened it keeps the file readable the same way.
    connection->execute(QStringLiteral("INSERT INTO customers VALUES ('c2', 'Gül')"));
    // The first connection is let go before the second open, so the count of 2 (c1 from the
    // helper, c2 from above) is read through a new connection.
    connection.reset();
    connection = EncryptedLedgerOpener::open(location, key, standInSchema);
    EXPECT_EQ(connection->scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt(), 2);
}

TEST(CipherSettings, AWrongKeyIsStillAWrongKeyUnderEitherPageSize)
{
    TempDir dir;
    const LedgerLocation location(dir.file(QStringLiteral("destek")));
    const QString key = DatabaseKey::generate();
    makeLedgerWithDefaultCipherSettings(location.targetFile(), key);
    // Taken while no connection is open; the same hash at the end shows that the failed open left
    // the file's bytes alone.
    const QByteArray before = sha256(location.targetFile());

    // A ledger of the program's own settings and one of the library's defaults alike.
    const LedgerLocation ours(dir.file(QStringLiteral("bizim")));
    EncryptedLedgerOpener::open(ours, key, standInSchema).reset();

    for (const LedgerLocation *where : { &location, &ours }) {
        try {
            EncryptedLedgerOpener::open(*where, DatabaseKey::generate(), standInSchema);
            // Unlike FAIL, this does not leave the test, so the second ledger is still tried.
            ADD_FAILURE() << "opened under a wrong key";
        } catch (const std::exception &e) {
            EXPECT_EQ(classifyOpenError(QString::fromUtf8(e.what())), DefterHatasi::anahtarCozmedi)
                << e.what();
        }
    }
    EXPECT_EQ(sha256(location.targetFile()), before);
}
