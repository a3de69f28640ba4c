/*
 * Searches the shelf whenever the text changes, fills the product model and turns a chosen row
 * into the picker's answer. start runs the first search, because setting the initial empty text
 * again would change nothing.
 */
#include "features/ledger/product_search_state.h"

#include "features/ledger/product_shelf.h"

namespace kp {

ProductSearchState::ProductSearchState(QObject *parent)
    : ScreenStateBase(parent)
    , m_products(new ProductMatchListModel(this))
{ }

void ProductSearchState::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit searchTextChanged();
    search();
}

void ProductSearchState::start()
{
    search();
}

QCoro::Task<> ProductSearchState::search()
{
    const auto life = alive();
    ProductShelf *shelf = session().products();
    if (!shelf || session().businessId().isEmpty())
        co_return;
    // Searches can overlap, so each takes a new serial and only the latest may fill the list.
    const quint64 serial = ++m_serial;
    auto task = shelf->search(session().businessId(), m_searchText, 100);
    const auto result = co_await task;
    // The life check must come first, since reading m_serial touches this object. A failed search
    // leaves the previous rows in place.
    if (life.expired() || serial != m_serial || result.isFailure())
        co_return;
    QVector<ProductMatchRow> rows;
    for (const auto &p : result.value())
        rows.append({ p, money(p.salePrice) });
    m_products->setRows(std::move(rows));
}

QVariant ProductSearchState::choose(int row) const
{
    if (row < 0 || row >= m_products->count())
        return QVariant();
    const db::Product &p = m_products->rows()[row].product;
    return QVariantMap { { QStringLiteral("id"), p.id }, { QStringLiteral("name"), p.name },
        { QStringLiteral("salePrice"), p.salePrice }, { QStringLiteral("unit"), p.unit } };
}

} // namespace kp
