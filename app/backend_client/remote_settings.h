#pragma once

// Values the operators keep in the backend table "uygulama_ayarlari" (key "anahtar", value
// "deger"), such as the links of the help videos. Only https links are accepted: a value is a
// link the program opens in the user's browser, and a plain-http address could be rewritten on
// the way. A value read once is kept for the rest of the run, and the last good answer is also
// kept in the plain preferences so that an offline start, a signed-out user or a silent backend
// still gets it; callers fall back to their built-in value when nothing is known.

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kp {

class BackendClient;
class Clock;
class Preferences;

class RemoteSettings
{
public:
    /// How long one read may take before the stored answer is served instead.
    static constexpr qint64 kTimeoutMs = 5000;

    /// A null argument stands for the process-wide one, looked up at every read so that a
    /// client installed after start (or by a test) is the one asked.
    explicit RemoteSettings(
        BackendClient *backend = nullptr, Preferences *prefs = nullptr, Clock *clock = nullptr);

    /// The setting's value, trimmed, when it is an https link; none when the backend has no
    /// usable value. Never fails: while signed out, on a network error or after kTimeoutMs of
    /// silence it answers the value stored from an earlier run (none when there is none) and
    /// asks the backend again on the next call.
    QCoro::Task<std::optional<QString>> read(QString key);

    /// The preferences key under which the last good answer for a setting is kept.
    static QString storedKey(const QString &key);

    /// The process-wide instance (the process-wide backend client, preferences and clock).
    static RemoteSettings &instance();

private:
    std::optional<QString> stored(const QString &key) const;

    BackendClient &backend() const;
    Preferences &prefs() const;
    Clock &clock() const;

    BackendClient *m_backendOverride;
    Preferences *m_prefsOverride;
    Clock *m_clockOverride;
    /// Answers the backend gave in this run; a key held with none had no usable value.
    QHash<QString, std::optional<QString>> m_cache;
};

/// RemoteSettings::instance().read(key).
QCoro::Task<std::optional<QString>> readRemoteAppSetting(QString key);

} // namespace kp
