/*
 * Saves bytes as a new file in the saver's folder, shows the file in the file manager and tells
 * the user where it went. saveToDesktopAndReveal() calls writeNewFile() first and goes on only
 * when that succeeded. Failures come back as a Result for the caller to show. The reveal step is a
 * replaceable function, and the shared saver can be replaced through setInstance().
 */
#include "ui/desktop_file_saver.h"

#include "core/translation_service.h"
#include "ui/snack_bars.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace kp {

namespace {

QString numberedName(const QString &fileName, int n)
{
    // Numbers below 2 keep the plain name, so the first copy has no suffix and the second one gets
    // " (2)".
    if (n < 2)
        return fileName;
    const int dot = fileName.lastIndexOf(u'.');
    // A leading dot is a hidden file's name, not an extension.
    if (dot <= 0)
        return fileName + QStringLiteral(" (%1)").arg(n);
    // The number goes before the last dot: "rapor.pdf" with 2 gives "rapor (2).pdf", and
    // "a.tar.gz" gives "a.tar (2).gz".
    return fileName.left(dot) + QStringLiteral(" (%1)").arg(n) + fileName.mid(dot);
}

AppFailure writeFailure(const QString &reason)
{
    return AppFailure(reason, QStringLiteral("desktop_write_failed"));
}

} // namespace

DesktopFileSaver::DesktopFileSaver(QString folder, Reveal reveal)
    : m_folder(std::move(folder))
    , m_reveal(reveal ? std::move(reveal) : Reveal(&revealInFileManager))
{ }

namespace {
std::shared_ptr<DesktopFileSaver> &sharedSaver()
{
    static std::shared_ptr<DesktopFileSaver> saver;
    return saver;
}
} // namespace

std::shared_ptr<DesktopFileSaver> DesktopFileSaver::instance()
{
    // Created on first use. After setInstance() with null, the next call builds a default saver
    // again.
    if (!sharedSaver())
        sharedSaver() = std::make_shared<DesktopFileSaver>();
    return sharedSaver();
}

void DesktopFileSaver::setInstance(std::shared_ptr<DesktopFileSaver> saver)
{
    sharedSaver() = std::move(saver);
}

QString DesktopFileSaver::desktopFolderPath()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty())
        return desktop;
    // Used when the platform names no desktop folder. It may not exist yet; writeNewFile() creates
    // the folder it writes to.
    return QDir(QDir::homePath()).filePath(QStringLiteral("Desktop"));
}

QString DesktopFileSaver::safeFileNamePart(const QString &text)
{
    static const QString turkish = QStringLiteral("ğüşıöçĞÜŞİÖÇ");
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        // Letters outside ASCII pass only through the Turkish list, so "é" is dropped while "ş"
        // stays.
        const bool asciiWord = c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_');
        if (asciiWord || c.isSpace() || c == u'-' || turkish.contains(c))
            kept.append(c);
    }
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return kept.trimmed().replace(spaces, QStringLiteral("_"));
}

Result<QString> DesktopFileSaver::writeNewFile(
    const QByteArray &bytes, const QString &fileName) const
{
    const QString into = folder();
    // mkpath() also succeeds when the folder already exists.
    if (!QDir().mkpath(into))
        return Failure(writeFailure(translate(
            QStringLiteral("Klasör oluşturulamadı: {0}"), { QDir::toNativeSeparators(into) })));
    const QDir dir(into);
    // Exclusive creation decides the name: a file that appears between a check and the write
    // (another export, another program) is never overwritten.
    for (int n = 1; n < 10000; ++n) {
        QFile file(dir.filePath(numberedName(fileName, n)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // A taken name moves on to the next number. If the file does not exist, the open
            // failed for another reason, such as missing write permission, which another number
            // would not cure.
            if (file.exists())
                continue;
            return Failure(writeFailure(file.errorString()));
        }
        // A short write counts as a failure, and flush() hands Qt's buffer to the system, which
        // must happen before fsync() can push the data to the disk.
        const bool written = file.write(bytes) == bytes.size() && file.flush();
#ifdef Q_OS_UNIX
        const bool synced = written && ::fsync(file.handle()) == 0;
#else
        const bool synced = written;
#endif
        if (!synced) {
            // Read before remove(), which resets the file's error. Removing the partial file also
            // frees its name for the next attempt.
            const QString reason = file.errorString();
            file.remove();
            return Failure(writeFailure(reason));
        }
        file.close();
        return Success(file.fileName());
    }
    return Failure(writeFailure(translate(QStringLiteral("Boş dosya adı bulunamadı"))));
}

Result<QString> DesktopFileSaver::saveToDesktopAndReveal(
    const QByteArray &bytes, const QString &fileName) const
{
    Result<QString> saved = writeNewFile(bytes, fileName);
    // Nothing is revealed or announced for a failed save; the caller gets the reason.
    if (saved.isFailure())
        return saved;
    m_reveal(saved.value());
    showGlobalSnackBar(
        translate(QStringLiteral("Masaüstüne kaydedildi: {0}. WhatsApp'a sürükleyip bırakın."),
            { QFileInfo(saved.value()).fileName() }));
    return saved;
}

void revealInFileManager(const QString &path)
{
#ifdef Q_OS_WIN
    QProcess::startDetached(QStringLiteral("explorer.exe"),
        { QStringLiteral("/select,"), QDir::toNativeSeparators(path) });
#else
    // The file managers of the Linux desktops (Files, Dolphin, Nemo, Caja) select a file through
    // this call; without a session bus the folder alone is opened.
    const bool asked = QProcess::startDetached(QStringLiteral("dbus-send"),
        { QStringLiteral("--session"), QStringLiteral("--type=method_call"),
            QStringLiteral("--dest=org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
            QStringLiteral("array:string:") + QUrl::fromLocalFile(path).toString(),
            QStringLiteral("string:") });
    if (!asked)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
#endif
}

} // namespace kp
