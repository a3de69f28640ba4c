/*
 * Turns typed text into delayed searches on a shared SearchProvider and lays the provider's hits
 * out as list rows. An edit reaches the provider after a pause, and the provider's changed signal
 * comes back to publish, which rebuilds the rows and then announces the properties read from the
 * provider. Hits, counts, state and the chosen kind stay in the provider; this object keeps the
 * typed text, the pending timer and the finished rows. Actions find the provider on demand through
 * provider(), while the property getters read m_provider as it is, so reading a property never
 * binds one.
 */
#include "features/search/search_screen_state.h"

#include "core/money.h"
#include "core/number_format.h"
#include "core/state_holders.h"
#include "core/translation_service.h"

namespace kp {

namespace {

// Indexed by the kind's number, so the order must match the values publish casts to
// SearchResultType. These are translation keys, translated at each rebuild.
const char *const kKindTitles[] = { "Ürünler", "Müşteriler", "İşlemler" };

SearchRow hitRow(const SearchResult &r, const ScreenStateBase &screen)
{
    // The values follow the field order of SearchRow by position: kind, type, rowId, title,
    // subtitle, amountText, amountDanger, stockText, stockLow. A field added in the middle of the
    // struct shifts them here and in publish.
    SearchRow row { QStringLiteral("hit"), int(r.type), r.id, r.title,
        r.subtitle.value_or(QString()), {}, false, {}, false };
    if (r.product) {
        row.amountText = screen.money(r.product->salePrice);
        row.stockText
            = translate(QStringLiteral("Stok: {0}"), { formatQuantity(r.product->stockQuantity) });
        // The minimum itself counts as low: with a minimum of 5, a stock of 5 is low and 6 is not.
        row.stockLow = r.product->stockQuantity <= r.product->minStockLevel;
    } else if (r.customer) {
        // Only a positive balance is a debt; for zero or a negative one the amount stays empty.
        if (balanceSign(r.customer->balance) > 0) {
            row.amountText = screen.money(r.customer->balance);
            row.amountDanger = true;
        }
    } else if (r.sale) {
        row.amountText = screen.money(r.sale->totalAmount);
        row.amountDanger = r.sale->saleType == QLatin1String("credit");
    }
    return row;
}

} // namespace

SearchScreenState::SearchScreenState(QObject *parent)
    : ScreenStateBase(parent)
    , m_rows(new SearchRowListModel(this))
{
    // The rows hold ready-formatted money, so a session change has to rebuild them.
    connect(this, &ScreenStateBase::sessionChanged, this, &SearchScreenState::publish);
}

// The timer's callback captures this object, so it must not outlive it.
SearchScreenState::~SearchScreenState()
{
    cancelPending(); // leaving within the pause runs no search
}

void SearchScreenState::setProvider(SearchProvider *provider)
{
    // Without this a replaced provider would go on triggering publish, and setting the same one
    // twice would connect it twice.
    if (m_provider)
        disconnect(m_provider, nullptr, this, nullptr);
    m_provider = provider;
    if (provider)
        connect(provider, &SearchProvider::changed, this, &SearchScreenState::publish);
    // Runs for a null provider too, which empties the list.
    publish();
}

// Binds the shared provider at the first call that finds none set. That goes through setProvider,
// so this const getter can emit dataChanged.
SearchProvider *SearchScreenState::provider() const
{
    if (!m_provider) {
        auto *shared = qobject_cast<SearchProvider *>(
            StateHolders::instance().get(QStringLiteral("SearchProvider")));
        if (shared)
            const_cast<SearchScreenState *>(this)->setProvider(shared);
    }
    return m_provider;
}

void SearchScreenState::open()
{
    SearchProvider *p = provider();
    if (!p)
        return;
    // An empty id is not handed over; the provider then keeps the business it had.
    if (!session().businessId().isEmpty())
        p->setBusinessId(session().businessId());
    // The provider outlives the screen: money is read through the screen only while it lives.
    p->setMoneyText([self = QPointer<SearchScreenState>(this)](double amount) {
        return self ? self->money(amount) : formatMoney(amount);
    });
}

void SearchScreenState::cancelPending()
{
    // The exchange empties m_pending before cancel runs, so one timer id is never cancelled twice.
    if (m_pending)
        session().clock().cancel(*std::exchange(m_pending, std::nullopt));
}

void SearchScreenState::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
    // Each change restarts the pause: keys at 0, 100 and 200 ms give one search at 500 ms. It
    // comes before the blank check, so an older text cannot be searched after the field is
    // emptied.
    cancelPending();
    SearchProvider *p = provider();
    if (!p)
        return;
    if (text.trimmed().isEmpty()) {
        auto run = p->searchAll(QString());
        Q_UNUSED(run)
        return;
    }
    m_pending = session().clock().schedule(kDebounceMs, [this] {
        // The timer has fired, so its id is dropped before anything could try to cancel it.
        m_pending.reset();
        if (SearchProvider *shown = provider()) {
            auto run = shown->searchAll(m_text);
            Q_UNUSED(run)
        }
    });
}

void SearchScreenState::clear()
{
    cancelPending();
    m_text.clear();
    emit textChanged();
    if (SearchProvider *p = provider())
        p->reset();
}

QString SearchScreenState::view() const
{
    if (!m_provider)
        return QStringLiteral("initial");
    switch (m_provider->state()) {
    case SearchProvider::State::initial:
        return QStringLiteral("initial");
    case SearchProvider::State::searching:
        return QStringLiteral("searching");
    case SearchProvider::State::loaded:
        return QStringLiteral("loaded");
    case SearchProvider::State::empty:
        return QStringLiteral("empty");
    case SearchProvider::State::error:
        return QStringLiteral("error");
    }
    return QStringLiteral("initial");
}

QString SearchScreenState::emptyText() const
{
    return translate(QStringLiteral("\"{0}\" için sonuç yok"), { m_text });
}

QString SearchScreenState::errorText() const
{
    return m_provider && m_provider->errorMessage() ? *m_provider->errorMessage()
                                                    : translate(QStringLiteral("Bilinmeyen hata"));
}

bool SearchScreenState::hasHits() const
{
    return m_provider && !m_provider->results().isEmpty();
}

QStringList SearchScreenState::chipTexts() const
{
    const auto countOf
        = [&](SearchResultType t) { return m_provider ? int(m_provider->resultsOf(t).size()) : 0; };
    return { translate(QStringLiteral("Tümü ({0})"),
                 { m_provider ? int(m_provider->results().size()) : 0 }),
        translate(QStringLiteral("Ürünler ({0})"), { countOf(SearchResultType::product) }),
        translate(QStringLiteral("Müşteriler ({0})"), { countOf(SearchResultType::customer) }),
        translate(QStringLiteral("İşlemler ({0})"), { countOf(SearchResultType::transaction) }) };
}

// Chips are the kind's number plus one, because 0 stands for all: kind 2 is chip 3. chooseChip
// reverses this and takes a number outside 1 to 3 as all.
int SearchScreenState::chosenChip() const
{
    if (!m_provider || !m_provider->selectedType())
        return 0;
    return int(*m_provider->selectedType()) + 1;
}

void SearchScreenState::chooseChip(int chip)
{
    if (SearchProvider *p = provider())
        p->selectType(
            chip >= 1 && chip <= 3 ? std::optional(SearchResultType(chip - 1)) : std::nullopt);
}

void SearchScreenState::openHit(int type, const QString &id)
{
    static const QString routes[] = { QStringLiteral("/products/detail"),
        QStringLiteral("/customers/detail"), QStringLiteral("/transactions/detail") };
    // Guards the array index; another type opens nothing.
    if (type >= 0 && type <= 2)
        emit navigate(routes[type], id);
}

void SearchScreenState::publish()
{
    QVector<SearchRow> rows;
    // Reads m_provider rather than provider(), so that setProvider(nullptr) empties the list
    // instead of binding the shared provider again.
    if (SearchProvider *p = m_provider) {
        if (p->selectedType()) {
            for (const SearchResult &r : p->resultsOf(*p->selectedType()))
                rows.append(hitRow(r, *this));
        } else {
            // Seven products, no customers and five transactions give a title, five hits and the
            // button, then a title and five hits: 13 rows.
            for (int t = 0; t < 3; ++t) {
                const QVector<SearchResult> hits = p->resultsOf(SearchResultType(t));
                if (hits.isEmpty())
                    continue;
                rows.append({ QStringLiteral("header"), t, {},
                    translate(QString::fromUtf8(kKindTitles[t])), {}, {}, false, {}, false });
                for (qsizetype i = 0; i < std::min<qsizetype>(hits.size(), kGroupSize); ++i)
                    rows.append(hitRow(hits[i], *this));
                if (hits.size() > kGroupSize)
                    rows.append({ QStringLiteral("more"), t, {},
                        translate(QStringLiteral("Tümünü Göster")), {}, {}, false, {}, false });
            }
        }
    }
    m_rows->setRowsIfChanged(rows);
    // Sent even when the rows are equal, since the state, counts or error text may have changed;
    // the model is already up to date when listeners read it.
    emit dataChanged();
}

} // namespace kp
