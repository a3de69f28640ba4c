/*
 * Drives the welcome screen by changing properties and raising signals, and leaves the navigation
 * itself to the screen. A start without an account runs as a coroutine that creates the guest
 * business, passes it to the business context, then either turns to the shop details or asks for
 * home. The starting flag spans that run and keeps a second one out.
 */
#include "features/auth/welcome_controller.h"

#include "core/analytics_service.h"
#include "core/preferences.h"
#include "features/auth/guest_mode_service.h"
#include "features/business/business_service.h"

#include <qcoro/qcorotask.h>

namespace kp {

// The services are held as functions, so each is looked up when used and can be replaced after
// construction.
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

void WelcomeController::setLanguageCode(const QString &code)
{
    if (m_languageCode == code)
        return;
    m_languageCode = code;
    emit languageCodeChanged();
}

QString WelcomeController::languageChipLabel() const
{
    // Every code but "tr" takes the second branch, so the label, name and target must keep testing
    // the same condition to agree.
    return m_languageCode == u"tr" ? QStringLiteral("EN") : QStringLiteral("TR");
}

QString WelcomeController::languageChipName() const
{
    // Each language is named in its own tongue, so the reader finds the way back.
    return m_languageCode == u"tr" ? QStringLiteral("English") : QStringLiteral("Türkçe");
}

QString WelcomeController::languageChipTarget() const
{
    return m_languageCode == u"tr" ? QStringLiteral("en") : QStringLiteral("tr");
}

void WelcomeController::startWithoutAccount()
{
    if (m_starting)
        return;
    // Set before the coroutine is called, because a QCoro task begins running at once, up to its
    // first suspension.
    setStarting(true);
    QCoro::Task<void> flow = runGuestStart();
    Q_UNUSED(flow); // runs on; the screen learns the outcome from the signals
}

QCoro::Task<void> WelcomeController::runGuestStart()
{
    // The controller may be destroyed during a wait, so this pointer is tested after each co_await
    // before any member is touched.
    QPointer<WelcomeController> self(this);
    QCoro::Task<Result<db::Business>> starting = m_guestMode().startGuestMode();
    const Result<db::Business> business = co_await starting;
    if (!self)
        co_return;
    if (business.isFailure()) {
        // Cleared before the error is raised, so a handler can start again straight away.
        setStarting(false);
        emit errorOccurred(business.failure().message());
        co_return;
    }
    // Without a business context the hand-over is skipped and the start still counts as
    // successful.
    if (m_businesses) {
        QCoro::Task<void> setting = m_businesses->setGuestBusiness(business.value());
        co_await setting;
        if (!self)
            co_return;
    }
    AnalyticsService &analytics = m_analytics ? *m_analytics : AnalyticsService::instance();
    analytics.logEvent(QStringLiteral("hesapsiz_devam_basladi"));
    setStarting(false);
    // A shop still named after the product would print that name on every statement and
    // receipt: the screen asks for the real one before the home opens.
    if (business.value().name.trimmed() == GuestModeService::guestBusinessName) {
        // This path ends without homeRequested(), and nothing in this class sets the step back to
        // Pitch.
        m_step = Step::ShopDetails;
        emit stepChanged();
        co_return;
    }
    emit homeRequested();
}

void WelcomeController::checkLastPhone()
{
    if (m_lastPhoneChecked)
        return;
    // Set before the read, so a missing number also uses up the single check.
    m_lastPhoneChecked = true;
    const QString number = m_preferences().string(lastPhoneKey).trimmed();
    if (!number.isEmpty())
        emit phoneContinueRequested({ { QStringLiteral("numara"), number } });
}

} // namespace kp
