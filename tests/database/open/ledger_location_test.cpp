/*
 * Tests which ledger file is used when an old one may still lie in the documents folder.
 * resolveDatabaseFile moves the old file with its "-wal" and "-shm" into the support folder when
 * it can, and answers the path to use; moveLegacyDatabase is also called directly for the cases it
 * must refuse. The files hold short plain texts, since only their places and bytes matter here.
 */
#include "open_fixture.h"

#include "database/ledger_files.h"
#include "database/ledger_location.h"

#include <QFileInfo>

using namespace kp::db;
using namespace kp::test;

namespace {

class LedgerLocationTest : public ::testing::Test
{
protected:
    // Must stay declared first: the two folder paths below are initialised from it.
    TempDir dir;
    QString support = dir.file(QStringLiteral("destek"));
    QString documents = dir.file(QStringLiteral("belgeler"));
    QString in(const QString &folder, const QString &suffix = {}) const
    {
        return QDir(folder).filePath(LedgerLocation::fileName + suffix);
    }
    void makeOldLedgerWithCompanions()
    {
        writeBytes(in(documents), QByteArray("ana"));
        writeBytes(in(documents, QStringLiteral("-wal")), QByteArray("wal"));
        writeBytes(in(documents, QStringLiteral("-shm")), QByteArray("shm"));
    }
};

} // namespace

TEST_F(LedgerLocationTest, OldLedgerMovesWithItsCompanionsIntoTheSupportFolder)
{
    makeOldLedgerWithCompanions();
    const LedgerLocation location(support, documents);
    EXPECT_EQ(location.resolveDatabaseFile(), in(support));
    for (const QString &suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") }) {
        EXPECT_FALSE(QFileInfo::exists(in(documents, suffix))) << suffix.toStdString();
        EXPECT_TRUE(QFileInfo::exists(in(support, suffix))) << suffix.toStdString();
    }
    // The bytes show that the old log itself arrived, not an empty file of the same name.
    EXPECT_EQ(fileBytes(in(support, QStringLiteral("-wal"))), "wal");
}

TEST_F(LedgerLocationTest, NothingMovesWhenThereIsNothingToMoveOrTheNewLedgerExists)
{
    EXPECT_FALSE(LedgerLocation::moveLegacyDatabase(documents, support)); // no old ledger
    makeOldLedgerWithCompanions();
    // The "/." spells the same folder differently, so source and target are one place although the
    // strings differ.
    EXPECT_FALSE(LedgerLocation::moveLegacyDatabase(documents, documents + QStringLiteral("/.")));
    writeBytes(in(support), QByteArray("yeni"));
    EXPECT_FALSE(LedgerLocation::moveLegacyDatabase(documents, support));
    EXPECT_EQ(fileBytes(in(support)), "yeni");
    EXPECT_EQ(LedgerLocation(support, documents).resolveDatabaseFile(), in(support));
    // The old log stays with its own main file; beside the new ledger it would belong to another
    // database.
    EXPECT_TRUE(QFileInfo::exists(in(documents, QStringLiteral("-wal"))));
}

TEST_F(LedgerLocationTest, FailedMainMoveBringsTheCompanionsBackAndUsesTheOldLedger)
{
    makeOldLedgerWithCompanions();
    int failures = 1;
    const LedgerLocation location(support, documents, [&](const QString &from, const QString &to) {
        // Only the main file uses up the count: its first move sees 1 > 0 and throws, leaving 0,
        // so the second move goes through. Companions stop at the name comparison and are really
        // renamed.
        if (from == in(documents) && failures-- > 0)
            throw std::runtime_error("dosya kullanımda");
        LedgerFiles::rename(from, to);
    });
    // The main file is held: it is used where it lies, with its uncheckpointed rows beside it.
    EXPECT_EQ(location.resolveDatabaseFile(), in(documents));
    for (const QString &suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") }) {
        EXPECT_TRUE(QFileInfo::exists(in(documents, suffix))) << suffix.toStdString();
        EXPECT_FALSE(QFileInfo::exists(in(support, suffix))) << suffix.toStdString();
    }
    // The next opening moves it.
    EXPECT_EQ(location.resolveDatabaseFile(), in(support));
    EXPECT_FALSE(QFileInfo::exists(in(documents)));
}

TEST_F(LedgerLocationTest, NoSupportFolderIsAnError)
{
    EXPECT_THROW(LedgerLocation(QString(), documents).resolveDatabaseFile(), std::runtime_error);
}
