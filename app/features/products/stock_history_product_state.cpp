/*
 * Loads one product's movements and turns them into display rows, with a status that tells the
 * screen what to show. Each load reads the product first, for its name and unit, then its history,
 * and publishes the outcome through statusChanged. Title and error text are derived on demand from
 * the stored name and status.
 */
#include "features/products/stock_history_product_state.h"

#include "core/background_task.h"
#include "core/translation_service.h"

namespace kp {

ProductStockHistoryState::ProductStockHistoryState(QObject *parent)
    : ScreenStateBase(parent)
    , m_movements(new StockHistoryListModel(this))
{ }

void ProductStockHistoryState::setSources(
    std::shared_ptr<ProductRepository> repository, std::shared_ptr<StockEntryService> entries)
{
    // A null source is replaced by the app's own at the next load.
    m_repository = std::move(repository);
    m_entries = std::move(entries);
}

void ProductStockHistoryState::setProductId(const QString &id)
{
    if (id == m_productId)
        return;
    // Only stores the id; the rows stay as they are until the next load.
    m_productId = id;
    emit productIdChanged();
}

QString ProductStockHistoryState::title() const
{
    return m_productName.isEmpty() ? translate(QStringLiteral("Stok Geçmişi")) : m_productName;
}

QString ProductStockHistoryState::errorText() const
{
    return m_status == Failed ? translate(QStringLiteral("Stok geçmişi yüklenemedi")) : QString();
}

void ProductStockHistoryState::reload()
{
    startInBackground(load(), QStringLiteral("⚠️ Stok geçmişi yüklenemedi: "));
}

QCoro::Task<> ProductStockHistoryState::load()
{
    const auto life = alive();
    // If load 2 starts while load 1 waits, load 1 stops at its next check and cannot overwrite
    // newer results.
    const quint64 generation = ++m_generation;
    if (!m_repository)
        m_repository = ProductRepository::instance();
    if (!m_entries)
        m_entries = std::make_shared<StockEntryService>();
    m_status = Loading;
    emit statusChanged();
    const QString businessId = session().businessId();
    auto readProduct = m_repository->getProductById(m_productId);
    const Result<std::optional<db::Product>> product = co_await readProduct;
    // Expiry is tested first because m_generation is a member and must not be read once the object
    // is gone.
    if (life.expired() || generation != m_generation)
        co_return;
    auto readMovements = m_entries->productHistory(businessId, m_productId);
    const Result<QVector<StockHistoryItem>> movements = co_await readMovements;
    if (life.expired() || generation != m_generation)
        co_return;
    // Only a product of this business lends its name; a failed read leaves the plain title.
    const std::optional<db::Product> row = product.valueOrNull();
    const bool ours = row && row->businessId == businessId;
    m_productName = ours ? row->name : QString();
    // Without a unit, rows fall back to the movement's own figures, such as 2 "koli" instead of 24
    // "adet".
    const std::optional<QString> unit = ours ? std::optional<QString>(row->unit) : std::nullopt;
    if (movements.isFailure()) {
        // Rows from an earlier load stay in the model.
        m_status = Failed;
        emit statusChanged();
        co_return;
    }
    QVector<StockHistoryRow> rows;
    for (const StockHistoryItem &item : movements.value())
        rows.append(productHistoryRow(item.movement, unit, item.receiptSource));
    m_movements->setRowsIfChanged(std::move(rows));
    m_status = m_movements->count() > 0 ? Loaded : Empty;
    emit statusChanged();
}

} // namespace kp
