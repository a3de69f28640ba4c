// Stock written before the stock rule, without the movement that made it, gets one balancing
// movement once, with the id the server derives for it too; an opening after that writes
// nothing.

#include "database/migrations/stock_openings.h"
#include "support/qstring_printing.h"
#include "support/test_ledger.h"

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::test;

TEST(StockOpeningsTest, StockWithoutMovementsIsBalancedOnce)
{
    TestLedger ledger;
    ledger.exec("INSERT INTO businesses (id, user_id, name) VALUES ('B', 'U', 'Dükkan')");
    // p1 reached the server, p2 never did, p3 already equals its movements, p4 holds more
    // movements than stock.
    ledger.exec("INSERT INTO products (id, user_id, business_id, name, sale_price, "
                "stock_quantity, unit, server_updated_at, created_at) VALUES "
                "('p1', 'U', 'B', 'Çay', 10, 50, 'kg', 100, 100), "
                "('p2', 'U', 'B', 'Un', 10, 8, 'adet', NULL, 200), "
                "('p3', 'U', 'B', 'Tuz', 10, 5, 'adet', NULL, 300), "
                "('p4', 'U', 'B', 'Şeker', 10, 2, 'adet', 400, 400)");
    ledger.exec("INSERT INTO stock_movements (id, user_id, business_id, product_id, "
                "movement_type, quantity, converted_quantity) VALUES "
                "('m3', 'U', 'B', 'p3', 'IN', 5, 5), ('m4', 'U', 'B', 'p4', 'IN', 6, 6)");
    const auto open = [&] {
        ledger.sync([](db::SqliteConnection &c) {
            db::inTransaction(c, [&] { db::ensureStockOpenings(c); });
        });
    };
    // A ledger of a release before the rule holds no mark; a new one has it from the start.
    ASSERT_EQ(ledger.count("SELECT COUNT(*) FROM stock_openings_mark"), 1);
    ledger.exec("DROP TABLE stock_openings_mark");
    open();

    EXPECT_EQ(db::stockOpeningId("p1"), "399705b3-6767-142b-5947-ec95a6cbe244")
        << "md5('stock-opening:' || id)::uuid, as the server writes it";
    struct Expected
    {
        const char *product;
        const char *row; // type quantity unit needs_sync created_at
    };
    const Expected expected[] = {
        { "p1", "IN 50.0 kg 0 100" },
        { "p2", "IN 8.0 adet 1 200" },
        { "p4", "OUT 4.0 adet 0 400" },
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.product);
        EXPECT_EQ(ledger
                      .scalar("SELECT movement_type || ' ' || converted_quantity || ' ' || unit "
                              "|| ' ' || needs_sync || ' ' || created_at FROM stock_movements "
                              "WHERE id = ? AND product_id = ? AND reference_type = 'manual'",
                          { db::stockOpeningId(e.product), e.product })
                      .toString(),
            e.row);
    }
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM stock_movements WHERE product_id = 'p3'"), 1);
    EXPECT_EQ(
        ledger
            .scalar("SELECT notes FROM stock_movements WHERE id = ?", { db::stockOpeningId("p4") })
            .toString(),
        "Elle düzeltme: 6 → 2");

    // Balanced once: a stock written off its movements later is not balanced again.
    ledger.exec("UPDATE products SET stock_quantity = 70 WHERE id = 'p1'");
    open();
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM stock_movements"), 5);
}
