/*
 * Keeps preferences in an INI file and hands out one store for the whole process. The store is
 * built on the first request unless setInstance has already supplied one, and a mutex guards both
 * paths. Reads go straight to QSettings, while a write or removal is also synced before it
 * returns.
 */
#include "core/preferences.h"

#include <QDir>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>

namespace kp {

namespace {
QMutex instanceMutex;
std::shared_ptr<Preferences> &instanceRef()
{
    static std::shared_ptr<Preferences> prefs;
    return prefs;
}
} // namespace

Preferences &Preferences::instance()
{
    QMutexLocker lock(&instanceMutex);
    auto &prefs = instanceRef();
    if (!prefs) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QDir().mkpath(dir);
        prefs = std::make_shared<SettingsPreferences>(
            QDir(dir).filePath(QStringLiteral("tercihler.ini")));
    }
    return *prefs;
}

void Preferences::setInstance(std::shared_ptr<Preferences> prefs)
{
    QMutexLocker lock(&instanceMutex);
    // A null pointer empties the slot, so the next instance() call builds the INI store again.
    instanceRef() = std::move(prefs);
}

SettingsPreferences::SettingsPreferences(const QString &filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{ }

SettingsPreferences::~SettingsPreferences() = default;

QVariant SettingsPreferences::value(const QString &key, const QVariant &fallback) const
{
    return m_settings->value(key, fallback);
}

void SettingsPreferences::setValue(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    // Writes the change out now instead of leaving it to a later event loop pass.
    m_settings->sync();
}

void SettingsPreferences::remove(const QString &key)
{
    m_settings->remove(key);
    m_settings->sync();
}

bool SettingsPreferences::contains(const QString &key) const
{
    return m_settings->contains(key);
}

} // namespace kp
