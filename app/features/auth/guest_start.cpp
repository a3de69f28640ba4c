#include "features/auth/guest_start.h"

#include "features/auth/guest_mode_service.h"
#include "features/business/business_service.h"
#include "core/log.h"

namespace kp {

QCoro::Task<QString> resumeGuestStart(GuestModeService &guestMode, BusinessService &businesses)
{
    try {
        QCoro::Task<bool> reading = guestMode.isGuestModeActive();
        const bool active = co_await reading;
        if (!active)
            co_return u"/"_qs;
        QCoro::Task<Result<db::Business>> starting = guestMode.startGuestMode();
        const Result<db::Business> business = co_await starting;
        if (business.isFailure())
            co_return u"/"_qs;
        QCoro::Task<void> setting = businesses.setGuestBusiness(business.value());
        co_await setting;
        co_return u"/home"_qs;
    } catch (...) {
        logLine(u"⚠️ Deneme modu açılamadı, karşılama ekranı gösteriliyor"_qs);
        co_return u"/"_qs;
    }
}

} // namespace kp
