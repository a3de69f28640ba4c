/*
 * Runs the local key vault against a fake clock, a secure store held in memory and real files in a
 * temporary folder. The tests write or plant the two sealed copies and the secure store's entry,
 * then read the key back to see which source answers, what gets repaired and which failures are
 * thrown. Waits pass on the fake clock, so retry gaps are compared as exact milliseconds.
 * Coroutines are run to their end by drive.
 */
#include "open_fixture.h"

#include "database/database_key.h"

#include <QFileInfo>

using namespace kp;
using namespace kp::db;
using namespace kp::test;

namespace {

// Both keys have the valid form of 64 lower-case hex digits and differ from the first digit, so a
// mix-up of the two shows in any comparison.
const QString keyA
    = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
const QString keyB
    = QStringLiteral("ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100");

/// The real file system, except that renames fail while `failingRenames` is above zero.
class FlakyFiles : public KeyVaultFiles
{
public:
    void rename(const QString &from, const QString &to) override
    {
        // The time is noted before the failure is decided, so failed attempts are listed as well
        // as the one that succeeds.
        renameTimes.append(clock->nowMs());
        if (failingRenames > 0) {
            --failingRenames;
            throw KeyVaultError(KeyVaultError::Kind::FileSystem,
                QStringLiteral("Dosya başka bir program tarafından tutuluyor"), to);
        }
        KeyVaultFiles::rename(from, to);
    }
    // Has to be set before the first rename, which reads it without a check.
    FakeClock *clock = nullptr;
    int failingRenames = 0;
    QList<qint64> renameTimes;
};

class KeyVaultTest : public ::testing::Test
{
protected:
    OpenFixture f;
    LocalKeyVault &vault() { return *f.vault; }
    void write(const QString &key) { drive(vault().writeKey(key), f.clock); }
    // Seals a text with the fixture's protector and the vault's own entropy, so a test can plant a
    // copy that unseals properly whatever its content is.
    QByteArray protect(const QString &text)
    {
        return f.protector->protect(text.toUtf8(), LocalKeyVault::entropy);
    }
};

} // namespace

// The waits grow by 150 ms, so the reads fall at 0, 150, 450 and 900 ms after the start. An empty
// answer is asked for again, whereas a read that throws is not.
TEST_F(KeyVaultTest, NothingStoredGivesNoneAfterFourSecureStoreReadsSpacedOut)
{
    QList<qint64> readTimes;
    const qint64 start = f.clock.nowMs();
    // Watch the store's reads through a backend that records the time of each.
    class TimedBackend : public MemorySecureStoreBackend
    {
    public:
        std::optional<QString> read(const QString &key) override
        {
            times->append(clock->nowMs());
            return MemorySecureStoreBackend::read(key);
        }
        QList<qint64> *times = nullptr;
        FakeClock *clock = nullptr;
    };
    auto backend = std::make_shared<TimedBackend>();
    backend->times = &readTimes;
    backend->clock = &f.clock;
    LocalKeyVault timed(
        f.location.supportFolder(), f.protector, std::make_shared<SecureStore>(backend), f.clock);

    EXPECT_EQ(drive(timed.readKey(), f.clock), std::nullopt);
    ASSERT_EQ(readTimes.size(), 4);
    EXPECT_EQ(readTimes[0] - start, 0);
    EXPECT_EQ(readTimes[1] - readTimes[0], 150);
    EXPECT_EQ(readTimes[2] - readTimes[1], 300);
    EXPECT_EQ(readTimes[3] - readTimes[2], 450);
    EXPECT_FALSE(QFileInfo::exists(timed.mainCopyPath()));
}

TEST_F(KeyVaultTest, WriteLeavesTwoIdenticalSealedCopiesWithoutTheKeyInClear)
{
    write(keyA);
    const QByteArray main = fileBytes(vault().mainCopyPath());
    EXPECT_FALSE(main.isEmpty());
    EXPECT_EQ(main, fileBytes(vault().backupCopyPath()));
    EXPECT_FALSE(main.contains(keyA.toLatin1()));
    // The key could also leak as its 32 raw bytes, which the search for the hex text would miss.
    EXPECT_FALSE(main.contains(QByteArray::fromHex(keyA.toLatin1())));
    EXPECT_EQ(
        QFileInfo(vault().mainCopyPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(f.storedKey(), keyA);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(vault().vaultFolder()).entryList(QDir::Files).size(), 2);
}

TEST_F(KeyVaultTest, RewriteKeepsTheOldMainCopyAsBackup)
{
    write(keyA);
    const QByteArray oldMain = fileBytes(vault().mainCopyPath());
    write(keyB);
    // Comparing bytes, not keys, shows that the backup is the former main copy itself and still
    // holds keyA while the main copy holds keyB.
    EXPECT_EQ(fileBytes(vault().backupCopyPath()), oldMain);
    EXPECT_EQ(f.storedKey(), keyB);
}

TEST_F(KeyVaultTest, GoodBackupRestoresAMissingOrDamagedMainCopy)
{
    for (const bool damaged : { false, true }) {
        SCOPED_TRACE(damaged ? "main copy holds random bytes" : "main copy missing");
        write(keyA);
        const QByteArray backup = fileBytes(vault().backupCopyPath());
        if (damaged)
            writeBytes(vault().mainCopyPath(), randomBytes(80));
        else
            QFile::remove(vault().mainCopyPath());
        EXPECT_EQ(f.storedKey(), keyA);
        // The key alone could have come straight from the backup; equal bytes prove that the main
        // copy was written back too.
        EXPECT_EQ(fileBytes(vault().mainCopyPath()), backup);
    }
}

TEST_F(KeyVaultTest, CopyThatOpensToNoValidKeyIsAFormatErrorEvenWithAGoodBackup)
{
    write(keyA);
    // 63 digits sealed correctly: unsealing succeeds and only the check of the key's form fails.
    // That is kept apart from a damaged copy, for which the backup would step in.
    writeBytes(vault().mainCopyPath(), protect(keyA.left(63)));
    try {
        f.storedKey();
        FAIL() << "expected a format error";
    } catch (const KeyVaultError &e) {
        EXPECT_EQ(e.message(), "Yerel kasadaki anahtarın biçimi geçersiz");
        EXPECT_FALSE(e.message().contains(keyA.left(10)));
    }
}

TEST_F(KeyVaultTest, BothCopiesUnusableFailsWithoutConsultingTheSecureStore)
{
    write(keyA);
    // A different key waits in the secure store, so falling back to it would show up as keyB being
    // returned instead of an error.
    drive(f.store->write(LocalKeyVault::secureStoreKey, keyB), f.clock);
    // The main copy sealed by another user (another sealing key), the backup damaged.
    AesGcmDataProtector otherUser(randomBytes(32));
    writeBytes(vault().mainCopyPath(), otherUser.protect(keyA.toUtf8(), LocalKeyVault::entropy));
    writeBytes(vault().backupCopyPath(), QByteArray("not a sealed copy"));
    const int readsBefore = f.backend->readCount;
    try {
        f.storedKey();
        FAIL() << "expected the vault to be unreadable";
    } catch (const KeyVaultError &e) {
        EXPECT_EQ(e.message(), "Yerel kasa okunamadı (OSError)");
        EXPECT_EQ(e.path(), vault().mainCopyPath());
    }
    // Counted from after the set-up, so reads made while writing the keys do not matter.
    EXPECT_EQ(f.backend->readCount, readsBefore);
}

TEST_F(KeyVaultTest, CopyUnderAnotherEntropyDoesNotOpen)
{
    writeBytes(vault().mainCopyPath(),
        f.protector->protect(keyA.toUtf8(), QByteArray("another-entropy-of-28-chars!")));
    EXPECT_THROW(f.storedKey(), KeyVaultError);
}

TEST_F(KeyVaultTest, KeyOnlyInTheSecureStoreIsTakenOverIntoBothCopies)
{
    drive(f.store->write(LocalKeyVault::secureStoreKey, keyA), f.clock);
    EXPECT_EQ(f.storedKey(), keyA);
    EXPECT_EQ(fileBytes(vault().mainCopyPath()), fileBytes(vault().backupCopyPath()));
    // With failing store reads, the next answer can come only from the copies that the first read
    // made.
    f.backend->failReads = true; // from now on only the copies can answer
    EXPECT_EQ(f.storedKey(), keyA);
}

TEST_F(KeyVaultTest, SecureStoreTextThatIsNoKeyIsReturnedUnwritten)
{
    // 40 characters are too short for a key. The text is handed back as found, but the vault must
    // not seal it into its copies.
    const QString forty(40, QLatin1Char('a'));
    drive(f.store->write(LocalKeyVault::secureStoreKey, forty), f.clock);
    EXPECT_EQ(f.storedKey(), forty);
    EXPECT_FALSE(QFileInfo::exists(vault().mainCopyPath()));
    EXPECT_FALSE(QFileInfo::exists(vault().backupCopyPath()));
}

TEST_F(KeyVaultTest, FailingSecureStoreReadIsNotRepeated)
{
    f.backend->failReads = true;
    EXPECT_THROW(f.storedKey(), KeyVaultError);
    EXPECT_EQ(f.backend->readCount, 1);
}

TEST_F(KeyVaultTest, RenameOfAHeldFileIsTriedSixTimesWithGrowingWaits)
{
    FlakyFiles files;
    files.clock = &f.clock;
    LocalKeyVault held(f.location.supportFolder(), f.protector, f.store, f.clock, files);

    // Six failures use up all the attempts of one write. The gaps are 80, 160, 240, 320 and 400
    // ms, so the write gives up after 1200 ms.
    files.failingRenames = 6;
    EXPECT_THROW(drive(held.writeKey(keyA), f.clock), KeyVaultError);
    ASSERT_EQ(files.renameTimes.size(), 6);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(files.renameTimes[i] - files.renameTimes[i - 1], i * 80);
    EXPECT_FALSE(QFileInfo::exists(held.mainCopyPath()));

    // Two attempts fail and the third goes through, within the limit of six.
    files.failingRenames = 2; // the other program lets go in time
    drive(held.writeKey(keyA), f.clock);
    EXPECT_EQ(drive(held.readKey(), f.clock), keyA);
}

TEST_F(KeyVaultTest, WritesStartedTogetherFinishInTheOrderCalled)
{
    QStringList finished;
    FlakyFiles files;
    files.clock = &f.clock;
    LocalKeyVault slow(f.location.supportFolder(), f.protector, f.store, f.clock, files);
    files.failingRenames = 3; // the first write waits on its rename; the second must wait too
    // The key is taken by value because the coroutine goes on after the call returns; a reference
    // to a temporary would dangle. The captured locals and the lambda itself must outlive both
    // tasks.
    auto slowWriter = [&](QString key) -> QCoro::Task<void> {
        co_await slow.writeKey(key);
        finished << key;
    };
    // A QCoro task starts running when it is called, so the first write is already waiting on its
    // rename when the second begins.
    auto first = slowWriter(keyA);
    auto second = slowWriter(keyB);
    // The second task is driven first on purpose: if the writes were not queued, keyB could finish
    // ahead of keyA.
    drive(std::move(second), f.clock);
    drive(std::move(first), f.clock);
    EXPECT_EQ(finished, QStringList({ keyA, keyB }));
    EXPECT_EQ(drive(slow.readKey(), f.clock), keyB);
}

// A kill between writing the temporary copy and renaming it left a sealed key file in the
// folder for good; the next read clears such leftovers and only them.
TEST_F(KeyVaultTest, StaleTemporaryCopiesAreGoneAfterTheNextRead)
{
    for (const bool keyStored : { false, true }) {
        SCOPED_TRACE(keyStored ? "copies in place" : "first key write was killed");
        if (keyStored)
            write(keyA);
        // Has the main copy's name as its start, then a number and .tmp; the file planted next
        // ends in .tmp too but lacks that start, so it has to stay.
        const QString stale = vault().mainCopyPath() + QStringLiteral(".1735722000000000.tmp");
        writeBytes(stale, protect(keyA));
        const QString other = QDir(vault().vaultFolder()).filePath(QStringLiteral("not.tmp"));
        writeBytes(other, QByteArray("x"));

        // In the first round the leftover holds a good sealed key, yet the read gives none: a
        // temporary copy is never taken as a source.
        EXPECT_EQ(f.storedKey(), keyStored ? std::optional<QString>(keyA) : std::nullopt);
        EXPECT_FALSE(QFileInfo::exists(stale));
        EXPECT_TRUE(QFileInfo::exists(other)) << "files of other names stay";
        QFile::remove(other);
    }
}

TEST_F(KeyVaultTest, RefusesToStoreATextThatIsNoKey)
{
    // One digit short, one too many, the right length with a letter outside hex, and empty.
    for (const QString &bad : { keyA.left(63), keyA + QLatin1Char('0'),
             QString(keyA).replace(0, 1, QLatin1Char('g')), QString() }) {
        EXPECT_THROW(write(bad), KeyVaultError) << bad.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(vault().mainCopyPath()));
}

TEST(DatabaseKey, GeneratedKeysAreSixtyFourLowerCaseHexDigitsAndDiffer)
{
    const QString a = DatabaseKey::generate();
    const QString b = DatabaseKey::generate();
    EXPECT_TRUE(DatabaseKey::isValidText(a));
    EXPECT_EQ(a, a.toLower());
    EXPECT_NE(a, b);
    EXPECT_EQ(DatabaseKey::byteToHex(10), "0a");
    EXPECT_EQ(DatabaseKey::byteToHex(255), "ff");
    EXPECT_EQ(DatabaseKey::rawBytes(a).size(), 32);
    // Two characters plus 62 digits make 64, so the length is right and only the check of each
    // character can refuse it.
    EXPECT_FALSE(DatabaseKey::isValidText(QStringLiteral("x'") + a.left(62)));
    // Also 64 characters long; a quote let through here would end the key literal early.
    EXPECT_THROW(DatabaseKey::rawKeyLiteral(a.left(63) + QLatin1Char('\'')), std::invalid_argument);
}
