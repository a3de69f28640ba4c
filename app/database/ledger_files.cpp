#include "database/ledger_files.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <stdexcept>

namespace kp::db {

namespace {
std::filesystem::path fsPath(const QString &path)
{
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
    std::error_code error;
    std::filesystem::remove(fsPath(path), error);
    if (error)
        fail("Dosya silinemedi", path, error);
}

bool LedgerFiles::hasData(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() && info.size() > 0;
}

} // namespace kp::db
