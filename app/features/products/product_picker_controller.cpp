/*
 * Searches a business's products page by page, offers suggestions beside them and ends with one
 * product or none. Plain slots start coroutines and return at once; these await the repository,
 * the suggestion source or the provider, and m_closed and m_generation decide whether a late
 * answer still counts. A search goes through load(), whose answer lands in applyPage(), while
 * loadSuggestions() filters its own answer against the listed rows. Choosing, scanning and adding
 * meet in closeWith(). The business id has to be set before start(), since the setters start no
 * load.
 */
#include "features/products/product_picker_controller.h"

#include "core/language_change.h"

#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/products/product_text.h"
#include "features/products/unit_conversion.h"

#include <QSet>

namespace kp {

using db::Product;

namespace {

/// The form in which a suggestion's name is compared with the names of listed products.
QString comparable(const QString &name)
{
    // " Süt" and "süt" become the same key, so differences in case or outer spaces don't make a
    // listed product look new.
    return name.trimmed().toLower();
}

/// The product the add form saved: the id it answered, or, for a plain "saved" answer (true,
/// "kaydet-ve-cik"), the list state's last created one; empty when it saved nothing.
QString savedProductId(const QVariant &formResult, const ProductProvider *provider)
{
    const QString lastCreated = provider ? provider->lastCreatedId() : QString();
    // The type is tested before any conversion, because QVariant would turn true into the text
    // "true", which would then pass for a product id.
    if (formResult.typeId() == QMetaType::Bool)
        return formResult.toBool() ? lastCreated : QString();
    // Any other type, including the invalid variant of a dismissed form, means that nothing was
    // saved.
    if (formResult.typeId() != QMetaType::QString)
        return {};
    const QString text = formResult.toString().trimmed();
    return text == QLatin1String("kaydet-ve-cik") ? lastCreated : text;
}

} // namespace

ProductPickerController::ProductPickerController(QObject *parent)
    : ProductPickerController(
        ProductRepository::instance(), ProductSuggestionSource::instance(), Clock::system(), parent)
{
    followLanguage(this);
}

// Both models are children of the controller and are deleted with it. The clock is held by
// reference and must outlive the controller, whose destructor may still cancel a timer on it.
ProductPickerController::ProductPickerController(std::shared_ptr<ProductRepository> repository,
    std::shared_ptr<ProductSuggestionSource> suggestions, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_repository(std::move(repository))
    , m_suggestionSource(std::move(suggestions))
    , m_clock(clock)
    , m_productList(new PickerProductListModel(this))
    , m_suggestionList(new ProductSuggestionListModel(this))
{ }

ProductPickerController::~ProductPickerController()
{
    // The scheduled callback captures this, so a timer left pending would run on a destroyed
    // object.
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
    // The list model gets the currency before settingsChanged goes out, so a handler of that
    // signal finds both in step.
    m_productList->setCurrency(currency);
    emit settingsChanged();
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

// ---- actions ----

void ProductPickerController::start()
{
    // QCoro tasks start at once and keep running when the task object is dropped, so the load
    // carries on after this returns.
    load(true);
}

void ProductPickerController::setQuery(const QString &text)
{
    if (m_closed)
        return;
    cancelDebounce();
    setQueryText(text);
    // The number moves now, not when the timer fires, so an answer arriving during the wait is
    // already out of date. With keys at 0 and 100 ms, the first timer is cancelled and one search
    // runs at about 350 ms.
    ++m_generation;
    m_debounce = m_clock.schedule(debounceMs, [this] {
        // The timer has fired, so its id is forgotten before a later cancelDebounce() could cancel
        // a spent one.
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
    if (!m_closed && row >= 0 && row < m_productList->count())
        closeWith(m_productList->rows().at(row));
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
    // A further page is refused while one is loading or after a short page. A fresh load skips
    // this test and overtakes whatever is in flight.
    if (!fresh && (m_loadingMore || !m_hasMore))
        co_return;
    if (fresh) {
        ++m_generation;
        m_loading = true;
    } else {
        m_loadingMore = true;
    }
    emit stateChanged();

    // Copied before the await for comparison afterwards. If this load holds 1, setQuery() raises
    // the number to 2 and its search to 3, so the answer to 1 is dropped. A dropped answer leaves
    // the loading flags alone; the newer load clears them.
    const quint64 generation = m_generation;
    QPointer<ProductPickerController> self(this);
    auto request = m_repository->getProducts({ .businessId = m_businessId,
        .search = m_query.trimmed(),
        .limit = pageSize,
        .offset = fresh ? 0 : m_productList->count() });
    const Result<QVector<Product>> result = co_await std::move(request);
    if (!self || !current(generation))
        co_return;
    // Runs even when the page failed, and is not awaited, so slow suggestions don't hold back the
    // products.
    if (fresh)
        loadSuggestions(generation);
    applyPage(fresh, result);
}

// On failure the rows and m_hasMore stay as they were, so loadMore() can ask for the same offset
// again.
void ProductPickerController::applyPage(bool fresh, const Result<QVector<Product>> &result)
{
    if (result.isSuccess()) {
        const QVector<Product> page = result.valueOrNull().value_or(QVector<Product> {});
        if (fresh)
            m_productList->setRows(page);
        else
            m_productList->appendRows(page);
        // A full page is the only hint that more exists: 60 rows keep this true, 59 end it. With
        // exactly 60 products, one further request brings 0 rows and ends it.
        m_hasMore = page.size() == pageSize;
        m_errorText.reset();
    } else {
        m_errorText = result.failure().message();
    }
    // Both flags drop whichever kind of load ended, because a fresh load may have overtaken a
    // next-page load whose own answer was discarded.
    m_loading = false;
    m_loadingMore = false;
    emit stateChanged();
}

QCoro::Task<> ProductPickerController::loadSuggestions(quint64 generation)
{
    const QString text = m_query.trimmed();
    // Short text clears old suggestions instead of asking: "ç" empties the list, "ça" sends a
    // request.
    if (text.size() < 2 || !m_suggestionSource) {
        m_suggestionList->setRows({});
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
    for (const Product &p : m_productList->rows())
        listed.insert(comparable(p.name));
    QVector<ProductSuggestion> offered;
    for (const ProductSuggestion &s : answer) {
        // The limit counts accepted suggestions, not examined ones: if 3 of 12 are listed already,
        // the first 8 of the other 9 are shown.
        if (offered.size() == maxSuggestions)
            break;
        if (!listed.contains(comparable(s.name)))
            offered.append(s);
    }
    m_suggestionList->setRows(offered);
}

// The code is taken by value so that it lives in the coroutine's frame; a reference could dangle
// after the first await.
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
    // A search still waiting on the timer would otherwise overtake the search for the code.
    cancelDebounce();
    setQueryText(code);
    // Awaited so that the message follows the end of the search. A newer search doesn't suppress
    // the message; closing does.
    auto search = load(true);
    co_await std::move(search);
    if (self && !m_closed)
        emit message(translate(QStringLiteral("Bu barkodla kayıtlı ürün bulunamadı")));
}

QCoro::Task<> ProductPickerController::addSuggestion(int row)
{
    if (m_adding || m_closed || row < 0 || row >= m_suggestionList->count())
        co_return;
    if (!m_canManageProducts) {
        emit message(translate(QStringLiteral(
            "Ürün eklemeye yetkiniz yok. İşletme sahibi Ekip ayarlarından açabilir.")));
        co_return;
    }
    if (m_businessId.isEmpty() || !m_provider)
        co_return;
    const ProductSuggestion suggestion = m_suggestionList->rows().at(row);
    const QString unit = suggestion.unit ? normalizeUnit(*suggestion.unit) : QString();
    // Set before the first await, so a second tap is turned away while the creation runs.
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
    // Reached when the creation failed or the new product could not be read back; the provider's
    // own error text wins over the general one.
    const QString error = provider ? provider->errorText() : QString();
    emit message(error.isEmpty() ? translate(QStringLiteral("Ürün eklenemedi")) : error);
}

QCoro::Task<> ProductPickerController::addFormClosed(QVariant formResult)
{
    if (m_closed)
        co_return;
    QPointer<ProductPickerController> self(this);
    const QString savedId = savedProductId(formResult, m_provider);
    if (!savedId.isEmpty()) {
        auto read = readProduct(savedId);
        const std::optional<Product> product = co_await std::move(read);
        if (!self || m_closed)
            co_return;
        if (product) {
            closeWith(*product);
            co_return;
        }
    }
    // Also reached when a saved product cannot be read. Emptying the search text keeps the old
    // filter from hiding it in the reloaded list.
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

// Callers test m_closed first, which keeps closed() to a single emission. The flag and m_chosen
// are set before the signal, so a handler already sees the final state, and calling close() from
// it does nothing.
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

// Starts no search; callers that need one schedule it or call load() themselves.
void ProductPickerController::setQueryText(const QString &text)
{
    if (text == m_query)
        return;
    m_query = text;
    emit queryChanged();
}

} // namespace kp
