#pragma once

// The product detail screen's state: one product of the current business read straight from
// the repository, with its prices, identifiers, stock state and dates as the screen shows them,
// and the actions on it (goods receipt, stock correction, edit, history, favourite, delete).
// The purchase price is the shop's cost: only owners and admins see it.
//
//   ProductDetailState { productId: page.productId; canManageProducts:
//   TeamService.canManageProducts }

#include "features/products/product_provider.h"
#include "features/products/product_repository.h"
#include "ui/screen_state_base.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace kp {

class ProductDetailState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// Route input: the product shown.
    Q_PROPERTY(QString productId READ productId WRITE setProductId NOTIFY productIdChanged)
    /// The user may add and edit products: the sheet offers "Düzenle" and "Sil".
    Q_PROPERTY(bool canManageProducts READ canManageProducts WRITE setCanManageProducts NOTIFY
            canManageProductsChanged)
    /// What the page shows.
    Q_PROPERTY(Status status READ status NOTIFY productChanged)
    /// Every text below changes with the product (and the money texts with the session).
    Q_PROPERTY(QString name READ name NOTIFY productChanged)
    /// The stock state: its chip's text and its colour.
    Q_PROPERTY(StockState stockState READ stockState NOTIFY productChanged)
    Q_PROPERTY(QString stockStateText READ stockStateText NOTIFY productChanged)
    /// "Kategori yükleniyor…", the category's name or "Silinmiş kategori"; empty without one.
    Q_PROPERTY(QString categoryText READ categoryText NOTIFY categoryTextChanged)
    Q_PROPERTY(QString description READ description NOTIFY productChanged)
    Q_PROPERTY(QString imageUrl READ imageUrl NOTIFY productChanged)
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY productChanged)
    /// Owners and admins see "Alış Fiyatı"; everyone else does not.
    Q_PROPERTY(bool showPurchasePrice READ showPurchasePrice NOTIFY sessionChanged)
    Q_PROPERTY(QString purchasePriceText READ purchasePriceText NOTIFY productChanged)
    Q_PROPERTY(QString salePriceText READ salePriceText NOTIFY productChanged)
    /// "İndirimli Fiyat"; empty without a discount.
    Q_PROPERTY(QString discountPriceText READ discountPriceText NOTIFY productChanged)
    /// "KDV: %18".
    Q_PROPERTY(QString taxText READ taxText NOTIFY productChanged)
    Q_PROPERTY(QString barcode READ barcode NOTIFY productChanged)
    Q_PROPERTY(QString sku READ sku NOTIFY productChanged)
    /// The unit word ("Adet", "Kg").
    Q_PROPERTY(QString unitText READ unitText NOTIFY productChanged)
    /// "1 koli = 24 adet"; empty when the product is not sold by the case.
    Q_PROPERTY(QString caseText READ caseText NOTIFY productChanged)
    /// The stock and the minimum, each with its unit.
    Q_PROPERTY(QString stockText READ stockText NOTIFY productChanged)
    Q_PROPERTY(QString minStockText READ minStockText NOTIFY productChanged)
    /// The stock figure as typed into the stock dialog ("12,5").
    Q_PROPERTY(QString stockInput READ stockInput NOTIFY productChanged)
    Q_PROPERTY(QString createdText READ createdText NOTIFY productChanged)
    Q_PROPERTY(QString updatedText READ updatedText NOTIFY productChanged)
    /// Empty when the product was never synchronised.
    Q_PROPERTY(QString syncedText READ syncedText NOTIFY productChanged)

public:
    enum Status {
        Loading, ///< the first read runs
        NotFound, ///< no product with the id, or the read failed: "Ürün bulunamadı"
        Loaded, ///< the product
    };
    Q_ENUM(Status)
    enum StockState {
        InStock, ///< "Stokta", green
        Critical, ///< "Kritik Stok", amber: above 0 and at or below the minimum
        OutOfStock, ///< "Stokta Yok", red: at or below 0
    };
    Q_ENUM(StockState)

    explicit ProductDetailState(QObject *parent = nullptr);
    ~ProductDetailState() override;

    /// Reads through this repository and writes through this list state (tests); the app's
    /// own are used otherwise.
    void setSources(std::shared_ptr<ProductRepository> repository, ProductProvider *provider);

    QString productId() const { return m_productId; }
    void setProductId(const QString &id);
    bool canManageProducts() const { return m_canManageProducts; }
    void setCanManageProducts(bool can);
    Status status() const { return m_status; }
    const std::optional<db::Product> &product() const { return m_product; }

    QString name() const;
    StockState stockState() const;
    QString stockStateText() const;
    QString categoryText() const;
    QString description() const;
    QString imageUrl() const;
    bool isFavorite() const;
    bool showPurchasePrice() const { return session().ownerOrAdmin(); }
    QString purchasePriceText() const;
    QString salePriceText() const;
    QString discountPriceText() const;
    QString taxText() const;
    QString barcode() const;
    QString sku() const;
    QString unitText() const;
    QString caseText() const;
    QString stockText() const;
    QString minStockText() const;
    QString stockInput() const;
    QString createdText() const;
    QString updatedText() const;
    QString syncedText() const;

    /// Reads the product again (opening, and after an action that changed it).
    Q_INVOKABLE void reload();
    /// "Mal Gir": goods receipt for this product.
    Q_INVOKABLE void receiveGoods();
    /// "Düzenle".
    Q_INVOKABLE void edit();
    /// "Stok Geçmişi".
    Q_INVOKABLE void history();
    /// "Barkod / Etiket": the label screen with the product row.
    Q_INVOKABLE void printLabels();
    /// The stock dialog's "Güncelle": false (the dialog stays) when the text is not a number.
    Q_INVOKABLE bool setStock(const QString &text);
    /// The star.
    Q_INVOKABLE void toggleFavorite();
    /// "Sil": asks first, then removes the product from the list and closes the page.
    Q_INVOKABLE void remove();
    /// A page this screen opened has closed: the product is read again after goods receipt
    /// and the edit form.
    Q_INVOKABLE void routeClosed(const QString &route, const QVariant &result);

    QCoro::Task<> load();

Q_SIGNALS:
    void productIdChanged();
    void canManageProductsChanged();
    void productChanged();
    void categoryTextChanged();

private:
    ProductRepository &repository() const;
    ProductProvider *provider() const;
    QString quantityWithUnit(double quantity) const;
    QCoro::Task<> loadCategory(QString categoryId);
    QCoro::Task<> stockFlow(double quantity);
    QCoro::Task<> favoriteFlow();
    QCoro::Task<> removeFlow();

    std::shared_ptr<ProductRepository> m_repository;
    QPointer<ProductProvider> m_provider;
    QString m_productId;
    bool m_canManageProducts = false;
    Status m_status = Loading;
    std::optional<db::Product> m_product;
    bool m_categoryLoading = false;
    std::optional<QString> m_categoryName;
    quint64 m_generation = 0;
};

/// The stock state of a quantity against its minimum.
ProductDetailState::StockState stockStateOf(double quantity, double minimum);

} // namespace kp
