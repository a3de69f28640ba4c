/*
 * Turns the user's actions into changes on a shared product provider, and the provider's signals
 * into change signals for the screen's properties. The provider is looked up on first use, or set
 * from outside, and its signals are wired once per provider. A search, category or sort choice
 * first sets the provider's value and then asks for a reload. Loads run in the background, so
 * their outcome reaches the screen through the provider's count and state rather than through a
 * return value.
 */
#include "features/products/product_list_screen_state.h"

#include "backend_client/backend_client.h"
#include "core/background_task.h"
#include "core/clock.h"
#include "core/state_holders.h"
#include "core/translation_service.h"

namespace kp {

namespace {
// These constants both open the pages and recognise them in routeClosed, so the two sides cannot
// drift apart.
const QString kAddRoute = QStringLiteral("/products/add");
const QString kQuickEntryRoute = QStringLiteral("/products/quick-entry");
} // namespace

// The positions here must match sortLabels: the menu hands back a bare index, and chooseSort looks
// it up in this list. Index 2, for example, is both "En Eski" and oldest.
const QList<ProductSortOption> &ProductListScreenState::menuSorts()
{
    static const QList<ProductSortOption> sorts { ProductSortOption::nameAsc,
        ProductSortOption::newest, ProductSortOption::oldest, ProductSortOption::priceAsc };
    return sorts;
}

ProductListScreenState::ProductListScreenState(QObject *parent)
    : ScreenStateBase(parent)
{ }

// A search still waiting for its delay is dropped with the screen; the clock belongs to the
// session and would otherwise keep the timer.
ProductListScreenState::~ProductListScreenState()
{
    if (m_searchTimer)
        session().clock().cancel(*m_searchTimer);
}

// Looks the provider up on first use and may return null when the holder has none of that type, so
// callers check the result. After a failed lookup the next call tries again.
ProductProvider *ProductListScreenState::provider() const
{
    if (!m_provider) {
        m_provider = qobject_cast<ProductProvider *>(
            StateHolders::instance().get(QStringLiteral("ProductProvider")));
        // Connecting needs a non-const receiver, while the getters that lead here are const.
        const_cast<ProductListScreenState *>(this)->connectProvider();
    }
    return m_provider;
}

// Swaps the list source. The old provider is disconnected first so its signals no longer reach
// this screen, and m_connected is cleared because connectProvider would otherwise ignore the new
// one. The values derived from the provider are then announced as changed, since any of them may
// differ; areaChanged also covers searchQuery.
void ProductListScreenState::setProvider(ProductProvider *provider)
{
    if (provider == m_provider)
        return;
    if (m_provider)
        disconnect(m_provider, nullptr, this, nullptr);
    m_provider = provider;
    m_connected = false;
    connectProvider();
    emit providerChanged();
    emit areaChanged();
    emit sortIndexChanged();
    emit categoryFilterChanged();
}

// The flag keeps a second call from doubling the connections, which would make each change notify
// twice.
void ProductListScreenState::connectProvider()
{
    if (!m_provider || m_connected)
        return;
    m_connected = true;
    // The count and the state both feed area(), so either one has to trigger a new evaluation.
    for (auto changed : { &PagedListModel::countChanged, &PagedListModel::stateChanged })
        connect(m_provider, changed, this, &ProductListScreenState::areaChanged);
    connect(m_provider, &ProductProvider::searchQueryChanged, this,
        &ProductListScreenState::areaChanged);
    connect(m_provider, &ProductProvider::categoryFilterChanged, this,
        &ProductListScreenState::categoryFilterChanged);
}

void ProductListScreenState::setCanManageProducts(bool can)
{
    if (can == m_canManageProducts)
        return;
    m_canManageProducts = can;
    emit canManageProductsChanged();
}

bool ProductListScreenState::showImport() const
{
    // A file import writes many rows at once under the owner's account; staff and admins
    // ask the owner, whatever their product right.
    const QString user = session().signedInUserId();
    // The empty check matters when nobody is signed in: an empty user id would otherwise equal an
    // empty owner id and show the import.
    return !user.isEmpty() && user == session().businessOwnerId();
}

void ProductListScreenState::setCardView(bool on)
{
    if (on == m_cardView)
        return;
    m_cardView = on;
    emit cardViewChanged();
}

QString ProductListScreenState::viewSwitchLabel() const
{
    return translate(
        m_cardView ? QStringLiteral("Liste görünümü") : QStringLiteral("Kart görünümü"));
}

QStringList ProductListScreenState::sortLabels() const
{
    return { translate(QStringLiteral("İsim (A-Z)")), translate(QStringLiteral("En Yeni")),
        translate(QStringLiteral("En Eski")), translate(QStringLiteral("Fiyat (Düşük-Yüksek)")) };
}

// Finds the provider's order in menuSorts: newest gives 1, and an order outside the menu gives -1
// from indexOf. Without a provider the first entry is reported.
int ProductListScreenState::sortIndex() const
{
    ProductProvider *p = provider();
    return p ? int(menuSorts().indexOf(p->sortOption())) : 0;
}

QString ProductListScreenState::categoryFilter() const
{
    ProductProvider *p = provider();
    return p ? p->categoryFilterText() : QString();
}

QString ProductListScreenState::searchQuery() const
{
    ProductProvider *p = provider();
    return p ? p->searchQuery() : QString();
}

// Rows are checked before the load state, so a failed refresh over 20 shown products still gives
// Products. With no rows the state decides: Loaded with the search "süt" gives NoResult, and
// Loaded without a search gives EmptyCatalogue.
ProductListScreenState::Area ProductListScreenState::area() const
{
    ProductProvider *p = provider();
    if (!p)
        return Skeleton;
    // Products already shown stay shown whatever happens to a later load.
    if (p->count() > 0)
        return Products;
    switch (p->state()) {
    case PagedListModel::Failed:
        return Error;
    case PagedListModel::Loaded:
        return p->searchQuery().isEmpty() ? EmptyCatalogue : NoResult;
    case PagedListModel::Initial:
        // Without a business nothing ever loads: the empty list, not a skeleton for ever.
        return session().businessId().isEmpty() ? EmptyCatalogue : Skeleton;
    case PagedListModel::Loading:
        break;
    }
    return Skeleton;
}

QString ProductListScreenState::emptyMessage() const
{
    if (!m_canManageProducts)
        return translate(QStringLiteral("Ürünler eklendiğinde burada görünür"));
    // The shared catalogue that names a scanned product lives on the backend: without one
    // the screen promises only what this installation does.
    if (!BackendClient::instance().isConfigured())
        return translate(QStringLiteral("Barkodu okutun ya da yazın, ürünü adı ve fiyatıyla "
                                        "ekleyin."));
    return translate(QStringLiteral("Barkodu okutun, ürün adı kendiliğinden gelsin. 17.000'den "
                                    "fazla market ürünü hazır."));
}

// Does nothing without a business.
void ProductListScreenState::reload()
{
    ProductProvider *p = provider();
    const QString business = session().businessId();
    if (!p || business.isEmpty())
        return;
    startInBackground(
        p->loadProducts(business, true), QStringLiteral("⚠️ Ürünler yüklenemedi: "));
}

// Restarts the delay at each change, so a burst of typing causes one load. Changes at 0, 100 and
// 250 ms lead to a single search at 550 ms, with the last text.
void ProductListScreenState::typeSearch(const QString &text)
{
    Clock &clock = session().clock();
    if (m_searchTimer)
        clock.cancel(*m_searchTimer);
    m_pendingSearch = text;
    // The callback checks this pointer because it belongs to the clock and must not touch a
    // destroyed screen.
    QPointer<ProductListScreenState> self(this);
    m_searchTimer = clock.schedule(kSearchDelayMs, [self] {
        if (!self)
            return;
        // Cleared first, since the timer has fired and there is nothing left for a later change or
        // the destructor to cancel.
        self->m_searchTimer.reset();
        if (ProductProvider *p = self->provider())
            p->setSearchQuery(self->m_pendingSearch);
        self->reload();
    });
}

// An empty id becomes nullopt, meaning no filter. No signal is emitted here because
// connectProvider already forwards the provider's own categoryFilterChanged.
void ProductListScreenState::chooseCategory(const QString &categoryId)
{
    ProductProvider *p = provider();
    if (!p)
        return;
    p->setCategoryFilter(categoryId.isEmpty() ? std::nullopt : std::optional<QString>(categoryId));
    reload();
}

void ProductListScreenState::chooseSort(int index)
{
    ProductProvider *p = provider();
    // An index outside the menu, such as -1 or 4, is ignored.
    if (!p || index < 0 || index >= menuSorts().size())
        return;
    p->setSortOption(menuSorts()[index]);
    // Emitted by hand, because connectProvider forwards no sort signal from the provider.
    emit sortIndexChanged();
    reload();
}

void ProductListScreenState::loadMore()
{
    ProductProvider *p = provider();
    const QString business = session().businessId();
    if (!p || business.isEmpty())
        return;
    startInBackground(p->loadMore(business), QStringLiteral("⚠️ Ürünler yüklenemedi: "));
}

void ProductListScreenState::openProduct(int row)
{
    ProductProvider *p = provider();
    // The row comes from the view and is checked against the current count before it indexes the
    // products: with 20 rows, 0 to 19 pass.
    if (!p || row < 0 || row >= p->count())
        return;
    emit navigate(QStringLiteral("/products/detail"), p->products()[row].id);
}

// The right is checked here as well, so the page stays closed even if the call comes from a
// control that should have been hidden.
void ProductListScreenState::addProduct()
{
    if (m_canManageProducts)
        emit navigate(kAddRoute, QVariant());
}

void ProductListScreenState::quickEntry()
{
    if (m_canManageProducts)
        emit navigate(kQuickEntryRoute, QVariant());
}

// Closing the detail page does not reload; only the two adding pages do.
void ProductListScreenState::routeClosed(const QString &route, const QVariant &)
{
    if (route == kAddRoute || route == kQuickEntryRoute)
        reload();
}

} // namespace kp
