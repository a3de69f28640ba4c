/*
 * Checks how a plain SQLite ledger is turned into an encrypted one under the same path, and what
 * is left on disk afterwards. The tests set up files in a temporary directory, run the move or its
 * export and verify steps, and then read the ledger back through the key. They cover rows still in
 * a write-ahead log, a second run, a lost or empty ledger, a damaged one, and the totals, triggers
 * and derived figures in the copy. Where a step is meant to fail, the captured log shows which
 * failure it was.
 */
#include "open_fixture.h"

#include "database/app_database.h"
#include "database/database_key.h"
#include "database/plain_ledger_encryption.h"

#include <QFileInfo>

using namespace kp;
using namespace kp::db;
using namespace kp::test;

namespace {

// Members are initialised in the order they stand, so dir must come before ledger, ledger before
// backup and copy, and clock before logs. GoogleTest builds a new fixture for each test, so no
// files or key carry over.
class PlainMoveTest : public ::testing::Test
{
protected:
    TempDir dir;
    FakeClock clock;
    LogCapture logs { clock };
    QString ledger = dir.file(QStringLiteral("kalvoren_plus.db"));
    QString key = DatabaseKey::generate();
    QString backup = PlainLedgerEncryption::plainBackupPath(ledger);
    QString copy = PlainLedgerEncryption::encryptedTempPath(ledger);

    // The table name is spliced into the text because SQL cannot bind an identifier as a
    // parameter.
    int encryptedCount(const QString &table = QStringLiteral("customers"))
    {
        return encryptedScalar(ledger, key, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table))
            .toInt();
    }
    // Lists plain files of the top directory only, so the "kaynak" subdirectory of the first test
    // does not count as a leftover.
    QStringList leftovers() const
    {
        QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        files.removeAll(QStringLiteral("kalvoren_plus.db"));
        return files;
    }
};

} // namespace

TEST_F(PlainMoveTest, PlainWalLedgerWithUncheckpointedRowsBecomesEncryptedWithEveryRow)
{
    // A ledger left by a program that ended without checkpointing: its last rows live only in
    // the "-wal" file. It is made by copying the files while the writer still holds them.
    const QString source = dir.file(QStringLiteral("kaynak/kalvoren_plus.db"));
    // Ten rows here and the thirty inserted below give the 40 expected at the end; 17 comes back
    // as user_version.
    makePlainLedger(source, 10, 17);
    {
        SqliteConnection writer(source);
        // With automatic checkpoints off, the new rows stay in the "-wal" file. Closing the last
        // connection would normally checkpoint and delete it, so the copies are taken inside this
        // scope.
        writer.exec(QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"));
        for (int i = 10; i < 40; ++i)
            writer.execute(QStringLiteral("INSERT INTO customers VALUES (?, ?)"),
                { QString::number(i), QStringLiteral("Şükrü %1").arg(i) });
        ASSERT_TRUE(QFile::copy(source, ledger));
        // SQLite finds the log by the database's name plus "-wal", so the copy must be named after
        // ledger. The "-shm" file is only an index that SQLite can rebuild.
        ASSERT_TRUE(QFile::copy(source + QStringLiteral("-wal"), ledger + QStringLiteral("-wal")));
    }
    // Without a filled log the row count below would prove nothing about uncheckpointed rows.
    ASSERT_GT(QFileInfo(ledger + QStringLiteral("-wal")).size(), 0);

    PlainLedgerEncryption::encryptPlainDatabase(ledger, key);

    EXPECT_FALSE(startsWithSqliteHeader(ledger));
    EXPECT_EQ(encryptedCount(), 40);
    // Row 39 was written last, so it reaches the encrypted file only if the log was read.
    EXPECT_EQ(
        encryptedScalar(ledger, key, QStringLiteral("SELECT name FROM customers WHERE id = '39'"))
            .toString(),
        "Şükrü 39");
    EXPECT_EQ(encryptedScalar(ledger, key, QStringLiteral("PRAGMA user_version")).toInt(), 17);
    EXPECT_EQ(leftovers(), QStringList()); // no "-wal", "-shm", backup or copy
    EXPECT_TRUE(logs.entries.isEmpty()) << logs.messages().join('\n').toStdString();
    EXPECT_FALSE(logs.mentions(key));
}

TEST_F(PlainMoveTest, EncryptedLedgerOnlyLosesStaleLeftoversOfAnEarlierMove)
{
    makePlainLedger(ledger, 3);
    PlainLedgerEncryption::encryptPlainDatabase(ledger, key);
    const QByteArray encrypted = sha256(ledger);
    // The explicit length keeps the zero byte inside the array: 15 characters, the zero and "eski"
    // make 20 bytes.
    writeBytes(backup, QByteArray("SQLite format 3\0eski", 20));
    writeBytes(copy, QByteArray("yarım kopya"));

    PlainLedgerEncryption::encryptPlainDatabase(ledger, key);
    EXPECT_EQ(sha256(ledger), encrypted);
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(PlainMoveTest, MissingOrEmptyLedgerIsRestoredFromThePlainBackupAndMoved)
{
    for (const bool emptyFile : { false, true }) {
        SCOPED_TRACE(emptyFile ? "empty ledger file" : "no ledger file");
        // The second round would otherwise start from the encrypted ledger the first one left.
        QFile::remove(ledger);
        makePlainLedger(backup, 7);
        if (emptyFile)
            writeBytes(ledger, QByteArray());
        PlainLedgerEncryption::encryptPlainDatabase(ledger, key);
        EXPECT_FALSE(startsWithSqliteHeader(ledger));
        EXPECT_EQ(encryptedCount(), 7);
        EXPECT_EQ(leftovers(), QStringList());
    }
}

TEST_F(PlainMoveTest, EmptyLedgerWithoutBackupIsLeftAlone)
{
    writeBytes(ledger, QByteArray());
    PlainLedgerEncryption::encryptPlainDatabase(ledger, key);
    EXPECT_TRUE(QFileInfo::exists(ledger));
    EXPECT_EQ(QFileInfo(ledger).size(), 0);
    // A file of zero bytes has no SQLite header, so it does not count as plain.
    EXPECT_FALSE(PlainLedgerEncryption::isPlainDatabase(ledger));
}

TEST_F(PlainMoveTest, FailedMoveKeepsThePlainLedgerAndLogsWhy)
{
    // The 16 header bytes make the file look plain, while the random bytes after them are no
    // readable database, so the move starts and then fails.
    QByteArray damaged("SQLite format 3\0", 16);
    damaged += randomBytes(4096);
    writeBytes(ledger, damaged);
    PlainLedgerEncryption::encryptPlainDatabase(ledger, key);
    EXPECT_EQ(fileBytes(ledger), damaged);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(backup));
    // An assertion that stops the test, because first() must not be called on an empty list.
    ASSERT_FALSE(logs.entries.isEmpty());
    EXPECT_TRUE(logs.entries.first().message.startsWith("DB şifreleme göçü başarısız: "));
}

TEST_F(PlainMoveTest, VerificationNamesTheTableWhoseCountDiffers)
{
    makePlainLedger(ledger, 3);
    // Calling the export step by itself leaves the encrypted copy in place, so it can be verified
    // several times against different counts.
    const auto counts = PlainLedgerEncryption::exportToEncryptedCopy(ledger, key);
    ASSERT_EQ(counts.size(), 2); // the empty table counts too
    EXPECT_TRUE(PlainLedgerEncryption::verifyEncryptedCopy(ledger, key, counts));

    auto lost = counts;
    // Three rows become an expected four, which gives "4 → 3" in the log: expected first, found
    // second.
    lost[0].second += 1; // the plain side had one row more than the copy
    EXPECT_FALSE(PlainLedgerEncryption::verifyEncryptedCopy(ledger, key, lost));
    EXPECT_TRUE(logs.messages().contains("DB göçü: customers satır sayısı tutmadı (4 → 3)."));

    // A wrong key ends in the error message rather than in a count mismatch.
    EXPECT_FALSE(
        PlainLedgerEncryption::verifyEncryptedCopy(ledger, DatabaseKey::generate(), counts));
    EXPECT_TRUE(logs.entries.last().message.startsWith("DB göç doğrulaması hata verdi: "));
}

TEST_F(PlainMoveTest, TheCustomersKeptTotalsComeAcrossOnceWithTheirRows)
{
    // The copy writes every table's rows before the triggers: a trigger copied first would
    // count each customer a second time on top of the copied totals.
    {
        SqliteConnection plain(ledger);
        AppDatabase::runMigrationPlan(plain, AppDatabase::defaultMigrationPlan());
        plain.exec(QStringLiteral(
            "INSERT INTO businesses (id, user_id, name) VALUES ('b1', 'u1', 'Bakkal')"));
        // Of 30 customers, numbers 0, 6, 12, 18 and 24 are inactive, which leaves 25. Balances run
        // 0, 12.5, 25, 37.5, 50 and repeat; the active ones add up to 625, or 62500 in debt_kurus.
        for (int i = 0; i < 30; ++i)
            plain.execute(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, "
                                         "balance, is_active) VALUES (?, 'u1', 'b1', ?, ?, ?)"),
                { QString::number(i), QStringLiteral("Müşteri %1").arg(i), double(i % 5) * 12.5,
                    i % 6 != 0 });
    }
    PlainLedgerEncryption::encryptPlainDatabase(ledger, key);

    // Pairs a total kept by the triggers with the same figure computed from the rows, both read
    // from the encrypted ledger.
    const auto both = [&](const QString &kept, const QString &fresh) {
        return std::pair(encryptedScalar(ledger, key, kept).toLongLong(),
            encryptedScalar(ledger, key, fresh).toLongLong());
    };
    const auto [active, customers] = both(QStringLiteral("SELECT SUM(active) FROM customer_totals"),
        QStringLiteral("SELECT COUNT(*) FROM customers WHERE is_active = 1"));
    EXPECT_EQ(active, 25);
    EXPECT_EQ(customers, 25);
    const auto [kept, fresh] = both(QStringLiteral("SELECT SUM(debt_kurus) FROM customer_totals"),
        QStringLiteral("SELECT SUM(CAST(ROUND(balance * 100) AS INTEGER)) FROM customers WHERE "
                       "is_active = 1 AND balance > 0"));
    EXPECT_EQ(kept, fresh);
    // … and the triggers are there to keep them.
    EXPECT_EQ(encryptedScalar(ledger, key,
                  QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND "
                                 "name LIKE 'customer_totals_%'"))
                  .toInt(),
        3);
}

TEST_F(PlainMoveTest, TheCopysOverdueFiguresAreBuiltAgain)
{
    // The copy numbers the rows of credits and sales anew, so the overdue figures, which name
    // them by row, must not hold in it: they are emptied and built again.
    {
        SqliteConnection plain(ledger);
        AppDatabase::runMigrationPlan(plain, AppDatabase::defaultMigrationPlan());
        plain.exec(QStringLiteral(
            "INSERT INTO businesses (id, user_id, name) VALUES ('b1', 'u1', 'Bakkal'); INSERT INTO "
            "customers (id, user_id, business_id, name) VALUES ('c1', 'u1', 'b1', 'A'); INSERT "
            "INTO credits (id, user_id, business_id, customer_id, total_amount, due_date, "
            "status) VALUES ('k1', 'u1', 'b1', 'c1', 80, 1700000000, 'pending')"));
        // Makes sure there is a figure to lose; otherwise the zero counts after the move would
        // hold trivially.
        ASSERT_EQ(
            plain.scalar(QStringLiteral("SELECT COUNT(*) FROM overdue_credit_figures")).toInt(), 1);
    }
    PlainLedgerEncryption::encryptPlainDatabase(ledger, key);
    EXPECT_EQ(encryptedCount(QStringLiteral("overdue_credit_figures")), 0);
    EXPECT_EQ(encryptedCount(QStringLiteral("overdue_day_figures")), 0);
    // Joins three columns into one text: not complete, none built, one to build. The move itself
    // therefore leaves the rebuilding for later.
    EXPECT_EQ(encryptedScalar(ledger, key,
                  QStringLiteral("SELECT complete || '/' || built || '/' || total FROM "
                                 "overdue_figures_state"))
                  .toString(),
        QStringLiteral("0/0/1"));
}
