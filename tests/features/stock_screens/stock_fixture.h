#pragma once

// The stock screens' tests: the screen fixture's ledger and session (business b1, signed in as
// the owner u1), the real product repository and stock services over it, and one stock state
// handed to every screen holder under test.

#include "features/ledger_screens/screen_fixture.h"
#include "features/products/product_repository.h"
#include "features/products/stock_entry_service.h"
#include "features/products/stock_provider.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "ui/snack_bars.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kp::test {

class StockFixture : public ::testing::Test
{
protected:
    StockFixture() { provider.setBackupUploader(nullptr); }

    /// A product with the given stock; other columns from `more`.
    void addProduct(const QString &id, const QString &name, double stock,
        std::function<void(db::ProductsCompanion &)> more = {},
        const QString &businessId = QStringLiteral("b1"))
    {
        const QDateTime at = f.clock.now();
        f.ledger.sync([=](db::SqliteConnection &c) {
            auto row = db::ProductsCompanion::insert(id, "u1", businessId, name, 10.0);
            row.stockQuantity = stock;
            row.createdAt = at;
            row.updatedAt = at;
            if (more)
                more(row);
            db::AppDatabase::insertProduct(c, row);
        });
    }

    db::Product product(const QString &id)
    {
        return *f.ledger.sync(
            [id](db::SqliteConnection &c) { return ProductRepository::findProductById(c, id); });
    }

    QVector<db::StockMovement> movementsOf(const QString &productId)
    {
        return f.ledger.sync([productId](db::SqliteConnection &c) {
            return db::selectRecords<db::StockMovement>(
                c, QStringLiteral("product_id = ?"), { productId }, QStringLiteral("rowid"));
        });
    }

    int count(const char *sql) { return f.ledger.count(QString::fromUtf8(sql)); }
    bool settle(const std::function<bool()> &condition) { return f.ledger.settleUntil(condition); }
    static QString snack() { return SnackBars::instance().message(); }

    ScreenFixture f;
    std::shared_ptr<ProductRepository> repository
        = std::make_shared<ProductRepository>(f.ledger.handle(), f.clock, f.ids);
    std::shared_ptr<StockEntryService> entries
        = std::make_shared<StockEntryService>(f.ledger.handle(), f.clock, f.ids);
    StockProvider provider { repository, entries };
};

} // namespace kp::test
