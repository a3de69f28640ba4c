#include "features/ledger/product_search_state.h"

#include "features/ledger/product_shelf.h"

namespace kp {

ProductSearchState::ProductSearchState(QObject *parent)
    : ScreenStateBase(parent)
    , m_products(new ScreenRowsModel({QStringLiteral("id"), QStringLiteral("name"),
                                      QStringLiteral("salePrice"), QStringLiteral("unit"),
                                      QStringLiteral("priceText")},
                                     this))
{
}

void ProductSearchState::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit changed();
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
    const quint64 serial = ++m_serial;
    auto task = shelf->search(session().businessId(), m_searchText, 100);
    const auto result = co_await task;
    if (life.expired() || serial != m_serial || result.isFailure())
        co_return;
    QVector<QVariantMap> rows;
    for (const auto &p : result.value())
        rows.append({{QStringLiteral("id"), p.id},
                     {QStringLiteral("name"), p.name},
                     {QStringLiteral("salePrice"), p.salePrice},
                     {QStringLiteral("unit"), p.unit},
                     {QStringLiteral("priceText"), money(p.salePrice)}});
    m_products->setRows(rows);
    emit changed();
}

QVariant ProductSearchState::choose(int row) const
{
    const QVariantMap p = m_products->get(row);
    return p.isEmpty() ? QVariant() : QVariant(p);
}

} // namespace kp
