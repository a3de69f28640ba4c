/*
 * Passes crash and performance settings to the phone's reporting client and keeps its user id in
 * step with sign-ins. start has to come first: a later change of the performance switch is ignored
 * until then. What the client throws ends as a log line and does not reach the caller.
 */
#include "backend_client/diagnostics.h"

#include "backend_client/auth_user.h"
#include "core/app_version.h"
#include "core/exception_text.h"
#include "core/log.h"
#include "core/platform.h"

#include <exception>

namespace kp {

Diagnostics &Diagnostics::instance()
{
    static Diagnostics diagnostics(isDesktopPlatform(), nullptr);
    return diagnostics;
}

void Diagnostics::start(bool collectionEnabled, const std::optional<QString> &userId)
{
    if (m_started || m_desktop || !m_backend)
        return;
    // Set before the calls below, so a throw part-way is not followed by a second attempt.
    m_started = true;
    try {
        // Crash collection is on whatever the caller passes; collectionEnabled governs performance
        // data alone.
        m_backend->setCrashCollectionEnabled(true);
        m_backend->setPerformanceCollectionEnabled(collectionEnabled);
        m_backend->setCustomKey(QStringLiteral("surum"), appVersionText());
        m_backend->wrapErrorHandlers();
        m_backend->setUserIdentifier(userId.value_or(QString()));
        if (!m_subscribed) {
            m_subscribed = true;
            m_backend->onSignInChanged(
                [backend = m_backend](const QString &id) { backend->setUserIdentifier(id); });
        }
    } catch (...) {
        logLine(QStringLiteral("🩺 Teşhis servisi başlatılamadı: ") + exceptionText());
    }
}

void Diagnostics::setPerformanceCollection(bool on)
{
    if (!m_started || !m_backend)
        return;
    try {
        m_backend->setPerformanceCollectionEnabled(on);
    } catch (...) {
        logLine(QStringLiteral("🩺 Performans toplama ayarlanamadı: ") + exceptionText());
    }
}

void startDiagnostics(bool collectionEnabled)
{
    Diagnostics::instance().start(collectionEnabled, currentAuthUserId());
}

} // namespace kp
