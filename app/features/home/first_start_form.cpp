/*
 * Lets the owner fill in the shop's details and then hands control on through continueRequested().
 * begin() has to come first, because it keeps the copy of the business in m_before without which
 * save() does nothing. save() only starts the edit form's submit; the outcome returns through that
 * form's signals, either as an error that frees the buttons or as a close request that leads
 * through onSaved() to followSector(). m_saving blocks a second try while one runs, and m_done
 * blocks any after the end.
 */
#include "features/home/first_start_form.h"

#include "core/log.h"
#include "core/translation_service.h"
#include "features/auth/guest_mode_service.h"
#include "features/business/business_repository.h"
#include "features/business/business_rules.h"
#include "features/business/business_sectors.h"
#include "features/business/default_categories.h"

namespace kp {

FirstStartForm::FirstStartForm(QObject *parent)
    : QObject(parent)
{
    connect(m_form, &BusinessFormController::formChanged, this, &FirstStartForm::stateChanged);
    connect(m_form, &BusinessFormController::errorOccurred, this, [this](const QString &message) {
        setSaving(false);
        emit errorOccurred(message);
    });
    // The edit form closes itself after a successful save; here that is the moment to go on.
    connect(m_form, &BusinessFormController::closeRequested, this, &FirstStartForm::onSaved);
}

// The edit form gets the same service, since the save runs there while begin() and onSaved() read
// the current business here.
void FirstStartForm::setBusinessService(BusinessService *service)
{
    if (m_service == service)
        return;
    m_service = service;
    m_form->setBusinessService(service);
    emit businessServiceChanged();
}

QString FirstStartForm::nameError() const
{
    return m_ownNameError.isEmpty() ? m_form->nameError() : m_ownNameError;
}

void FirstStartForm::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    emit stateChanged();
}

void FirstStartForm::begin()
{
    if (!m_service || !m_service->currentBusiness())
        return;
    m_before = m_service->currentBusiness();
    m_form->loadCurrent();
    if (m_form->name().trimmed() == GuestModeService::guestBusinessName)
        m_form->setName(QString());
    m_ownNameError.clear();
    emit stateChanged();
}

void FirstStartForm::save()
{
    if (m_saving || m_done || !m_before)
        return;
    // The edit form's name rule first; then the product's own name is not a shop's name.
    const auto refused = validatePromptedBusinessName(m_form->name());
    // A name that breaks the base rule leaves m_ownNameError empty, so submit() below reports it
    // through the form; a name that only the prompted rule refuses stops here.
    const bool baseRuleBroken = validateBusinessName(m_form->name()).has_value();
    m_ownNameError = refused && !baseRuleBroken ? translate(*refused) : QString();
    if (!m_ownNameError.isEmpty()) {
        emit stateChanged();
        return;
    }
    if (!m_service || m_service->isLoading())
        return;
    // Set before submit(), because onSaved() ignores a close request that arrives while m_saving
    // is false.
    setSaving(true);
    m_form->submit();
    // A name the edit form refused ends the try at once; the field shows why.
    if (!m_form->nameError().isEmpty())
        setSaving(false);
}

void FirstStartForm::skip()
{
    if (m_saving || m_done)
        return;
    m_done = true;
    emit continueRequested();
}

void FirstStartForm::onSaved()
{
    if (!m_saving || !m_before || !m_service || !m_service->currentBusiness())
        return;
    QCoro::Task<void> following = followSector(*m_before, *m_service->currentBusiness());
    Q_UNUSED(following); // ends in continueRequested()
}

// Takes both businesses by value, since the coroutine may still need them after its caller has
// returned. An unchanged sector key skips straight to the end.
QCoro::Task<void> FirstStartForm::followSector(db::Business before, db::Business after)
{
    QPointer<FirstStartForm> self(this);
    QPointer<BusinessService> service = m_service;
    const QString oldSector = sectorKeyOrOther(before.businessType);
    if (oldSector != sectorKeyOrOther(after.businessType)) {
        const QString businessId = after.id;
        const BusinessRepository categories(m_ledger);
        auto removing = categories.removeUnusedDefaultCategories(businessId, oldSector);
        const Result<int> removed = co_await removing;
        // A failed removal is only logged: the new sector's categories are still created.
        if (removed.isFailure())
            logLine(QStringLiteral("⚠️ Varsayılan kategoriler değiştirilemedi: ")
                + removed.failure().message());
        // Either object may have been destroyed during the wait, so both guards are checked before
        // anything is touched.
        if (!self || !service)
            co_return;
        QCoro::Task<void> creating = service->createDefaultCategories(after);
        co_await creating;
        if (!self)
            co_return;
    }
    m_done = true;
    emit continueRequested();
}

} // namespace kp
