/*
 * Turns the saved or chosen mode and the platform's brightness into the one look in use. Loading,
 * choosing a mode and, in system mode, a platform change all end in apply(), which stores the
 * process-wide brightness and then notifies.
 */
#include "ui/theme_provider.h"

#include "core/local_preferences.h"

#include <QGuiApplication>
#include <QPalette>

namespace kp {

namespace {
QString storedText(ThemeProvider::Mode mode)
{
    switch (mode) {
    case ThemeProvider::Mode::dark:
        return QStringLiteral("dark");
    case ThemeProvider::Mode::system:
        return QStringLiteral("system");
    case ThemeProvider::Mode::light:
        break;
    }
    return QStringLiteral("light");
}
} // namespace

ThemeProvider::ThemeProvider(
    Preferences &preferences, Brightness platformBrightness, QObject *parent)
    : QObject(parent)
    , m_prefs(preferences)
    , m_platform(platformBrightness)
{
    // track() comes before load(), because load() already publishes through apply().
    m_signals.track();
    load();
}

bool ThemeProvider::isDark() const
{
    switch (m_mode) {
    case Mode::dark:
        return true;
    case Mode::light:
        return false;
    case Mode::system:
        break;
    }
    return m_platform == Brightness::Dark;
}

QCoro::Task<void> ThemeProvider::load()
{
    // Nothing here is awaited, and a QCoro task starts running when called, so the stored mode is
    // already applied when the constructor returns.
    const QString stored = LocalPreferences(m_prefs).readThemeMode();
    if (stored == QLatin1String("dark"))
        m_mode = Mode::dark;
    else if (stored == QLatin1String("system"))
        m_mode = Mode::system;
    else
        m_mode = Mode::light;
    apply();
    co_return;
}

void ThemeProvider::apply()
{
    // The brightness is stored first, so whoever reacts to the notification reads colours of the
    // new look.
    setCurrentThemeBrightness(isDark() ? Brightness::Dark : Brightness::Light);
    m_signals.publish();
}

void ThemeProvider::followPlatformBrightness(Brightness brightness)
{
    if (brightness == m_platform)
        return;
    // Remembered even under a fixed mode, so a later switch to system uses the latest value.
    m_platform = brightness;
    if (m_mode == Mode::system)
        apply();
}

void ThemeProvider::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    apply();
    LocalPreferences(m_prefs).writeThemeMode(storedText(mode));
}

Brightness ThemeProvider::systemBrightness()
{
    if (!qGuiApp)
        return Brightness::Light;
    // Lightness runs from 0 to 255: a #202020 window has 32 and counts as dark.
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128 ? Brightness::Dark : Brightness::Light;
}

} // namespace kp
