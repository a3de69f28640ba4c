/*
 * Reads the account-less flag from the preferences and answers a start request with a translated
 * failure, through one shared object bound to the process-wide preferences.
 */
#include "shared/holders/guest_mode_service.h"

#include "shared/services/preferences.h"
#include "shared/translation_service.h"

namespace kp {

GuestModeService &GuestModeService::instance()
{
    static GuestModeService service(Preferences::instance());
    return service;
}

QCoro::Task<bool> GuestModeService::isGuestModeActive()
{
    co_return m_prefs.string(QStringLiteral("guest_mode_active")) == QLatin1String("1");
}

QCoro::Task<Result<BusinessInfo>> GuestModeService::startGuestMode()
{
    // The inner translate runs first, so the reason filled into {0} is already in the current
    // language.
    co_return Failure(AppFailure(translate(QStringLiteral("Deneme modu başlatılamadı: {0}"),
                                     { translate(QStringLiteral("Yerel defter hazır değil")) }),
        QStringLiteral("guest_mode_unavailable")));
}

} // namespace kp
