#pragma once

// Account-less use as the splash reads it. This is the stand-in of the accounts feature's
// service: the on/off flag is read, but the account-less business lives in the local
// database, so starting account-less use fails until that feature lands.

#include "shared/holders/business_service.h"
#include "shared/result.h"

#include <qcoro/qcorotask.h>

namespace kp {

class Preferences;

class GuestModeService
{
public:
    /// The owner id of the account-less business.
    static constexpr QLatin1String kGuestUserId { "guest-local-user" };

    explicit GuestModeService(Preferences &preferences)
        : m_prefs(preferences)
    { }
    virtual ~GuestModeService() = default;
    static GuestModeService &instance();

    /// True when "guest_mode_active" holds "1"; anything else, or nothing, is off.
    virtual QCoro::Task<bool> isGuestModeActive();
    /// Turns account-less use on and gives the account-less business; fails with
    /// "Deneme modu başlatılamadı: {0}".
    virtual QCoro::Task<Result<BusinessInfo>> startGuestMode();

private:
    Preferences &m_prefs;
};

} // namespace kp
