/*
 * Counts scanned units against the lines of an order, in memory, starting from counts handed in.
 * accept() filters repeated reads, the cache remembers which product a code led to, and count()
 * credits a line. The steps do not call each other, so a caller that wants repeats dropped asks
 * accept() before count().
 */
#include "features/orders/barcode_counter.h"

#include <algorithm>

namespace kp {

BarcodeCounter::BarcodeCounter(QVector<db::OrderItem> items, QHash<QString, double> start)
    : m_items(std::move(items))
    , m_counted(std::move(start))
{ }

bool BarcodeCounter::accept(const QString &code, qint64 nowMs)
{
    if (code.isEmpty())
        return false;
    // A refused read does not renew m_lastMs, so the window runs from the last accepted one.
    // Reading another code in between ends it early.
    if (code == m_lastCode && m_lastMs && nowMs - *m_lastMs < kRepeatWindowMs)
        return false;
    m_lastCode = code;
    m_lastMs = nowMs;
    return true;
}

// The outer nullopt means the code was never cached; an inner one means it was cached as having no
// product.
std::optional<std::optional<QString>> BarcodeCounter::cachedProduct(const QString &code) const
{
    const auto it = m_cache.constFind(code);
    if (it == m_cache.constEnd())
        return std::nullopt;
    return *it;
}

void BarcodeCounter::cacheProduct(const QString &code, const std::optional<QString> &productId)
{
    m_cache.insert(code, productId);
}

BarcodeCounter::Read BarcodeCounter::count(const std::optional<QString> &productId)
{
    if (!productId)
        return { Outcome::notInOrder, std::nullopt, 0 };
    const db::OrderItem *firstOfProduct = nullptr;
    for (const db::OrderItem &item : m_items) {
        if (item.productId != productId)
            continue;
        if (!firstOfProduct)
            firstOfProduct = &item;
        const double now = m_counted.value(item.id, 0.0);
        // For a quantity of 2.5, successive reads give 1, 2 and 2.5; the next read moves on to a
        // later line of the same product, or ends as alreadyComplete.
        if (now < item.quantity) {
            // One unit, or the fraction still missing: a line never goes past its order.
            const double next = std::min(item.quantity, now + 1.0);
            m_counted.insert(item.id, next);
            return { Outcome::counted, item, next };
        }
    }
    if (!firstOfProduct)
        return { Outcome::notInOrder, std::nullopt, 0 };
    return { Outcome::alreadyComplete, *firstOfProduct, m_counted.value(firstOfProduct->id, 0.0) };
}

} // namespace kp
