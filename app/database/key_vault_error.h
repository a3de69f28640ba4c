#pragma once

// Errors of the key vault. Their texts name files and error kinds, never a key.

#include <QString>

#include <stdexcept>

namespace kp::db {

class KeyVaultError : public std::runtime_error
{
public:
    enum class Kind {
        FileSystem, ///< reading, writing or renaming a vault file failed (retried)
        InvalidState, ///< a copy holds no usable key, or a write did not read back
        Protection, ///< the platform's data protection refused
        Encoding, ///< unprotected bytes are not strict UTF-8
    };

    KeyVaultError(Kind kind, const QString &message, const QString &path = {})
        : std::runtime_error(message.toStdString())
        , m_kind(kind)
        , m_path(path)
    { }
    Kind kind() const { return m_kind; }
    /// The vault file the error is about, when there is one.
    const QString &path() const { return m_path; }
    QString message() const { return QString::fromUtf8(what()); }
    /// The error's type name as reports show it, e.g. "FileSystemException".
    QString typeName() const;

private:
    Kind m_kind;
    QString m_path;
};

inline QString KeyVaultError::typeName() const
{
    switch (m_kind) {
    case Kind::FileSystem:
        return QStringLiteral("FileSystemException");
    case Kind::InvalidState:
        return QStringLiteral("StateError");
    case Kind::Protection:
        return QStringLiteral("OSError");
    case Kind::Encoding:
        return QStringLiteral("FormatException");
    }
    return QStringLiteral("Exception");
}

} // namespace kp::db
