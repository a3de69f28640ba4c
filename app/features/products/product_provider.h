#pragma once

// The shared state of the current business's product list: the pages loaded so far, the
// filters, the loading flag, the last error and the list state; and the product writes that
// screens start, so their progress and errors show in one place. The list stays fresh by
// itself: 400 ms after the last change of products, stock movements or sale items it reloads
// as many rows as were shown.
//
//   provider.setSearchQuery("çay");
//   co_await provider.loadProducts(businessId, /*refresh=*/true);

#include "database/helpers/table_watcher.h"
#include "core/backup_uploader.h"
#include "features/products/product_repository.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kp {

class ProductProvider : public QObject
{
    Q_OBJECT
    /// Where the list is: initial, loading, loaded or error.
    Q_PROPERTY(State state READ state NOTIFY changed)
    /// The products loaded so far, as maps for the views (see productToVariant).
    Q_PROPERTY(QVariantList products READ productMaps NOTIFY changed)
    /// The number of products loaded so far.
    Q_PROPERTY(int count READ count NOTIFY changed)
    /// The text of the last failure; empty when there is none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    /// A page load or a write is running.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    /// Another page may exist.
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    /// The id of the product that the last successful addProduct created; empty otherwise.
    Q_PROPERTY(QString lastCreatedId READ lastCreatedId NOTIFY changed)
    /// The business whose products the list holds; empty before the first load.
    Q_PROPERTY(QString businessId READ businessId NOTIFY changed)

public:
    enum class State { initial, loading, loaded, error };
    Q_ENUM(State)

    /// Rows per page.
    static constexpr int pageSize = 20;

    explicit ProductProvider(std::shared_ptr<ProductRepository> repository,
        Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~ProductProvider() override;

    State state() const { return m_state; }
    const QVector<db::Product> &products() const { return m_products; }
    QVariantList productMaps() const;
    int count() const { return int(m_products.size()); }
    QString errorText() const { return m_errorText.value_or(QString()); }
    const std::optional<QString> &error() const { return m_errorText; }
    bool loading() const { return m_loading; }
    bool hasMore() const { return m_hasMore; }
    QString lastCreatedId() const { return m_lastCreatedId.value_or(QString()); }
    QString businessId() const { return m_businessId.value_or(QString()); }
    int page() const { return m_page; }
    const std::optional<QString> &searchText() const { return m_searchText; }
    const std::optional<QString> &categoryFilter() const { return m_categoryFilter; }
    ProductSortOption sortOption() const { return m_sortOption; }

    /// The uploader used after a creation (default: the process-wide one).
    void setBackupUploader(std::shared_ptr<BackupUploader> uploader);

    // ---- loading and filters ----

    /// Loads the first page again (refresh, or another business than the one held) or the
    /// next page. An answer for a business or a refresh that was overtaken is dropped.
    QCoro::Task<> loadProducts(QString businessId, bool refresh = false);
    /// The next page, only while nothing loads and another page may exist.
    QCoro::Task<> loadMore(QString businessId);
    /// Stores the search text (empty: none); no load.
    void setSearchQuery(const QString &text);
    /// Stores the category filter; no load.
    void setCategoryFilter(const std::optional<QString> &categoryId);
    /// Stores the order; no load.
    void setSortOption(ProductSortOption option);
    /// Forgets the error; a list in error goes back to initial.
    Q_INVOKABLE void clearError();

    // ---- writes: each answers true on success ----

    /// Creates a product; its id becomes lastCreatedId and a backup starts in the background.
    QCoro::Task<bool> addProduct(NewProduct product);
    QCoro::Task<bool> updateProduct(ProductUpdate update);
    /// Sets a product's stock (its movement is written with it); userId goes into the movement.
    QCoro::Task<bool> updateStock(QString productId, double quantity, QString userId = {});
    /// Soft-deletes a product and takes it out of the loaded list at once.
    QCoro::Task<bool> deleteProduct(QString productId);
    /// Flips the favourite mark of a loaded product; false (nothing written) for any other.
    QCoro::Task<bool> toggleFavorite(QString productId);

    /// Stops watching the tables.
    void dispose();

signals:
    /// Any field changed.
    void changed();

private:
    void watchBusiness(const QString &businessId);
    QCoro::Task<> reloadAfterChange(QString businessId);
    ProductQuery queryFor(const QString &businessId, int limit, int offset) const;
    /// Runs a write under the loading flag, its failure becoming the error text. Answers its
    /// result, or none when this holder was destroyed meanwhile.
    template <typename T>
    QCoro::Task<std::optional<Result<T>>> loadingWrite(QCoro::Task<Result<T>> write);
    void setLoading(bool value);
    void setError(const QString &text);
    void resetError();

    std::shared_ptr<ProductRepository> m_repository;
    std::shared_ptr<BackupUploader> m_backup;
    db::TableWatcher m_watcher;
    State m_state = State::initial;
    QVector<db::Product> m_products;
    std::optional<QString> m_errorText;
    bool m_loading = false;
    std::optional<QString> m_lastCreatedId;
    std::optional<QString> m_searchText;
    std::optional<QString> m_categoryFilter;
    ProductSortOption m_sortOption = ProductSortOption::nameAsc;
    int m_page = 0;
    std::optional<QString> m_businessId;
    bool m_hasMore = true;
    std::optional<QString> m_watchedBusinessId;
    /// Moves with every refresh, so an overtaken answer is recognised and dropped.
    quint64 m_generation = 0;
};

/// A product as a map for the views: id, name, barcode, sku, salePrice, discountPrice, price
/// (the discount price when set, else the sale price), stockQuantity, minStockLevel, unit,
/// imageUrl, categoryId, isFavorite and stockLevel ("out", "low", "in").
QVariantMap productToVariant(const db::Product &product);

} // namespace kp
