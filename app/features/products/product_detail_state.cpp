/*
 * Holds one product for its detail page and derives the page's texts from it. load reads the
 * product and then its category name, stores both in members and emits the change signals; the
 * getters compute from those members at each call. Some actions only navigate to another route,
 * the others run a coroutine against the product provider. Stock and favourite changes load the
 * product again afterwards, while a deletion asks first and then requests that the page close.
 * setProductId itself starts no read, so the id has to be set before reload.
 */
#include "features/products/product_detail_state.h"

#include "core/background_task.h"
#include "core/number_format.h"
#include "core/state_holders.h"
#include "core/text_helpers.h"
#include "core/translation_service.h"
#include "features/products/product_text.h"

#include <cmath>

namespace kp {

namespace {
// Used both to open these routes and to recognise them in routeClosed, so the two places cannot
// drift apart.
const QString kGoodsReceiptRoute = QStringLiteral("/stock/quick-entry");
const QString kEditRoute = QStringLiteral("/products/edit");

// Shows the moment in the machine's time zone: 05.03.2024 22:30 UTC reads "06.03.2024 01:30" at
// UTC+3. A missing or invalid time gives empty text.
QString dateTimeText(const std::optional<QDateTime> &at)
{
    return at && at->isValid() ? at->toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                               : QString();
}
} // namespace

// Zero and negative quantities are out of stock whatever the minimum is, so they are tested first.
// With a minimum of 5, a quantity of 0 is OutOfStock, 5 is Critical and 6 is InStock; with a
// minimum of 0 nothing is Critical.
ProductDetailState::StockState stockStateOf(double quantity, double minimum)
{
    if (quantity <= 0)
        return ProductDetailState::OutOfStock;
    if (quantity <= minimum)
        return ProductDetailState::Critical;
    return ProductDetailState::InStock;
}

ProductDetailState::ProductDetailState(QObject *parent)
    : ScreenStateBase(parent)
{
    // Some texts depend on more than the product, such as the purchase price with its permission,
    // so a session change makes the views read them again.
    connect(this, &ScreenStateBase::sessionChanged, this, &ProductDetailState::productChanged);
}

ProductDetailState::~ProductDetailState() = default;

void ProductDetailState::setSources(
    std::shared_ptr<ProductRepository> repository, ProductProvider *provider)
{
    m_repository = std::move(repository);
    // A plain pointer that this class does not own: the provider must live as long as it may be
    // used here.
    m_provider = provider;
}

ProductRepository &ProductDetailState::repository() const
{
    // The process-wide repository is dereferenced without a test, so one has to be installed
    // before the first read unless setSources gave one.
    return m_repository ? *m_repository : *ProductRepository::instance();
}

ProductProvider *ProductDetailState::provider() const
{
    if (m_provider)
        return m_provider;
    // Looked up by name at each call and not kept. The result is null when the holder is of
    // another type, which is why each flow tests it before use.
    return qobject_cast<ProductProvider *>(
        StateHolders::instance().get(QStringLiteral("ProductProvider")));
}

void ProductDetailState::setProductId(const QString &id)
{
    if (id == m_productId)
        return;
    m_productId = id;
    emit productIdChanged();
}

void ProductDetailState::setCanManageProducts(bool can)
{
    if (can == m_canManageProducts)
        return;
    m_canManageProducts = can;
    emit canManageProductsChanged();
}

// ---- what the page shows ----

QString ProductDetailState::name() const
{
    return m_product ? m_product->name : QString();
}

ProductDetailState::StockState ProductDetailState::stockState() const
{
    return m_product ? stockStateOf(m_product->stockQuantity, m_product->minStockLevel)
                     : OutOfStock;
}

QString ProductDetailState::stockStateText() const
{
    switch (stockState()) {
    case InStock:
        return translate(QStringLiteral("Stokta"));
    case Critical:
        return translate(QStringLiteral("Kritik Stok"));
    case OutOfStock:
        break;
    }
    return translate(QStringLiteral("Stokta Yok"));
}

// Tells three cases apart: a product without a category gives empty text, a name still being read
// gives the loading line, and a finished read without a name gives "Silinmiş kategori". The
// loading flag has to be tested before the name, since the name is also unset while the read runs.
QString ProductDetailState::categoryText() const
{
    if (!m_product || !m_product->categoryId || m_product->categoryId->isEmpty())
        return {};
    if (m_categoryLoading)
        return translate(QStringLiteral("Kategori yükleniyor…"));
    return m_categoryName ? *m_categoryName : translate(QStringLiteral("Silinmiş kategori"));
}

QString ProductDetailState::description() const
{
    return m_product ? m_product->description.value_or(QString()).trimmed() : QString();
}

QString ProductDetailState::imageUrl() const
{
    return m_product ? m_product->imageUrl.value_or(QString()) : QString();
}

bool ProductDetailState::isFavorite() const
{
    return m_product && m_product->isFavorite;
}

QString ProductDetailState::purchasePriceText() const
{
    // The cost never reaches a view the user may not see.
    return m_product && showPurchasePrice() ? money(m_product->purchasePrice) : QString();
}

QString ProductDetailState::salePriceText() const
{
    return m_product ? money(m_product->salePrice) : QString();
}

QString ProductDetailState::discountPriceText() const
{
    return m_product && m_product->discountPrice ? money(*m_product->discountPrice) : QString();
}

QString ProductDetailState::taxText() const
{
    if (!m_product)
        return {};
    // The rate is cut to a whole number, not rounded: both 18 and 18.9 read "KDV: %18".
    return translate(
        QStringLiteral("KDV: %{0}"), { QString::number(qint64(std::trunc(m_product->taxRate))) });
}

QString ProductDetailState::barcode() const
{
    return m_product ? m_product->barcode.value_or(QString()) : QString();
}

QString ProductDetailState::sku() const
{
    return m_product ? m_product->sku.value_or(QString()) : QString();
}

QString ProductDetailState::unitText() const
{
    if (!m_product)
        return {};
    // Translated before the first letter is replaced, so that the capital belongs to the word
    // actually shown. An empty word is returned as it is, as it has no first letter.
    const QString word = translate(m_product->unit);
    return word.isEmpty() ? word : initialOf(word) + word.mid(1);
}

QString ProductDetailState::caseText() const
{
    // A box of one unit or fewer says nothing useful and gives no text; 12 units of "adet" read "1
    // koli = 12 adet".
    if (!m_product || m_product->unitsPerBox <= 1)
        return {};
    return translate(
        QStringLiteral("1 koli = {0} {1}"), { m_product->unitsPerBox, translate(m_product->unit) });
}

// Needs a loaded product, because the unit is read without a test; callers check m_product first.
QString ProductDetailState::quantityWithUnit(double quantity) const
{
    return formatQuantity(quantity) + QLatin1Char(' ') + translate(m_product->unit);
}

QString ProductDetailState::stockText() const
{
    return m_product ? quantityWithUnit(m_product->stockQuantity) : QString();
}

QString ProductDetailState::minStockText() const
{
    return m_product ? quantityWithUnit(m_product->minStockLevel) : QString();
}

// Gives the number without the unit that stockText adds, since setStock expects text that reads as
// a number.
QString ProductDetailState::stockInput() const
{
    return m_product ? formatQuantity(m_product->stockQuantity) : QString();
}

QString ProductDetailState::createdText() const
{
    return m_product ? dateTimeText(m_product->createdAt) : QString();
}

QString ProductDetailState::updatedText() const
{
    return m_product ? dateTimeText(m_product->updatedAt) : QString();
}

QString ProductDetailState::syncedText() const
{
    return m_product ? dateTimeText(m_product->lastSyncedAt) : QString();
}

// ---- loading ----

void ProductDetailState::reload()
{
    startInBackground(load(), QStringLiteral("⚠️ Ürün yüklenemedi: "));
}

QCoro::Task<> ProductDetailState::load()
{
    const auto life = alive();
    // Loads can overlap, for example when a route closes while a stock change is loading again.
    // Each raises the counter, so only the latest may store its answer, in whatever order the
    // answers arrive.
    const quint64 generation = ++m_generation;
    auto task = repository().getProductById(m_productId);
    const Result<std::optional<db::Product>> read = co_await task;
    // life is tested first: m_generation is a member and must not be read once the object is gone.
    if (life.expired() || generation != m_generation)
        co_return;
    if (read.isFailure()) {
        // The product stays as it was: "Ürün bulunamadı" on a first read.
        if (m_status == Loading)
            m_status = NotFound;
        emit productChanged();
        showError(read.failure().message());
        co_return;
    }
    // A product of another business is not this shop's: it is not shown.
    const auto &row = read.value();
    const bool ours = row && row->businessId == session().businessId();
    m_product = ours ? row : std::nullopt;
    m_status = m_product ? Loaded : NotFound;
    m_categoryName.reset();
    // Set before productChanged goes out; otherwise a view reading the category line at that
    // moment would show "Silinmiş kategori" for a name that is merely not read yet.
    m_categoryLoading = m_product && m_product->categoryId && !m_product->categoryId->isEmpty();
    emit productChanged();
    emit categoryTextChanged();
    // loadCategory takes its own copy of the id, because another load may replace m_product while
    // the name is being read.
    if (m_categoryLoading)
        co_await loadCategory(*m_product->categoryId);
}

QCoro::Task<> ProductDetailState::loadCategory(QString categoryId)
{
    const auto life = alive();
    auto task = repository().getCategoryName(categoryId);
    const Result<std::optional<QString>> read = co_await task;
    if (life.expired())
        co_return;
    // A failed read is not reported: the line then reads "Silinmiş kategori".
    m_categoryName = read.isSuccess() ? read.value() : std::nullopt;
    m_categoryLoading = false;
    emit categoryTextChanged();
}

// ---- actions ----

void ProductDetailState::receiveGoods()
{
    if (m_product)
        emit navigate(kGoodsReceiptRoute, m_productId);
}

void ProductDetailState::edit()
{
    // Offered to everyone; the edit route's own gate refuses those without the product right.
    if (m_product)
        emit navigate(kEditRoute, m_productId);
}

void ProductDetailState::history()
{
    if (m_product)
        emit navigate(QStringLiteral("/stock/product-history"), m_productId);
}

void ProductDetailState::printLabels()
{
    // Hands over a copy of the whole product, unlike the other routes, which get only the id.
    if (m_product)
        emit navigate(QStringLiteral("/barcode/generator"), QVariant::fromValue(*m_product));
}

void ProductDetailState::routeClosed(const QString &route, const QVariant &)
{
    // Only these two routes lead to a fresh read when they close; the history and label routes do
    // not. The value a route returns is ignored.
    if (route == kGoodsReceiptRoute || route == kEditRoute)
        reload();
}

// False means that the text is not a number or that no product is loaded, and nothing was started.
// True only says that the update has begun; its success shows later as a message.
bool ProductDetailState::setStock(const QString &text)
{
    const std::optional<double> quantity = readTypedNumber(text);
    if (!quantity || !m_product)
        return false;
    startInBackground(stockFlow(*quantity), QStringLiteral("⚠️ Stok güncellenemedi: "));
    return true;
}

QCoro::Task<> ProductDetailState::stockFlow(double quantity)
{
    const auto life = alive();
    ProductProvider *list = provider();
    if (!list)
        co_return;
    auto task = list->updateStock(m_productId, quantity, session().signedInUserId());
    const bool done = co_await task;
    if (life.expired() || !done)
        co_return;
    showSuccess(translate(QStringLiteral("Stok güncellendi")));
    // Reads the product back, so the page shows the stored quantity and update time and not the
    // typed number.
    co_await load();
}

void ProductDetailState::toggleFavorite()
{
    if (m_product)
        startInBackground(favoriteFlow(), QStringLiteral("⚠️ Favori değiştirilemedi: "));
}

QCoro::Task<> ProductDetailState::favoriteFlow()
{
    const auto life = alive();
    ProductProvider *list = provider();
    if (!list)
        co_return;
    auto task = list->toggleFavorite(m_productId);
    const bool done = co_await task;
    // The favourite mark is not switched locally. It changes on the page only when this read
    // brings the new value, so an unsuccessful change leaves it as it was.
    if (!life.expired() && done)
        co_await load();
}

void ProductDetailState::remove()
{
    // The right is tested here too, so a call from a view that still offers the action does
    // nothing without it.
    if (m_product && m_canManageProducts)
        startInBackground(removeFlow(), QStringLiteral("⚠️ Ürün silinemedi: "));
}

QCoro::Task<> ProductDetailState::removeFlow()
{
    const auto life = alive();
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("confirm") },
        { QStringLiteral("title"), translate(QStringLiteral("Silmek istediğinize emin misiniz?")) },
        { QStringLiteral("message"),
            translate(QStringLiteral("{0} silinecek. Geçmiş satış kayıtları korunur (ürün adı "
                                     "işlemlerde saklanır), ancak ürün listenizden kaldırılır. "
                                     "Devam edilsin mi?"),
                { name() }) },
        { QStringLiteral("confirmLabel"), translate(QStringLiteral("Sil")) },
        { QStringLiteral("cancelLabel"), translate(QStringLiteral("İptal")) } });
    const QVariant answer = co_await ask;
    // A prompt closed without an answer counts as a refusal, since an empty QVariant converts to
    // false.
    if (life.expired() || answer.toBool() != true)
        co_return;
    // Fetched after the answer, so no provider pointer is held while the prompt stands open, which
    // can take any length of time.
    ProductProvider *list = provider();
    if (!list)
        co_return;
    auto task = list->deleteProduct(m_productId);
    const bool done = co_await task;
    if (life.expired())
        co_return;
    if (!done) {
        // The provider answers only true or false and keeps the reason in errorText; when that is
        // empty, a general message is shown so that the failure is still visible.
        const QString error = list->errorText();
        showError(error.isEmpty() ? translate(QStringLiteral("Bir hata oluştu")) : error);
        co_return;
    }
    showSuccess(translate(QStringLiteral("Ürün silindi")));
    // Nothing is loaded again after a deletion, as there is no product left to show. The page is
    // asked to close with an empty result instead.
    emit closeRequested(QVariant());
}

} // namespace kp
