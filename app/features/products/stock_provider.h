#pragma once

// The app's one shared stock state: the current business's products, the low-stock list made
// from them, the latest stock movements, the product last looked up or adjusted, and the last
// error. The stock screens, the price check and the goods receipt read and drive it. The lists
// of a former business never survive a change of business, also not through an answer that
// arrives after the change.

#include "core/backup_uploader.h"
#include "features/products/product_repository.h"
#include "features/products/stock_entry_service.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kp {

/// A product at or below its minimum stock.
struct LowStockItem
{
    db::Product product {};
    /// stock_quantity when the list was built.
    double quantity = 0;
    /// quantity ≤ 0.
    bool isOutOfStock = false;
};

class StockProvider : public QObject
{
    Q_OBJECT
    /// initial, loading, loaded, updating or error.
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    /// The number of products held.
    Q_PROPERTY(int productCount READ productCount NOTIFY productsChanged)
    /// The number of products held with stock 0 or less.
    Q_PROPERTY(int outOfStockCount READ outOfStockCount NOTIFY productsChanged)
    /// The text of the last failure (never cleared here); empty when there was none.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    /// The stock history is loading.
    Q_PROPERTY(bool historyLoading READ historyLoading NOTIFY historyLoadingChanged)
    /// The business the lists belong to; empty when none.
    Q_PROPERTY(QString businessId READ businessId NOTIFY businessIdChanged)

public:
    enum class State { initial, loading, loaded, updating, error };
    Q_ENUM(State)

    StockProvider(std::shared_ptr<ProductRepository> repository,
        std::shared_ptr<StockEntryService> entries, QObject *parent = nullptr);

    State state() const { return m_state; }
    const QVector<db::Product> &products() const { return m_products; }
    const QVector<LowStockItem> &lowStockItems() const { return m_lowStockItems; }
    const std::optional<db::Product> &scannedProduct() const { return m_scannedProduct; }
    QString businessId() const { return m_businessId.value_or(QString()); }
    QString userId() const { return m_userId.value_or(QString()); }
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    const QVector<StockHistoryItem> &history() const { return m_history; }
    bool historyLoading() const { return m_historyLoading; }
    int productCount() const { return int(m_products.size()); }
    int outOfStockCount() const;

    /// The uploader used after a goods receipt (default: the process-wide one).
    void setBackupUploader(std::shared_ptr<BackupUploader> uploader);

    /// Binds the lists to a business: another id than the held one empties them first.
    void setBusiness(const QString &businessId);
    /// The user written into the rows of a goods receipt.
    void setUserId(const QString &userId);

    /// Reloads the business's products (every page, name ascending) and the low-stock list.
    QCoro::Task<> loadProducts();
    /// Rebuilds the low-stock list: out of stock first, then by quantity ascending.
    void computeLowStock();
    /// Books a goods receipt for the held business and user; true when it is booked (or was
    /// booked before under the same entry id). Then reloads products and history.
    QCoro::Task<bool> addStockEntry(QDateTime date, std::optional<QString> invoiceId,
        QVector<StockEntryLine> lines, QString note, std::optional<QString> supplierName,
        bool writeDebt);
    /// Reloads the latest movements.
    QCoro::Task<> loadStockHistory();
    /// Uploads the business's waiting rows in the background; only logs.
    void backupStockMovement(const QString &businessId);
    /// Sets a product's stock (writing the movement of the difference).
    QCoro::Task<bool> adjustStock(QString productId, double newQuantity);
    /// Raises a product's stock by an amount.
    QCoro::Task<bool> addStock(QString productId, double amount);
    /// The business's live product with this barcode (also held as the scanned product); none
    /// without a business or on a failed read.
    QCoro::Task<std::optional<db::Product>> lookupByBarcode(QString barcode);
    /// Every live movement of a product of the held business, newest first.
    QCoro::Task<QVector<db::StockMovement>> productMovements(QString productId);

Q_SIGNALS:
    void stateChanged();
    /// The products held and the low-stock list made from them (they change together).
    void productsChanged();
    void errorMessageChanged();
    void historyLoadingChanged();
    void businessIdChanged();
    /// The latest stock movements.
    void historyChanged();
    /// The product last looked up or adjusted.
    void scannedProductChanged();

private:
    /// The business still held after an await (a change of business drops the answer).
    bool stillFor(const QString &businessId) const { return m_businessId == businessId; }
    void fail(const QString &message);
    void setState(State state);
    /// Holds these products and rebuilds the low-stock list from them.
    void setProducts(QVector<db::Product> products);
    void setErrorMessage(const QString &message);
    void setHistory(QVector<StockHistoryItem> history);
    void setHistoryLoading(bool loading);
    void setScannedProduct(const std::optional<db::Product> &product);

    std::shared_ptr<ProductRepository> m_repository;
    std::shared_ptr<StockEntryService> m_entries;
    std::shared_ptr<BackupUploader> m_backup;
    State m_state = State::initial;
    QVector<db::Product> m_products;
    QVector<LowStockItem> m_lowStockItems;
    std::optional<db::Product> m_scannedProduct;
    std::optional<QString> m_businessId;
    std::optional<QString> m_userId;
    std::optional<QString> m_errorMessage;
    QVector<StockHistoryItem> m_history;
    bool m_historyLoading = false;
};

} // namespace kp
