#pragma once

// The file operations of the key vault, behind an interface so tests can make a file "held by
// another program" and watch the retries. Every failure throws KeyVaultError(FileSystem).

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kp::db {

class KeyVaultFiles
{
public:
    virtual ~KeyVaultFiles() = default;
    virtual bool exists(const QString &path) const;
    /// Creates the folder with its missing parents, readable by the user only.
    virtual void makeFolder(const QString &path);
    virtual QByteArray readAll(const QString &path);
    /// Writes (replacing) the file and flushes it to the disk before returning.
    virtual void writeFlushed(const QString &path, const QByteArray &bytes);
    /// Renames from over to, replacing an existing target in one step.
    virtual void rename(const QString &from, const QString &to);
    /// Copies from over to, replacing an existing target.
    virtual void copy(const QString &from, const QString &to);
    virtual void remove(const QString &path);
    /// The names of the files in the folder (none when it cannot be read).
    virtual QStringList fileNames(const QString &folder) const;

    /// The real file system.
    static KeyVaultFiles &real();
};

} // namespace kp::db
