#include "ui/file_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kp {

namespace {

/// The desktop's folder of the kind when it exists, else the home folder.
QUrl existingOrHome(QStandardPaths::StandardLocation kind)
{
    const QString folder = QStandardPaths::writableLocation(kind);
    const bool usable = !folder.isEmpty() && QFileInfo(folder).isDir();
    return QUrl::fromLocalFile(usable ? folder : QDir::homePath());
}

} // namespace

QUrl FileFolders::pictures()
{
    return existingOrHome(QStandardPaths::PicturesLocation);
}

QUrl FileFolders::documents()
{
    return existingOrHome(QStandardPaths::DocumentsLocation);
}

} // namespace kp
