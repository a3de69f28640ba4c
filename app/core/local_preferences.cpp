/*
 * Maps each setting to a key of the Preferences store and converts the stored value to its type on
 * reading, applying the default there. Nothing is cached, so each read and write goes straight to
 * the store. Both times share readMilliseconds, and the sync cursor spans two keys that are
 * written and cleared together.
 */
#include "core/local_preferences.h"

#include "core/preferences.h"

namespace kp {

// Only a reference is kept, so the store must outlive this object.
LocalPreferences::LocalPreferences(Preferences &preferences)
    : m_prefs(preferences)
{ }

QString LocalPreferences::readThemeMode() const
{
    return m_prefs.string(themeModeKey, QStringLiteral("system"));
}

void LocalPreferences::writeThemeMode(const QString &mode)
{
    m_prefs.setValue(themeModeKey, mode);
}

std::optional<QString> LocalPreferences::readLanguageCode() const
{
    const QString code = m_prefs.string(languageCodeKey);
    if (code.isEmpty())
        return std::nullopt;
    return code;
}

void LocalPreferences::writeLanguageCode(const QString &code)
{
    // Writing an empty code has the effect of a reset, because readLanguageCode treats empty text
    // as no choice.
    m_prefs.setValue(languageCodeKey, code);
}

bool LocalPreferences::readNotificationsEnabled() const
{
    return m_prefs.value(notificationsEnabledKey, true).toBool();
}

void LocalPreferences::writeNotificationsEnabled(bool enabled)
{
    m_prefs.setValue(notificationsEnabledKey, enabled);
}

bool LocalPreferences::readLowStockAlertEnabled() const
{
    return m_prefs.value(lowStockAlertEnabledKey, true).toBool();
}

void LocalPreferences::writeLowStockAlertEnabled(bool enabled)
{
    m_prefs.setValue(lowStockAlertEnabledKey, enabled);
}

std::optional<QDateTime> LocalPreferences::readLastSyncTime() const
{
    return readMilliseconds(lastSyncTimeKey, Qt::LocalTime);
}

void LocalPreferences::writeLastSyncTime(const QDateTime &time)
{
    m_prefs.setValue(lastSyncTimeKey, time.toMSecsSinceEpoch());
}

std::optional<QDateTime> LocalPreferences::readSyncCursor() const
{
    return readMilliseconds(syncCursorKey, Qt::UTC);
}

std::optional<QDateTime> LocalPreferences::readMilliseconds(
    const QString &key, Qt::TimeSpec spec) const
{
    if (!m_prefs.contains(key))
        return std::nullopt;
    bool ok = false;
    // The flag separates a stored 0, which is the epoch itself, from text that is no number; both
    // convert to 0.
    const qint64 ms = m_prefs.value(key).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // The spec changes only how the instant is shown: 0 is midnight in UTC and 03:00 in a zone
    // three hours ahead.
    return QDateTime::fromMSecsSinceEpoch(ms, spec);
}

QString LocalPreferences::readSyncCursorBusiness() const
{
    return m_prefs.string(syncCursorBusinessKey);
}

void LocalPreferences::writeSyncCursor(const QDateTime &cursor, const QString &businessId)
{
    m_prefs.setValue(syncCursorKey, cursor.toMSecsSinceEpoch());
    m_prefs.setValue(syncCursorBusinessKey, businessId);
}

void LocalPreferences::clearSyncCursor()
{
    m_prefs.remove(syncCursorKey);
    m_prefs.remove(syncCursorBusinessKey);
}

} // namespace kp
