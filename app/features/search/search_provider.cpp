/*
 * Answers one query with a single list of hits, reading products and sales in one database job and
 * customers through the directory. searchAll requests both reads before awaiting either, then
 * replaces the stored list in one step. The type filter is applied when the list is read, so
 * changing it needs no new search. A business must be set before a query that isn't blank, or
 * nothing is read.
 */
#include "features/search/search_provider.h"

#include "core/number_format.h"
#include "features/customers/database_customer_directory.h"
#include "features/ledger/ledger_row_rules.h"

#include <QPointer>

namespace kp {

namespace {

SearchResult productHit(const db::Product &p)
{
    // A product without a barcode shows its SKU, else nothing under its name.
    std::optional<QString> subtitle = p.barcode && !p.barcode->isEmpty() ? p.barcode : p.sku;
    // A SKU that is set but empty becomes none, so callers need to test only for a missing
    // subtitle.
    if (subtitle && subtitle->isEmpty())
        subtitle.reset();
    // The values follow the field order of SearchResult; the empty braces leave the customer and
    // the sale unset.
    return { SearchResultType::product, p.id, p.name, subtitle, p.imageUrl, p, {}, {} };
}

SearchResult customerHit(const db::Customer &c)
{
    // The phone comes first, the email stands in when it is missing or empty, and with neither
    // there is no subtitle.
    std::optional<QString> subtitle = c.phone && !c.phone->isEmpty() ? c.phone : c.email;
    if (subtitle && subtitle->isEmpty())
        subtitle.reset();
    return { SearchResultType::customer, c.id, c.name, subtitle, {}, {}, c, {} };
}

SearchResult saleHit(const db::Sale &s, const SearchProvider::MoneyText &money)
{
    const QString number = s.saleNumber;
    // A sale without a number is titled by the start of its id: "a1b2c3d4-e5f6" gives "Satis
    // #a1b2c3d4".
    const QString title = number.isEmpty() ? QStringLiteral("Satis #") + s.id.left(8) : number;
    // Calling an unset std::function would throw, so formatMoney takes over until setMoneyText has
    // supplied one.
    const QString amount = money ? money(s.totalAmount) : formatMoney(s.totalAmount);
    return { SearchResultType::transaction, s.id, title,
        transactionKindLabel(s.saleType) + QStringLiteral(" - ") + amount, {}, {}, {}, s };
}

} // namespace

SearchProvider::SearchProvider(
    db::DatabaseHandle database, std::shared_ptr<CustomerDirectory> customers, QObject *parent)
    : QObject(parent)
    , m_database(std::move(database))
    , m_customers(std::move(customers))
{ }

std::shared_ptr<CustomerDirectory> SearchProvider::customers()
{
    // Without a directory from the constructor, the default one is made on first use and kept.
    if (!m_customers)
        m_customers = DatabaseCustomerDirectory::createDefault();
    return m_customers;
}

void SearchProvider::setBusinessId(const QString &businessId)
{
    // An empty id is stored as none, the one form searchAll tests for.
    m_businessId = businessId.isEmpty() ? std::nullopt : std::optional<QString>(businessId);
}

QVector<SearchResult> SearchProvider::resultsOf(SearchResultType type) const
{
    QVector<SearchResult> out;
    for (const SearchResult &r : m_results)
        if (r.type == type)
            out.append(r);
    return out;
}

QVector<SearchResult> SearchProvider::filteredResults() const
{
    return m_selectedType ? resultsOf(*m_selectedType) : m_results;
}

void SearchProvider::reset()
{
    // A search still waiting finds its stamp outdated and cannot refill the list cleared here. The
    // business and the money text are kept.
    ++m_generation;
    m_state = State::initial;
    m_query.clear();
    m_selectedType.reset();
    m_errorMessage.reset();
    m_results.clear();
    emit changed();
}

void SearchProvider::selectType(std::optional<SearchResultType> type)
{
    // The choice outlasts later searches, blank ones included; only reset() clears it.
    m_selectedType = type;
    emit changed();
}

QCoro::Task<> SearchProvider::searchAll(QString query)
{
    m_query = query.trimmed();
    if (m_query.isEmpty()) {
        m_results.clear();
        m_state = State::initial;
        ++m_generation; // a search still running is dropped when it ends
        emit changed();
        co_return;
    }
    if (!m_businessId)
        co_return;
    const quint64 asked = ++m_generation;
    // Local copies give the job and the customer lookup the same business and text, even if the
    // members change during the wait.
    const QString businessId = *m_businessId;
    const QString text = m_query;
    // The previous hits stay in m_results while searching, until the new list replaces them.
    m_state = State::searching;
    emit changed();
    QPointer<SearchProvider> self(this);

    // One job reads the products and the sales; the customers come from the list's own search.
    auto rows = m_database.job(
        [businessId, text](db::SqliteConnection &c) {
            return std::make_pair(SearchQueries::searchProducts(c, businessId, text, kProductLimit),
                SearchQueries::searchSales(c, businessId, text, kSaleLimit));
        },
        { AppFailure(
            QStringLiteral("İşlem araması başarısız"), QStringLiteral("search_sales_failed")) });
    // The local shared pointer keeps the directory alive through the awaits, even if the provider
    // is destroyed meanwhile.
    auto directory = customers();
    auto people = directory->page({ .businessId = businessId,
        .search = text,
        .typeFilter = QString(),
        .order = CustomerOrder::nameAsc,
        .limit = kCustomerLimit,
        .offset = 0 });
    const auto found = co_await rows;
    const auto customersFound = co_await people;
    // The pointer is tested before m_generation, which is a member. If this search was stamped 5
    // and another has made it 6, this answer is dropped.
    if (!self || asked != m_generation)
        co_return; // a newer search or a reset took over
    // A failed kind has no hits; the others still count.
    QVector<SearchResult> results;
    if (found.isSuccess()) {
        for (const db::Product &p : found.value().first)
            results.append(productHit(p));
    }
    if (customersFound.isSuccess()) {
        for (const db::Customer &c : customersFound.value())
            results.append(customerHit(c));
    }
    // Sales were read along with the products but are appended last, which sets the order that
    // resultsOf and filteredResults keep.
    if (found.isSuccess()) {
        for (const db::Sale &s : found.value().second)
            results.append(saleHit(s, m_money));
    }
    m_results = results;
    m_state = results.isEmpty() ? State::empty : State::loaded;
    emit changed();
}

} // namespace kp
