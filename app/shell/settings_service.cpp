/*
 * Copies the signed-in user's selected business id, read through a replaceable reader, into the
 * preferences and a cached member; a flag in front of the copy makes later calls return at once
 * after one has finished.
 */
#include "shell/settings_service.h"

#include "backend/backend_client.h"
#include "core/exception_text.h"
#include "core/log.h"
#include "core/preferences.h"

namespace kp {

SettingsService::SettingsService(BackendClient *backend, Preferences &preferences)
    : m_backend(backend)
    , m_prefs(preferences)
{ }

SettingsService &SettingsService::instance()
{
    static SettingsService service(nullptr, Preferences::instance());
    return service;
}

QCoro::Task<void> SettingsService::ensureRemoteSelectionSynced()
{
    if (m_remoteSynced)
        co_return;
    co_await syncSelectedBusinessFromRemote();
    m_remoteSynced = true;
}

QCoro::Task<void> SettingsService::syncSelectedBusinessFromRemote()
{
    const auto session = (m_backend ? *m_backend : BackendClient::instance()).currentSession();
    if (!session || !m_reader)
        co_return;
    std::optional<QString> selected;
    try {
        selected = co_await m_reader(session->userId);
    } catch (...) {
        // The reader reports a failed read by raising; the local selection stays as it was.
        logLine(QStringLiteral("⚠️ [SETTINGS] Sunucudaki işletme seçimi okunamadı: ")
            + exceptionText());
        // Returning normally lets ensureRemoteSelectionSynced set its mark, so a failed read is
        // not tried again through that method.
        co_return;
    }
    // An empty id counts as no selection, so it cannot overwrite a stored one.
    if (!selected || selected->isEmpty())
        co_return;
    m_prefs.setValue(QStringLiteral("selected_business_id"), *selected);
    m_cachedSelection = *selected;
}

} // namespace kp
