/*
 * Holds the set-up form and turns it into one create call on the business service. The setters
 * store what was typed and emit formChanged(); start() checks the name and hands a snapshot from
 * input() to the create() coroutine, which ends in homeRequested() or errorOccurred().
 */
#include "features/business/business_setup_controller.h"

#include "core/language_change.h"

#include "core/translation_service.h"
#include "features/business/business_mode.h"
#include "features/business/business_rules.h"

namespace kp {

BusinessSetupController::BusinessSetupController(QObject *parent)
    : QObject(parent)
{
    followLanguage(this);
}

void BusinessSetupController::setBusinessService(BusinessService *service)
{
    if (m_service == service)
        return;
    m_service = service;
    emit businessServiceChanged();
}

void BusinessSetupController::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    // The name is re-checked only while an error shows, so nothing complains during the first
    // typing; once the name is valid the error goes and stays away until the next start().
    if (!m_nameError.isEmpty()) {
        const auto message = validateBusinessName(name);
        m_nameError = message ? translate(*message) : QString();
    }
    emit formChanged();
}

void BusinessSetupController::setSetupChoice(const QString &choice)
{
    // Anything but "wholesale", an empty string included, is stored as "retail".
    m_choice = choice == u"wholesale" ? choice : QStringLiteral("retail");
    emit formChanged();
}

void BusinessSetupController::setSectorKey(const QString &key)
{
    m_sector = key;
    emit formChanged();
}

void BusinessSetupController::setCurrency(const QString &currency)
{
    m_currency = currency;
    emit formChanged();
}

NewBusiness BusinessSetupController::input() const
{
    const BusinessSetupChoice choice
        = m_choice == u"wholesale" ? BusinessSetupChoice::wholesale : BusinessSetupChoice::retail;
    return NewBusiness { businessModeKey(modeOf(choice)),
        m_sector.isEmpty() ? defaultSectorFor(choice) : m_sector, m_currency, m_name.trimmed() };
}

void BusinessSetupController::start()
{
    const auto message = validateBusinessName(m_name);
    m_nameError = message ? translate(*message) : QString();
    // Emitted before the guard below, so the name error appears or disappears even when nothing is
    // created.
    emit formChanged();
    if (message || !m_service || m_service->isLoading())
        return;
    QCoro::Task<void> creating = create(input());
    Q_UNUSED(creating); // the outcome arrives through the signals
}

QCoro::Task<void> BusinessSetupController::create(NewBusiness input)
{
    // The controller and the service can both be destroyed during the wait; the QPointers then
    // read null and nothing is touched.
    QPointer<BusinessSetupController> self(this);
    QPointer<BusinessService> service = m_service;
    QCoro::Task<bool> creating = service->createBusiness(input);
    const bool created = co_await creating;
    if (!self || !service)
        co_return;
    if (created) {
        emit homeRequested();
        co_return;
    }
    // The text is copied before clearError(), which would otherwise take it away.
    const QString message = service->errorMessage().isEmpty()
        ? translate(QStringLiteral("İşletme kurulamadı. Tekrar deneyin."))
        : service->errorMessage();
    service->clearError();
    emit errorOccurred(message);
}

} // namespace kp
