#include "open_fixture.h"

#include "database/database_error_texts.h"
#include "database/database_key.h"
#include "database/defter_hatasi.h"
#include "database/encrypted_ledger_opener.h"
#include "database/plain_ledger_encryption.h"

#include "database/commit_gate.h"
#include "database/migrations/schema_migrator.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

using namespace kp;
using namespace kp::db;
using namespace kp::test;

namespace {

class OpenGateTest : public ::testing::Test
{
protected:
    OpenFixture f;
    LogCapture logs { f.clock };

    Result<> open(DbOpenGate &gate) { return drive(gate.open(), f.clock); }

    template <typename Fn> auto onDatabase(DbOpenGate &gate, Fn fn)
    {
        return gate.database().runSync(fn);
    }

    /// Times of the failed attempts, from their log lines.
    QList<qint64> failedAttemptTimes() const
    {
        QList<qint64> times;
        for (const auto &e : logs.entries)
            if (e.message.endsWith(QStringLiteral(": yerel defter açılamadı.")))
                times << e.atMs;
        return times;
    }

    /// An encrypted ledger made under a key the vault does not know.
    void makeForeignEncryptedLedger()
    {
        OpenFixture other;
        auto gate = other.makeGate();
        ASSERT_TRUE(drive(gate->open(), other.clock).isSuccess());
        gate->database().runSync([](SqliteConnection &c) {
            c.execute(QStringLiteral("INSERT INTO customers VALUES ('c1', 'Ayşe')"));
        });
        gate->closeDatabase();
        gate.reset();
        QCoreApplication::processEvents(); // the executor is deleted from the event loop
        ASSERT_TRUE(QFile::copy(other.ledger(), f.ledger()));
    }
};

} // namespace

TEST_F(OpenGateTest, FreshFolderGivesAnEncryptedConfiguredLedgerUnderANewStoredKey)
{
    auto gate = f.makeGate();
    const Result<> result = open(*gate);
    ASSERT_TRUE(result.isSuccess()) << result.toString().toStdString();
    EXPECT_EQ(gate->lastFailureKind(), std::nullopt);

    const auto settings = onDatabase(*gate, [](SqliteConnection &c) {
        QStringList values;
        for (const char *pragma : { "user_version", "journal_mode", "foreign_keys", "synchronous",
                 "cache_size", "temp_store", "cipher_page_size", "mmap_size" })
            values << c.scalar(QStringLiteral("PRAGMA %1").arg(QLatin1String(pragma))).toString();
        return values;
    });
    EXPECT_EQ(settings, QStringList({ "24", "wal", "1", "1", "-8000", "2", "4096", "0" }));

    QFileInfo ledger(f.ledger());
    ASSERT_TRUE(ledger.exists());
    EXPECT_FALSE(startsWithSqliteHeader(f.ledger()));

    // The new key is in the vault and, as a second copy, in the secure store.
    const std::optional<QString> key = f.storedKey();
    ASSERT_TRUE(key && DatabaseKey::isValidText(*key));
    EXPECT_EQ(f.backend->read(LocalKeyVault::secureStoreKey), key);
    EXPECT_FALSE(logs.mentions(*key));

    if (QStandardPaths::findExecutable(QStringLiteral("sqlcipher")).isEmpty())
        GTEST_SKIP() << "sqlcipher command-line program not installed";
    EXPECT_EQ(sqlcipherAnswer(f.ledger(), *key,
                  QStringLiteral("SELECT name FROM sqlite_master WHERE type='table';")),
        "customers");
}

TEST_F(OpenGateTest, DatabaseMigrationPlanBuildsTheWholeSchemaOnTheEncryptedLedger)
{
    auto gate = f.makeGate([](SqliteConnection &c) {
        AppDatabase::runMigrationPlan(c, AppDatabase::defaultMigrationPlan());
    });
    ASSERT_TRUE(open(*gate).isSuccess());
    const auto [tables, version] = onDatabase(*gate, [](SqliteConnection &c) {
        return std::pair(c.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = "
                                                 "'table'"))
                             .toInt(),
            c.scalar(QStringLiteral("PRAGMA user_version")).toInt());
    });
    // The catalogue's tables and those of this device alone: the customers' search keys (with
    // SQLite's table of their key numbers), their gram index (the full-text table, its three own
    // tables and its mark), the mark of their sort keys, the state of a placing of every key
    // anew, the mark of the figures they carry, the customers' kept totals, the overdue figures
    // with the state of their build and of a fill of their spans, the versions the sync keeps of
    // each edit, this computer's id,
    // where an unfinished first download stands, the sales each customer's deletion here was made
    // knowing of, the records each product's deletion here was made knowing of and the mark of
    // the stock's balancing movements.
    EXPECT_EQ(tables, int(AppDatabase::allTables().size()) + 24);
    EXPECT_EQ(version, AppDatabase::schemaVersion);
}

TEST_F(OpenGateTest, StatementsHandedOverDuringTheOpeningWaitForIt)
{
    drive(f.vault->writeKey(DatabaseKey::generate()), f.clock);
    auto gate = f.makeGate();
    std::optional<QFuture<qlonglong>> early;
    QCoro::Task<Result<>> opening = gate->open();
    // With a stored key the decision needs no wait, so the opening job is already queued; a
    // statement handed over now runs after it and its schema step.
    if (gate->hasDatabase())
        early = gate->database().executor().run([](SqliteConnection &c) {
            return c.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toLongLong();
        });
    EXPECT_TRUE(drive(std::move(opening), f.clock).isSuccess());
    ASSERT_TRUE(early.has_value());
    early->waitForFinished();
    EXPECT_EQ(early->result(), 0);
}

TEST_F(OpenGateTest, WrongKeyIsReportedAfterOneAttemptAndTheFileIsLeftAlone)
{
    makeForeignEncryptedLedger();
    const QString ourKey = DatabaseKey::generate();
    drive(f.vault->writeKey(ourKey), f.clock);
    const QByteArray before = sha256(f.ledger());

    auto gate = f.makeGate();
    const Result<> result = open(*gate);
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(gate->lastFailureKind(), DefterHatasi::anahtarCozmedi);
    EXPECT_EQ(result.failure().code(), "DB_DECRYPTION_FAILED");
    EXPECT_EQ(result.failure().message(), "Veritabanı başlatılamadı");
    EXPECT_EQ(failedAttemptTimes().size(), 1);
    EXPECT_EQ(sha256(f.ledger()), before);
    EXPECT_FALSE(QFileInfo::exists(f.ledger() + QStringLiteral("-wal")));
    EXPECT_EQ(f.storedKey(), ourKey);
    EXPECT_FALSE(logs.mentions(ourKey));
    EXPECT_FALSE(result.failure().cause().toString().contains(ourKey));
    EXPECT_THROW(gate->database(), AppException);
}

TEST_F(OpenGateTest, LedgerWithoutAnyKeyIsRefusedWithoutMakingOne)
{
    makeForeignEncryptedLedger();
    const QByteArray before = sha256(f.ledger());

    auto gate = f.makeGate();
    const Result<> result = open(*gate);
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(gate->lastFailureKind(), DefterHatasi::anahtarYok);
    EXPECT_EQ(result.failure().code(), "DB_KEY_MISSING");
    EXPECT_EQ(failedAttemptTimes().size(), 1);
    EXPECT_TRUE(logs.messages().contains(
        "DB_KEY_MISSING: yerel defter açılmayacak. Yeni anahtar ÜRETİLMEDİ, defter dosyasına "
        "DOKUNULMADI."));
    EXPECT_EQ(sha256(f.ledger()), before);
    EXPECT_FALSE(QFileInfo::exists(f.vault->mainCopyPath()));
    EXPECT_EQ(f.backend->read(LocalKeyVault::secureStoreKey), std::nullopt);
}

TEST_F(OpenGateTest, UnreadableVaultIsTriedFourTimesWithTheSpecifiedWaits)
{
    drive(f.vault->writeKey(DatabaseKey::generate()), f.clock);
    writeBytes(f.vault->mainCopyPath(), randomBytes(60));
    writeBytes(f.vault->backupCopyPath(), randomBytes(60));
    auto gate = f.makeGate();

    const Result<> result = open(*gate);
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(gate->lastFailureKind(), DefterHatasi::anahtarOkunamadi);
    EXPECT_EQ(result.failure().code(), "DB_KEY_READ_FAILED");
    const QList<qint64> times = failedAttemptTimes();
    ASSERT_EQ(times.size(), 4);
    EXPECT_EQ(times[1] - times[0], 700);
    EXPECT_EQ(times[2] - times[1], 1500);
    EXPECT_EQ(times[3] - times[2], 3000);
    EXPECT_FALSE(QFileInfo::exists(f.ledger())); // no ledger made under an unreadable vault
}

TEST_F(OpenGateTest, VaultThatClearsBetweenAttemptsOpensWithoutAFailure)
{
    const QString key = DatabaseKey::generate();
    drive(f.vault->writeKey(key), f.clock);
    const QByteArray good = fileBytes(f.vault->mainCopyPath());
    writeBytes(f.vault->mainCopyPath(), randomBytes(60));
    writeBytes(f.vault->backupCopyPath(), randomBytes(60));
    auto gate = f.makeGate();
    // The other program lets go during the first wait.
    f.clock.schedule(500, [&] { writeBytes(f.vault->mainCopyPath(), good); });

    const Result<> result = open(*gate);
    EXPECT_TRUE(result.isSuccess()) << result.toString().toStdString();
    EXPECT_EQ(gate->lastFailureKind(), std::nullopt);
    EXPECT_EQ(failedAttemptTimes().size(), 1);
    EXPECT_EQ(f.storedKey(), key);
}

// A ledger file that holds nothing is never written over: it is kept aside under a dated name,
// the user is told where, and a new ledger begins (under a new key when none was stored).
TEST_F(OpenGateTest, AZeroByteLedgerIsKeptAsideUnderADatedNameAndANewOneBegins)
{
    for (const bool keyStored : { false, true }) {
        SCOPED_TRACE(keyStored ? "a key is stored" : "no key yet");
        if (keyStored)
            drive(f.vault->writeKey(DatabaseKey::generate()), f.clock);
        writeBytes(f.ledger(), QByteArray());
        const QStringList before = QDir(QFileInfo(f.ledger()).absolutePath())
                                       .entryList({ QStringLiteral("*.bos-*") }, QDir::Files);
        auto gate = f.makeGate();
        ASSERT_TRUE(open(*gate).isSuccess());
        EXPECT_TRUE(f.storedKey().has_value());
        EXPECT_FALSE(startsWithSqliteHeader(f.ledger()));
        EXPECT_GT(QFileInfo(f.ledger()).size(), 0);

        QStringList kept = QDir(QFileInfo(f.ledger()).absolutePath())
                               .entryList({ QStringLiteral("*.bos-*") }, QDir::Files);
        for (const QString &name : before)
            kept.removeAll(name);
        ASSERT_EQ(kept.size(), 1);
        const QString keptPath = QFileInfo(f.ledger()).absoluteDir().filePath(kept.first());
        EXPECT_TRUE(keptPath.startsWith(f.ledger() + QStringLiteral(".bos-20")));
        EXPECT_EQ(QFileInfo(keptPath).size(), 0);
        const QStringList notices = gate->takeNotices();
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices.first().startsWith(QStringLiteral("Defter dosyası boş (0 bayt)")));
        EXPECT_TRUE(notices.first().contains(keptPath));
        EXPECT_TRUE(gate->takeNotices().isEmpty());
        gate->closeDatabase();
        gate.reset();
        // The close runs on the database thread; the next case writes the file only once the
        // closing connection has let go of it (its end removes the -wal).
        const QDeadlineTimer closed(30000);
        while (QFileInfo::exists(f.ledger() + QStringLiteral("-wal")) && !closed.hasExpired())
            QTest::qWait(5);
        for (const QString &suffix : { QStringLiteral("-wal"), QStringLiteral("-shm") })
            QFile::remove(f.ledger() + suffix);
    }
}

TEST_F(OpenGateTest, PlainLedgerGetsANewKeyAndIsEncryptedWithEveryRow)
{
    makePlainLedger(f.ledger(), 25, 24);
    auto gate = f.makeGate();
    ASSERT_TRUE(open(*gate).isSuccess());
    EXPECT_FALSE(startsWithSqliteHeader(f.ledger()));
    EXPECT_EQ(onDatabase(*gate,
                  [](SqliteConnection &c) {
                      return c.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt();
                  }),
        25);
    EXPECT_FALSE(QFileInfo::exists(PlainLedgerEncryption::plainBackupPath(f.ledger())));
}

TEST_F(OpenGateTest, PlainLedgerThatCannotBeEncryptedIsAPassingFailureNotAWrongKey)
{
    // A plain header over damaged pages: the move fails, and SQLite would call the file "not
    // a database" if it were opened under the key.
    QByteArray damaged("SQLite format 3\0", 16);
    damaged += randomBytes(8192);
    writeBytes(f.ledger(), damaged);
    drive(f.vault->writeKey(DatabaseKey::generate()), f.clock);
    auto gate = f.makeGate();

    const Result<> result = open(*gate);
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(gate->lastFailureKind(), DefterHatasi::acilamadi);
    EXPECT_EQ(result.failure().code(), "DB_OPEN_FAILED");
    EXPECT_EQ(failedAttemptTimes().size(), 4);
    EXPECT_EQ(fileBytes(f.ledger()), damaged);
    EXPECT_TRUE(logs.mentions(QStringLiteral("DB şifreleme göçü başarısız: ")));
}

TEST_F(OpenGateTest, DatabaseIsRefusedUntilAnOpenSucceeds)
{
    auto gate = f.makeGate();
    try {
        gate->database();
        FAIL() << "expected not_initialized";
    } catch (const AppException &e) {
        EXPECT_EQ(e.message(), "Veritabanı henüz başlatılmadı");
        EXPECT_EQ(e.code(), "not_initialized");
    }
    f.backend->failReads = true; // nothing stored and the store refuses: the vault is unreadable
    ASSERT_TRUE(open(*gate).isFailure());
    EXPECT_FALSE(gate->hasDatabase());
    EXPECT_THROW(gate->database(), AppException);

    f.backend->failReads = false;
    ASSERT_TRUE(open(*gate).isSuccess()); // the retry button
    EXPECT_NO_THROW(gate->database());
}

TEST_F(OpenGateTest, SchemaStepFailureIsClassifiedByItsText)
{
    auto gate = f.makeGate([](SqliteConnection &) {
        throw DbError(11, 11, QStringLiteral("database disk image is malformed"));
    });
    const Result<> result = open(*gate);
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(gate->lastFailureKind(), DefterHatasi::dosyaBozuk);
    EXPECT_EQ(failedAttemptTimes().size(), 1);
}

namespace {

/// The ledger's files as a copy taken while its connection is open: the main file holds the
/// checkpointed rows, the -wal the rows written since (a program that stopped without closing).
struct LedgerSnapshot
{
    QByteArray main;
    QByteArray wal;
};

LedgerSnapshot snapshotWithWal(OpenFixture &f)
{
    auto gate = f.makeGate();
    EXPECT_TRUE(drive(gate->open(), f.clock).isSuccess());
    LedgerSnapshot snapshot;
    gate->database().runSync([&](SqliteConnection &c) {
        auto add = [&](int from, int to) {
            inTransaction(c, [&] {
                for (int i = from; i < to; ++i)
                    c.execute(QStringLiteral("INSERT INTO customers VALUES (?, ?)"),
                        { QString::number(i), QStringLiteral("Müşteri %1 ").arg(i).repeated(20) });
            });
        };
        add(0, 2000);
        c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        add(2000, 2400);
        snapshot.main = fileBytes(f.ledger());
        snapshot.wal = fileBytes(f.ledger() + QStringLiteral("-wal"));
    });
    gate->closeDatabase();
    gate.reset();
    // The close runs on the database thread; its end removes the -wal. Only then are the
    // files the test's to change.
    const QDeadlineTimer deadline(30000);
    while (QFileInfo::exists(f.ledger() + QStringLiteral("-wal")) && !deadline.hasExpired())
        QTest::qWait(5);
    EXPECT_FALSE(QFileInfo::exists(f.ledger() + QStringLiteral("-wal")));
    return snapshot;
}

void restore(OpenFixture &f, const LedgerSnapshot &snapshot, qsizetype mainBytes)
{
    for (const QString &suffix : { QStringLiteral("-wal"), QStringLiteral("-shm") })
        QFile::remove(f.ledger() + suffix);
    writeBytes(f.ledger(), snapshot.main.left(mainBytes));
    writeBytes(f.ledger() + QStringLiteral("-wal"), snapshot.wal);
}

} // namespace

// A damaged ledger is refused at the opening, with the damaged-ledger screen, not opened for
// reads to fail later; and its files stay exactly as found: nothing of the WAL is checkpointed
// into the damaged file, and the -wal is not deleted, so what it holds can still be saved. So
// too when the check runs beside the opening: the opening's own schema write waits for it.
TEST_F(OpenGateTest, ADamagedLedgerIsRefusedAndItsFilesStayAsFound)
{
    const LedgerSnapshot snapshot = snapshotWithWal(f);
    ASSERT_GT(snapshot.main.size(), 400 * 1024);
    ASSERT_GT(snapshot.wal.size(), 100 * 1024);
    struct Case
    {
        const char *name;
        qsizetype mainBytes;
        std::optional<DefterHatasi> kind; // none: any refusal
        bool checkBeside;
    };
    const Case cases[] = {
        { "main file cut in half, WAL intact", snapshot.main.size() / 2, DefterHatasi::dosyaBozuk,
            false },
        { "main file cut to 1000 bytes", 1000, std::nullopt, false },
        { "main file cut in half, checked beside the opening", snapshot.main.size() / 2,
            DefterHatasi::dosyaBozuk, true },
        { "main file cut to 1000 bytes, checked beside the opening", 1000, std::nullopt, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restore(f, snapshot, c.mainBytes);
        const QByteArray mainBefore = fileBytes(f.ledger());

        auto gate = c.checkBeside ? f.makeGateCheckingBeside() : f.makeGate();
        const Result<> result = open(*gate);
        ASSERT_TRUE(result.isFailure());
        if (c.kind) {
            EXPECT_EQ(gate->lastFailureKind(), c.kind);
        }
        EXPECT_FALSE(gate->hasDatabase());
        gate.reset();
        QCoreApplication::processEvents();

        EXPECT_EQ(fileBytes(f.ledger()), mainBefore) << "the damaged file is not written";
        EXPECT_EQ(fileBytes(f.ledger() + QStringLiteral("-wal")), snapshot.wal)
            << "the WAL stays, unchanged";
    }

    // The same files whole open, with every row of the WAL.
    restore(f, snapshot, snapshot.main.size());
    auto gate = f.makeGate();
    ASSERT_TRUE(open(*gate).isSuccess());
    EXPECT_EQ(onDatabase(*gate,
                  [](SqliteConnection &c) {
                      return c.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt();
                  }),
        2400);
}

// Damage in the live part of the write-ahead log hides every commit after it: SQLite opens the
// ledger up to the damage without a word. The opening tells it ("Defterin son kayıtlarından
// bazıları okunamadı…"), keeps the ledger and its log as found beside it, and the ledger is
// usable. A log torn only at its end (an unacknowledged write) and a sound one say nothing.
TEST_F(OpenGateTest, DamageInTheLogsLivePartIsToldAndTheFilesAreKeptAsFound)
{
    const LedgerSnapshot snapshot = snapshotWithWal(f);
    const qint64 frameBytes = 24 + 4096;
    ASSERT_GT(snapshot.wal.size(), 32 + 20 * frameBytes);
    struct Case
    {
        const char *name;
        QByteArray wal;
        bool told;
    };
    QByteArray flipped = snapshot.wal;
    const qsizetype middle = 32 + (snapshot.wal.size() / frameBytes / 2) * frameBytes + 1000;
    for (qsizetype i = middle; i < middle + 16; ++i)
        flipped[i] = char(~flipped[i]);
    QByteArray torn = snapshot.wal.left(snapshot.wal.size() - frameBytes / 2);
    const Case cases[] = {
        { "16 bytes flipped in the middle of the log", flipped, true },
        { "the last frame torn", torn, false },
        { "the log sound", snapshot.wal, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restore(f, snapshot, snapshot.main.size());
        writeBytes(f.ledger() + QStringLiteral("-wal"), c.wal);
        const QDir folder = QFileInfo(f.ledger()).absoluteDir();
        for (const QString &old : folder.entryList({ QStringLiteral("*.hasarli-*") }, QDir::Files))
            QFile::remove(folder.filePath(old));

        auto gate = f.makeGate();
        ASSERT_TRUE(open(*gate).isSuccess());
        const QStringList notices = gate->takeNotices();
        const QStringList kept = folder.entryList({ QStringLiteral("*.hasarli-*") }, QDir::Files);
        const int rows = onDatabase(*gate, [](SqliteConnection &c) {
            return c.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt();
        });
        if (c.told) {
            ASSERT_EQ(notices.size(), 1);
            EXPECT_TRUE(notices.first().startsWith(
                QStringLiteral("Defterin son kayıtlarından bazıları okunamadı")));
            ASSERT_EQ(kept.size(), 2) << kept.join(' ').toStdString();
            const QString copy = folder.filePath(
                kept.first().endsWith(QStringLiteral("-wal")) ? kept.last() : kept.first());
            EXPECT_TRUE(notices.first().contains(copy));
            EXPECT_EQ(fileBytes(copy), snapshot.main);
            EXPECT_EQ(fileBytes(copy + QStringLiteral("-wal")), c.wal);
            // The ledger opened up to the damage: the rows before it, not those after.
            EXPECT_GE(rows, 2000);
            EXPECT_LT(rows, 2400);
        } else {
            EXPECT_TRUE(notices.isEmpty()) << notices.join(' ').toStdString();
            EXPECT_TRUE(kept.isEmpty());
            EXPECT_GE(rows, c.wal == snapshot.wal ? 2400 : 2000);
        }
        // Usable: a write goes through and reads back.
        onDatabase(*gate, [](SqliteConnection &c) {
            c.execute(QStringLiteral("INSERT INTO customers VALUES ('yeni', 'Yeni Müşteri')"));
        });
        EXPECT_EQ(onDatabase(*gate,
                      [](SqliteConnection &c) {
                          return c.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt();
                      }),
            rows + 1);
        gate->closeDatabase();
        gate.reset();
        const QDeadlineTimer deadline(30000);
        while (QFileInfo::exists(f.ledger() + QStringLiteral("-wal")) && !deadline.hasExpired())
            QTest::qWait(5);
    }
}

// The opening's check is bounded: a large ledger it cannot read through in the time limit
// counts as sound rather than holding the start-up; given the time, it finds the damage. (The
// walk of a large ledger is taken here by calling any ledger large.)
TEST_F(OpenGateTest, TheOpeningsIntegrityCheckGivesUpWithoutAVerdictAtItsTimeLimit)
{
    const LedgerSnapshot snapshot = snapshotWithWal(f);
    const std::optional<QString> key = f.storedKey();
    ASSERT_TRUE(key);

    restore(f, snapshot, snapshot.main.size());
    {
        auto reader = EncryptedLedgerOpener::openKeyed(f.ledger(), *key, true);
        EXPECT_FALSE(EncryptedLedgerOpener::quickCheckWithin(*reader, 0, 0)) << "cut short";
        EXPECT_TRUE(EncryptedLedgerOpener::quickCheckWithin(*reader, 60000, 0)) << "finished";
        EXPECT_TRUE(EncryptedLedgerOpener::quickCheckWithin(*reader, 0))
            << "a small ledger gets the whole check, whatever the time limit";
    }

    restore(f, snapshot, snapshot.main.size() / 2);
    auto reader = EncryptedLedgerOpener::openKeyed(f.ledger(), *key, true);
    EXPECT_THROW(EncryptedLedgerOpener::quickCheckWithin(*reader, 60000, 0), DbError);
    EXPECT_THROW(EncryptedLedgerOpener::quickCheckWithin(*reader, 0), DbError);
}

namespace {

/// An integrity check the test lets go: it waits for release(), then runs the opening's own
/// check, or reports damage in its place.
struct HeldCheck
{
    std::mutex mutex;
    std::condition_variable changed;
    bool letGo = false;
    bool damage = false;
    std::atomic<bool> started { false };

    void release(bool findDamage)
    {
        {
            std::lock_guard lock(mutex);
            letGo = true;
            damage = findDamage;
        }
        changed.notify_all();
    }
};

IntegrityWatch::Check heldCheck(std::shared_ptr<HeldCheck> held)
{
    return [held](SqliteConnection &reader) {
        held->started = true;
        std::unique_lock lock(held->mutex);
        held->changed.wait(lock, [&] { return held->letGo; });
        if (held->damage)
            throw DbError(SQLITE_CORRUPT, SQLITE_CORRUPT,
                QStringLiteral("database disk image is malformed: Page 7 is never used"));
        lock.unlock();
        EncryptedLedgerOpener::quickCheckWithin(reader, 60000);
    };
}

/// The program's own schema step.
void currentSchema(SqliteConnection &c)
{
    migrateToCurrent(c);
}

/// Waits, with the event loop running, until the condition holds (30 s at most).
bool waitUntil(const std::function<bool()> &condition)
{
    const QDeadlineTimer deadline(30000);
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(2);
    return condition();
}

/// A ledger of the program's schema with one business, closed again (its WAL folded in).
void makeCurrentLedger(OpenFixture &f)
{
    auto gate = f.makeGate(currentSchema);
    ASSERT_TRUE(drive(gate->open(), f.clock).isSuccess());
    gate->database().runSync([](SqliteConnection &c) {
        c.execute(QStringLiteral(
            "INSERT INTO businesses (id, user_id, name) VALUES ('b1', 'u1', 'Toptan')"));
    });
    gate->closeDatabase();
    gate.reset();
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(f.ledger() + QStringLiteral("-wal")); }));
}

/// The watch that gates the commits of the gate's connection; none when there is none.
std::shared_ptr<IntegrityWatch> watchOf(DbOpenGate &gate)
{
    return gate.database().runSync([](SqliteConnection &c) {
        return std::dynamic_pointer_cast<IntegrityWatch>(commitGateOf(c));
    });
}

/// A write of one business through the gate's database thread: the error it met, or empty.
QFuture<QString> writeBusiness(DbOpenGate &gate, const QString &id)
{
    return gate.database().executor().run([id](SqliteConnection &c) {
        try {
            c.execute(QStringLiteral("INSERT INTO businesses (id, user_id, name) VALUES (?, 'u1', "
                                     "'Toptan')"),
                { id });
            return QString();
        } catch (const DbError &e) {
            return QString::fromUtf8(e.what());
        }
    });
}

} // namespace

// The check beside the opening: a ledger at the program's version opens (the opening writes
// nothing) and is read while the check still runs, in a write transaction too as long as it
// changes no row; a write waits for the check, and nothing of it reaches the file before the
// check has passed.
TEST_F(OpenGateTest, AWriteIssuedWhileTheCheckBesideTheOpeningRunsWaitsForIt)
{
    makeCurrentLedger(f);
    const std::optional<QString> key = f.storedKey();
    ASSERT_TRUE(key);
    const QString count = QStringLiteral("SELECT COUNT(*) FROM businesses");
    const auto held = std::make_shared<HeldCheck>();
    // A failed expectation must not leave the check (and with it the ledger's closing) waiting.
    const auto letGo = qScopeGuard([held] { held->release(false); });
    auto gate = f.makeGateCheckingBeside(currentSchema, heldCheck(held));

    ASSERT_TRUE(open(*gate).isSuccess()) << "the opening does not wait for the check";
    ASSERT_TRUE(waitUntil([&] { return held->started.load(); }));
    std::shared_ptr<IntegrityWatch> watch = watchOf(*gate);
    ASSERT_TRUE(watch);
    EXPECT_EQ(watch->verdict(), IntegrityWatch::Verdict::pending);
    EXPECT_EQ(onDatabase(*gate, [&](SqliteConnection &c) { return c.scalar(count).toInt(); }), 1)
        << "reads go on meanwhile";
    QFuture<int> unchanged = gate->database().executor().run([&](SqliteConnection &c) {
        return inTransaction(c, [&] {
            c.execute(QStringLiteral("UPDATE businesses SET name = 'x' WHERE id = 'none'"));
            return c.scalar(count).toInt();
        });
    });
    ASSERT_TRUE(waitUntil([&] { return unchanged.isFinished(); }))
        << "a write transaction that changes no row does not wait";
    EXPECT_EQ(unchanged.result(), 1);
    EXPECT_EQ(watch->verdict(), IntegrityWatch::Verdict::pending);

    QFuture<QString> write = writeBusiness(*gate, QStringLiteral("b2"));
    ASSERT_TRUE(waitUntil([&] { return watch->waitingCommits() == 1; }));
    EXPECT_FALSE(write.isFinished());
    EXPECT_EQ(encryptedScalar(f.ledger(), *key, count).toInt(), 1)
        << "nothing of the waiting write is in the file";

    held->release(false);
    write.waitForFinished();
    EXPECT_EQ(write.result(), QString());
    EXPECT_EQ(watch->verdict(), IntegrityWatch::Verdict::passed);
    EXPECT_EQ(encryptedScalar(f.ledger(), *key, count).toInt(), 2);
    watch.reset();
    gate.reset();
}

// Damage the check beside the opening finds after the opening answered: the waiting write is
// refused, the ledger is closed, the gate names the damaged-ledger kind and tells its listener,
// and the files are exactly as found. The retry then checks before it opens.
TEST_F(OpenGateTest, DamageFoundBesideTheOpeningRefusesTheWaitingWriteAndClosesTheLedger)
{
    makeCurrentLedger(f);
    const std::optional<QString> key = f.storedKey();
    ASSERT_TRUE(key);
    const QString wal = f.ledger() + QStringLiteral("-wal");
    const QString shm = f.ledger() + QStringLiteral("-shm");
    const QByteArray mainBefore = fileBytes(f.ledger());
    ASSERT_FALSE(QFileInfo::exists(wal));
    const auto held = std::make_shared<HeldCheck>();
    const auto letGo = qScopeGuard([held] { held->release(true); });
    // Damage a rebuild from the tables cannot mend (a damaged table); the mended kind has
    // tests of its own.
    auto gate = std::make_unique<DbOpenGate>(DbOpenGate::Environment { f.location, f.vault, f.store,
        &f.clock, currentSchema, true, heldCheck(held), EncryptedLedgerOpener::fullCheckBytes,
        [](const QString &, const QString &) {
            return LedgerRepair::Outcome { false, {}, QStringLiteral("tablo okunamadı") };
        } });
    int told = 0;
    gate->setLateFailureListener([&] { ++told; });

    ASSERT_TRUE(open(*gate).isSuccess());
    std::shared_ptr<IntegrityWatch> watch = watchOf(*gate);
    ASSERT_TRUE(watch);
    QFuture<QString> write = writeBusiness(*gate, QStringLiteral("b2"));
    ASSERT_TRUE(waitUntil([&] { return watch->waitingCommits() == 1; }));
    held->release(true);
    write.waitForFinished();
    EXPECT_FALSE(write.result().isEmpty()) << "the waiting write is refused";

    ASSERT_TRUE(waitUntil([&] { return told > 0; }));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(gate->lastFailureKind(), DefterHatasi::dosyaBozuk);
    EXPECT_FALSE(gate->hasDatabase());
    EXPECT_EQ(watch->verdict(), IntegrityWatch::Verdict::failed);
    // The program's connection closes on its thread; only the watch is left then.
    ASSERT_TRUE(waitUntil([&] { return watch.use_count() == 1; }));
    watch.reset();
    EXPECT_EQ(fileBytes(f.ledger()), mainBefore) << "the damaged file is not written";
    EXPECT_FALSE(QFileInfo::exists(wal)) << "the opening's empty WAL is gone again";
    EXPECT_FALSE(QFileInfo::exists(shm));
    EXPECT_EQ(encryptedScalar(f.ledger(), *key, QStringLiteral("SELECT COUNT(*) FROM businesses"))
                  .toInt(),
        1);

    const Result<> again = open(*gate);
    EXPECT_TRUE(again.isFailure()) << "a retry checks before it opens";
    EXPECT_EQ(gate->lastFailureKind(), DefterHatasi::dosyaBozuk);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(fileBytes(f.ledger()), mainBefore);
}

// A folder or file the program may not write is said as such, once: a retry cannot help until
// its permissions change, so the four attempts are not spent on it. The error view names it.
TEST_F(OpenGateTest, AnUnwritableLedgerIsNamedAndNotRetried)
{
    auto gate = f.makeGate([](SqliteConnection &) {
        throw UnwritableLedgerError(QStringLiteral("/veri"), {},
            QStringLiteral("Defter klasörüne yazılamıyor: /veri (Permission denied); x"));
    });
    const Result<> result = open(*gate);
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(gate->lastFailureKind(), DefterHatasi::acilamadi);
    EXPECT_EQ(gate->lastUnwritable().folder, QStringLiteral("/veri"));
    EXPECT_TRUE(gate->lastUnwritable().file.isEmpty());
    EXPECT_EQ(failedAttemptTimes().size(), 1);

    DatabaseErrorTexts texts;
    EXPECT_EQ(texts.message(QStringLiteral("acilamadi"), QStringLiteral("/veri")),
        QStringLiteral("Defterin klasörüne yazılamıyor: /veri. Bu klasöre yazma izni verilmeden "
                       "defter açılamaz; izni düzeltip Tekrar Dene'ye basın."));
    EXPECT_EQ(texts.message(QStringLiteral("acilamadi"), {}, QStringLiteral("/veri/defter.db")),
        QStringLiteral("Defter dosyasına yazılamıyor: /veri/defter.db. Bu dosyaya yazma izni "
                       "verilmeden defter açılamaz; izni düzeltip Tekrar Dene'ye basın."));
    EXPECT_EQ(texts.message(QStringLiteral("acilamadi")),
        QStringLiteral("Beklenmedik bir sorun oluştu. Birazdan tekrar deneyin."));

    // Another failure of the next attempt names nothing.
    auto other = f.makeGate([](SqliteConnection &) { throw std::runtime_error("disk I/O error"); });
    ASSERT_TRUE(open(*other).isFailure());
    EXPECT_TRUE(other->lastUnwritable().isEmpty());
}

TEST(DefterHatasi, KindsCarryDistinctCodesAndTheirRetryRule)
{
    struct Case
    {
        DefterHatasi kind;
        const char *code;
        bool retried;
    };
    const Case cases[] = {
        { DefterHatasi::anahtarOkunamadi, "DB_KEY_READ_FAILED", true },
        { DefterHatasi::anahtarYok, "DB_KEY_MISSING", false },
        { DefterHatasi::anahtarCozmedi, "DB_DECRYPTION_FAILED", false },
        { DefterHatasi::dosyaBozuk, "DB_CORRUPTED", false },
        { DefterHatasi::acilamadi, "DB_OPEN_FAILED", true },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(supportCode(c.kind), c.code);
        EXPECT_EQ(isRetried(c.kind), c.retried);
        EXPECT_EQ(defterHatasiFromName(kindName(c.kind)), c.kind);
        EXPECT_EQ(toString(c.kind), QStringLiteral("DefterHatasi.") + kindName(c.kind));
    }
    EXPECT_EQ(defterHatasiFromName(QStringLiteral("DB_KEY_MISSING")), std::nullopt);
}

TEST(DefterHatasi, OpenErrorsAreClassifiedByTheirText)
{
    const std::pair<const char *, DefterHatasi> cases[] = {
        { "file is not a database", DefterHatasi::anahtarCozmedi },
        { "File Is Not A Database (SELECT count(*) FROM sqlite_master;)",
            DefterHatasi::anahtarCozmedi },
        { "not a database; looks corrupt", DefterHatasi::anahtarCozmedi },
        { "DATABASE DISK IMAGE is malformed", DefterHatasi::dosyaBozuk },
        { "page 4 corrupted", DefterHatasi::dosyaBozuk },
        { "malformed schema", DefterHatasi::dosyaBozuk },
        { "SQLCipher yüklenmedi: PRAGMA cipher_version boş döndü.", DefterHatasi::acilamadi },
        { "", DefterHatasi::acilamadi },
    };
    for (const auto &[text, kind] : cases)
        EXPECT_EQ(classifyOpenError(QString::fromUtf8(text)), kind) << text;
}
