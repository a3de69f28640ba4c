#pragma once

// Tells the backend which platform and app version a signed-in user runs, once per user and
// process. Runs on every platform, the desktop included.

#include <QString>

#include <qcoro/qcorotask.h>

namespace kp {

class BackendClient;

class PlatformRecorder
{
public:
    static PlatformRecorder &instance();

    /// Calls "platform_kaydet" ("p_platform", "p_surum") for the session's user unless this
    /// user was recorded already in this process; a failure is one debug line and the same
    /// user is not tried again.
    QCoro::Task<void> record(BackendClient &client);

    /// The operating system's name in lower case ("windows", "linux", "macos").
    static QString platformName();

private:
    QString m_lastUserId;
};

/// PlatformRecorder::instance().record(BackendClient::instance()), not awaited.
void recordPlatform();

} // namespace kp
