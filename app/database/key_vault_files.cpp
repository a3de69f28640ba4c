/*
 * Carries out the vault's file steps on the real file system and reports the failures it detects
 * as KeyVaultError of kind FileSystem. Folder creation, rename and copy are handed to LedgerFiles,
 * whose exceptions are caught and rethrown in the vault's type with their text kept; the other
 * steps use Qt's file classes and the local fail helper. The class holds no state, so one shared
 * instance can serve all callers.
 */
#include "database/key_vault_files.h"

#include "database/key_vault_error.h"
#include "database/ledger_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace kp::db {

namespace {
[[noreturn]] void fail(const QString &what, const QString &path, const QString &detail = {})
{
    QString message = what + QStringLiteral(": ") + path;
    if (!detail.isEmpty())
        message += QStringLiteral(" (") + detail + QLatin1Char(')');
    throw KeyVaultError(KeyVaultError::Kind::FileSystem, message, path);
}
} // namespace

bool KeyVaultFiles::exists(const QString &path) const
{
    return QFileInfo::exists(path);
}

void KeyVaultFiles::makeFolder(const QString &path)
{
    try {
        LedgerFiles::makePrivateFolder(path);
    } catch (const std::exception &e) {
        throw KeyVaultError(KeyVaultError::Kind::FileSystem, QString::fromUtf8(e.what()), path);
    }
}

QByteArray KeyVaultFiles::readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Dosya okunamadı"), path, file.errorString());
    return file.readAll();
}

void KeyVaultFiles::writeFlushed(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("Dosya yazılamadı"), path, file.errorString());
    // Narrowed while the file is still empty, before any of the content is in it.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // A short write counts as a failure. The flush must precede fsync, which can only push out
    // what has already left Qt's buffer.
    bool ok = file.write(bytes) == bytes.size() && file.flush();
#ifdef Q_OS_UNIX
    ok = ok && ::fsync(file.handle()) == 0;
#endif
    if (!ok)
        fail(QStringLiteral("Dosya yazılamadı"), path, file.errorString());
}

void KeyVaultFiles::rename(const QString &from, const QString &to)
{
    try {
        LedgerFiles::rename(from, to);
    } catch (const std::exception &e) {
        // The path attached is the source, even when the trouble lay with the target.
        throw KeyVaultError(KeyVaultError::Kind::FileSystem, QString::fromUtf8(e.what()), from);
    }
}

void KeyVaultFiles::copy(const QString &from, const QString &to)
{
    try {
        LedgerFiles::copy(from, to);
    } catch (const std::exception &e) {
        throw KeyVaultError(KeyVaultError::Kind::FileSystem, QString::fromUtf8(e.what()), from);
    }
}

void KeyVaultFiles::remove(const QString &path)
{
    // A missing file counts as already removed; only a refused delete throws.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        fail(QStringLiteral("Dosya silinemedi"), path);
}

QStringList KeyVaultFiles::fileNames(const QString &folder) const
{
    // Hidden and system entries are asked for explicitly, as Qt would otherwise leave dot files
    // out of the list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

KeyVaultFiles &KeyVaultFiles::real()
{
    static KeyVaultFiles files;
    return files;
}

} // namespace kp::db
