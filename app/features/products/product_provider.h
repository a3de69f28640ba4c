#pragma once

// The shared state of the current business's product list: the pages loaded so far, the
// filters, the loading flag, the last error and the list state; and the product writes that
// screens start, so their progress and errors show in one place. The list stays fresh by
// itself: 400 ms after the last change of products, stock movements or sale items it reloads
// as many rows as were shown.
//
//   provider.setSearchQuery("çay");
//   co_await provider.loadProducts(businessId, /*refresh=*/true);

#include "core/backup_uploader.h"
#include "database/helpers/table_watcher.h"
#include "features/products/product_repository.h"
#include "ui/paged_list_model.h"

#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kp {

/// The list itself (state, loading, loadingMore, hasMore, errorText, count, refresh(),
/// loadMore()) comes from PagedListModel; each product is a row with the roles below.
/// page() and error() are the page count and the error text under the names the rest of the
/// app calls them by.
// moc is shown the QObject base the template adds nothing to, so the QML tools see the
// inherited list properties (see ui/paged_list_model.h).
#ifdef Q_MOC_RUN
class ProductProvider : public kp::PagedListModel
#else
class ProductProvider : public PagedRows<db::Product>
#endif
{
    Q_OBJECT
    /// The id of the product that the last successful addProduct created; empty otherwise.
    Q_PROPERTY(QString lastCreatedId READ lastCreatedId NOTIFY lastCreatedIdChanged)
    /// The business whose products the list holds; empty before the first load.
    Q_PROPERTY(QString businessId READ businessId NOTIFY businessIdChanged)
    /// The search text; empty for none.
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY searchQueryChanged)
    /// The category the list is filtered by; empty for all.
    Q_PROPERTY(QString categoryFilter READ categoryFilterText NOTIFY categoryFilterChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1, ///< the product's id
        NameRole, ///< its name
        BarcodeRole, ///< barcode; undefined when none
        SkuRole, ///< SKU; undefined when none
        SalePriceRole, ///< the sale price
        DiscountPriceRole, ///< the discounted price; undefined when none
        PriceRole, ///< what it sells for: the discounted price when set, else the sale price
        StockQuantityRole, ///< stock on hand
        MinStockLevelRole, ///< the level at which stock counts as low
        UnitRole, ///< "adet", "kg", …
        ImageUrlRole, ///< the picture's address, "" when none
        CategoryIdRole, ///< the category's id, "" when none
        IsFavoriteRole, ///< marked as favourite
        StockLevelRole, ///< "out", "low" or "in"
    };
    Q_ENUM(Role)

    explicit ProductProvider(std::shared_ptr<ProductRepository> repository,
        Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~ProductProvider() override;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<db::Product> &products() const { return rows(); }
    /// The last failure's message; none when there is none.
    std::optional<QString> error() const
    {
        return errorText().isEmpty() ? std::nullopt : std::optional<QString>(errorText());
    }
    QString lastCreatedId() const { return m_lastCreatedId.value_or(QString()); }
    QString businessId() const { return m_businessId.value_or(QString()); }
    /// Pages of 20 loaded so far.
    int page() const { return pages(); }
    QString searchQuery() const { return m_searchText.value_or(QString()); }
    const std::optional<QString> &searchText() const { return m_searchText; }
    const std::optional<QString> &categoryFilter() const { return m_categoryFilter; }
    QString categoryFilterText() const { return m_categoryFilter.value_or(QString()); }
    ProductSortOption sortOption() const { return m_sortOption; }

    /// The uploader used after a creation (default: the process-wide one).
    void setBackupUploader(std::shared_ptr<BackupUploader> uploader);

    // ---- loading and filters ----

    /// Loads the first page again (refresh, or another business than the one held) or the
    /// next page. An answer for a business or a refresh that was overtaken is dropped.
    QCoro::Task<> loadProducts(QString businessId, bool refresh = false);
    /// The next page, only while nothing loads and another page may exist.
    QCoro::Task<> loadMore(QString businessId);
    using PagedListModel::loadMore;
    /// Stores the search text (empty: none); no load.
    Q_INVOKABLE void setSearchQuery(const QString &text);
    /// Stores the category filter; no load.
    void setCategoryFilter(const std::optional<QString> &categoryId);
    /// Stores the order; no load.
    void setSortOption(ProductSortOption option);

    // ---- writes: each answers true on success ----

    /// Creates a product; its id becomes lastCreatedId and a backup starts in the background.
    QCoro::Task<bool> addProduct(NewProduct product);
    QCoro::Task<bool> updateProduct(ProductUpdate update);
    /// Sets a product's stock (its movement is written with it); userId goes into the movement.
    QCoro::Task<bool> updateStock(QString productId, double quantity, QString userId = {});
    /// Soft-deletes a product and takes it out of the loaded list at once.
    QCoro::Task<bool> deleteProduct(QString productId);
    /// Flips the favourite mark of a loaded product; false (nothing written) for any other. The
    /// row itself changes with the reload the table watch brings.
    QCoro::Task<bool> toggleFavorite(QString productId);

    /// Stops watching the tables.
    void dispose();

Q_SIGNALS:
    void lastCreatedIdChanged();
    void businessIdChanged();
    void searchQueryChanged();
    void categoryFilterChanged();

protected:
    QCoro::Task<Result<QList<db::Product>>> fetchRows(int offset, int limit) override;
    /// refresh() and loadMore() from QML work on the business held.
    void startLoad(bool refresh) override;

private:
    void watchBusiness(const QString &businessId);
    QCoro::Task<> reloadAfterChange(QString businessId);
    ProductQuery queryFor(const QString &businessId, int limit, int offset) const;
    /// Runs a write under the loading flag, its failure becoming the error text. Answers its
    /// result, or none when this holder was destroyed meanwhile.
    template <typename T>
    QCoro::Task<std::optional<Result<T>>> loadingWrite(QCoro::Task<Result<T>> write);
    void setLastCreatedId(const std::optional<QString> &id);

    std::shared_ptr<ProductRepository> m_repository;
    std::shared_ptr<BackupUploader> m_backup;
    db::TableWatcher m_watcher;
    std::optional<QString> m_lastCreatedId;
    std::optional<QString> m_searchText;
    std::optional<QString> m_categoryFilter;
    ProductSortOption m_sortOption = ProductSortOption::nameAsc;
    std::optional<QString> m_businessId;
    std::optional<QString> m_watchedBusinessId;
};

/// A product as a map for the views: id, name, barcode, sku, salePrice, discountPrice, price
/// (the discount price when set, else the sale price), stockQuantity, minStockLevel, unit,
/// imageUrl, categoryId, isFavorite and stockLevel ("out", "low", "in").
QVariantMap productToVariant(const db::Product &product);

} // namespace kp
