#pragma once

// Which look the app shows. The mode is the user's choice (system, light, dark), saved under
// "theme_mode"; with "system" the look follows the platform's brightness. apply() sets the
// process-wide brightness and notifies, so the Theme singleton and every bound colour follow.

#include "core/change_signals.h"
#include "core/state_holders.h"
#include "ui/theme_data.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace kp {

class Preferences;

class ThemeProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    KP_STATE_HOLDER_SINGLETON(ThemeProvider)
    /// The chosen mode: system, light or dark.
    Q_PROPERTY(Mode mode READ mode NOTIFY modeChanged)
    /// Whether the dark look is in use.
    Q_PROPERTY(bool isDark READ isDark NOTIFY isDarkChanged)

public:
    enum class Mode { system, light, dark };
    Q_ENUM(Mode)

    /// Mode light, the given platform brightness; starts load() at once.
    ThemeProvider(
        Preferences &preferences, Brightness platformBrightness, QObject *parent = nullptr);

    Mode mode() const { return m_mode; }
    Brightness platformBrightness() const { return m_platform; }
    /// dark → true; light → false; system → the platform brightness is dark.
    bool isDark() const;

    /// Reads "theme_mode" ("dark", "system", anything else light; nothing saved reads as
    /// "system"), then apply().
    QCoro::Task<void> load();
    /// Sets the process-wide brightness from the mode and notifies.
    void apply();
    /// A new platform brightness; applied at once when the mode is system.
    void followPlatformBrightness(Brightness brightness);
    /// The user's choice: applied and saved as "dark", "light" or "system".
    Q_INVOKABLE void setMode(Mode mode);

    /// The platform's brightness as the application palette shows it.
    static Brightness systemBrightness();

Q_SIGNALS:
    void modeChanged();
    void isDarkChanged();

private:
    Preferences &m_prefs;
    Mode m_mode = Mode::light;
    Brightness m_platform;
    ChangeSignals m_signals { this };
};

} // namespace kp
