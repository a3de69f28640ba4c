#pragma once

// A fresh test ledger per test with two businesses, a fake clock and sequential ids, and
// short ways to put products in and read rows back.

#include "core/clock.h"
#include "database/app_database.h"
#include "features/products/product_repository.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "support/test_ledger.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kp::test {

class ProductsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        repository = std::make_unique<ProductRepository>(ledger.handle(), clock, ids);
        addBusiness(QStringLiteral("b1"));
        addBusiness(QStringLiteral("b2"));
    }

    template <typename F> auto sync(F &&fn) { return ledger.sync(std::forward<F>(fn)); }

    void addBusiness(const QString &id)
    {
        sync([id](db::SqliteConnection &c) {
            db::AppDatabase::insertBusiness(c,
                db::BusinessesCompanion { .id = id,
                    .userId = QStringLiteral("owner"),
                    .name = QStringLiteral("İşletme ") + id });
        });
    }

    /// A product of the business with the given stock; other columns from `extra`.
    QString addProduct(const QString &id, const QString &name, double stock = 0,
        db::ProductsCompanion extra = {}, const QString &businessId = QStringLiteral("b1"))
    {
        extra.id = id;
        extra.userId = QStringLiteral("owner");
        extra.businessId = businessId;
        extra.name = name;
        if (extra.salePrice.isAbsent())
            extra.salePrice = 10.0;
        extra.stockQuantity = stock;
        sync([extra](db::SqliteConnection &c) { db::AppDatabase::insertProduct(c, extra); });
        return id;
    }

    db::Product product(const QString &id)
    {
        return *sync(
            [id](db::SqliteConnection &c) { return ProductRepository::findProductById(c, id); });
    }

    QVector<db::StockMovement> movements(const QString &productId)
    {
        return sync([productId](db::SqliteConnection &c) {
            return db::selectRecords<db::StockMovement>(
                c, QStringLiteral("product_id = ?"), { productId }, QStringLiteral("rowid"));
        });
    }

    /// Lets queued signals, timers of the event loop and database answers arrive until the
    /// condition holds (the clock of the code under test is fake).
    bool settle(const std::function<bool()> &condition) { return ledger.settleUntil(condition); }

    int count(const QString &sql) { return ledger.count(sql); }

    FakeClock clock;
    SequentialIds ids;
    TestLedger ledger;
    std::unique_ptr<ProductRepository> repository;
};

} // namespace kp::test
