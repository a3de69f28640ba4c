#pragma once

// The process-wide settings service as the splash uses it: the one-time copy of the user's
// selected business from the backend. This is the stand-in of the settings feature's
// service; the remote read goes through a replaceable reader, and until the backend's table
// access lands there is none, so nothing is copied.

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

class BackendClient;
class Preferences;

class SettingsService
{
public:
    /// Reads "selected_business_id" of the user's row in the backend's `user_settings`.
    using RemoteSelectionReader
        = std::function<QCoro::Task<std::optional<QString>>(QString userId)>;

    /// A null backend means the process-wide client at the time of each call.
    SettingsService(BackendClient *backend, Preferences &preferences);
    static SettingsService &instance();

    /// The selected business id as last stored; none before anything was stored.
    std::optional<QString> cachedSelectedBusinessId() const { return m_cachedSelection; }

    /// Runs the remote copy the first time it is called in the process; later calls return at
    /// once. The done-mark is set when the copy finished, whatever its outcome.
    QCoro::Task<void> ensureRemoteSelectionSynced();
    /// Copies the selected business id from the backend; never raises. Without a session,
    /// without a reader, when the reader raises (logged) or when the row holds no text,
    /// nothing is stored.
    QCoro::Task<void> syncSelectedBusinessFromRemote();

    void setRemoteSelectionReader(RemoteSelectionReader reader) { m_reader = std::move(reader); }

private:
    BackendClient *m_backend;
    Preferences &m_prefs;
    RemoteSelectionReader m_reader;
    bool m_remoteSynced = false;
    std::optional<QString> m_cachedSelection;
};

} // namespace kp
