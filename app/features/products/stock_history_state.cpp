#include "features/products/stock_history_state.h"

#include "core/background_task.h"

namespace kp {

StockHistoryState::StockHistoryState(QObject *parent)
    : StockScreenBase(parent)
    , m_movements(new StockHistoryListModel(this))
{ }

void StockHistoryState::connectStock(StockProvider *provider)
{
    connect(provider, &StockProvider::historyChanged, this, &StockHistoryState::rebuild);
    connect(
        provider, &StockProvider::historyLoadingChanged, this, &StockHistoryState::loadingChanged);
    // Queued: the provider is often found while a view reads a property, which must not
    // announce a change in the middle of its own evaluation.
    QMetaObject::invokeMethod(this, &StockHistoryState::rebuild, Qt::QueuedConnection);
}

bool StockHistoryState::loading() const
{
    return stock() && stock()->historyLoading();
}

void StockHistoryState::rebuild()
{
    QVector<StockHistoryRow> rows;
    if (const StockProvider *s = stock())
        for (const StockHistoryItem &item : s->history())
            rows.append(businessHistoryRow(item));
    m_movements->setRowsIfChanged(std::move(rows));
}

void StockHistoryState::load()
{
    // Without a current business the holder may still hold another business's rows: show none.
    if (!bindStock()) {
        m_movements->setRowsIfChanged({});
        return;
    }
    startInBackground(
        stock()->loadStockHistory(), QStringLiteral("⚠️ Stok geçmişi yüklenemedi: "));
}

} // namespace kp
