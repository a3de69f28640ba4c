#include "features/products/product_provider.h"

#include "core/background_task.h"
#include "features/products/product_text.h"
#include "core/log.h"

#include <QSet>

namespace kp {

using db::Product;

ProductProvider::ProductProvider(
    std::shared_ptr<ProductRepository> repository, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_repository(std::move(repository))
    , m_backup(BackupUploader::instance())
    , m_watcher(clock)
{ }

ProductProvider::~ProductProvider() = default;

QVariantList ProductProvider::productMaps() const
{
    QVariantList maps;
    maps.reserve(m_products.size());
    for (const Product &p : m_products)
        maps.append(productToVariant(p));
    return maps;
}

void ProductProvider::setBackupUploader(std::shared_ptr<BackupUploader> uploader)
{
    m_backup = std::move(uploader);
}

// ---- loading and filters ----

QCoro::Task<> ProductProvider::loadProducts(QString businessId, bool refresh)
{
    watchBusiness(businessId);
    if (m_businessId != businessId) {
        m_businessId = businessId;
        refresh = true;
    }
    if (refresh) {
        ++m_generation;
        m_page = 0;
        m_hasMore = true;
        m_products.clear();
    }
    if (!m_hasMore && !refresh)
        co_return;
    setLoading(true);
    resetError();

    const quint64 generation = m_generation;
    QPointer<ProductProvider> self(this);
    auto request = m_repository->getProducts(queryFor(businessId, pageSize, m_page * pageSize));
    const Result<QVector<Product>> result = co_await std::move(request);
    if (!self)
        co_return;
    if (generation != m_generation) {
        // A newer refresh or another business took over; its own load sets the flags.
        co_return;
    }
    if (result.isFailure()) {
        setError(result.failure().message());
        setLoading(false);
        co_return;
    }
    const QVector<Product> rows = result.valueOrNull().value_or(QVector<Product> {});
    if (refresh) {
        m_products = rows;
    } else {
        QSet<QString> held;
        for (const Product &p : std::as_const(m_products))
            held.insert(p.id);
        for (const Product &p : rows) {
            if (!held.contains(p.id))
                m_products.append(p);
        }
    }
    m_hasMore = rows.size() >= pageSize;
    ++m_page;
    m_state = State::loaded;
    setLoading(false);
}

QCoro::Task<> ProductProvider::loadMore(QString businessId)
{
    if (m_loading || !m_hasMore)
        co_return;
    auto load = loadProducts(businessId);
    co_await std::move(load);
}

void ProductProvider::setSearchQuery(const QString &text)
{
    m_searchText = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    emit changed();
}

void ProductProvider::setCategoryFilter(const std::optional<QString> &categoryId)
{
    m_categoryFilter = categoryId;
    emit changed();
}

void ProductProvider::setSortOption(ProductSortOption option)
{
    m_sortOption = option;
    emit changed();
}

void ProductProvider::clearError()
{
    m_errorText.reset();
    if (m_state == State::error)
        m_state = State::initial;
    emit changed();
}

// ---- writes ----

template <typename T>
QCoro::Task<std::optional<Result<T>>> ProductProvider::loadingWrite(QCoro::Task<Result<T>> write)
{
    setLoading(true);
    resetError();
    QPointer<ProductProvider> self(this);
    Result<T> result = co_await std::move(write);
    if (!self)
        co_return std::nullopt;
    if (result.isFailure())
        setError(result.failure().message());
    setLoading(false);
    co_return result;
}

QCoro::Task<bool> ProductProvider::addProduct(NewProduct product)
{
    m_lastCreatedId.reset();
    const QString businessId = product.businessId;
    auto write = loadingWrite(m_repository->createProduct(std::move(product)));
    const std::optional<Result<QString>> result = co_await std::move(write);
    if (!result || result->isFailure())
        co_return false;
    m_lastCreatedId = result->value();
    emit changed();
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
    co_return result && result->isSuccess();
}

QCoro::Task<bool> ProductProvider::updateStock(QString productId, double quantity, QString userId)
{
    QPointer<ProductProvider> self(this);
    auto write = m_repository->updateStockQuantity(productId, quantity, userId);
    const Result<> result = co_await std::move(write);
    if (!self)
        co_return result.isSuccess();
    if (result.isFailure()) {
        setError(result.failure().message());
        co_return false;
    }
    const bool loaded = std::any_of(m_products.cbegin(), m_products.cend(),
        [&](const Product &p) { return p.id == productId; });
    if (loaded)
        emit changed();
    co_return true;
}

QCoro::Task<bool> ProductProvider::deleteProduct(QString productId)
{
    auto write = loadingWrite(m_repository->deleteProduct(productId));
    const std::optional<Result<>> result = co_await std::move(write);
    if (!result || result->isFailure())
        co_return false;
    m_products.removeIf([&](const Product &p) { return p.id == productId; });
    emit changed();
    co_return true;
}

QCoro::Task<bool> ProductProvider::toggleFavorite(QString productId)
{
    const auto found = std::find_if(m_products.cbegin(), m_products.cend(),
        [&](const Product &p) { return p.id == productId; });
    if (found == m_products.cend())
        co_return false;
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
    emit changed();
    co_return true;
}

void ProductProvider::dispose()
{
    m_watcher.dispose();
    m_watchedBusinessId.reset();
}

// ---- private ----

void ProductProvider::watchBusiness(const QString &businessId)
{
    if (m_watchedBusinessId == businessId && m_watcher.isWatching())
        return;
    m_watchedBusinessId = businessId;
    m_watcher.watch(m_repository->database(), [this, businessId] { reloadAfterChange(businessId); },
        { QStringLiteral("products"), QStringLiteral("stock_movements"),
            QStringLiteral("sale_items") });
}

QCoro::Task<> ProductProvider::reloadAfterChange(QString businessId)
{
    if (m_loading)
        co_return;
    if (m_businessId && *m_businessId != businessId)
        co_return;
    const int limit = std::max(int(m_products.size()), pageSize);
    const quint64 generation = m_generation;
    QPointer<ProductProvider> self(this);
    auto request = m_repository->getProducts(queryFor(businessId, limit, 0));
    const Result<QVector<Product>> result = co_await std::move(request);
    if (!self || generation != m_generation || m_loading)
        co_return;
    if (result.isFailure()) {
        logLine(QStringLiteral("⚠️ Ürün otomatik tazeleme hatası: ")
            + result.failure().message());
        co_return;
    }
    m_products = result.valueOrNull().value_or(QVector<Product> {});
    m_page = int((m_products.size() + pageSize - 1) / pageSize);
    m_hasMore = m_products.size() >= limit;
    m_state = State::loaded;
    emit changed();
}

ProductQuery ProductProvider::queryFor(const QString &businessId, int limit, int offset) const
{
    return ProductQuery { .businessId = businessId,
        .categoryId = m_categoryFilter,
        .sort = m_sortOption,
        .search = m_searchText,
        .limit = limit,
        .offset = offset };
}

void ProductProvider::setLoading(bool value)
{
    m_loading = value;
    if (value && m_state == State::initial)
        m_state = State::loading;
    emit changed();
}

void ProductProvider::setError(const QString &text)
{
    m_errorText = text;
    m_state = State::error;
    emit changed();
}

void ProductProvider::resetError()
{
    m_errorText.reset();
    if (m_state == State::error)
        m_state = State::initial;
}

QVariantMap productToVariant(const Product &p)
{
    static const char *levels[] = { "out", "low", "in" };
    return {
        { QStringLiteral("id"), p.id },
        { QStringLiteral("name"), p.name },
        { QStringLiteral("barcode"), p.barcode ? QVariant(*p.barcode) : QVariant() },
        { QStringLiteral("sku"), p.sku ? QVariant(*p.sku) : QVariant() },
        { QStringLiteral("salePrice"), p.salePrice },
        { QStringLiteral("discountPrice"),
            p.discountPrice ? QVariant(*p.discountPrice) : QVariant() },
        { QStringLiteral("price"), p.discountPrice.value_or(p.salePrice) },
        { QStringLiteral("stockQuantity"), p.stockQuantity },
        { QStringLiteral("minStockLevel"), p.minStockLevel },
        { QStringLiteral("unit"), p.unit },
        { QStringLiteral("imageUrl"), p.imageUrl.value_or(QString()) },
        { QStringLiteral("categoryId"), p.categoryId.value_or(QString()) },
        { QStringLiteral("isFavorite"), p.isFavorite },
        { QStringLiteral("stockLevel"), QString::fromLatin1(levels[int(stockLevelOf(p))]) },
    };
}

} // namespace kp
