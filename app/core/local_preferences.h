#pragma once

// The typed settings of the plain preferences: the look, the language, the settings screen's
// two switches and the time of the last backup. Each reader gives the setting's default when
// nothing is stored, so callers never handle an absent value themselves.
//
//   LocalPreferences prefs(Preferences::instance());
//   if (prefs.readThemeMode() == u"system") followPlatform();

#include <QDateTime>
#include <QString>

#include <optional>

namespace kp {

class Preferences;

class LocalPreferences
{
public:
    static inline const QString themeModeKey = QStringLiteral("theme_mode");
    static inline const QString languageCodeKey = QStringLiteral("language_code");
    static inline const QString notificationsEnabledKey = QStringLiteral("notifications_enabled");
    static inline const QString lowStockAlertEnabledKey = QStringLiteral("low_stock_alert_enabled");
    static inline const QString lastSyncTimeKey = QStringLiteral("last_sync_time");
    static inline const QString syncCursorKey = QStringLiteral("sync_cursor_server_utc");
    static inline const QString syncCursorBusinessKey = QStringLiteral("sync_cursor_business_id");

    explicit LocalPreferences(Preferences &preferences);

    /// "dark", "light" or "system" as stored; "system" when nothing is.
    QString readThemeMode() const;
    void writeThemeMode(const QString &mode);
    /// The stored language code; none when nothing (or an empty text) is stored.
    std::optional<QString> readLanguageCode() const;
    void writeLanguageCode(const QString &code);
    /// The reminders and notifications switch; on when nothing is stored.
    bool readNotificationsEnabled() const;
    void writeNotificationsEnabled(bool enabled);
    /// The low-stock alert switch; on when nothing is stored.
    bool readLowStockAlertEnabled() const;
    void writeLowStockAlertEnabled(bool enabled);
    /// The last backup, in local time; none when nothing (or no number) is stored. Stored as
    /// milliseconds since the epoch, so a change of the computer's time zone keeps the instant.
    std::optional<QDateTime> readLastSyncTime() const;
    void writeLastSyncTime(const QDateTime &time);
    /// The download cursor: the latest server change time a complete download saw, stored as
    /// milliseconds since the epoch (UTC); none when nothing (or no number) is stored.
    std::optional<QDateTime> readSyncCursor() const;
    /// The business the stored cursor belongs to; empty when none is stored.
    QString readSyncCursorBusiness() const;
    /// Stores the cursor together with its business.
    void writeSyncCursor(const QDateTime &cursor, const QString &businessId);
    /// Forgets the cursor and its business.
    void clearSyncCursor();

private:
    /// A time stored as milliseconds since the epoch, read as UTC or as local time as
    /// asked; none when nothing (or no number) is stored.
    std::optional<QDateTime> readMilliseconds(const QString &key, Qt::TimeSpec timeSpec) const;

    Preferences &m_prefs;
};

} // namespace kp
