#include "open_fixture.h"

#include "database/database_key.h"
#include "database/encrypted_ledger_opener.h"
#include "database/ledger_files.h"
#include "database/plain_ledger_encryption.h"

#include <QFileInfo>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kp;
using namespace kp::db;
using namespace kp::test;

namespace {

/// The permission bits of the path (its mode & 0777), or -1 when it does not exist.
int modeOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

const QStringList ledgerSuffixes = { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") };

class LedgerPrivacyTest : public ::testing::Test
{
protected:
    OpenFixture f;
    LogCapture logs { f.clock };

    /// Opens through the gate, writes one row (so the journal files exist) and leaves it open.
    std::unique_ptr<DbOpenGate> openAndWrite()
    {
        auto gate = f.makeGate();
        const Result<> result = drive(gate->open(), f.clock);
        EXPECT_TRUE(result.isSuccess()) << result.toString().toStdString();
        if (result.isSuccess())
            gate->database().runSync([](SqliteConnection &c) {
                c.execute(QStringLiteral("INSERT INTO customers VALUES (?, 'Ayşe')"),
                    { DatabaseKey::generate() });
            });
        return gate;
    }
    /// Closes the ledger and waits until its connection is gone (the last close removes the
    /// "-wal"), so the test never changes files under a connection that still uses them.
    void close(std::unique_ptr<DbOpenGate> gate)
    {
        gate->closeDatabase();
        gate.reset();
        const QDeadlineTimer deadline(30000);
        while (QFileInfo::exists(f.ledger() + QStringLiteral("-wal")) && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
        ASSERT_FALSE(QFileInfo::exists(f.ledger() + QStringLiteral("-wal")));
    }
};

} // namespace

TEST_F(LedgerPrivacyTest, AFreshLedgerAndItsJournalFilesAreTheUsersOnly)
{
    // The fixture made the support folder with the usual 0755; the opening tightens it.
    ::chmod(QFile::encodeName(f.location.supportFolder()).constData(), 0755);
    auto gate = openAndWrite();
    EXPECT_EQ(modeOf(f.location.supportFolder()), 0700);
    for (const QString &suffix : ledgerSuffixes)
        EXPECT_EQ(modeOf(f.ledger() + suffix), 0600) << suffix.toStdString();
    close(std::move(gate));
}

TEST_F(LedgerPrivacyTest, AMissingSupportFolderIsMadeForTheUserOnly)
{
    const LedgerLocation location(f.dir.file(QStringLiteral("yeni/destek")));
    EXPECT_EQ(location.resolveDatabaseFile(), location.targetFile());
    EXPECT_EQ(modeOf(location.supportFolder()), 0700);
}

TEST_F(LedgerPrivacyTest, AWorldReadableLedgerOfAnEarlierReleaseIsTightenedAtOpening)
{
    close(openAndWrite());
    // An earlier release left everything readable, with journal files of an unclean end.
    writeBytes(f.ledger() + QStringLiteral("-wal"), {});
    writeBytes(f.ledger() + QStringLiteral("-shm"), {});
    for (const QString &suffix : ledgerSuffixes)
        ::chmod(QFile::encodeName(f.ledger() + suffix).constData(), 0644);
    ::chmod(QFile::encodeName(f.location.supportFolder()).constData(), 0755);

    auto gate = openAndWrite();
    EXPECT_EQ(modeOf(f.location.supportFolder()), 0700);
    for (const QString &suffix : ledgerSuffixes)
        EXPECT_EQ(modeOf(f.ledger() + suffix), 0600) << suffix.toStdString();
    close(std::move(gate));
}

TEST_F(LedgerPrivacyTest, APlainLedgerIsEncryptedIntoAFileOfTheUsersOnly)
{
    makePlainLedger(f.ledger(), 3);
    ::chmod(QFile::encodeName(f.ledger()).constData(), 0644);
    const QString key = DatabaseKey::generate();
    // The encrypted copy is watched while it is built: it is never readable by others.
    PlainLedgerEncryption::RowCounts counts;
    ASSERT_NO_THROW(counts = PlainLedgerEncryption::exportToEncryptedCopy(f.ledger(), key));
    EXPECT_EQ(modeOf(PlainLedgerEncryption::encryptedTempPath(f.ledger())), 0600);
    LedgerFiles::removeIfExists(PlainLedgerEncryption::encryptedTempPath(f.ledger()));

    PlainLedgerEncryption::encryptPlainDatabase(f.ledger(), key);
    EXPECT_FALSE(startsWithSqliteHeader(f.ledger()));
    EXPECT_EQ(modeOf(f.ledger()), 0600);
}

namespace {

/// Opens the ledger of the folder in a child process in which `path` (the folder, or the
/// ledger file) cannot be written, and answers what the opening said: "OPENED", "ERROR <text>",
/// "UNWRITABLE <folder>|<file>|<text>" for an UnwritableLedgerError, or "SKIP …". As root the
/// path is made read-only by a read-only bind mount in a mount namespace of the child's own
/// (root ignores permission bits); otherwise by its permissions.
QByteArray openWhereUnwritable(const QString &path, const QString &folder, const QString &key)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "SKIP pipe";
    const pid_t child = ::fork();
    if (child < 0)
        return "SKIP fork";
    if (child == 0) {
        ::close(pipeEnds[0]);
        auto answer = [&](const QByteArray &text) {
            [[maybe_unused]] const auto written = ::write(pipeEnds[1], text.data(), text.size());
            ::_exit(0);
        };
        const QByteArray target = QFile::encodeName(path);
        if (::geteuid() == 0) {
            if (::unshare(CLONE_NEWNS) != 0
                || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount(target.constData(), target.constData(), nullptr, MS_BIND, nullptr) != 0
                || ::mount(nullptr, target.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                       nullptr)
                    != 0)
                answer("SKIP no mount namespace");
        } else if (::chmod(target.constData(), QFileInfo(path).isDir() ? 0500 : 0400) != 0) {
            answer("SKIP chmod");
        }
        try {
            EncryptedLedgerOpener::open(LedgerLocation(folder), key, standInSchema);
            answer("OPENED");
        } catch (const UnwritableLedgerError &e) {
            answer(QByteArray("UNWRITABLE ") + QFile::encodeName(e.folder()) + '|'
                + QFile::encodeName(e.file()) + '|' + e.what());
        } catch (const std::exception &e) {
            answer(QByteArray("ERROR ") + e.what());
        }
    }
    ::close(pipeEnds[1]);
    QByteArray answer;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, n);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod(QFile::encodeName(path).constData(), QFileInfo(path).isDir() ? 0700 : 0600);
    return answer;
}

} // namespace

// A data folder on a read-only disk (or one the user may no longer write) once failed with
// "Dosya silinemedi: …sifreli.tmp", a file that was never there, and then with "Beklenmedik
// bir sorun oluştu". The opening now skips missing leftovers and fails on the real cause: the
// folder, or the ledger file itself, cannot be written.
TEST_F(LedgerPrivacyTest, AReadOnlyFolderOrLedgerFileReportsTheRealCauseAndNoMissingFile)
{
    const QString key = DatabaseKey::generate();
    {
        auto connection = EncryptedLedgerOpener::open(
            LedgerLocation(f.location.supportFolder()), key, standInSchema);
    }
    for (const QString &suffix : { QStringLiteral("-wal"), QStringLiteral("-shm") })
        LedgerFiles::removeIfExists(f.ledger() + suffix);
    const QString folder = f.location.supportFolder();

    // The ledger with writes still in its log, as a program that ended without checkpointing
    // leaves it: SQLite would open such a read-only file for reading without a word.
    QByteArray withLog;
    {
        auto connection = EncryptedLedgerOpener::open(
            LedgerLocation(f.location.supportFolder()), key, standInSchema);
        connection->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        connection->execute(QStringLiteral("INSERT INTO customers VALUES ('c9', 'Ayşe')"));
        withLog = fileBytes(f.ledger() + QStringLiteral("-wal"));
    }
    ASSERT_FALSE(withLog.isEmpty());
    for (const QString &suffix : { QStringLiteral("-wal"), QStringLiteral("-shm") })
        LedgerFiles::removeIfExists(f.ledger() + suffix);

    for (const int place : { 0, 1, 2 }) {
        const bool wholeFolder = place == 0;
        SCOPED_TRACE(place == 0 ? "read-only folder"
                : place == 1    ? "read-only ledger file"
                                : "read-only ledger file beside its log");
        if (place == 2)
            writeBytes(f.ledger() + QStringLiteral("-wal"), withLog);
        const QByteArray mainBefore = fileBytes(f.ledger());
        const QByteArray answer
            = openWhereUnwritable(wholeFolder ? folder : f.ledger(), folder, key);
        // Nothing was written: the files are as found.
        EXPECT_EQ(fileBytes(f.ledger()), mainBefore);
        if (place == 2) {
            EXPECT_EQ(fileBytes(f.ledger() + QStringLiteral("-wal")), withLog);
        }
        if (answer.startsWith("SKIP"))
            GTEST_SKIP() << answer.toStdString();

        ASSERT_TRUE(answer.startsWith("UNWRITABLE ")) << answer.toStdString();
        const QStringList parts = QString::fromUtf8(answer.mid(11)).split(QLatin1Char('|'));
        ASSERT_EQ(parts.size(), 3) << answer.toStdString();
        const QString &error = parts[2];
        EXPECT_FALSE(error.contains(QStringLiteral(".sifreli.tmp"))) << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral(".duz.yedek"))) << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("silinemedi"))) << error.toStdString();
        if (wholeFolder) {
            EXPECT_EQ(parts[0], folder);
            EXPECT_TRUE(parts[1].isEmpty());
            EXPECT_TRUE(error.startsWith(QStringLiteral("Defter klasörüne yazılamıyor: ") + folder))
                << error.toStdString();
        } else {
            EXPECT_TRUE(parts[0].isEmpty());
            EXPECT_EQ(parts[1], f.ledger());
            EXPECT_TRUE(
                error.startsWith(QStringLiteral("Defter dosyasına yazılamıyor: ") + f.ledger()))
                << error.toStdString();
        }
        if (::geteuid() == 0) {
            EXPECT_TRUE(error.contains(QStringLiteral("Read-only file system")))
                << error.toStdString();
        }
        for (const QString &suffix : { QStringLiteral("-wal"), QStringLiteral("-shm") })
            LedgerFiles::removeIfExists(f.ledger() + suffix);
    }
}
