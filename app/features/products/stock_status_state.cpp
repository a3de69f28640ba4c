/*
 * Turns the shared stock state into card rows for the low-stock list and the search results. A
 * change of products or session rebuilds both card lists, and a change of search text rebuilds
 * only the matches. Loading and adding stock run in the background on the provider, whose signals
 * bring the new values back here. Navigation is only announced through a signal, and closing the
 * goods receipt triggers a reload.
 */
#include "features/products/stock_status_state.h"

#include "core/background_task.h"
#include "core/number_format.h"
#include "core/text_helpers.h"
#include "core/translation_service.h"
#include "features/products/product_text.h"

#include <cmath>

namespace kp {

namespace {
const QString kGoodsReceiptRoute = QStringLiteral("/stock/quick-entry");
} // namespace

StockStatusState::StockStatusState(QObject *parent)
    : StockScreenBase(parent)
    , m_lowStock(new StockCardListModel(this))
    , m_matches(new StockCardListModel(this))
{
    connect(this, &ScreenStateBase::sessionChanged, this, &StockStatusState::rebuild);
}

void StockStatusState::connectStock(StockProvider *provider)
{
    connect(provider, &StockProvider::productsChanged, this, &StockStatusState::rebuild);
    // A change of state alone leaves the cards as they are but can change loading(), so only the
    // signal is passed on.
    connect(provider, &StockProvider::stateChanged, this, &StockStatusState::listsChanged);
    // Queued: the provider is often found while a view reads a property, which must not
    // announce a change in the middle of its own evaluation.
    QMetaObject::invokeMethod(this, &StockStatusState::rebuild, Qt::QueuedConnection);
}

bool StockStatusState::loading() const
{
    const StockProvider *s = stock();
    return s && s->state() == StockProvider::State::loading;
}

int StockStatusState::productCount() const
{
    return stock() ? stock()->productCount() : 0;
}

int StockStatusState::lowCount() const
{
    return stock() ? int(stock()->lowStockItems().size()) : 0;
}

int StockStatusState::outCount() const
{
    return stock() ? stock()->outOfStockCount() : 0;
}

StockStatusState::LowSection StockStatusState::lowSection() const
{
    if (lowCount() > 0)
        return LowItems;
    // Separates a business whose products are all sufficiently stocked from one that holds no
    // products.
    return productCount() > 0 ? NothingLow : NoProducts;
}

QString StockStatusState::lowCountText() const
{
    return countText(QStringLiteral("{0} ürün"), lowCount());
}

void StockStatusState::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    // Comes before the signal, since results() reads the match count when the view reacts.
    // rebuildMatches emits nothing itself, so its callers announce the change.
    rebuildMatches();
    emit searchChanged();
}

StockStatusState::Results StockStatusState::results() const
{
    // Tests the normalized text, as rebuildMatches does, so input that normalizes to nothing hides
    // the results instead of reporting no match.
    if (normalizeSearchText(m_searchText).isEmpty())
        return Hidden;
    if (productCount() == 0)
        return NoProductsAtAll;
    return m_matches->count() > 0 ? Matches : NoMatch;
}

StockCardRow StockStatusState::cardOf(const db::Product &p) const
{
    StockCardRow row;
    row.id = p.id;
    row.name = p.name;
    const QString sku = p.sku.value_or(QString());
    row.skuText = sku.isEmpty() ? QString() : translate(QStringLiteral("SKU: {0}"), { sku });
    switch (stockLevelOf(p)) {
    case StockLevel::out:
        row.badge = translate(QStringLiteral("STOKTA YOK"));
        break;
    case StockLevel::low:
        row.badge = translate(QStringLiteral("DÜŞÜK STOK"));
        break;
    case StockLevel::inStock:
        break;
    }
    // Derived from the badge, so the danger colour and the badge text cannot disagree.
    row.alert = !row.badge.isEmpty();
    row.priceText = money(p.salePrice);
    row.quantityText = formatQuantity(p.stockQuantity);
    // The language is passed along because capitals depend on it: Turkish turns i into İ.
    row.unitText
        = upperCaseFor(translate(p.unit), TranslationService::instance().currentLanguage());
    row.dialogTitle = translate(QStringLiteral("Stok Ekle: {0}"), { p.name });
    row.currentStockText = translate(QStringLiteral("Mevcut stok: {0}"), { row.quantityText });
    return row;
}

// Fills both models before emitting, so that a view reading the counts or sections on the signal
// finds them in step with the cards.
void StockStatusState::rebuild()
{
    QVector<StockCardRow> low;
    if (const StockProvider *s = stock())
        for (const LowStockItem &item : s->lowStockItems())
            low.append(cardOf(item.product));
    m_lowStock->setRowsIfChanged(std::move(low));
    rebuildMatches();
    emit listsChanged();
    emit searchChanged();
}

void StockStatusState::rebuildMatches()
{
    QVector<StockCardRow> found;
    const QString query = normalizeSearchText(m_searchText);
    if (const StockProvider *s = stock(); s && !query.isEmpty()) {
        for (const db::Product &p : s->products()) {
            const QString barcode = p.barcode.value_or(QString());
            // A product matches when the query occurs anywhere in its name or barcode; the SKU is
            // not searched. Both sides are normalized the same way, otherwise differences in
            // spelling that normalization removes would prevent a match.
            if (normalizeSearchText(p.name).contains(query)
                || (!barcode.isEmpty() && normalizeSearchText(barcode).contains(query)))
                found.append(cardOf(p));
        }
    }
    m_matches->setRowsIfChanged(std::move(found));
}

void StockStatusState::load()
{
    if (!bindStock())
        return;
    startInBackground(stock()->loadProducts(), QStringLiteral("⚠️ Stok yüklenemedi: "));
}

// Gives a value only for a readable number above zero, so "0", a negative amount and unreadable
// text are all refused.
std::optional<double> StockStatusState::amountOf(const QString &text)
{
    const std::optional<double> amount = readTypedNumber(text);
    if (!amount || *amount <= 0)
        return std::nullopt;
    return amount;
}

// True means only that the amount was accepted and the work started. Whether the stock was raised
// is known later, in addFlow.
bool StockStatusState::addStock(const QString &productId, const QString &amountText)
{
    const std::optional<double> amount = amountOf(amountText);
    if (!amount || !stock())
        return false;
    startInBackground(addFlow(productId, *amount), QStringLiteral("⚠️ Stok eklenemedi: "));
    return true;
}

QCoro::Task<> StockStatusState::addFlow(QString productId, double amount)
{
    // Taken before the await: the screen may be closed while the write runs, and the expired token
    // then stops the coroutine before it touches members.
    const auto life = alive();
    StockProvider *provider = stock();
    auto task = provider->addStock(productId, amount);
    const bool added = co_await task;
    if (life.expired() || !added)
        co_return;
    QString name;
    QString unit = QStringLiteral("adet");
    // By now adjustStock has put a successfully re-read product into the list. A product that is
    // not held leaves the name empty and the unit at "adet".
    for (const db::Product &p : stock()->products()) {
        if (p.id == productId) {
            name = p.name;
            unit = p.unit;
        }
    }
    showSuccess(translate(
        QStringLiteral("{0}: +{1} eklendi"), { name, formatQuantityWithUnit(unit, amount) }));
}

void StockStatusState::openHistory()
{
    emit navigate(QStringLiteral("/stock/history"), QVariant());
}

void StockStatusState::openGoodsReceipt(const QString &productId)
{
    // Without a product the argument is an invalid QVariant, not an empty string, so the receiver
    // can tell that none was given.
    emit navigate(kGoodsReceiptRoute, productId.isEmpty() ? QVariant() : QVariant(productId));
}

void StockStatusState::openProduct(const QString &productId)
{
    emit navigate(QStringLiteral("/products/detail"), productId);
}

void StockStatusState::routeClosed(const QString &route)
{
    // Compares with the same constant that openGoodsReceipt navigates to. A receipt may have
    // changed many products, so the whole list is loaded again; other routes leave it alone.
    if (route == kGoodsReceiptRoute)
        load();
}

} // namespace kp
