#pragma once

// What the stock screens share: the app's one stock state (the process-wide StockProvider, or
// one handed in by a test) and the binding of it to the business the user works in now, so a
// screen never shows the lists of a business the holder was bound to earlier.

#include "features/products/stock_provider.h"
#include "ui/screen_state_base.h"

#include <QPointer>

namespace kp {

class StockScreenBase : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit StockScreenBase(QObject *parent = nullptr);

    /// Reads and drives this stock state (tests); the app's shared one otherwise.
    void setStockProvider(StockProvider *provider);
    /// The stock state; none only when the app has none.
    StockProvider *stock() const;

protected:
    /// Binds the stock state to the current business and the user who writes; false (nothing
    /// bound) without a current business.
    bool bindStock();
    /// Called once the stock state is known, to connect its signals.
    virtual void connectStock(StockProvider *) { }

private:
    mutable QPointer<StockProvider> m_stock;
    mutable bool m_connected = false;
};

} // namespace kp
