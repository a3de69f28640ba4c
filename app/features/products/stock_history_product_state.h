#pragma once

// One product's stock history: every live movement of the product within the current
// business, newest first, with the product's name as the title.
//
//   ProductStockHistoryState { productId: page.productId }   Component.onCompleted: load()

#include "features/products/product_repository.h"
#include "features/products/stock_history_rows.h"
#include "ui/screen_state_base.h"

#include <memory>

namespace kp {

class ProductStockHistoryState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// Route input: the product.
    Q_PROPERTY(QString productId READ productId WRITE setProductId NOTIFY productIdChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    /// The product's name; "Stok Geçmişi" while it is not known.
    Q_PROPERTY(QString title READ title NOTIFY statusChanged)
    /// "Stok geçmişi yüklenemedi" in the Failed state.
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
    Q_PROPERTY(kp::StockHistoryListModel *movements READ movements CONSTANT)

public:
    enum Status {
        Loading, ///< a progress indicator
        Failed, ///< the message and "Tekrar Dene"
        Loaded, ///< the movements
        Empty, ///< "Stok hareketi bulunamadı"
    };
    Q_ENUM(Status)

    explicit ProductStockHistoryState(QObject *parent = nullptr);

    /// Reads through these (tests); the app's own otherwise.
    void setSources(
        std::shared_ptr<ProductRepository> repository, std::shared_ptr<StockEntryService> entries);

    QString productId() const { return m_productId; }
    void setProductId(const QString &id);
    Status status() const { return m_status; }
    QString title() const;
    QString errorText() const;
    StockHistoryListModel *movements() const { return m_movements; }

    /// Opening, "Yenile" and "Tekrar Dene".
    Q_INVOKABLE void reload();
    QCoro::Task<> load();

Q_SIGNALS:
    void productIdChanged();
    void statusChanged();

private:
    std::shared_ptr<ProductRepository> m_repository;
    std::shared_ptr<StockEntryService> m_entries;
    StockHistoryListModel *m_movements;
    QString m_productId;
    Status m_status = Loading;
    QString m_productName;
    quint64 m_generation = 0;
};

} // namespace kp
