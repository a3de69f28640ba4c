/*
 * Reads KEY=VALUE settings into one table that is queried by key. load takes the first candidate
 * that exists, parses it through loadFromText and then lets the process environment replace the
 * backend pair. value throws until a text has been parsed, so loading has to come first.
 */
#include "shell/env_file.h"

#include "core/shell_error.h"

#include <QFile>

namespace kp {

EnvFile &EnvFile::instance()
{
    static EnvFile env;
    return env;
}

QStringList EnvFile::assetCandidates()
{
    return { QStringLiteral(":/Kalvoren/assets/.env"),
        QStringLiteral(":/Kalvoren/assets/.env.example") };
}

void EnvFile::load(const QStringList &candidates)
{
    for (const QString &path : candidates) {
        QFile file(path);
        if (!file.exists())
            continue;
        // A file that exists but cannot be opened ends the search; the next candidate is not
        // tried.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            throw ShellError(QStringLiteral("Ortam dosyası okunamadı: ") + path);
        // Parsing comes first: it replaces the whole table and clears the source, so the path and
        // the environment's values must be set after it.
        loadFromText(QString::fromUtf8(file.readAll()));
        m_source = path;
        applyEnvironment();
        return;
    }
    throw ShellError(QStringLiteral("Ortam dosyası bulunamadı (.env)"));
}

void EnvFile::loadFromText(const QString &text)
{
    QHash<QString, QString> values;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1String("export ")))
            line = line.mid(7).trimmed();
        // The first "=" splits the line, so "A=b=c" gives key A the value "b=c". A line with no
        // "=" or nothing before it is skipped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // The length check keeps a lone quote from counting as both the opening and the closing
        // one.
        if (value.size() >= 2
            && ((value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                || (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))))
            value = value.mid(1, value.size() - 2);
        values.insert(key, value);
    }
    m_values = std::move(values);
    m_source.clear();
    m_loaded = true;
}

void EnvFile::applyEnvironment()
{
    // Both values or neither: an address from the environment with the file's key (or the
    // reverse) would pair one backend's address with another's key.
    const QString url = qEnvironmentVariable("SUPABASE_URL").trimmed();
    const QString key = qEnvironmentVariable("SUPABASE_ANON_KEY").trimmed();
    if (url.isEmpty() || key.isEmpty())
        return;
    m_values.insert(QStringLiteral("SUPABASE_URL"), url);
    m_values.insert(QStringLiteral("SUPABASE_ANON_KEY"), key);
}

QString EnvFile::value(const QString &key) const
{
    if (!m_loaded)
        throw ShellError(QStringLiteral("Ortam dosyası yüklenmedi"));
    return m_values.value(key);
}

} // namespace kp
