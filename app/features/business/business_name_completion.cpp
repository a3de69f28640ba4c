/*
 * Decides whether the current business still has its starting name and, if so, renames it through
 * the service. The need is worked out afresh on each call, so no service signals are followed;
 * save() starts the rename and the outcome arrives as saved() or errorOccurred().
 */
#include "features/business/business_name_completion.h"

#include "core/analytics_service.h"
#include "ui/ledger_screen_session.h"

namespace kp {

bool needsBusinessName(const BusinessService &businesses)
{
    const auto &current = businesses.currentBusiness();
    // Surrounding spaces are ignored but case is not.
    if (!current || current->name.trimmed() != u"Kalvoren")
        return false;
    // Without an account the user owns the shop written under the account-less id; that shop
    // must not stay named after the product either.
    const auto userId = businesses.signedInUserId();
    return userId ? *userId == current->userId : current->userId == QLatin1String(kGuestUserId);
}

BusinessNameCompletion::BusinessNameCompletion(QObject *parent)
    : QObject(parent)
{ }

void BusinessNameCompletion::setBusinessService(BusinessService *service)
{
    if (m_service == service)
        return;
    m_service = service;
    emit businessServiceChanged();
}

bool BusinessNameCompletion::isNeeded() const
{
    return m_service && needsBusinessName(*m_service);
}

void BusinessNameCompletion::save(const QString &name)
{
    // Checked again because the business may have changed while the prompt was open. It also
    // guarantees the service and current business that rename() dereferences without a test.
    if (!isNeeded())
        return;
    QCoro::Task<void> renaming = rename(name.trimmed());
    Q_UNUSED(renaming);
}

QCoro::Task<void> BusinessNameCompletion::rename(QString name)
{
    QPointer<BusinessNameCompletion> self(this);
    QPointer<BusinessService> service = m_service;
    db::Business edited = *service->currentBusiness();
    edited.name = name;
    QCoro::Task<bool> updating = service->updateBusiness(edited);
    const bool updated = co_await updating;
    // Both can be destroyed during the wait, and the failure branch still needs the service for
    // its message.
    if (!self || !service)
        co_return;
    if (!updated) {
        const QString message = service->errorMessage();
        service->clearError();
        emit errorOccurred(message);
        co_return;
    }
    // The shared instance is used unless setAnalytics() supplied another.
    AnalyticsService &analytics = m_analytics ? *m_analytics : AnalyticsService::instance();
    analytics.logEvent(QStringLiteral("isletme_adi_tamamlandi"));
    emit saved();
}

} // namespace kp
