/*
 * Holds the list of businesses and the current one, filled by a replaceable loader or set
 * directly. loadBusinesses() runs the loader as a coroutine, and callers without force who arrive
 * during a load wait for loadFinished instead of starting another. State changes are announced
 * through changed(), which the QML properties listen to.
 */
#include "shared/holders/business_service.h"

#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace kp {

QVariantMap BusinessInfo::toVariant() const
{
    // QML reads these values by key, so the key names are part of what the screens depend on.
    return { { QStringLiteral("id"), id }, { QStringLiteral("userId"), userId },
        { QStringLiteral("name"), name }, { QStringLiteral("currency"), currency },
        { QStringLiteral("mode"), mode } };
}

BusinessService::BusinessService(QObject *parent)
    : QObject(parent)
    , m_loader([]() -> QCoro::Task<Loaded> { co_return Loaded {}; })
{ }

QCoro::Task<void> BusinessService::loadBusinesses(bool force)
{
    // A joined caller gets no exception from the load it waited for; it learns of a failure from
    // the status.
    if (m_loading && !force) {
        co_await qCoro(this, &BusinessService::loadFinished);
        co_return;
    }
    QPointer<BusinessService> self(this);
    m_loading = true;
    m_status = Status::loading;
    Q_EMIT changed();
    std::exception_ptr error;
    Loaded loaded;
    try {
        loaded = co_await m_loader();
    } catch (...) {
        // The exception is kept rather than passed on at once, so that the status is updated and
        // the waiting callers are released before it is rethrown.
        error = std::current_exception();
    }
    if (!self)
        co_return;
    m_loading = false;
    if (error) {
        // A failed load leaves the previous list and current business in place.
        m_status = Status::error;
    } else {
        m_status = Status::loaded;
        m_businesses = std::move(loaded.businesses);
        m_current = std::move(loaded.current);
    }
    Q_EMIT changed();
    Q_EMIT loadFinished();
    if (error)
        std::rethrow_exception(error);
}

void BusinessService::resetForSignOut()
{
    m_loading = false;
    setState(Status::initial, {}, std::nullopt);
}

QCoro::Task<void> BusinessService::useGuestBusiness(BusinessInfo business)
{
    // Nothing is awaited, so the state is already set when the call returns its task.
    setState(Status::loaded, { business }, business);
    co_return;
}

void BusinessService::setState(
    Status status, QList<BusinessInfo> businesses, std::optional<BusinessInfo> current)
{
    m_status = status;
    m_businesses = std::move(businesses);
    m_current = std::move(current);
    Q_EMIT changed();
}

QVariantList BusinessService::businessesVariant() const
{
    QVariantList list;
    for (const BusinessInfo &b : m_businesses)
        list << b.toVariant();
    return list;
}

QVariantMap BusinessService::currentBusinessVariant() const
{
    return m_current ? m_current->toVariant() : QVariantMap();
}

} // namespace kp
