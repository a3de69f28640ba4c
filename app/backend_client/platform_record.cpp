/*
 * Tells the backend which platform and app version the signed-in user runs, with one remote
 * procedure that is started in the background and not waited for. A failed call ends as a log
 * line.
 */
#include "backend_client/platform_record.h"

#include "backend_client/backend_client.h"
#include "core/app_version.h"
#include "core/background_task.h"
#include "core/log.h"

#include <QPointer>

namespace kp {

PlatformRecorder &PlatformRecorder::instance()
{
    static PlatformRecorder recorder;
    return recorder;
}

// Decided when the app is built; a target not named here counts as linux.
QString PlatformRecorder::platformName()
{
#if defined(Q_OS_ANDROID)
    return QStringLiteral("android");
#elif defined(Q_OS_IOS)
    return QStringLiteral("ios");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

QCoro::Task<void> PlatformRecorder::record(BackendClient &client)
{
    const auto session = client.currentSession();
    if (!session || session->userId == m_lastUserId)
        co_return;
    // Stored before the co_await, so a second call made while the first still waits sends nothing.
    // Only the latest id is kept: sessions of A, A, B make two calls.
    m_lastUserId = session->userId;
    QJsonObject params { { QStringLiteral("p_platform"), platformName() },
        { QStringLiteral("p_surum"), appVersionText() } };
    QString procedure = QStringLiteral("platform_kaydet");
    const Result<QJsonValue> result = co_await client.rpc(std::move(procedure), std::move(params));
    if (result.isFailure())
        logLine(QStringLiteral("Platform kaydı yazılamadı: ") + result.failure().message());
}

void recordPlatform()
{
    startInBackground(PlatformRecorder::instance().record(BackendClient::instance()),
        QStringLiteral("Platform kaydı yazılamadı: "), BackgroundFailure::line);
}

} // namespace kp
