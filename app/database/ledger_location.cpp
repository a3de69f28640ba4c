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
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

/// Moves back the companions that already moved; the error of the failed move is the one
/// reported.
void moveBack(const QStringList &moved, const QString &oldFolder, const QString &newFolder,
    const LedgerLocation::Rename &rename)
{
    for (const QString &name : moved) {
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
    const Rename rename = givenRename ? givenRename : Rename(&LedgerFiles::rename);
    if (normalised(oldFolder) == normalised(newFolder))
        return false;
    const QDir oldDir(oldFolder);
    const QDir newDir(newFolder);
    if (!QFileInfo::exists(oldDir.filePath(fileName))
        || QFileInfo::exists(newDir.filePath(fileName)))
        return false;
    if (!QDir().mkpath(newFolder))
        throw std::runtime_error("Yeni defter klasörü oluşturulamadı: " + newFolder.toStdString());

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
    const QString target = targetFile();
    if (m_legacy.isEmpty())
        return target;
    try {
        moveLegacyDatabase(m_legacy, m_support, m_rename);
    } catch (const std::exception &e) {
        qCDebug(kpLedgerLocation).noquote()
            << QStringLiteral("Eski defter taşınamadı (%1).").arg(QString::fromUtf8(e.what()));
    }
    const QString old = QDir(m_legacy).filePath(fileName);
    if (!QFileInfo::exists(target) && QFileInfo::exists(old))
        return old;
    return target;
}

} // namespace kp::db
