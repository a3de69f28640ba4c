/*
 * Finds the shared stock state on first use and lets the subclass connect to it, then binds it to
 * the session's business and writer on request.
 */
#include "features/products/stock_screen_base.h"

#include "core/state_holders.h"

namespace kp {

StockScreenBase::StockScreenBase(QObject *parent)
    : ScreenStateBase(parent)
{ }

void StockScreenBase::setStockProvider(StockProvider *provider)
{
    m_stock = provider;
    m_connected = false;
    if (provider) {
        m_connected = true;
        connectStock(provider);
    }
}

// The lookup waits until here because connectStock is virtual, and a call from the base
// constructor would not reach the subclass.
StockProvider *StockScreenBase::stock() const
{
    if (!m_stock) {
        m_stock = qobject_cast<StockProvider *>(
            StateHolders::instance().get(QStringLiteral("StockProvider")));
        if (m_stock && !m_connected) {
            m_connected = true;
            const_cast<StockScreenBase *>(this)->connectStock(m_stock);
        }
    }
    return m_stock;
}

bool StockScreenBase::bindStock()
{
    StockProvider *provider = stock();
    const QString businessId = session().businessId();
    if (!provider || businessId.isEmpty())
        return false;
    provider->setBusiness(businessId);
    provider->setUserId(session().ledgerWriterId().value_or(QString()));
    return true;
}

} // namespace kp
