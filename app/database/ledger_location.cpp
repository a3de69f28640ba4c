/*
 * Decides which ledger file is to be opened, moving an old one into the support folder on the way.
 * Resolving first secures the support folder, then tries the move, and finally looks at which
 * files exist, so its answer rests on the disk and not on whether the move reported success. The
 * move treats the main file as the deciding one: it goes last, and a failure sends the companions
 * back before the error is passed on.
 */
#include "database/ledger_location.h"

#include "database/ledger_files.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <stdexcept>

Q_LOGGING_CATEGORY(kpLedgerLocation, "kp.database")

namespace kp::db {

const QString LedgerLocation::fileName = QStringLiteral("kalvoren_plus.db");

namespace {
QString normalised(const QString &folder)
{
    const QFileInfo info(folder);
    // The canonical form resolves links, so two routes to one folder compare equal. It is empty
    // for a path that does not exist, hence the fallback to the cleaned absolute path.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

/// Moves back the companions that already moved; the error of the failed move is the one
/// reported.
void moveBack(const QStringList &moved, const QString &oldFolder, const QString &newFolder,
    const LedgerLocation::Rename &rename)
{
    for (const QString &name : moved) {
        // Caught per file, so one companion that will not return does not keep the other from
        // being tried.
        try {
            rename(QDir(newFolder).filePath(name), QDir(oldFolder).filePath(name));
        } catch (const std::exception &e) {
            qCDebug(kpLedgerLocation) << "Eski defterin eşlik dosyası geri taşınamadı:" << e.what();
        }
    }
}
} // namespace

LedgerLocation::LedgerLocation(QString supportFolder, QString legacyFolder, Rename rename)
    : m_support(std::move(supportFolder))
    , m_legacy(std::move(legacyFolder))
    , m_rename(std::move(rename))
{ }

LedgerLocation LedgerLocation::standard()
{
    return LedgerLocation(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString LedgerLocation::targetFile() const
{
    return QDir(m_support).filePath(fileName);
}

bool LedgerLocation::moveLegacyDatabase(
    const QString &oldFolder, const QString &newFolder, const Rename &givenRename)
{
    // An empty std::function throws when called, so the default is put in here, once for all the
    // renames below.
    const Rename rename = givenRename ? givenRename : Rename(&LedgerFiles::rename);
    if (normalised(oldFolder) == normalised(newFolder))
        return false;
    const QDir oldDir(oldFolder);
    const QDir newDir(newFolder);
    // Only the main file is tested. A run cut short after moving a companion therefore still
    // counts as due, and the next call carries on, skipping companions that have already left.
    if (!QFileInfo::exists(oldDir.filePath(fileName))
        || QFileInfo::exists(newDir.filePath(fileName)))
        return false;
    LedgerFiles::makePrivateFolder(newFolder);

    QStringList moved;
    for (const QString &suffix : { QStringLiteral("-wal"), QStringLiteral("-shm") }) {
        const QString name = fileName + suffix;
        if (!QFileInfo::exists(oldDir.filePath(name)))
            continue;
        try {
            rename(oldDir.filePath(name), newDir.filePath(name));
        } catch (...) {
            moveBack(moved, oldFolder, newFolder, rename);
            throw;
        }
        // Noted only after its rename succeeded, so moveBack handles just the files that really
        // moved.
        moved << name;
    }
    try {
        rename(oldDir.filePath(fileName), newDir.filePath(fileName));
    } catch (...) {
        moveBack(moved, oldFolder, newFolder, rename);
        throw;
    }
    return true;
}

QString LedgerLocation::resolveDatabaseFile() const
{
    if (m_support.isEmpty())
        throw std::runtime_error("Uygulama destek klasörü bulunamadı");
    // The folder is made before anything else writes into it, so no ledger file ever lies in
    // a folder that other accounts can list; a failure matters only when the ledger belongs
    // there, since an old ledger where it lies still opens.
    std::exception_ptr folderFailure;
    try {
        LedgerFiles::makePrivateFolder(m_support);
    } catch (...) {
        folderFailure = std::current_exception();
    }
    const QString target = targetFile();
    // With no usable support folder the move is not attempted; the old ledger, if any, is picked
    // up below.
    if (!m_legacy.isEmpty() && !folderFailure) {
        try {
            moveLegacyDatabase(m_legacy, m_support, m_rename);
        } catch (const std::exception &e) {
            qCDebug(kpLedgerLocation).noquote()
                << QStringLiteral("Eski defter taşınamadı (%1).").arg(QString::fromUtf8(e.what()));
        }
    }
    const QString old = m_legacy.isEmpty() ? QString() : QDir(m_legacy).filePath(fileName);
    // A ledger at the target wins over an old one. When neither exists, the target is returned as
    // the place for a new ledger.
    if (!old.isEmpty() && !QFileInfo::exists(target) && QFileInfo::exists(old))
        return old;
    if (folderFailure)
        std::rethrow_exception(folderFailure);
    return target;
}

} // namespace kp::db
