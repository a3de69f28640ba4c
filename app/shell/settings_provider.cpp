#include "shell/settings_provider.h"

#include "core/local_preferences.h"

namespace kp {

SettingsProvider::SettingsProvider(Preferences &preferences, QObject *parent)
    : QObject(parent)
    , m_prefs(preferences)
{
    m_signals.track();
}

QCoro::Task<void> SettingsProvider::load()
{
    m_state = State::loading;
    m_signals.publish();
    const LocalPreferences stored(m_prefs);
    m_themeMode = stored.readThemeMode();
    m_notifications = stored.readNotificationsEnabled();
    m_lowStock = stored.readLowStockAlertEnabled();
    m_state = State::loaded;
    m_signals.publish();
    co_return;
}

} // namespace kp
