/*
 * Makes the program the user's handler for its link scheme by keeping two text files up to date.
 * The text builders work on strings alone; registerLinkScheme feeds them the program path and the
 * current mimeapps.list, and hands the results to writeIfChanged. registerLinkSchemeForUser only
 * picks the two base folders first. Repeating the registration with the same path leaves files
 * that already match untouched.
 */
#include "link_scheme.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace kp::host {

namespace {

/// One argument of a desktop entry's Exec line: quoted, with the characters the format reserves
/// inside quotes escaped, then escaped once more as a desktop-entry string; "%" doubled.
QString execArgument(const QString &argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // This must follow the quoting loop, because it doubles the backslashes added there too: a "$"
    // becomes "\$" and then "\\$", and a single backslash ends up as four.
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool writeIfChanged(const QString &path, const QString &text)
{
    // The existence test matters because readText gives empty text for a missing file as well,
    // which would pass for an empty file already written.
    if (QFile::exists(path) && readText(path) == text)
        return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    // QSaveFile replaces the target only here, and commit also fails if the write above did, so a
    // failed write leaves the old file whole.
    return file.commit();
}

} // namespace

QString linkSchemeDesktopEntry(const QString &programPath)
{
    // Both values go into one arg call, so a "%1" inside the program path is not taken for a
    // placeholder; "%u" is no numbered marker and stays for the desktop to fill in.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Kalvoren Plus\n"
                          "Comment=Veresiye defteri ve dükkân hesapları\n"
                          "Exec=%1 %u\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "MimeType=%2;\n")
        .arg(execArgument(programPath), QString::fromLatin1(kLinkSchemeMimeType));
}

QString withLinkSchemeDefault(const QString &mimeAppsText)
{
    const QString entry = QString::fromLatin1(kLinkSchemeMimeType) + u'='
        + QString::fromLatin1(kLinkSchemeDesktopFile);
    QStringList lines = mimeAppsText.split(u'\n');
    // A final newline leaves an empty last element. It is dropped because each return adds the
    // newline back; otherwise the text would grow by a line each time.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString section = QStringLiteral("[Default Applications]");
    qsizetype start = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == section)
            start = i;
    if (start < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << section << entry;
        return lines.join(u'\n') + u'\n';
    }
    qsizetype end = start + 1;
    // The section ends at the next header or at the end of the text, so the same key under another
    // header is left alone.
    while (end < lines.size() && !lines[end].trimmed().startsWith(u'['))
        ++end;
    // With "=" as part of the key, a longer type that merely begins with this one does not match.
    const QString key = QString::fromLatin1(kLinkSchemeMimeType) + u'=';
    for (qsizetype i = start + 1; i < end; ++i) {
        if (lines[i].trimmed().startsWith(key)) {
            lines[i] = entry;
            return lines.join(u'\n') + u'\n';
        }
    }
    lines.insert(start + 1, entry);
    return lines.join(u'\n') + u'\n';
}

bool registerLinkScheme(
    const QString &programPath, const QString &dataHome, const QString &configHome)
{
    if (programPath.isEmpty() || dataHome.isEmpty() || configHome.isEmpty())
        return false;
    const QString entryPath
        = dataHome + QStringLiteral("/applications/") + QString::fromLatin1(kLinkSchemeDesktopFile);
    const QString listPath = configHome + QStringLiteral("/mimeapps.list");
    // Both writes run before the results are combined, so a failed entry does not keep the default
    // from being written.
    const bool entry = writeIfChanged(entryPath, linkSchemeDesktopEntry(programPath));
    const bool list = writeIfChanged(listPath, withLinkSchemeDefault(readText(listPath)));
    return entry && list;
}

bool registerLinkSchemeForUser(const QString &programPath)
{
    const QString home = QDir::homePath();
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // The XDG base directory rules call for absolute paths, so a relative value is treated like an
    // unset one.
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = home + QStringLiteral("/.local/share");
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = home + QStringLiteral("/.config");
    return registerLinkScheme(programPath, data, config);
}

} // namespace kp::host
