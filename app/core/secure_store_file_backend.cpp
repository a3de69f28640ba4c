/*
 * Maps each key to one file and passes its value through the protector on the way in and out.
 * Reading and writing must derive the same file name and the same entropy from a key, or a stored
 * value can no longer be found or opened. Between calls only the folder and the protector are
 * kept, so each call looks at the disk afresh.
 */
#include "core/secure_store_file_backend.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <stdexcept>

namespace kp {

namespace {
const QString suffix = QStringLiteral(".muhurlu");
constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;

QByteArray entropyFor(const QString &key)
{
    // Part of what existing values were sealed with: a changed prefix leaves files that no longer
    // open.
    return QByteArrayLiteral("kalvoren-guvenli-depo\n") + key.toUtf8();
}

[[noreturn]] void fail(const QString &what, const QString &path)
{
    throw std::runtime_error((what + QStringLiteral(": ") + path).toStdString());
}
} // namespace

SecureStoreFileBackend::SecureStoreFileBackend(
    QString folder, std::shared_ptr<DataProtector> protector)
    : m_folder(std::move(folder))
    , m_protector(std::move(protector))
{ }

QString SecureStoreFileBackend::fileFor(const QString &key) const
{
    // The key "ab" becomes "6162.muhurlu".
    return QDir(m_folder).filePath(QString::fromLatin1(key.toUtf8().toHex()) + suffix);
}

void SecureStoreFileBackend::ensureFolder() const
{
    if (!QDir().mkpath(m_folder))
        fail(QStringLiteral("Güvenli depo klasörü oluşturulamadı"), m_folder);
    // The owner needs the execute bit to enter the folder. This runs on every write, so an
    // existing folder is set again too.
    QFile::setPermissions(m_folder, ownerOnly | QFile::ExeOwner);
}

std::optional<QString> SecureStoreFileBackend::read(const QString &key)
{
    QFile file(fileFor(key));
    // Tested before opening, because a missing file means no value and a failed open means an
    // error.
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Güvenli depo dosyası okunamadı"), file.fileName());
    const QByteArray plain = m_protector->unprotect(file.readAll(), entropyFor(key));
    return QString::fromUtf8(plain);
}

void SecureStoreFileBackend::write(const QString &key, const QString &value)
{
    ensureFolder();
    const QByteArray sealed = m_protector->protect(value.toUtf8(), entropyFor(key));
    QSaveFile file(fileFor(key));
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Güvenli depo dosyası yazılamadı"), file.fileName());
    // Set before the first byte is written, so the sealed value does not land in a file with wider
    // permissions.
    file.setPermissions(ownerOnly);
    // A short write skips commit(), and the old file then stays as it was.
    if (file.write(sealed) != sealed.size() || !file.commit())
        fail(QStringLiteral("Güvenli depo dosyası yazılamadı"), file.fileName());
}

void SecureStoreFileBackend::remove(const QString &key)
{
    QFile file(fileFor(key));
    // QFile::remove() fails on a missing file, which must count as success here.
    if (file.exists() && !file.remove())
        fail(QStringLiteral("Güvenli depo dosyası silinemedi"), file.fileName());
}

QStringList SecureStoreFileBackend::keys()
{
    QStringList keys;
    const QStringList files
        = QDir(m_folder).entryList({ QLatin1Char('*') + suffix }, QDir::Files, QDir::Name);
    // Undoes fileFor: "6162.muhurlu" loses its eight-character suffix, and "6162" decodes to "ab".
    for (const QString &name : files)
        keys << QString::fromUtf8(QByteArray::fromHex(name.chopped(suffix.size()).toLatin1()));
    return keys;
}

} // namespace kp
