/*
 * Wraps single file-system steps so that a failure becomes a std::runtime_error carrying the path
 * and the system's reason. Moves, copies and deletes use the error-code forms of std::filesystem
 * and throw through one helper, while the permission steps on existing files and folders drop
 * their errors on purpose. The rest answers questions about a ledger's files: whether one holds
 * data, which name is free for a kept copy, and which side files a reader left behind.
 */
#include "database/ledger_files.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <stdexcept>

namespace kp::db {

namespace {
std::filesystem::path fsPath(const QString &path)
{
    // Passing UTF-16 leaves the conversion to the platform's own path encoding to std::filesystem,
    // so Turkish letters in folder names survive.
    return std::filesystem::path(path.toStdU16String());
}

[[noreturn]] void fail(const char *what, const QString &path, const std::error_code &error)
{
    throw std::runtime_error(
        std::string(what) + ": " + path.toStdString() + " (" + error.message() + ")");
}
} // namespace

void LedgerFiles::rename(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(fsPath(from), fsPath(to), error);
    if (error)
        fail("Dosya taşınamadı", from, error);
}

void LedgerFiles::copy(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::copy_file(
        fsPath(from), fsPath(to), std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        fail("Dosya kopyalanamadı", from, error);
}

void LedgerFiles::removeIfExists(const QString &path)
{
    // Some file systems refuse even the delete of a missing file (a read-only mount answers
    // "read-only" before it looks the name up); a missing file is no failure of the caller.
    std::error_code error;
    // Looks at the link itself, so a dangling link counts as present and is deleted. The type is
    // tested before the error because a missing file may set both.
    const auto status = std::filesystem::symlink_status(fsPath(path), error);
    if (status.type() == std::filesystem::file_type::not_found)
        return;
    if (error)
        fail("Dosya silinemedi", path, error);
    std::filesystem::remove(fsPath(path), error);
    if (error)
        fail("Dosya silinemedi", path, error);
}

void LedgerFiles::makePrivateFolder(const QString &path)
{
    namespace fs = std::filesystem;
    const fs::path folder = fsPath(path);
    std::error_code error;
    // An error here is ignored: whatever the reason the folder was not seen, the creation below
    // decides.
    if (!fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
        if (error)
            fail("Klasör oluşturulamadı", path, error);
    }
    // Best effort for an existing folder: one on a read-only disk still opens for reading.
    const fs::perms now = fs::status(folder, error).permissions();
    // Touches the folder only when a group or other bit is set: 0755 becomes 0700, while 0700 is
    // left alone.
    if (!error && (now & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
}

void LedgerFiles::createPrivateFile(const QString &path)
{
    if (QFileInfo::exists(path))
        return;
    QFile file(path);
    // NewOnly refuses a file that appeared since the check above; the second check accepts that
    // case, as the file the caller wanted now exists.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)
        && !QFileInfo::exists(path))
        throw std::runtime_error("Dosya oluşturulamadı: " + path.toStdString() + " ("
            + file.errorString().toStdString() + ")");
}

void LedgerFiles::restrictToOwner(const QString &path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(fsPath(path), error);
    if (error || !fs::is_regular_file(status))
        return;
    // For example 0644 becomes 0600; a file already closed to others is not written to.
    if ((status.permissions() & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
        fs::permissions(fsPath(path), fs::perms::owner_read | fs::perms::owner_write,
            fs::perm_options::replace, error);
}

bool LedgerFiles::hasData(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() && info.size() > 0;
}

QString LedgerFiles::keptName(const QString &file, const QString &what)
{
    const QString stem = file + QLatin1Char('.') + what + QLatin1Char('-')
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = stem;
    // The first name has no number, so a second file kept within the same second ends in "-2" and
    // a third in "-3".
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-wal"));
         ++n)
        name = stem + QLatin1Char('-') + QString::number(n);
    return name;
}

void LedgerFiles::removeSideFilesOfReader(const QString &file, bool hadWal, bool hadShm)
{
    const QString wal = file + QStringLiteral("-wal");
    // A log with bytes in it stays, whoever made it, since it may hold rows not yet in the main
    // file. A missing log also has size 0, and removing it does nothing.
    if (!hadWal && QFileInfo(wal).size() == 0)
        QFile::remove(wal);
    if (!hadShm)
        QFile::remove(file + QStringLiteral("-shm"));
}
} // namespace kp::db
