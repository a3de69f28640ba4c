#include "core/file_names.h"

#include <QDir>
#include <QFileInfo>

namespace kp {

QString fileExtension(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : name.mid(dot + 1);
}

QString uniqueFileName(const QString &folder, const QString &fileName)
{
    const QDir dir(folder);
    QString candidate = dir.filePath(fileName);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    const QString extension = dot < 0 ? QString() : fileName.mid(dot);
    for (int counter = 2; QFileInfo::exists(candidate); ++counter)
        candidate = dir.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(counter).arg(extension));
    return candidate;
}

} // namespace kp
