/*
 * Keeps the form and the product list of the pack stock screen and sends bookings to
 * ShopStockService. bindBusiness starts both afresh when the session's business changes,
 * reloadList reads the products, and setList builds the list and the drop-down from them.
 * submitFlow reads the typed texts, books the entry and reloads the list. m_busy holds off a
 * second booking, m_generation lets only the newest read deliver, and m_operationId lasts until a
 * booking succeeds or the business changes. After an await the coroutines test alive() before they
 * touch the object again.
 */
#include "features/products/shop_stock_state.h"

#include "core/background_task.h"
#include "core/money_input_rules.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/products/product_text.h"

namespace kp {

namespace {

const QString kPieces = QStringLiteral("adet");

// Blank text, "12,5" and numbers beyond 64 bits give none. "0" and "-3" are read as numbers; the
// service refuses them later.
std::optional<qint64> wholeNumberOf(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

/// A price field: none when blank; read by the money reader ("12,5" and "12.50" are 12.5).
/// Unreadable text is an error (false).
bool readPrice(const QString &text, std::optional<double> &price)
{
    const QString trimmed = text.trimmed();
    // Cleared first, so a blank field cannot leave an earlier value in place.
    price.reset();
    if (trimmed.isEmpty())
        return true;
    price = readMoneyInput(trimmed);
    return price.has_value();
}

} // namespace

ShopStockState::ShopStockState(QObject *parent)
    : ScreenStateBase(parent)
    , m_products(new ShelfProductListModel(this))
    , m_choices(new NamedRowListModel(this))
{
    // A session signal may come without a change of business; bindBusiness sorts that out itself.
    connect(this, &ScreenStateBase::sessionChanged, this, &ShopStockState::bindBusiness);
    reloadOnTableChanges({ QStringLiteral("products") },
        [this] { startInBackground(reloadList(), QStringLiteral("⚠️ Stok yüklenemedi: ")); });
}

void ShopStockState::setService(std::shared_ptr<ShopStockService> service)
{
    m_service = std::move(service);
}

ShopStockService &ShopStockState::service()
{
    // Built on first use, since it takes its clock and id source from the session. A service
    // handed in through setService is used instead.
    if (!m_service)
        m_service = std::make_shared<ShopStockService>(
            db::DatabaseHandle(), session().clock(), session().ids());
    return *m_service;
}

void ShopStockState::setCanManageProducts(bool can)
{
    if (can == m_canManage)
        return;
    m_canManage = can;
    emit formChanged();
}

QString ShopStockState::businessName() const
{
    return session().businessName();
}

QString ShopStockState::listHeading() const
{
    return countText(QStringLiteral("Kayıtlı stok ({0} ürün)"), m_list.size());
}

int ShopStockState::choiceIndex() const
{
    if (!m_selected)
        return 0;
    // Searched by id because positions differ from m_list: the drop-down starts with the new
    // product row and leaves out products not kept in pieces.
    for (int i = 0; i < m_choices->count(); ++i)
        if (m_choices->row(i).id == m_selected->id)
            return i;
    return 0;
}

void ShopStockState::setEntryUnit(const QString &unit)
{
    // An index outside the list reaches this as an empty text through setEntryUnitIndex and is
    // ignored here.
    if (unit == m_entryUnit || !ShopStockService::entryUnits().contains(unit))
        return;
    m_entryUnit = unit;
    // Typed prices are for one pack of the former unit; a box price must not be booked as the
    // price of a case.
    emptyPrices();
    emit formChanged();
}

// Generates the plain text setters. Returning on equal text keeps a field bound in both directions
// from signalling back and forth.
#define KP_SHOP_SETTER(Name, member)                                                               \
    void ShopStockState::Name(const QString &text)                                                 \
    {                                                                                              \
        if (text == member)                                                                        \
            return;                                                                                \
        member = text;                                                                             \
        emit formChanged();                                                                        \
    }
KP_SHOP_SETTER(setProductName, m_productName)
KP_SHOP_SETTER(setQuantityText, m_quantityText)
KP_SHOP_SETTER(setPiecesText, m_piecesText)
KP_SHOP_SETTER(setPurchaseText, m_purchaseText)
KP_SHOP_SETTER(setSaleText, m_saleText)
#undef KP_SHOP_SETTER

QString ShopStockState::quantityLabel() const
{
    return translate(QStringLiteral("Kaç {0}?"), { translate(m_entryUnit) });
}

QString ShopStockState::piecesLabel() const
{
    return translate(QStringLiteral("Bir {0} içinde kaç adet var?"), { translate(m_entryUnit) });
}

QString ShopStockState::purchaseLabel() const
{
    return translate(QStringLiteral("1 {0} alış fiyatı ({1}, isteğe bağlı)"),
        { translate(m_entryUnit), currency() });
}

QString ShopStockState::saleLabel() const
{
    return translate(QStringLiteral("1 {0} satış fiyatı ({1}, isteğe bağlı)"),
        { translate(m_entryUnit), currency() });
}

QString ShopStockState::previewText() const
{
    const qint64 packs = wholeNumberOf(m_quantityText).value_or(0);
    // With "adet" the pieces text is ignored, whatever it still holds. Otherwise 3 packs of 12
    // show 36, and an unreadable number counts as 0.
    const qint64 per = askPieces() ? wholeNumberOf(m_piecesText).value_or(0) : 1;
    return translate(QStringLiteral("Stoğa eklenecek: {0} adet"), { QString::number(packs * per) });
}

bool ShopStockState::hasEntries() const
{
    // Quantity and pieces are left out because they hold a number from the start. The name counts
    // for a new product only; a selected product does not use it.
    return (newProduct() && !m_productName.trimmed().isEmpty())
        || !m_purchaseText.trimmed().isEmpty() || !m_saleText.trimmed().isEmpty();
}

void ShopStockState::emptyPrices()
{
    m_purchaseText.clear();
    m_saleText.clear();
}

void ShopStockState::setError(const QString &text)
{
    m_errorText = text;
    emit formChanged();
}

// ---- the list ----

void ShopStockState::start()
{
    bindBusiness();
}

void ShopStockState::bindBusiness()
{
    const QString businessId = session().businessId();
    if (businessId.isEmpty()) {
        // With no business shown, a read still under way finds its business changed and drops its
        // rows, and submit does nothing.
        m_shownBusiness.clear();
        m_status = NoBusiness;
        emit listChanged();
        return;
    }
    // Keeps what the user has typed when the session signals again for the same business.
    if (businessId == m_shownBusiness)
        return;
    m_shownBusiness = businessId;
    m_selected.reset();
    m_productName.clear();
    emptyPrices();
    // An operation id already booked under the former business would be refused as a mismatch in
    // the new one.
    m_operationId = session().ids().newId();
    // Set before setList, whose listChanged signal makes the view read the status.
    m_status = Loading;
    setList({});
    emit formChanged();
    startInBackground(reloadList(), QStringLiteral("⚠️ Stok yüklenemedi: "));
}

QCoro::Task<> ShopStockState::reloadList()
{
    if (m_shownBusiness.isEmpty())
        co_return;
    const auto life = alive();
    // Several reads can overlap. If a second one starts, the first holds 1 while m_generation is
    // 2, so its late answer is dropped.
    const quint64 generation = ++m_generation;
    const QString businessId = m_shownBusiness;
    auto task = service().shelfProducts(businessId);
    const Result<QVector<db::Product>> read = co_await task;
    // The life test has to stand first: once the object is gone, the members compared after it may
    // not be read.
    if (life.expired() || generation != m_generation || businessId != m_shownBusiness)
        co_return;
    if (read.isFailure()) {
        // The rows of the last good read stay in m_list; only the status changes.
        m_status = Failed;
        emit listChanged();
        co_return;
    }
    m_status = Ready;
    setList(read.value());
}

void ShopStockState::setList(QVector<db::Product> products)
{
    m_list = std::move(products);
    QVector<ShelfProductRow> rows;
    // The first choice has an empty id and stands for a new product.
    QVector<NamedRow> choices { { QString(), translate(QStringLiteral("Yeni ürün")) } };
    // Both prices are hidden from other members, the sale price as well.
    const bool seesCost = session().ownerOrAdmin();
    for (const db::Product &p : std::as_const(m_list)) {
        ShelfProductRow row;
        row.id = p.id;
        row.name = p.name;
        row.stockText = formatQuantityWithUnit(p.unit, p.stockQuantity);
        if (seesCost) {
            row.purchaseText = translate(QStringLiteral("Alış {0}"), { money(p.purchasePrice) });
            row.saleText = translate(QStringLiteral("Satış {0}"), { money(p.salePrice) });
        }
        // The same condition decides what enters the drop-down and what selectProduct accepts, so
        // the three must change together.
        row.selectable = p.unit == kPieces;
        rows.append(row);
        if (row.selectable)
            choices.append({ p.id, p.name });
    }
    m_products->setRowsIfChanged(std::move(rows));
    m_choices->setRowsIfChanged(std::move(choices));
    // Both signals are needed: the heading and status follow listChanged, while choiceIndex
    // follows formChanged and depends on the rows just replaced.
    emit listChanged();
    emit formChanged();
}

void ShopStockState::select(const std::optional<db::Product> &product)
{
    // A copy, so the selection survives when a reload replaces m_list.
    m_selected = product;
    // Suggests the product's stored case size, for instance 12; a new product starts at 1.
    m_piecesText = QString::number(product ? product->unitsPerBox : 1);
    emptyPrices();
    emit formChanged();
}

void ShopStockState::choose(int index)
{
    // An index that names no product row selects the new product entry.
    if (index <= 0 || index >= m_choices->count())
        return select(std::nullopt);
    selectProduct(m_choices->row(index).id);
}

void ShopStockState::selectProduct(const QString &productId)
{
    if (!m_canManage || m_busy)
        return;
    // An unknown id, or a product kept in another unit, leaves the selection as it is.
    for (const db::Product &p : std::as_const(m_list))
        if (p.id == productId && p.unit == kPieces)
            return select(p);
}

// ---- booking ----

void ShopStockState::submit()
{
    if (m_busy || !m_canManage || m_shownBusiness.isEmpty())
        return;
    startInBackground(submitFlow(), QStringLiteral("⚠️ Stok eklenemedi: "));
}

QCoro::Task<> ShopStockState::submitFlow()
{
    // Tested again because submitFlow is public and can be started without submit.
    if (m_busy || !m_canManage || m_shownBusiness.isEmpty())
        co_return;
    const auto life = alive();
    // Set before the first await, so a second press finds it set.
    m_busy = true;
    m_errorText.clear();
    emit formChanged();

    const std::optional<qint64> packs = wholeNumberOf(m_quantityText);
    const std::optional<qint64> per = askPieces() ? wholeNumberOf(m_piecesText) : 1;
    // The entry is a snapshot: typing during the wait does not change what is booked. Unreadable
    // numbers become 0 here merely to fill the fields; the check below stops such an entry.
    ShopStockEntry entry { .businessId = m_shownBusiness,
        .productName = m_selected ? m_selected->name : m_productName,
        .operationId = m_operationId,
        .packs = packs.value_or(0),
        .productId = m_selected ? std::optional<QString>(m_selected->id) : std::nullopt,
        .entryUnit = m_entryUnit,
        .piecesPerPack = per.value_or(0),
        .userId = session().ledgerWriterId().value_or(QString()) };
    // The price readers also fill the entry, so both prices are in place once this is true.
    const bool readable = packs && per && readPrice(m_purchaseText, entry.packPurchasePrice)
        && readPrice(m_saleText, entry.packSalePrice);
    if (!readable) {
        // Cleared before setError, whose signal makes the view read the busy flag along with the
        // text.
        m_busy = false;
        setError(
            translate(QStringLiteral("Miktarı tam sayı, fiyatı geçerli bir sayı olarak girin.")));
        co_return;
    }
    auto task = service().addStock(entry);
    const Result<QString> booked = co_await task;
    if (life.expired())
        co_return;
    m_busy = false;
    if (booked.isFailure()) {
        // The operation id stays: the same entry sent again is booked at most once.
        setError(booked.failure().message());
        co_return;
    }
    // The next entry needs its own id; under the old one the service would take it for a repeat
    // and add nothing.
    m_operationId = session().ids().newId();
    m_quantityText = QStringLiteral("1");
    emptyPrices();
    emit formChanged();
    showSuccess(
        translate(QStringLiteral("Stok adet olarak eklendi. Ürünler listesinde de görünecek.")));
    // The business changed during the wait, so the list on screen is not the one that was booked
    // into.
    if (entry.businessId != m_shownBusiness)
        co_return;
    co_await reloadList();
    if (life.expired())
        co_return;
    // Selecting the booked product turns a new product into an existing one, so the next delivery
    // adds to it instead of being refused by name. m_selected is set directly because select would
    // replace the typed pieces count.
    for (const db::Product &p : std::as_const(m_list))
        if (p.id == booked.value() && p.unit == kPieces) {
            m_selected = p;
            emit formChanged();
        }
}

} // namespace kp
