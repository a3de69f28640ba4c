#include "features/products/product_picker_controller.h"

#include "features/products/product_text.h"
#include "features/products/unit_conversion.h"
#include "core/translation_service.h"
#include "core/number_format.h"

#include <QSet>

namespace kp {

using db::Product;

namespace {

/// The form in which a suggestion's name is compared with the names of listed products.
QString comparable(const QString &name)
{
    return name.trimmed().toLower();
}

bool formSaved(const QVariant &formResult)
{
    if (formResult.typeId() == QMetaType::Bool)
        return formResult.toBool();
    return formResult.toString() == QLatin1String("kaydet-ve-cik");
}

} // namespace

ProductPickerController::ProductPickerController(QObject *parent)
    : ProductPickerController(
        ProductRepository::instance(), ProductSuggestionSource::instance(), Clock::system(), parent)
{ }

ProductPickerController::ProductPickerController(std::shared_ptr<ProductRepository> repository,
    std::shared_ptr<ProductSuggestionSource> suggestions, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_repository(std::move(repository))
    , m_suggestionSource(std::move(suggestions))
    , m_clock(clock)
{ }

ProductPickerController::~ProductPickerController()
{
    cancelDebounce();
}

// ---- settings ----

void ProductPickerController::setBusinessId(const QString &id)
{
    if (id == m_businessId)
        return;
    m_businessId = id;
    emit settingsChanged();
}

void ProductPickerController::setCurrency(const QString &currency)
{
    if (currency == m_currency)
        return;
    m_currency = currency;
    emit settingsChanged();
    emit stateChanged();
}

void ProductPickerController::setBusinessType(const QString &type)
{
    if (type == m_businessType)
        return;
    m_businessType = type;
    emit settingsChanged();
}

void ProductPickerController::setUserId(const QString &id)
{
    if (id == m_userId)
        return;
    m_userId = id;
    emit settingsChanged();
}

void ProductPickerController::setCanManageProducts(bool can)
{
    if (can == m_canManageProducts)
        return;
    m_canManageProducts = can;
    emit settingsChanged();
}

void ProductPickerController::setProvider(ProductProvider *provider)
{
    if (provider == m_provider)
        return;
    m_provider = provider;
    emit settingsChanged();
}

// ---- what the sheet shows ----

QVariantList ProductPickerController::products() const
{
    const QString currency = m_currency.isEmpty() ? QStringLiteral("TRY") : m_currency;
    QVariantList rows;
    rows.reserve(m_products.size());
    for (const Product &p : m_products) {
        QVariantMap row = productToVariant(p);
        row.insert(QStringLiteral("stockText"), pickerStockText(p));
        row.insert(QStringLiteral("priceText"), formatMoney(p.salePrice, currency));
        rows.append(row);
    }
    return rows;
}

QVariantList ProductPickerController::suggestions() const
{
    QVariantList rows;
    for (const ProductSuggestion &s : m_suggestions) {
        rows.append(QVariantMap { { QStringLiteral("name"), s.name },
            { QStringLiteral("unit"), s.unit.value_or(QString()) },
            { QStringLiteral("barcode"), s.barcode.value_or(QString()) } });
    }
    return rows;
}

// ---- actions ----

void ProductPickerController::start()
{
    load(true);
}

void ProductPickerController::setQuery(const QString &text)
{
    if (m_closed)
        return;
    cancelDebounce();
    setQueryText(text);
    ++m_generation;
    m_debounce = m_clock.schedule(debounceMs, [this] {
        m_debounce.reset();
        if (!m_closed)
            load(true);
    });
}

void ProductPickerController::loadMore()
{
    load(false);
}

void ProductPickerController::retry()
{
    load(true);
}

void ProductPickerController::choose(int row)
{
    if (!m_closed && row >= 0 && row < m_products.size())
        closeWith(m_products.at(row));
}

void ProductPickerController::close()
{
    if (m_closed)
        return;
    m_closed = true;
    cancelDebounce();
    emit closed(QVariant());
}

void ProductPickerController::addFromSuggestion(int row)
{
    addSuggestion(row);
}

void ProductPickerController::lookupBarcode(const QString &code)
{
    scanned(code);
}

void ProductPickerController::finishAddProduct(const QVariant &formResult)
{
    addFormClosed(formResult);
}

// ---- the steps ----

QCoro::Task<> ProductPickerController::load(bool fresh)
{
    if (m_businessId.isEmpty() || !m_repository || m_closed)
        co_return;
    if (!fresh && (m_loadingMore || !m_hasMore))
        co_return;
    if (fresh) {
        ++m_generation;
        m_loading = true;
    } else {
        m_loadingMore = true;
    }
    emit stateChanged();

    const quint64 generation = m_generation;
    QPointer<ProductPickerController> self(this);
    auto request = m_repository->getProducts({ .businessId = m_businessId,
        .search = m_query.trimmed(),
        .limit = pageSize,
        .offset = fresh ? 0 : int(m_products.size()) });
    const Result<QVector<Product>> result = co_await std::move(request);
    if (!self || !current(generation))
        co_return;
    if (fresh)
        loadSuggestions(generation);
    applyPage(fresh, result);
}

void ProductPickerController::applyPage(bool fresh, const Result<QVector<Product>> &result)
{
    if (result.isSuccess()) {
        const QVector<Product> page = result.valueOrNull().value_or(QVector<Product> {});
        if (fresh)
            m_products = page;
        else
            m_products += page;
        m_hasMore = page.size() == pageSize;
        m_errorText.reset();
    } else {
        m_errorText = result.failure().message();
    }
    m_loading = false;
    m_loadingMore = false;
    emit stateChanged();
}

QCoro::Task<> ProductPickerController::loadSuggestions(quint64 generation)
{
    const QString text = m_query.trimmed();
    if (text.size() < 2 || !m_suggestionSource) {
        if (!m_suggestions.isEmpty()) {
            m_suggestions.clear();
            emit stateChanged();
        }
        co_return;
    }
    const std::optional<QString> sector
        = m_businessType.isEmpty() ? std::nullopt : std::optional<QString>(m_businessType);
    QPointer<ProductPickerController> self(this);
    auto request = m_suggestionSource->suggestByName(text, sector);
    const QVector<ProductSuggestion> answer = co_await std::move(request);
    if (!self || !current(generation))
        co_return;
    QSet<QString> listed;
    for (const Product &p : std::as_const(m_products))
        listed.insert(comparable(p.name));
    m_suggestions.clear();
    for (const ProductSuggestion &s : answer) {
        if (m_suggestions.size() == maxSuggestions)
            break;
        if (!listed.contains(comparable(s.name)))
            m_suggestions.append(s);
    }
    emit stateChanged();
}

QCoro::Task<> ProductPickerController::scanned(QString code)
{
    if (m_closed || m_businessId.isEmpty() || !m_repository || code.isEmpty())
        co_return;
    QPointer<ProductPickerController> self(this);
    auto request = m_repository->getProductByBarcode(m_businessId, code);
    const Result<std::optional<Product>> result = co_await std::move(request);
    if (!self || m_closed)
        co_return;
    if (result.isFailure()) {
        emit message(result.failure().message());
        co_return;
    }
    if (result.valueOrNull()) {
        closeWith(*result.value());
        co_return;
    }
    cancelDebounce();
    setQueryText(code);
    auto search = load(true);
    co_await std::move(search);
    if (self && !m_closed)
        emit message(translate(QStringLiteral("Bu barkodla kayıtlı ürün bulunamadı")));
}

QCoro::Task<> ProductPickerController::addSuggestion(int row)
{
    if (m_adding || m_closed || row < 0 || row >= m_suggestions.size())
        co_return;
    if (!m_canManageProducts) {
        emit message(translate(QStringLiteral(
            "Ürün eklemeye yetkiniz yok. İşletme sahibi Ekip ayarlarından açabilir.")));
        co_return;
    }
    if (m_businessId.isEmpty() || !m_provider)
        co_return;
    const ProductSuggestion suggestion = m_suggestions.at(row);
    const QString unit = suggestion.unit ? normalizeUnit(*suggestion.unit) : QString();
    m_adding = true;
    emit stateChanged();

    QPointer<ProductPickerController> self(this);
    QPointer<ProductProvider> provider = m_provider;
    auto create = provider->addProduct({ .businessId = m_businessId,
        .userId = m_userId,
        .name = suggestion.name.trimmed(),
        .salePrice = 0,
        .unit = unit.isEmpty() ? QStringLiteral("adet") : unit,
        .barcode = suggestion.barcode });
    const bool created = co_await std::move(create);
    std::optional<Product> product;
    if (created && provider && !provider->lastCreatedId().isEmpty()) {
        auto read = readProduct(provider->lastCreatedId());
        product = co_await std::move(read);
    }
    if (!self || m_closed)
        co_return;
    m_adding = false;
    emit stateChanged();
    if (product) {
        closeWith(*product);
        co_return;
    }
    const QString error = provider ? provider->errorText() : QString();
    emit message(error.isEmpty() ? translate(QStringLiteral("Ürün eklenemedi")) : error);
}

QCoro::Task<> ProductPickerController::addFormClosed(QVariant formResult)
{
    if (m_closed)
        co_return;
    QPointer<ProductPickerController> self(this);
    if (formSaved(formResult) && m_provider && !m_provider->lastCreatedId().isEmpty()) {
        auto read = readProduct(m_provider->lastCreatedId());
        const std::optional<Product> product = co_await std::move(read);
        if (!self || m_closed)
            co_return;
        if (product) {
            closeWith(*product);
            co_return;
        }
    }
    cancelDebounce();
    setQueryText(QString());
    load(true);
}

QCoro::Task<std::optional<Product>> ProductPickerController::readProduct(QString productId)
{
    if (!m_repository)
        co_return std::nullopt;
    auto read = m_repository->getProductById(productId);
    const Result<std::optional<Product>> result = co_await std::move(read);
    co_return result.valueOrNull();
}

void ProductPickerController::closeWith(const Product &product)
{
    m_closed = true;
    cancelDebounce();
    m_chosen = product;
    emit closed(productToVariant(product));
}

void ProductPickerController::cancelDebounce()
{
    if (m_debounce)
        m_clock.cancel(*m_debounce);
    m_debounce.reset();
}

void ProductPickerController::setQueryText(const QString &text)
{
    if (text == m_query)
        return;
    m_query = text;
    emit queryChanged();
}

} // namespace kp
