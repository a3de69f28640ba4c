#pragma once

// The business's stock history ("Stok Geçmişi"): its 50 newest live movements across all
// products, newest first. The screen binds the shared stock state to the current business
// before it loads, so it never lists another business's movements that the holder was bound
// to by an earlier screen.
//
//   StockHistoryState { id: history }   Component.onCompleted: history.load()

#include "features/products/stock_history_rows.h"
#include "features/products/stock_screen_base.h"

namespace kp {

class StockHistoryState : public kp::StockScreenBase
{
    Q_OBJECT
    QML_ELEMENT
    /// A load runs: a progress indicator in place of the list.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(kp::StockHistoryListModel *movements READ movements CONSTANT)

public:
    explicit StockHistoryState(QObject *parent = nullptr);

    bool loading() const;
    StockHistoryListModel *movements() const { return m_movements; }

    /// Opening and "Yenile": binds to the current business, then reloads the history.
    Q_INVOKABLE void load();

Q_SIGNALS:
    void loadingChanged();

protected:
    void connectStock(StockProvider *provider) override;

private:
    void rebuild();

    StockHistoryListModel *m_movements;
};

} // namespace kp
