#pragma once

// A ledger for the ledger and customer tests, on the shared test ledger: a fixed clock and
// readable ids, and short ways to seed businesses, customers and products and to read rows
// back.

#include "support/await_task.h"
#include "support/counting_ids.h"
#include "support/qstring_printing.h"
#include "support/test_ledger.h"

#include "core/clock.h"
#include "database/app_database.h"
#include "database/database_handle.h"
#include "database/record_statements.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>

#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

namespace kp::test {

class LedgerFixture : public ::testing::Test
{
protected:
    template <typename F> auto run(F &&fn) { return ledger.sync(std::forward<F>(fn)); }

    /// The test's database as the repositories and services reach it.
    db::DatabaseHandle accessor() const { return ledger.handle(); }

    void addBusiness(const QString &id, const QString &owner = QStringLiteral("u1"))
    {
        run([=](db::SqliteConnection &c) {
            db::AppDatabase::insertBusiness(c, db::BusinessesCompanion::insert(id, owner, id));
        });
    }

    /// A live customer of the business with the given opening balance (the balance matches).
    void addCustomer(const QString &id, const QString &business, double opening = 0,
        const QString &name = QStringLiteral("Ayşe"), const QString &user = QStringLiteral("u1"))
    {
        run([=](db::SqliteConnection &c) {
            db::AppDatabase::insertCustomer(c,
                db::CustomersCompanion::insert(
                    id, user, business, name, { .balance = opening, .openingBalance = opening }));
        });
    }

    void addProduct(const QString &id, const QString &business, double stock,
        const QString &unit = QStringLiteral("adet"), qint64 unitsPerBox = 1,
        double salePrice = 10.0, double purchasePrice = 6.0)
    {
        run([=](db::SqliteConnection &c) {
            db::AppDatabase::insertProduct(c,
                db::ProductsCompanion::insert(id, QStringLiteral("owner-of-") + id, business,
                    QStringLiteral("Ürün ") + id, salePrice,
                    { .purchasePrice = purchasePrice,
                        .stockQuantity = stock,
                        .unit = unit,
                        .unitsPerBox = unitsPerBox }));
        });
    }

    void exec(const QString &sql, const QVariantList &args = {}) { ledger.exec(sql, args); }
    QVariant scalar(const QString &sql, const QVariantList &args = {})
    {
        return ledger.scalar(sql, args);
    }

    double balanceOf(const QString &customer)
    {
        return scalar(QStringLiteral("SELECT balance FROM customers WHERE id = ?"), { customer })
            .toDouble();
    }
    double stockOf(const QString &product)
    {
        return scalar(
            QStringLiteral("SELECT stock_quantity FROM products WHERE id = ?"), { product })
            .toDouble();
    }
    int count(const QString &table)
    {
        // Table names come from this test only.
        return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + db::quoteIdentifier(table)).toInt();
    }

    template <typename R> QVector<R> rows(const QString &where = {}, const QVariantList &args = {})
    {
        return run([=](db::SqliteConnection &c) {
            return db::selectRecords<R>(c, where, args, QStringLiteral("rowid"));
        });
    }

    /// Every row of the ledger's tables as text, to show that a failed operation wrote nothing.
    QString snapshot()
    {
        return snapshotOf({ "businesses", "customers", "products", "sales", "credits", "sale_items",
            "stock_movements", "orders" });
    }
    /// Every row of the given tables as text, table by table.
    QString snapshotOf(std::initializer_list<const char *> tables)
    {
        return run([names = std::vector<const char *>(tables)](db::SqliteConnection &c) {
            QString out;
            for (const char *table : names) {
                out += QLatin1String(table) + QLatin1Char('\n');
                for (const db::Row &r : c.query(QStringLiteral("SELECT * FROM ")
                         + db::quoteIdentifier(QLatin1String(table))
                         + QStringLiteral(" ORDER BY rowid"))) {
                    QStringList values;
                    for (const QVariant &v : r.values())
                        values << (v.isValid() ? v.toString() : QStringLiteral("NULL"));
                    out += values.join(QLatin1Char('|')) + QLatin1Char('\n');
                }
            }
            return out;
        });
    }

    /// Runs a task to its end.
    static void finish(QCoro::Task<> task) { awaitTask(std::move(task)); }

    /// Lets the change announcements of finished writes reach their watchers, then moves the
    /// fixed clock past the watchers' quiet time.
    void passQuietTime()
    {
        QCoreApplication::processEvents();
        clock.advance(400);
    }

    /// Runs the event loop and the database thread until the condition holds; false when it
    /// never does.
    bool eventually(const std::function<bool()> &condition)
    {
        return ledger.settleUntil(condition);
    }

    /// A local date-time (stored and read back as the device's local time).
    static QDateTime local(int y, int m, int d, int h = 0, int min = 0)
    {
        return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
    }

    FakeClock clock { QDateTime(QDate(2025, 3, 20), QTime(9, 30), Qt::UTC) };
    CountingIds ids;
    TestLedger ledger;
    /// The ledger's database thread, for tests that close it under a running flow.
    db::DatabaseExecutor &executor = ledger.executor();
};

} // namespace kp::test
