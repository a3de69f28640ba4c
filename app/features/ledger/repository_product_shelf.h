#pragma once

// The product shelf over the products code's repository: every call is one of its reads, so
// the credit screens see exactly the live, active products the product screens see.

#include "features/ledger/product_shelf.h"

#include <memory>

namespace kp {

class ProductRepository;

class RepositoryProductShelf : public ProductShelf
{
public:
    explicit RepositoryProductShelf(std::shared_ptr<ProductRepository> repository)
        : m_repository(std::move(repository))
    { }

    QCoro::Task<Result<QVector<db::Product>>> search(
        QString businessId, QString text, int limit) override;
    QCoro::Task<Result<QVector<db::Product>>> byIds(QString businessId, QStringList ids) override;
    QCoro::Task<Result<std::optional<db::Product>>> byBarcode(
        QString businessId, QString code) override;
    QCoro::Task<Result<bool>> hasProducts(QString businessId) override;

private:
    std::shared_ptr<ProductRepository> m_repository;
};

} // namespace kp
