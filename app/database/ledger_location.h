#pragma once

// Where the ledger lies: "kalvoren_plus.db" in the per-user application-support folder, moved
// there once out of the documents folder where older releases kept it. SQLite's companion
// files are the same name with "-wal" and "-shm".

#include <QString>

#include <functional>

namespace kp::db {

class LedgerLocation
{
public:
    static const QString fileName; // "kalvoren_plus.db"

    /// Renames a file over another; throws std::runtime_error on failure.
    using Rename = std::function<void(const QString &from, const QString &to)>;

    /// The support folder the ledger belongs in, and the old folder it may still lie in (empty
    /// when there is none). The rename is the file system's unless a test gives its own.
    LedgerLocation(QString supportFolder, QString legacyFolder = {}, Rename rename = {});
    /// The platform's folders: the application-support folder and the documents folder
    /// (either empty when the platform names none).
    static LedgerLocation standard();

    const QString &supportFolder() const { return m_support; }
    const QString &legacyFolder() const { return m_legacy; }
    /// The ledger's place in the support folder.
    QString targetFile() const;

    /// The ledger file to open: the support folder's, after making that folder readable by the
    /// user only (an existing one is tightened) and moving an old ledger there. When
    /// the move fails and the old ledger is the only one, the old file is used where it lies
    /// (and the move is tried again at the next opening); a failed move is only traced.
    /// Throws std::runtime_error when there is no support folder, or when it cannot be made
    /// and no old ledger lies elsewhere.
    QString resolveDatabaseFile() const;

    /// Moves the ledger with its "-wal" and "-shm" files from the old folder to the new one;
    /// false when there was nothing to move (same folder, no old ledger, or a ledger already
    /// in the new folder, which is never overwritten); a missing new folder is made readable by
    /// the user only. The companions move first and the main
    /// file last; when the main file cannot move, the companions are moved back, so the old
    /// ledger keeps its uncheckpointed rows. Throws std::runtime_error on a file-system error.
    static bool moveLegacyDatabase(
        const QString &oldFolder, const QString &newFolder, const Rename &rename = {});

private:
    QString m_support;
    QString m_legacy;
    Rename m_rename;
};

} // namespace kp::db
