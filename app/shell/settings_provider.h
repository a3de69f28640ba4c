#pragma once

// The settings holder as the root reads it: its state, which the root loads once after the
// first frame. This is the stand-in of the settings feature's holder: it reads the local
// preferences the settings screen keeps; the settings feature replaces it.

#include "core/change_signals.h"
#include "core/state_holders.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace kp {

class Preferences;

class SettingsProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    KP_STATE_HOLDER_SINGLETON(SettingsProvider)
    /// initial until the root loads it, then loading and loaded (or error).
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    /// Reminders and notifications on.
    Q_PROPERTY(
        bool notificationsEnabled READ notificationsEnabled NOTIFY notificationsEnabledChanged)
    /// Low-stock alerts on.
    Q_PROPERTY(
        bool lowStockAlertEnabled READ lowStockAlertEnabled NOTIFY lowStockAlertEnabledChanged)
    /// The saved theme mode text ("system" when nothing is saved).
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY themeModeChanged)
    /// The error text of a failed load.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    enum class State { initial, loading, loaded, error };
    Q_ENUM(State)

    explicit SettingsProvider(Preferences &preferences, QObject *parent = nullptr);

    State state() const { return m_state; }
    bool notificationsEnabled() const { return m_notifications; }
    bool lowStockAlertEnabled() const { return m_lowStock; }
    QString themeMode() const { return m_themeMode; }
    QString errorMessage() const { return m_error; }

    /// Reads the stored settings; state loading, then loaded, or error with its text.
    QCoro::Task<void> load();

Q_SIGNALS:
    void stateChanged();
    void notificationsEnabledChanged();
    void lowStockAlertEnabledChanged();
    void themeModeChanged();
    void errorMessageChanged();

private:
    Preferences &m_prefs;
    State m_state = State::initial;
    bool m_notifications = true;
    bool m_lowStock = true;
    QString m_themeMode = QStringLiteral("system");
    QString m_error;
    ChangeSignals m_signals { this };
};

} // namespace kp
