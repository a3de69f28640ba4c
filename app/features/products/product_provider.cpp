/*
 * Holds one business's product rows for the views and passes product writes on to the repository.
 * loadProducts() stores the business before a page is fetched, because fetchRows() builds its
 * query from that id and the stored filters. Changing a filter loads nothing, so the caller
 * follows it with a refresh. Writes other than a deletion leave the loaded rows alone; the table
 * watch set up by the first load brings their changes in. List rows and productToVariant() draw on
 * the same role table and field function, so both show the same values.
 */
#include "features/products/product_provider.h"

#include "core/background_task.h"
#include "core/log.h"
#include "features/products/product_text.h"

#include <QPointer>

namespace kp {

using db::Product;

namespace {

// A new role needs an entry here and a case in productField(); without the case, its value is
// invalid both in the list and in the map.
const QHash<int, QByteArray> &productRoleNames()
{
    static const QHash<int, QByteArray> names { { ProductProvider::IdRole, "id" },
        { ProductProvider::NameRole, "name" }, { ProductProvider::BarcodeRole, "barcode" },
        { ProductProvider::SkuRole, "sku" }, { ProductProvider::SalePriceRole, "salePrice" },
        { ProductProvider::DiscountPriceRole, "discountPrice" },
        { ProductProvider::PriceRole, "price" },
        { ProductProvider::StockQuantityRole, "stockQuantity" },
        { ProductProvider::MinStockLevelRole, "minStockLevel" },
        { ProductProvider::UnitRole, "unit" }, { ProductProvider::ImageUrlRole, "imageUrl" },
        { ProductProvider::CategoryIdRole, "categoryId" },
        { ProductProvider::IsFavoriteRole, "isFavorite" },
        { ProductProvider::StockLevelRole, "stockLevel" } };
    return names;
}

// An invalid QVariant reaches QML as undefined, which lets a view tell a missing text from an
// empty one.
QVariant orNull(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

/// One field of a product as the views read it, by role; the one place a view's product
/// value is made (list rows and the picker's answer alike).
QVariant productField(const Product &p, int role)
{
    // Indexed by the integer value of stockLevelOf(), so the order must match that enum: 0 gives
    // "out", 1 "low", 2 "in".
    static const char *levels[] = { "out", "low", "in" };
    switch (ProductProvider::Role(role)) {
    case ProductProvider::IdRole:
        return p.id;
    case ProductProvider::NameRole:
        return p.name;
    case ProductProvider::BarcodeRole:
        return orNull(p.barcode);
    case ProductProvider::SkuRole:
        return orNull(p.sku);
    case ProductProvider::SalePriceRole:
        return p.salePrice;
    case ProductProvider::DiscountPriceRole:
        return p.discountPrice ? QVariant(*p.discountPrice) : QVariant();
    case ProductProvider::PriceRole:
        // Presence decides, not size: with a sale price of 100, a discount price of 80 gives 80, a
        // stored 0 gives 0 and none gives 100.
        return p.discountPrice.value_or(p.salePrice);
    case ProductProvider::StockQuantityRole:
        return p.stockQuantity;
    case ProductProvider::MinStockLevelRole:
        return p.minStockLevel;
    case ProductProvider::UnitRole:
        return p.unit;
    case ProductProvider::ImageUrlRole:
        // Unlike the barcode, a missing address becomes an empty string, so a view can bind it to
        // a string property without a check.
        return p.imageUrl.value_or(QString());
    case ProductProvider::CategoryIdRole:
        return p.categoryId.value_or(QString());
    case ProductProvider::IsFavoriteRole:
        return p.isFavorite;
    case ProductProvider::StockLevelRole:
        return QString::fromLatin1(levels[int(stockLevelOf(p))]);
    }
    // Roles outside the enum, such as Qt::DisplayRole, match no case and end here.
    return {};
}

} // namespace

ProductProvider::ProductProvider(
    std::shared_ptr<ProductRepository> repository, Clock &clock, QObject *parent)
    : PagedRows<Product>(parent)
    , m_repository(std::move(repository))
    , m_backup(BackupUploader::instance())
    , m_watcher(clock)
{ }

ProductProvider::~ProductProvider() = default;

QVariant ProductProvider::data(const QModelIndex &index, int role) const
{
    const Product *product = shownRow(index.row());
    if (!index.isValid() || !product)
        return {};
    return productField(*product, role);
}

QHash<int, QByteArray> ProductProvider::roleNames() const
{
    return productRoleNames();
}

void ProductProvider::setBackupUploader(std::shared_ptr<BackupUploader> uploader)
{
    m_backup = std::move(uploader);
}

// ---- loading and filters ----

ProductQuery ProductProvider::queryFor(const QString &businessId, int limit, int offset) const
{
    return ProductQuery { .businessId = businessId,
        .categoryId = m_categoryFilter,
        .sort = m_sortOption,
        .search = m_searchText,
        .limit = limit,
        .offset = offset };
}

QCoro::Task<Result<QList<Product>>> ProductProvider::fetchRows(int offset, int limit)
{
    // The local pointer keeps the repository alive during the await, even if this provider is
    // destroyed meanwhile.
    std::shared_ptr<ProductRepository> repository = m_repository;
    auto request = repository->getProducts(queryFor(businessId(), limit, offset));
    co_return co_await request;
}

void ProductProvider::startLoad(bool refresh)
{
    if (m_businessId)
        startInBackground(loadProducts(*m_businessId, refresh),
            QStringLiteral("⚠️ Ürünler yüklenemedi: "));
}

QCoro::Task<> ProductProvider::loadProducts(QString businessId, bool refresh)
{
    // Watching starts before the page is read, so a change written during the load is already
    // being watched for.
    watchBusiness(businessId);
    // An unset id differs from any given one, so the first load is a refresh. So is a switch of
    // business when the caller passed false, because a page offset in one business means nothing
    // in another.
    if (m_businessId != businessId) {
        m_businessId = businessId;
        emit businessIdChanged();
        refresh = true;
    }
    // Another business's or another search's products never stay on screen under the new one.
    if (refresh)
        setRows({});
    auto load = loadPage(refresh);
    co_await load;
}

QCoro::Task<> ProductProvider::loadMore(QString businessId)
{
    if (loading() || !hasMore())
        co_return;
    // With refresh left false this asks for the next page, unless businessId differs from the one
    // held, in which case loadProducts() starts over.
    auto load = loadProducts(businessId);
    co_await load;
}

void ProductProvider::setSearchQuery(const QString &text)
{
    // Empty text is stored as none, so clearing a search that was never set compares equal and
    // emits nothing.
    const std::optional<QString> query
        = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    if (m_searchText == query)
        return;
    m_searchText = query;
    emit searchQueryChanged();
}

void ProductProvider::setCategoryFilter(const std::optional<QString> &categoryId)
{
    if (m_categoryFilter == categoryId)
        return;
    m_categoryFilter = categoryId;
    emit categoryFilterChanged();
}

void ProductProvider::setSortOption(ProductSortOption option)
{
    m_sortOption = option;
}

void ProductProvider::setLastCreatedId(const std::optional<QString> &id)
{
    if (m_lastCreatedId == id)
        return;
    m_lastCreatedId = id;
    emit lastCreatedIdChanged();
}

// ---- writes ----

template <typename T>
QCoro::Task<std::optional<Result<T>>> ProductProvider::loadingWrite(QCoro::Task<Result<T>> write)
{
    // The write passed in is already under way, as QCoro tasks start at once; the flag goes up
    // before this coroutine first suspends.
    setBusy(true);
    clearError();
    QPointer<ProductProvider> self(this);
    Result<T> result = co_await std::move(write);
    // No member may be touched after destruction, so callers test for the empty result before they
    // use this object again.
    if (!self)
        co_return std::nullopt;
    if (result.isFailure())
        setError(result.failure().message());
    setBusy(false);
    co_return result;
}

QCoro::Task<bool> ProductProvider::addProduct(NewProduct product)
{
    // Cleared first, so a failed creation doesn't leave the previous product's id behind to be
    // taken for the new one.
    setLastCreatedId(std::nullopt);
    // Copied here because product is moved into the write before the backup needs the id.
    const QString businessId = product.businessId;
    auto write = loadingWrite(m_repository->createProduct(std::move(product)));
    const std::optional<Result<QString>> result = co_await std::move(write);
    if (!result || result->isFailure())
        co_return false;
    setLastCreatedId(result->value());
    // The backup is not awaited: the answer is true once the product is stored, and a failed
    // backup doesn't change it.
    startInBackground(runBackup(m_backup, businessId,
                          { QStringLiteral("☁️ Ürün yedekleniyor: "),
                              QStringLiteral("✅ Ürün yedeklendi: ") }),
        QStringLiteral("⚠️ Yedekleme başarısız: "));
    co_return true;
}

QCoro::Task<bool> ProductProvider::updateProduct(ProductUpdate update)
{
    auto write = loadingWrite(m_repository->updateProduct(std::move(update)));
    const std::optional<Result<>> result = co_await std::move(write);
    // A provider destroyed during the write gives false here, whatever became of the write.
    co_return result && result->isSuccess();
}

QCoro::Task<bool> ProductProvider::updateStock(QString productId, double quantity, QString userId)
{
    // This write raises no loading flag and doesn't clear an earlier error; only a failure changes
    // the provider's state. If the provider is gone, the outcome is answered from the local result
    // alone.
    QPointer<ProductProvider> self(this);
    auto write = m_repository->updateStockQuantity(productId, quantity, userId);
    const Result<> result = co_await std::move(write);
    if (!self)
        co_return result.isSuccess();
    if (result.isFailure()) {
        setError(result.failure().message());
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> ProductProvider::deleteProduct(QString productId)
{
    auto write = loadingWrite(m_repository->deleteProduct(productId));
    const std::optional<Result<>> result = co_await std::move(write);
    if (!result || result->isFailure())
        co_return false;
    // Runs only after a successful write, so a failed deletion keeps its row. The test above also
    // stops a destroyed provider from getting here.
    removeId(productId);
    co_return true;
}

QCoro::Task<bool> ProductProvider::toggleFavorite(QString productId)
{
    const Product *found = rowAt(indexOfId(productId));
    if (!found)
        co_return false;
    // Read out before the await, because a reload in the meantime can replace the rows and leave
    // found dangling.
    const bool favorite = !found->isFavorite;
    QPointer<ProductProvider> self(this);
    auto write = m_repository->toggleFavorite(productId, favorite);
    const Result<> result = co_await std::move(write);
    if (!self)
        co_return result.isSuccess();
    if (result.isFailure()) {
        setError(result.failure().message());
        co_return false;
    }
    co_return true;
}

void ProductProvider::dispose()
{
    m_watcher.dispose();
    // With the id cleared, a later loadProducts() for the same business sets the watch up again.
    m_watchedBusinessId.reset();
}

// ---- private ----

void ProductProvider::watchBusiness(const QString &businessId)
{
    // Further pages of the same business keep the existing watch; another business or a stopped
    // watch goes on to a new one.
    if (m_watchedBusinessId == businessId && m_watcher.isWatching())
        return;
    m_watchedBusinessId = businessId;
    // The callback keeps its own copy of the id, so reloadAfterChange() can compare the business
    // watched with the one held when the change arrives.
    m_watcher.watch(m_repository->database(), [this, businessId] { reloadAfterChange(businessId); },
        { QStringLiteral("products"), QStringLiteral("stock_movements"),
            QStringLiteral("sale_items") });
}

QCoro::Task<> ProductProvider::reloadAfterChange(QString businessId)
{
    // A change reported for business A after the list has moved to B is ignored.
    if (m_businessId && *m_businessId != businessId)
        co_return;
    auto reload = reloadShown();
    const std::optional<QString> failure = co_await reload;
    // A failed automatic reload is only logged here, and no member is touched after the await.
    if (failure)
        logLine(QStringLiteral("⚠️ Ürün otomatik tazeleme hatası: ") + *failure);
}

QVariantMap productToVariant(const Product &product)
{
    QVariantMap map;
    const QHash<int, QByteArray> &names = productRoleNames();
    // Each role name becomes a key even without a value: a product with no barcode still has
    // "barcode", holding an invalid QVariant. The hash's order doesn't matter, since QVariantMap
    // sorts by key.
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        map.insert(QString::fromLatin1(it.value()), productField(product, it.key()));
    return map;
}

} // namespace kp
