#include "features/business/business_selection_controller.h"

#include "core/log.h"

namespace kp {

BusinessSelectionController::BusinessSelectionController(QObject *parent) : QObject(parent) { }

void BusinessSelectionController::setBusinessService(BusinessService *service)
{
    if (m_service == service)
        return;
    m_service = service;
    Q_EMIT businessServiceChanged();
}

void BusinessSelectionController::setSwitch(bool isSwitch)
{
    if (m_isSwitch == isSwitch)
        return;
    m_isSwitch = isSwitch;
    Q_EMIT isSwitchChanged();
}

void BusinessSelectionController::autoContinue()
{
    if (m_autoContinueStarted || !m_service)
        return;
    m_autoContinueStarted = true;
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
    if (!m_isSwitch && service->currentBusiness()) {
        logLine(u"✅ Kayıtlı işletme bulundu: "_qs + service->currentBusiness()->name);
        Q_EMIT homeRequested();
        co_return;
    }
    logLine(u"ℹ️ Kayıtlı işletme yok, seçim bekleniyor..."_qs);
}

void BusinessSelectionController::choose(const QString &businessId)
{
    if (!m_service)
        return;
    if (m_isSwitch && m_service->currentBusinessId() == businessId) {
        Q_EMIT backRequested();
        return;
    }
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
        Q_EMIT homeRequested();
        co_return;
    }
    if (!service->errorMessage().isEmpty()) {
        const QString message = service->errorMessage();
        service->clearError();
        Q_EMIT errorOccurred(message);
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
