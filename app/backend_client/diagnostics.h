#pragma once

// Crash and performance reporting of the phone builds. On the desktop it never starts, and
// its started flag stays clear.

#include <QString>

#include <functional>
#include <optional>

namespace kp {

/// The phone's crash and performance reporting client.
class DiagnosticsBackend
{
public:
    virtual ~DiagnosticsBackend() = default;
    virtual void setCrashCollectionEnabled(bool on) = 0;
    virtual void setPerformanceCollectionEnabled(bool on) = 0;
    virtual void setCustomKey(const QString &key, const QString &value) = 0;
    virtual void setUserIdentifier(const QString &id) = 0;
    /// Records framework and uncaught errors as non-fatal reports, then hands them on.
    virtual void wrapErrorHandlers() = 0;
    /// Calls back with the session's user id (or empty) on every sign-in change.
    virtual void onSignInChanged(std::function<void(const QString &userId)> handler) = 0;
};

class Diagnostics
{
public:
    /// desktop: whether this is a desktop build; backend: the client, absent when the
    /// platform has no initialised app.
    Diagnostics(bool desktop, DiagnosticsBackend *backend)
        : m_desktop(desktop)
        , m_backend(backend)
    { }
    static Diagnostics &instance();

    /// Starts at most once per process; nothing on the desktop or without a client.
    void start(bool collectionEnabled, const std::optional<QString> &userId);
    bool isStarted() const { return m_started; }
    /// Follows the analytics switch once started.
    void setPerformanceCollection(bool on);

private:
    bool m_desktop;
    DiagnosticsBackend *m_backend;
    bool m_started = false;
    bool m_subscribed = false;
};

/// Diagnostics::instance().start(collectionEnabled, the signed-in user's id).
void startDiagnostics(bool collectionEnabled);

} // namespace kp
