/*
 * Looks up scanned codes strictly in turn: push() queues a code and starts drain() when none runs,
 * and drain() awaits one lookup, calls the handler, then takes the next. Both share m_codes,
 * m_pending and m_draining.
 */
#include "features/field/van_barcode_queue.h"

#include "core/background_task.h"
#include "features/products/product_repository.h"

#include <QPointer>

namespace kp {

VanBarcodeQueue::VanBarcodeQueue(ScreenStateBase &owner, Handler handler)
    : m_owner(owner)
    , m_handler(std::move(handler))
{ }

bool VanBarcodeQueue::push(const QString &code)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        return false;
    m_codes << trimmed;
    ++m_pending;
    // A running drain() tests m_codes again after each handler call, so it picks this code up too;
    // a second one would look up two codes at once.
    if (!m_draining)
        startInBackground(drain(), QStringLiteral("⚠️ Barkod okunamadı: "));
    return true;
}

QCoro::Task<> VanBarcodeQueue::drain()
{
    // The queue is a part of its owner: once the owner is gone, so is the queue.
    QPointer<ScreenStateBase> owner(&m_owner);
    m_draining = true;
    while (!m_codes.isEmpty()) {
        const QString code = m_codes.takeFirst();
        const LedgerScreenSession &session = m_owner.session();
        const QString business = session.businessId();
        std::optional<db::Product> product;
        if (!business.isEmpty()) {
            ProductRepository products(
                session.database() ? db::DatabaseHandle(session.database()) : db::DatabaseHandle(),
                session.clock(), session.ids());
            auto task = products.getProductByBarcode(business, code);
            const auto found = co_await task;
            if (!owner)
                co_return;
            if (found.isSuccess())
                product = found.value();
        }
        // Lowered before the handler runs, so a view told of the change from inside it already
        // reads busy() as false after the last code.
        --m_pending;
        m_handler(product);
    }
    m_draining = false;
}

} // namespace kp
