#pragma once

// A fresh in-memory ledger per test with two businesses, a fake clock and sequential ids,
// and short ways to put products in and read rows back.

#include "database/app_database.h"
#include "database/helpers/await_task.h"
#include "features/products/product_repository.h"
#include "core/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

#include <memory>
#include <ostream>

/// Readable QString values in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kp::test {

class ProductsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        executor
            .open([] {
                auto c = std::make_unique<db::SqliteConnection>(QStringLiteral(":memory:"));
                c->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
                db::AppDatabase::runMigrationPlan(*c, db::AppDatabase::defaultMigrationPlan());
                return c;
            })
            .waitForFinished();
        database = std::make_unique<db::AppDatabase>(executor);
        repository = std::make_unique<ProductRepository>(database.get(), clock, ids);
        addBusiness(QStringLiteral("b1"));
        addBusiness(QStringLiteral("b2"));
    }

    template <typename F> auto sync(F &&fn) { return executor.runSync(std::forward<F>(fn)); }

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
    /// condition holds (at most a few seconds; the clock of the code under test is fake).
    static bool settle(const std::function<bool()> &condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return condition();
    }

    int count(const QString &sql)
    {
        return sync([sql](db::SqliteConnection &c) { return c.scalar(sql).toInt(); });
    }

    FakeClock clock;
    SequentialIds ids;
    db::DatabaseExecutor executor;
    std::unique_ptr<db::AppDatabase> database;
    std::unique_ptr<ProductRepository> repository;
};

} // namespace kp::test
