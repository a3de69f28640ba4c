/*
 * Picks the start-up route through three awaited steps that must run in this order: read the guest
 * flag, obtain the guest business, make it current. "/home" is answered after all three; an unset
 * flag, a Failure or an exception ends at "/".
 */
#include "features/auth/guest_start.h"

#include "core/exception_text.h"
#include "core/log.h"
#include "features/auth/guest_mode_service.h"
#include "features/business/business_service.h"

namespace kp {

QCoro::Task<QString> resumeGuestStart(GuestModeService &guestMode, BusinessService &businesses)
{
    try {
        QCoro::Task<bool> reading = guestMode.isGuestModeActive();
        const bool active = co_await reading;
        if (!active)
            co_return QStringLiteral("/");
        // Creates the guest business when none exists, so a set flag alone is enough to continue.
        QCoro::Task<Result<db::Business>> starting = guestMode.startGuestMode();
        const Result<db::Business> business = co_await starting;
        if (business.isFailure())
            co_return QStringLiteral("/");
        QCoro::Task<void> setting = businesses.setGuestBusiness(business.value());
        co_await setting;
        co_return QStringLiteral("/home");
    } catch (...) {
        // Start-up must reach a screen: whatever broke, the welcome screen is shown.
        logLine(
            QStringLiteral("⚠️ Deneme modu açılamadı, karşılama ekranı gösteriliyor: ")
            + exceptionText());
        co_return QStringLiteral("/");
    }
}

} // namespace kp
