/*
 * Gates marketing events behind one flag and forwards them to a replaceable client. The public log
 * methods only choose an event name, its parameters and a failure text; send does the check and
 * the call. Exceptions from the client end in a log line, so callers need no handling of their
 * own.
 */
#include "core/meta_app_events.h"

#include "core/exception_text.h"
#include "core/log.h"

namespace kp {

MetaAppEvents &MetaAppEvents::instance()
{
    // Starts without a client, so setEnabled(true) has an effect only after setBackend; setBackend
    // alone does not switch events on.
    static MetaAppEvents events;
    return events;
}

void MetaAppEvents::setEnabled(bool enabled)
{
    if (!enabled) {
        disable();
        return;
    }
    if (!m_backend) {
        m_enabled = false;
        logLine(QStringLiteral("📈 Meta olayları kapalı (yapılandırma yok): no Meta app-events "
                               "client on this platform"));
        return;
    }
    try {
        m_backend->setAdvertiserIdCollection(true);
        m_backend->setAutoLogAppEvents(true);
        // Set last, so events flow only once both client settings were accepted.
        m_enabled = true;
    } catch (...) {
        m_enabled = false;
        logLine(QStringLiteral("📈 Meta olayları kapalı (yapılandırma yok): ") + exceptionText());
    }
}

void MetaAppEvents::disable()
{
    // Cleared before the client is touched, so send stays blocked even when a call below throws.
    m_enabled = false;
    if (!m_backend)
        return;
    try {
        m_backend->setAutoLogAppEvents(false);
        m_backend->setAdvertiserIdCollection(false);
        m_backend->clearUserData();
        m_backend->clearUserId();
    } catch (...) {
        logLine(QStringLiteral("📈 Meta kapatılamadı: ") + exceptionText());
    }
}

void MetaAppEvents::send(
    const QString &event, const QVariantMap &parameters, const QString &errorLine)
{
    // The flag alone is not enough: setBackend(nullptr) leaves m_enabled as it was.
    if (!m_enabled || !m_backend)
        return;
    try {
        m_backend->logEvent(event, parameters);
    } catch (...) {
        logLine(errorLine + exceptionText());
    }
}

void MetaAppEvents::logBusinessRegistered()
{
    send(QStringLiteral("fb_mobile_complete_registration"),
        { { QStringLiteral("fb_registration_method"), QStringLiteral("isletme") } },
        QStringLiteral("📈 Meta kayıt gönderilemedi: "));
}

void MetaAppEvents::logFirstTransaction()
{
    send(QStringLiteral("fb_mobile_achievement_unlocked"),
        { { QStringLiteral("fb_description"), QStringLiteral("ilk_islem") } },
        QStringLiteral("📈 Meta ilk işlem gönderilemedi: "));
}

void MetaAppEvents::logFirstCreditSale()
{
    send(QStringLiteral("ilk_veresiye"), {}, QStringLiteral("📈 Meta aktivasyon gönderilemedi: "));
}

} // namespace kp
