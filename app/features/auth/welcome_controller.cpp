#include "features/auth/welcome_controller.h"

#include "core/analytics_service.h"
#include "core/preferences.h"
#include "features/auth/guest_mode_service.h"
#include "features/business/business_service.h"

#include <qcoro/qcorotask.h>

namespace kp {

WelcomeController::WelcomeController(QObject *parent)
    : QObject(parent)
    , m_guestMode([]() -> GuestModeService & { return GuestModeService::instance(); })
    , m_preferences([]() -> Preferences & { return Preferences::instance(); })
{ }

void WelcomeController::setBusinessService(BusinessService *service)
{
    if (m_businesses == service)
        return;
    m_businesses = service;
    emit businessServiceChanged();
}

void WelcomeController::setStarting(bool starting)
{
    if (m_starting == starting)
        return;
    m_starting = starting;
    emit startingChanged();
}

void WelcomeController::startWithoutAccount()
{
    if (m_starting)
        return;
    setStarting(true);
    QCoro::Task<void> flow = runGuestStart();
    Q_UNUSED(flow); // runs on; the screen learns the outcome from the signals
}

QCoro::Task<void> WelcomeController::runGuestStart()
{
    QPointer<WelcomeController> self(this);
    QCoro::Task<Result<db::Business>> starting = m_guestMode().startGuestMode();
    const Result<db::Business> business = co_await starting;
    if (!self)
        co_return;
    if (business.isFailure()) {
        setStarting(false);
        emit errorOccurred(business.failure().message());
        co_return;
    }
    if (m_businesses) {
        QCoro::Task<void> setting = m_businesses->setGuestBusiness(business.value());
        co_await setting;
        if (!self)
            co_return;
    }
    AnalyticsService &analytics = m_analytics ? *m_analytics : AnalyticsService::instance();
    analytics.logEvent(QStringLiteral("hesapsiz_devam_basladi"));
    setStarting(false);
    emit homeRequested();
}

void WelcomeController::checkLastPhone()
{
    if (m_lastPhoneChecked)
        return;
    m_lastPhoneChecked = true;
    const QString number = m_preferences().string(lastPhoneKey).trimmed();
    if (!number.isEmpty())
        emit phoneContinueRequested({ { QStringLiteral("numara"), number } });
}

} // namespace kp
