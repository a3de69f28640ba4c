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

} // namespace

StockProvider::StockProvider(std::shared_ptr<ProductRepository> repository,
    std::shared_ptr<StockEntryService> entries, QObject *parent)
    : QObject(parent)
    , m_repository(std::move(repository))
    , m_entries(std::move(entries))
    , m_backup(BackupUploader::instance())
{ }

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
    if (m_businessId != businessId) {
        m_products.clear();
        m_lowStockItems.clear();
        m_history.clear();
        m_scannedProduct.reset();
    }
    m_businessId = businessId;
}

void StockProvider::setUserId(const QString &userId)
{
    m_userId = userId;
}

QCoro::Task<> StockProvider::loadProducts()
{
    if (!m_businessId)
        co_return;
    const QString businessId = *m_businessId;
    m_state = State::loading;
    emit changed();
    QPointer<StockProvider> self(this);
    auto request = m_repository->getProducts({ .businessId = businessId });
    const Result<QVector<Product>> result = co_await std::move(request);
    if (!self || !stillFor(businessId))
        co_return;
    if (result.isSuccess()) {
        m_products = result.valueOrNull().value_or(QVector<Product> {});
        computeLowStock();
        m_state = State::loaded;
    } else {
        m_errorMessage = messageOr(result.failure(), QStringLiteral("Ürünler yüklenemedi"));
        m_state = State::error;
    }
    emit changed();
}

void StockProvider::computeLowStock()
{
    m_lowStockItems.clear();
    for (const Product &p : std::as_const(m_products)) {
        if (p.stockQuantity <= p.minStockLevel)
            m_lowStockItems.append({ p, p.stockQuantity, p.stockQuantity <= 0 });
    }
    std::stable_sort(m_lowStockItems.begin(), m_lowStockItems.end(),
        [](const LowStockItem &a, const LowStockItem &b) {
            if (a.isOutOfStock != b.isOutOfStock)
                return a.isOutOfStock;
            return a.quantity < b.quantity;
        });
}

QCoro::Task<bool> StockProvider::addStockEntry(QDateTime date, std::optional<QString> invoiceId,
    QVector<StockEntryLine> lines, QString note, std::optional<QString> supplierName,
    bool writeDebt)
{
    if (!m_businessId || !m_userId) {
        m_errorMessage = translate(QStringLiteral("BusinessId veya UserId ayarlanmamış"));
        emit changed();
        co_return false;
    }
    const QString businessId = *m_businessId;
    m_state = State::updating;
    emit changed();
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
    backupStockMovement(businessId);
    auto history = loadStockHistory();
    co_await std::move(history);
    if (!self)
        co_return true;
    m_state = State::loaded;
    emit changed();
    co_return true;
}

QCoro::Task<> StockProvider::loadStockHistory()
{
    if (!m_businessId)
        co_return;
    const QString businessId = *m_businessId;
    m_historyLoading = true;
    emit changed();
    QPointer<StockProvider> self(this);
    auto request = m_entries->stockHistory(businessId);
    const Result<QVector<StockHistoryItem>> result = co_await std::move(request);
    if (!self)
        co_return;
    if (stillFor(businessId)) {
        if (result.isSuccess()) {
            m_history = result.valueOrNull().value_or(QVector<StockHistoryItem> {});
        } else {
            m_errorMessage = translate(QStringLiteral("Stok geçmişi yüklenemedi: {0}"),
                { db::failureText(result.failure()) });
        }
    }
    m_historyLoading = false;
    emit changed();
}

void StockProvider::backupStockMovement(const QString &businessId)
{
    startInBackground(runBackup(m_backup, businessId,
                                { QStringLiteral("☁️ Stok hareketi yedekleniyor: "),
                                  QStringLiteral("✅ Stok hareketi yedeklendi: ") }),
                      QStringLiteral("⚠️ Yedekleme başarısız: "));
}

QCoro::Task<bool> StockProvider::adjustStock(QString productId, double newQuantity)
{
    m_state = State::updating;
    emit changed();
    QPointer<StockProvider> self(this);
    auto write = m_repository->updateStockQuantity(productId, newQuantity, userId());
    const Result<> result = co_await std::move(write);
    if (!self)
        co_return result.isSuccess();
    if (result.isFailure()) {
        fail(messageOr(result.failure(), QStringLiteral("Stok güncellenemedi")));
        co_return false;
    }
    const auto held = [&] {
        return std::find_if(m_products.begin(), m_products.end(),
            [&](const Product &p) { return p.id == productId; });
    };
    if (held() != m_products.end()) {
        auto reread = m_repository->getProductById(productId);
        const Result<std::optional<Product>> fresh = co_await std::move(reread);
        if (!self)
            co_return true;
        // The list may have been reloaded meanwhile: look the product up again.
        const auto position = held();
        if (fresh.valueOrNull() && position != m_products.end()) {
            *position = *fresh.value();
            m_scannedProduct = fresh.value();
        }
    }
    computeLowStock();
    m_state = State::loaded;
    emit changed();
    co_return true;
}

QCoro::Task<bool> StockProvider::addStock(QString productId, double amount)
{
    QPointer<StockProvider> self(this);
    auto read = m_repository->getProductById(productId);
    const Result<std::optional<Product>> product = co_await std::move(read);
    if (!self)
        co_return false;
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
    m_scannedProduct = result.valueOrNull();
    emit changed();
    co_return m_scannedProduct;
}

QCoro::Task<QVector<db::StockMovement>> StockProvider::productMovements(QString productId)
{
    if (!m_businessId)
        co_return {};
    auto read = m_entries->productMovements(*m_businessId, productId);
    const Result<QVector<db::StockMovement>> result = co_await std::move(read);
    co_return result.valueOrNull().value_or(QVector<db::StockMovement> {});
}

void StockProvider::fail(const QString &message)
{
    m_errorMessage = message;
    m_state = State::error;
    emit changed();
}

} // namespace kp
