/*
 * Holds the stock lists of one business and refreshes them through coroutines over the repository
 * and the stock entry service. Answers reach the members through setters that emit a signal only
 * when the value differs, so a reload with equal data leaves the views alone. setBusiness has to
 * run before the loads, and addStockEntry needs setUserId as well. The list loads remember the
 * business they asked for and drop the answer if another one is held when it arrives. Work that
 * touches members after an await first checks a QPointer to this object, which may be destroyed
 * while the coroutine is suspended.
 */
#include "features/products/stock_provider.h"

#include "core/background_task.h"
#include "core/translation_service.h"
#include "database/database_handle.h"

#include <algorithm>

namespace kp {

using db::Product;

namespace {

QString messageOr(const AppException &failure, const QString &fallbackKey)
{
    return failure.message().isEmpty() ? translate(fallbackKey) : failure.message();
}

// The four-iterator form of std::equal also compares lengths, so a history that only gained or
// lost rows at its end counts as different.
bool sameHistory(const QVector<StockHistoryItem> &a, const QVector<StockHistoryItem> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
        [](const StockHistoryItem &x, const StockHistoryItem &y) {
            return x.movement == y.movement && x.product == y.product;
        });
}

} // namespace

StockProvider::StockProvider(std::shared_ptr<ProductRepository> repository,
    std::shared_ptr<StockEntryService> entries, QObject *parent)
    : QObject(parent)
    , m_repository(std::move(repository))
    , m_entries(std::move(entries))
    , m_backup(BackupUploader::instance())
{ }

// Counts over the products themselves rather than the low-stock list, whose entries depend on each
// product's minimum level.
int StockProvider::outOfStockCount() const
{
    return int(std::count_if(m_products.cbegin(), m_products.cend(),
        [](const Product &p) { return p.stockQuantity <= 0; }));
}

void StockProvider::setBackupUploader(std::shared_ptr<BackupUploader> uploader)
{
    m_backup = std::move(uploader);
}

void StockProvider::setBusiness(const QString &businessId)
{
    if (m_businessId == businessId)
        return;
    // The lists are emptied while the old id is still held, so a listener to businessIdChanged
    // finds no rows of the former business.
    setProducts({});
    setHistory({});
    setScannedProduct(std::nullopt);
    m_businessId = businessId;
    emit businessIdChanged();
}

// Emits nothing. addStockEntry refuses to run while no user was ever set, whereas adjustStock
// passes an empty id in that case.
void StockProvider::setUserId(const QString &userId)
{
    m_userId = userId;
}

QCoro::Task<> StockProvider::loadProducts()
{
    if (!m_businessId)
        co_return;
    // Copied before the await because m_businessId may change during it; stillFor compares this
    // copy with the id held afterwards.
    const QString businessId = *m_businessId;
    setState(State::loading);
    QPointer<StockProvider> self(this);
    auto request = m_repository->getProducts({ .businessId = businessId });
    const Result<QVector<Product>> result = co_await std::move(request);
    if (!self || !stillFor(businessId))
        co_return;
    if (result.isSuccess()) {
        setProducts(result.valueOrNull().value_or(QVector<Product> {}));
        setState(State::loaded);
    } else {
        // A failed reload keeps the products already held and changes only the message and the
        // state.
        fail(messageOr(result.failure(), QStringLiteral("Ürünler yüklenemedi")));
    }
}

void StockProvider::computeLowStock()
{
    m_lowStockItems.clear();
    for (const Product &p : std::as_const(m_products)) {
        // The limit is inclusive: with a minimum of 5, a stock of 5 is listed and 6 is not.
        if (p.stockQuantity <= p.minStockLevel)
            m_lowStockItems.append({ p, p.stockQuantity, p.stockQuantity <= 0 });
    }
    // Stocks 3, 0, -2 and 1 come out as -2, 0, 1, 3. The sort is stable, so products with equal
    // quantities keep their order from m_products.
    std::stable_sort(m_lowStockItems.begin(), m_lowStockItems.end(),
        [](const LowStockItem &a, const LowStockItem &b) {
            if (a.isOutOfStock != b.isOutOfStock)
                return a.isOutOfStock;
            return a.quantity < b.quantity;
        });
}

// The parameters are taken by value because the coroutine outlives the caller's statement;
// references could dangle after the first await.
QCoro::Task<bool> StockProvider::addStockEntry(QDateTime date, std::optional<QString> invoiceId,
    QVector<StockEntryLine> lines, QString note, std::optional<QString> supplierName,
    bool writeDebt)
{
    if (!m_businessId || !m_userId) {
        setErrorMessage(translate(QStringLiteral("BusinessId veya UserId ayarlanmamış")));
        co_return false;
    }
    const QString businessId = *m_businessId;
    setState(State::updating);
    QPointer<StockProvider> self(this);
    auto booking = m_entries->createStockEntryFromInvoice({ .businessId = businessId,
        .date = date,
        .invoiceId = invoiceId,
        .lines = lines,
        .note = note,
        .supplierName = supplierName,
        .writeDebt = writeDebt,
        .userId = *m_userId });
    const Result<db::Invoice> result = co_await std::move(booking);
    // The result lives in the coroutine frame, so it can still be read when the provider is gone.
    if (!self)
        co_return result.isSuccess();
    if (result.isFailure()) {
        fail(messageOr(result.failure(), QStringLiteral("Stok girişi yapılamadı")));
        co_return false;
    }
    auto reload = loadProducts();
    co_await std::move(reload);
    if (!self)
        co_return true;
    // Uses the id captured before booking, so the upload concerns the business the receipt was
    // written for even if another is held by now.
    backupStockMovement(businessId);
    auto history = loadStockHistory();
    co_await std::move(history);
    if (!self)
        co_return true;
    setState(State::loaded);
    co_return true;
}

QCoro::Task<> StockProvider::loadStockHistory()
{
    if (!m_businessId)
        co_return;
    const QString businessId = *m_businessId;
    setHistoryLoading(true);
    QPointer<StockProvider> self(this);
    auto request = m_entries->stockHistory(businessId);
    const Result<QVector<StockHistoryItem>> result = co_await std::move(request);
    if (!self)
        co_return;
    if (stillFor(businessId)) {
        if (result.isSuccess()) {
            setHistory(result.valueOrNull().value_or(QVector<StockHistoryItem> {}));
        } else {
            setErrorMessage(translate(QStringLiteral("Stok geçmişi yüklenemedi: {0}"),
                { db::failureText(result.failure()) }));
        }
    }
    // Outside the stillFor check, so the progress indicator also ends when the answer is dropped.
    setHistoryLoading(false);
}

void StockProvider::backupStockMovement(const QString &businessId)
{
    // Started without being awaited, so a slow or failed upload neither delays the receipt nor
    // changes its result.
    startInBackground(runBackup(m_backup, businessId,
                          { QStringLiteral("☁️ Stok hareketi yedekleniyor: "),
                              QStringLiteral("✅ Stok hareketi yedeklendi: ") }),
        QStringLiteral("⚠️ Yedekleme başarısız: "));
}

// Writes the new quantity, then re-reads that single product and swaps it into the list instead of
// reloading every page. Once the write has succeeded the answer is true, even if the re-read
// brings nothing and the list stays as it was.
QCoro::Task<bool> StockProvider::adjustStock(QString productId, double newQuantity)
{
    setState(State::updating);
    QPointer<StockProvider> self(this);
    auto write = m_repository->updateStockQuantity(productId, newQuantity, userId());
    const Result<> result = co_await std::move(write);
    if (!self)
        co_return result.isSuccess();
    if (result.isFailure()) {
        fail(messageOr(result.failure(), QStringLiteral("Stok güncellenemedi")));
        co_return false;
    }
    // Gives the product's index in the current list, or -1 when it is not held. It is a lambda
    // because it has to be evaluated again after the re-read.
    const auto heldAt = [&]() -> qsizetype {
        const auto found = std::find_if(m_products.cbegin(), m_products.cend(),
            [&](const Product &p) { return p.id == productId; });
        return found == m_products.cend() ? -1 : found - m_products.cbegin();
    };
    if (heldAt() >= 0) {
        auto reread = m_repository->getProductById(productId);
        const Result<std::optional<Product>> fresh = co_await std::move(reread);
        if (!self)
            co_return true;
        // The list may have been reloaded meanwhile: look the product up again.
        const qsizetype at = heldAt();
        if (fresh.valueOrNull() && at >= 0) {
            // The change is made on a copy: setProducts compares with m_products, so editing the
            // member in place would look like no change and skip both the low-stock rebuild and
            // the signal.
            QVector<Product> products = m_products;
            products[at] = *fresh.value();
            setProducts(std::move(products));
            setScannedProduct(fresh.value());
        }
    }
    setState(State::loaded);
    co_return true;
}

// Reads the current stock from the repository, so the product need not be in the held list, and
// hands adjustStock the absolute sum: stock 3 plus amount 2 writes 5.
QCoro::Task<bool> StockProvider::addStock(QString productId, double amount)
{
    QPointer<StockProvider> self(this);
    auto read = m_repository->getProductById(productId);
    const Result<std::optional<Product>> product = co_await std::move(read);
    if (!self)
        co_return false;
    // A failed read and a missing product both end here with the same message.
    if (!product.valueOrNull()) {
        fail(translate(QStringLiteral("Ürün bulunamadı")));
        co_return false;
    }
    auto adjust = adjustStock(productId, product.value()->stockQuantity + amount);
    co_return co_await std::move(adjust);
}

QCoro::Task<std::optional<Product>> StockProvider::lookupByBarcode(QString barcode)
{
    if (!m_businessId)
        co_return std::nullopt;
    const QString businessId = *m_businessId;
    QPointer<StockProvider> self(this);
    auto read = m_repository->getProductByBarcode(businessId, barcode);
    const Result<std::optional<Product>> result = co_await std::move(read);
    if (!self || result.isFailure() || !stillFor(businessId))
        co_return std::nullopt;
    // A barcode without a match clears the scanned product, while a failed read returned above and
    // leaves the former one in place.
    setScannedProduct(result.valueOrNull());
    // A copy goes out: the task takes a returned lvalue over, which would empty the member.
    std::optional<Product> scanned = m_scannedProduct;
    co_return scanned;
}

// Returns its rows without storing them, and a failed read gives an empty list. No member is
// touched after the await, so no QPointer is needed.
QCoro::Task<QVector<db::StockMovement>> StockProvider::productMovements(QString productId)
{
    if (!m_businessId)
        co_return {};
    auto read = m_entries->productMovements(*m_businessId, productId);
    const Result<QVector<db::StockMovement>> result = co_await std::move(read);
    co_return result.valueOrNull().value_or(QVector<db::StockMovement> {});
}

// Sets the message before the state, so a listener to stateChanged that sees the error state
// already reads the matching text.
void StockProvider::fail(const QString &message)
{
    setErrorMessage(message);
    setState(State::error);
}

void StockProvider::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void StockProvider::setProducts(QVector<Product> products)
{
    if (m_products == products)
        return;
    m_products = std::move(products);
    // Has to come before the signal, because listeners read the low-stock list in answer to
    // productsChanged.
    computeLowStock();
    emit productsChanged();
}

void StockProvider::setErrorMessage(const QString &message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

void StockProvider::setHistory(QVector<StockHistoryItem> history)
{
    if (sameHistory(m_history, history))
        return;
    m_history = std::move(history);
    emit historyChanged();
}

void StockProvider::setHistoryLoading(bool loading)
{
    if (m_historyLoading == loading)
        return;
    m_historyLoading = loading;
    emit historyLoadingChanged();
}

void StockProvider::setScannedProduct(const std::optional<Product> &product)
{
    if (m_scannedProduct == product)
        return;
    m_scannedProduct = product;
    emit scannedProductChanged();
}

} // namespace kp
