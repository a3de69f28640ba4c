/*
 * Passes the business picker's actions to BusinessService and answers with signals that ask for
 * home, for going back or for showing an error. The service and the switch mode must be set before
 * autoContinue(), which starts its work once per controller. After each wait the coroutines check
 * that controller and service still exist.
 */
#include "features/business/business_selection_controller.h"

#include "core/log.h"

namespace kp {

BusinessSelectionController::BusinessSelectionController(QObject *parent)
    : QObject(parent)
{ }

void BusinessSelectionController::setBusinessService(BusinessService *service)
{
    if (m_service == service)
        return;
    m_service = service;
    emit businessServiceChanged();
}

void BusinessSelectionController::setSwitch(bool isSwitch)
{
    if (m_isSwitch == isSwitch)
        return;
    m_isSwitch = isSwitch;
    emit isSwitchChanged();
}

void BusinessSelectionController::autoContinue()
{
    // Without a service the flag stays unset, so a later call can still start.
    if (m_autoContinueStarted || !m_service)
        return;
    m_autoContinueStarted = true;
    // The coroutine runs on after this task object is gone, hence the QPointer guards inside it.
    QCoro::Task<void> running = runAutoContinue();
    Q_UNUSED(running);
}

QCoro::Task<void> BusinessSelectionController::runAutoContinue()
{
    QPointer<BusinessSelectionController> self(this);
    QPointer<BusinessService> service = m_service;
    QCoro::Task<void> loading = service->loadBusinesses(m_isSwitch);
    co_await loading;
    if (!self || !service || m_autoContinueDone)
        co_return;
    m_autoContinueDone = true;
    // In switch mode the user came to pick another business, so a current one must not skip the
    // list.
    if (!m_isSwitch && service->currentBusiness()) {
        logLine(QStringLiteral("✅ Kayıtlı işletme bulundu: ") + service->currentBusiness()->name);
        emit homeRequested();
        co_return;
    }
    logLine(QStringLiteral("ℹ️ Kayıtlı işletme yok, seçim bekleniyor..."));
}

void BusinessSelectionController::choose(const QString &businessId)
{
    if (!m_service)
        return;
    if (m_isSwitch && m_service->currentBusinessId() == businessId) {
        emit backRequested();
        return;
    }
    // An id that is not in the loaded list is ignored.
    const auto business = m_service->findInList(businessId);
    if (!business)
        return;
    QCoro::Task<void> selecting = select(*business);
    Q_UNUSED(selecting);
}

QCoro::Task<void> BusinessSelectionController::select(db::Business business)
{
    QPointer<BusinessSelectionController> self(this);
    QPointer<BusinessService> service = m_service;
    QCoro::Task<bool> selecting = service->selectBusiness(business);
    const bool selected = co_await selecting;
    if (!self || !service)
        co_return;
    if (selected) {
        emit homeRequested();
        co_return;
    }
    if (!service->errorMessage().isEmpty()) {
        // Copied before clearError(), so the signal still carries the text.
        const QString message = service->errorMessage();
        service->clearError();
        emit errorOccurred(message);
    }
}

void BusinessSelectionController::refresh()
{
    if (!m_service)
        return;
    QCoro::Task<void> loading = m_service->loadBusinesses(true);
    Q_UNUSED(loading);
}

} // namespace kp
