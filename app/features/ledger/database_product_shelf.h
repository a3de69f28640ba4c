#pragma once

// The product shelf over the local database; one database job per call, never throwing.

#include "features/ledger/product_shelf.h"

namespace kp {

namespace db {
class AppDatabase;
}

class DatabaseProductShelf : public ProductShelf
{
public:
    explicit DatabaseProductShelf(db::AppDatabase &db);

    QCoro::Task<Result<QVector<db::Product>>> search(
        QString businessId, QString text, int limit) override;
    QCoro::Task<Result<QVector<db::Product>>> byIds(QString businessId, QStringList ids) override;
    QCoro::Task<Result<db::Product>> byBarcode(QString businessId, QString code) override;
    QCoro::Task<Result<int>> count(QString businessId) override;

private:
    db::AppDatabase &m_db;
};

} // namespace kp
