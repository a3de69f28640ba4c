/*
 * Guards the deletion of a business behind a typed confirmation. begin() checks ownership and
 * fixes the target, setTypedName() follows the input, and confirm() starts run(), which waits for
 * the business service and raises one outcome signal if this object still exists. Whether
 * confirming is allowed is computed from the typed name, the target name and the busy flag, so
 * setters compare it before and after a change.
 */
#include "features/business/business_deletion.h"

#include "core/translation_service.h"

namespace kp {

bool deletionNameMatches(const QString &typed, const QString &businessName)
{
    // " Kaya Market " matches "kaya market". The mapping ignores the locale, so "I" becomes "i"
    // and not the Turkish "ı".
    const QString wanted = businessName.trimmed().toLower();
    return !wanted.isEmpty() && typed.trimmed().toLower() == wanted;
}

BusinessDeletion::BusinessDeletion(QObject *parent)
    : QObject(parent)
{ }

void BusinessDeletion::setBusinessService(BusinessService *service)
{
    if (m_service == service)
        return;
    m_service = service;
    emit businessServiceChanged();
}

void BusinessDeletion::setTypedName(const QString &text)
{
    if (m_typedName == text)
        return;
    // With the target "Kaya", going from "Kay" to "Kaya" flips the answer and raises the signal;
    // going from "Ka" to "Kay" does not.
    const bool could = canConfirm();
    m_typedName = text;
    emit typedNameChanged();
    if (could != canConfirm())
        emit canConfirmChanged();
}

bool BusinessDeletion::canConfirm() const
{
    return !m_busy && deletionNameMatches(m_typedName, m_businessName);
}

QString BusinessDeletion::message() const
{
    return translate(
        QStringLiteral("\"{0}\" ve içindeki bütün kayıtlar (müşteriler, veresiye, satış, ürünler) "
                       "listelerden kalkacak. Bu işlem diğer cihazlarınıza da yansır."),
        { m_businessName });
}

void BusinessDeletion::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    const bool could = canConfirm();
    m_busy = busy;
    emit busyChanged();
    if (could != canConfirm())
        emit canConfirmChanged();
}

bool BusinessDeletion::begin(const QString &businessId)
{
    // Returns without refused(), so the target of a running deletion cannot be swapped.
    if (!m_service || m_busy)
        return false;
    const auto business = m_service->findInList(businessId);
    const auto userId = m_service->signedInUserId();
    // An unknown id, a missing user and a foreign owner all give the same message.
    if (!business || !userId || business->userId != *userId) {
        emit refused(translate(
            QStringLiteral("Bu işletme size ait değil. Ekipten ayrılmak için sahibine yazın.")));
        return false;
    }
    m_businessId = business->id;
    m_businessName = business->name;
    // Emptied so that text typed for an earlier target cannot confirm this one.
    m_typedName.clear();
    emit targetChanged();
    emit typedNameChanged();
    emit canConfirmChanged();
    return true;
}

void BusinessDeletion::confirm()
{
    if (!canConfirm())
        return;
    QCoro::Task<bool> running = run();
    Q_UNUSED(running);
}

QCoro::Task<bool> BusinessDeletion::run()
{
    QPointer<BusinessDeletion> self(this);
    QPointer<BusinessService> service = m_service;
    // Checked again because run() is public and can be reached without confirm().
    if (!service || !canConfirm())
        co_return false;
    setBusy(true);
    // Copied because setBusy(false) raises signals whose handlers may call begin() and change the
    // member before the message is built.
    const QString name = m_businessName;
    QCoro::Task<bool> deleting = service->deleteBusiness(m_businessId);
    const bool deleted = co_await deleting;
    if (!self)
        co_return deleted;
    setBusy(false);
    if (deleted) {
        // The local bool hides the signal of the same name, hence this->.
        emit this->deleted(translate(QStringLiteral("{0} silindi"), { name }));
    } else {
        // The service may have gone during the wait, and its message must be read before
        // clearError().
        const QString reason = service ? service->errorMessage() : QString();
        emit failed(reason.isEmpty() ? translate(QStringLiteral("Silinemedi")) : reason);
        if (service)
            service->clearError();
    }
    co_return deleted;
}

} // namespace kp
