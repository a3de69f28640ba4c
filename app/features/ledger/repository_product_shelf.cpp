/*
 * Answers the credit screens' product lookups through the product repository. Search and the
 * has-products check leave the filtering to the repository's query, while lookups by id or barcode
 * test each product found here. Repository failures are passed on, and a product that is not on
 * the shelf is treated as not found.
 */
#include "features/ledger/repository_product_shelf.h"

#include "features/products/product_repository.h"

namespace kp {

namespace {

/// A product the credit screens may sell: of the business, active and not deleted.
bool onShelf(const db::Product &p, const QString &businessId)
{
    return p.businessId == businessId && p.isActive && !p.deletedAt;
}

} // namespace

QCoro::Task<Result<QVector<db::Product>>> RepositoryProductShelf::search(
    QString businessId, QString text, int limit)
{
    ProductQuery query;
    query.businessId = businessId;
    const QString trimmed = text.trimmed();
    // Blank text leaves the search unset, so the query is limited only by business and count.
    if (!trimmed.isEmpty())
        query.search = trimmed;
    query.limit = limit;
    auto task = m_repository->getProducts(query);
    co_return co_await task;
}

QCoro::Task<Result<QVector<db::Product>>> RepositoryProductShelf::byIds(
    QString businessId, QStringList ids)
{
    QVector<db::Product> found;
    // The reads run one after another, so the result follows the order of the ids and a repeated
    // id gives its product twice. Ids without a sellable product are dropped, which can make the
    // result shorter than the list; the first failure discards what was found.
    for (const QString &id : ids) {
        auto task = m_repository->getProductById(id);
        const Result<std::optional<db::Product>> product = co_await task;
        if (product.isFailure())
            co_return Failure(product.failure());
        if (const auto &p = product.value(); p && onShelf(*p, businessId))
            found.append(*p);
    }
    co_return Success(found);
}

QCoro::Task<Result<std::optional<db::Product>>> RepositoryProductShelf::byBarcode(
    QString businessId, QString code)
{
    auto task = m_repository->getProductByBarcode(businessId, code);
    const Result<std::optional<db::Product>> product = co_await task;
    if (product.isFailure())
        co_return Failure(product.failure());
    if (const auto &p = product.value(); p && onShelf(*p, businessId))
        co_return product;
    co_return Success(std::optional<db::Product>());
}

QCoro::Task<Result<bool>> RepositoryProductShelf::hasProducts(QString businessId)
{
    ProductQuery query;
    query.businessId = businessId;
    // One row is enough to tell whether there are any.
    query.limit = 1;
    auto task = m_repository->getProducts(query);
    const Result<QVector<db::Product>> page = co_await task;
    if (page.isFailure())
        co_return Failure(page.failure());
    co_return Success(!page.value().isEmpty());
}

} // namespace kp
