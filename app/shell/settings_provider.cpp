#include "shell/settings_provider.h"

#include "core/preferences.h"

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
    m_themeMode = m_prefs.string(QStringLiteral("theme_mode"), QStringLiteral("system"));
    m_notifications = m_prefs.value(QStringLiteral("notifications_enabled"), true).toBool();
    m_lowStock = m_prefs.value(QStringLiteral("low_stock_alert_enabled"), true).toBool();
    m_state = State::loaded;
    m_signals.publish();
    co_return;
}

} // namespace kp
