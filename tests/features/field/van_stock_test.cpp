// The van of a field member through one day: opened, loaded from last week's suggestion, sold
// from by a cash sale and an order delivery (each deducted once), given returns and damaged
// goods, counted and closed; with the stock after every step. Then the refusals: no open day,
// bad lines, and a close that must not miss a sale written while it waits.

#include "features/field/field_fixture.h"

#include "features/field/route_repository.h"
#include "features/field/van_sale_deduction.h"
#include "features/field/van_stock_repository.h"

namespace kp::test {
namespace {

class VanStockTest : public FieldFixture
{
protected:
    void SetUp() override
    {
        addBusiness(QStringLiteral("b1"));
        addBusiness(QStringLiteral("b2"));
        addProduct(QStringLiteral("cay"), QStringLiteral("b1"), 0, QStringLiteral("adet"), 12);
        addProduct(QStringLiteral("su"), QStringLiteral("b1"), 0, QStringLiteral("adet"), 24);
        addProduct(QStringLiteral("foreign"), QStringLiteral("b2"), 0);
        addDealer({ .id = "d1" });
    }

    /// The open day's stock as "key remaining (loaded/sold/returned/adjusted)", largest first.
    QStringList stockOf(const std::optional<QString> &dayId = std::nullopt)
    {
        Result<QVector<VanStockLine>> stock = dayId
            ? awaitTask(van.vanStock(*dayId))
            : awaitTask(van.vanStockOfOpenDay(QStringLiteral("b1"), QStringLiteral("u1")));
        EXPECT_TRUE(stock.isSuccess());
        QStringList out;
        if (stock.isSuccess()) {
            for (const VanStockLine &l : stock.value())
                out << QStringLiteral("%1 %2 (%3/%4/%5/%6)")
                           .arg(vanStockKey(l))
                           .arg(l.remaining())
                           .arg(l.loaded)
                           .arg(l.sold)
                           .arg(l.returned)
                           .arg(l.adjusted);
        }
        return out;
    }

    int movements(const QString &where = QStringLiteral("1"))
    {
        // Conditions come from this test only.
        return scalar(QStringLiteral("SELECT COUNT(*) FROM van_movements WHERE ") + where).toInt();
    }

    /// A cash sale written by the register and deducted from the van in one transaction.
    void sellForCash(const QString &saleId, const QVector<SaleLineInput> &lines)
    {
        run([&](db::SqliteConnection &c) {
            db::inTransaction(c, [&] {
                if (!c.scalar(QStringLiteral("SELECT 1 FROM sales WHERE id = ?"), { saleId })
                         .isValid())
                    db::AppDatabase::insertSale(c,
                        db::SalesCompanion::insert(saleId, QStringLiteral("u1"),
                            QStringLiteral("b1"), QStringLiteral("NAK-1742463000000-") + saleId,
                            QStringLiteral("cash"), 100, {}));
                deductForCashSaleIn(
                    c, QStringLiteral("b1"), saleId, lines, QStringLiteral("u1"), clock, ids);
            });
        });
    }

    /// An order delivery: the order closed and its goods deducted, in one transaction. False
    /// when the delivery raised (and nothing of it was kept).
    bool deliver(const QString &orderId, const QVector<VanSaleLine> &lines)
    {
        return run([&](db::SqliteConnection &c) {
            try {
                db::inTransaction(c, [&] {
                    c.execute(QStringLiteral("UPDATE orders SET status = 'delivered' WHERE id = ?"),
                        { orderId });
                    deductForSaleIn(
                        c, QStringLiteral("b1"), orderId, lines, QStringLiteral("u1"), clock, ids);
                });
                return true;
            } catch (const AppException &e) {
                lastDeliveryError = e.message();
                return false;
            }
        });
    }
    QString orderStatus(const QString &orderId)
    {
        return scalar(QStringLiteral("SELECT status FROM orders WHERE id = ?"), { orderId })
            .toString();
    }

    VanStockRepository van { accessor(), clock, ids };
    RouteRepository route { accessor(), clock, zone };
    QString lastDeliveryError;
};

TEST_F(VanStockTest, AVanDayFromOpeningToTheEveningCount)
{
    const QString b1 = QStringLiteral("b1");
    const QString u1 = QStringLiteral("u1");

    // Before the day: nothing open; a delivery still goes through, without a van movement.
    EXPECT_EQ(awaitTask(van.getOpenVanDay(b1, u1)).value(), std::nullopt);
    EXPECT_EQ(awaitTask(van.vanLineCount(b1, u1)), 0);
    addOrder(QStringLiteral("early"), QStringLiteral("d1"), { { "e1", "cay", "Çay", 4 } });
    EXPECT_TRUE(deliver(QStringLiteral("early"), { { "cay", 4, "adet", "e1" } }));
    EXPECT_EQ(orderStatus(QStringLiteral("early")), QStringLiteral("delivered"));
    EXPECT_EQ(movements(), 0);

    // Open.
    const auto opened = awaitTask(van.openVanDay(b1, u1));
    ASSERT_TRUE(opened.isSuccess());
    const QString day = opened.value();
    const auto again = awaitTask(van.openVanDay(b1, u1));
    ASSERT_TRUE(again.isFailure());
    EXPECT_TRUE(again.failure().hasCode(QStringLiteral("van_day_already_open")));
    EXPECT_EQ(again.failure().message(), QStringLiteral("Zaten açık bir araç günü var"));
    EXPECT_EQ(count(QStringLiteral("van_days")), 1);
    EXPECT_TRUE(stockOf().isEmpty());

    // Load with the suggestion from last Monday's orders: 20 çay and 2 cases of water.
    addOrder(QStringLiteral("last"), QStringLiteral("d1"),
        { { "l1", "su", "Su", 2, "koli" }, { "l2", "cay", "Çay", 20 } });
    addVisit(QStringLiteral("v1"), QStringLiteral("d1"), monday.addDays(-7),
        QStringLiteral("ordered"), u1, QStringLiteral("last"));
    const auto suggestion = awaitTask(route.loadSuggestion(b1, monday, u1));
    ASSERT_TRUE(suggestion.isSuccess());
    ASSERT_EQ(suggestion.value().size(), 2);
    ASSERT_TRUE(awaitTask(van.loadVan(b1, loadLinesOf(suggestion.value()), u1)).isSuccess());
    // A case of water holds 24 bottles, so 2 cases are stored as 48 "adet".
    EXPECT_EQ(stockOf(), (QStringList { "su|adet 48 (48/0/0/0)", "cay|adet 20 (20/0/0/0)" }));
    ASSERT_TRUE(awaitTask(van.loadVan(b1, { { "cay", "x", "koli", 1 } }, u1)).isSuccess());
    EXPECT_EQ(stockOf(), (QStringList { "su|adet 48 (48/0/0/0)", "cay|adet 32 (32/0/0/0)" }));

    // A cash sale from the van, deducted once even when its transaction is run again.
    const QVector<SaleLineInput> sold { { QStringLiteral("cay"), QStringLiteral("Çay"), 5, 10 },
        { QStringLiteral("su"), QStringLiteral("Su"), 1, 90, QStringLiteral("koli") } };
    sellForCash(QStringLiteral("s1"), sold);
    EXPECT_EQ(stockOf(), (QStringList { "cay|adet 27 (32/5/0/0)", "su|adet 24 (48/24/0/0)" }));
    sellForCash(QStringLiteral("s1"), sold);
    EXPECT_EQ(movements(QStringLiteral("type = 'sale'")), 2);

    // An order delivery: a product line, a line known only by name, an item not delivered.
    addOrder(QStringLiteral("today"), QStringLiteral("d1"),
        { { "t1", "cay", "Çay", 10 }, { "t2", {}, "Simit", 3 }, { "t3", "su", "Su", 5 } });
    const QVector<VanSaleLine> delivered { { "cay", 10, "adet", "t1" }, { "", 3, "adet", "t2" },
        { "su", 0, "adet", "t3" } };
    EXPECT_TRUE(deliver(QStringLiteral("today"), delivered));
    EXPECT_EQ(stockOf(),
        (QStringList {
            "su|adet 24 (48/24/0/0)", "cay|adet 17 (32/15/0/0)", "simit|adet -3 (0/3/0/0)" }));
    EXPECT_TRUE(deliver(QStringLiteral("today"), delivered)); // once per order
    EXPECT_EQ(movements(QStringLiteral("order_id = 'today'")), 2);

    // A dealer gives the simit back; two çay are damaged.
    ASSERT_TRUE(
        awaitTask(van.returnOrAdjust(b1, false, { { std::nullopt, "Simit", "adet", 3 } }, u1))
            .isSuccess());
    ASSERT_TRUE(
        awaitTask(van.returnOrAdjust(b1, true, { { "cay", "Çay", "adet", 2 } }, u1)).isSuccess());
    EXPECT_EQ(stockOf(),
        (QStringList {
            "su|adet 24 (48/24/0/0)", "cay|adet 15 (32/15/0/-2)", "simit|adet 0 (0/3/3/0)" }));
    EXPECT_EQ(scalar(QStringLiteral("SELECT notes FROM van_movements WHERE type = 'adjust'")),
        QStringLiteral("Hasarlı / fire (eksi)"));
    EXPECT_EQ(awaitTask(van.vanLineCount(b1, u1)), 3);

    // The evening count: one çay short, water agrees (within 0.001), simit not counted.
    const auto closed = awaitTask(van.closeVanDay(
        b1, { { QStringLiteral("cay|adet"), 14 }, { QStringLiteral("su|adet"), 24.0004 } }, u1));
    ASSERT_TRUE(closed.isSuccess());
    EXPECT_EQ(closed.value().vanDayId, day);
    EXPECT_EQ(closed.value().differences,
        (QVector<CountDifference> {
            { QStringLiteral("Ürün cay"), QStringLiteral("adet"), 15, 14 } }));
    EXPECT_EQ(stockOf(day),
        (QStringList {
            "su|adet 24 (48/24/0/0)", "cay|adet 14 (32/15/0/-3)", "simit|adet 0 (0/3/3/0)" }));
    EXPECT_EQ(scalar(QStringLiteral("SELECT notes FROM van_movements ORDER BY rowid DESC LIMIT 1")),
        QStringLiteral("Sayım farkı (eksi)"));
    const QVector<db::VanDay> days = rows<db::VanDay>();
    ASSERT_EQ(days.size(), 1);
    EXPECT_EQ(days[0].status, QStringLiteral("closed"));
    EXPECT_EQ(days[0].closedAt, clock.now());
    EXPECT_EQ(days[0].version, 2);
    EXPECT_TRUE(days[0].needsSync);
    EXPECT_EQ(movements(QStringLiteral("needs_sync = 1")), movements());

    // After closing nothing is open and the next day starts empty.
    EXPECT_EQ(awaitTask(van.getOpenVanDay(b1, u1)).value(), std::nullopt);
    EXPECT_TRUE(stockOf().isEmpty());
}

TEST_F(VanStockTest, WithoutAnOpenDayTheWritesAreRefused)
{
    const QString b1 = QStringLiteral("b1");
    const QString u1 = QStringLiteral("u1");
    const QVector<VanLoadLine> lines { { "cay", "Çay", "adet", 1 } };
    const auto load = awaitTask(van.loadVan(b1, lines, u1));
    ASSERT_TRUE(load.isFailure());
    EXPECT_TRUE(load.failure().hasCode(QStringLiteral("no_open_van_day")));
    EXPECT_EQ(load.failure().message(), QStringLiteral("Önce araç gününü başlatın"));
    const auto giveBack = awaitTask(van.returnOrAdjust(b1, false, lines, u1));
    ASSERT_TRUE(giveBack.isFailure());
    EXPECT_EQ(giveBack.failure().message(), QStringLiteral("Açık araç günü yok"));
    const auto close = awaitTask(van.closeVanDay(b1, {}, u1));
    ASSERT_TRUE(close.isFailure());
    EXPECT_TRUE(close.failure().hasCode(QStringLiteral("no_open_van_day")));

    // Another member's open day is not this member's.
    ASSERT_TRUE(awaitTask(van.openVanDay(b1, QStringLiteral("u2"))).isSuccess());
    EXPECT_EQ(awaitTask(van.getOpenVanDay(b1, u1)).value(), std::nullopt);
    EXPECT_NE(awaitTask(van.getOpenVanDay(b1, std::nullopt)).value(), std::nullopt);
    const auto empty = awaitTask(van.loadVan(b1, {}, QStringLiteral("u2")));
    ASSERT_TRUE(empty.isFailure());
    EXPECT_EQ(empty.failure().kind(), FailureKind::Validation);
    EXPECT_EQ(empty.failure().message(), QStringLiteral("Yüklenecek kalem yok"));
    EXPECT_EQ(movements(), 0);

    const auto unopened
        = awaitTask(VanStockRepository(closedLedger(), clock, ids).openVanDay(b1, u1));
    ASSERT_TRUE(unopened.isFailure());
    EXPECT_TRUE(unopened.failure().message().startsWith(QStringLiteral("Araç günü açılamadı: ")));
    EXPECT_EQ(awaitTask(VanStockRepository(closedLedger(), clock, ids).vanLineCount(b1, u1)),
        std::nullopt);
}

TEST_F(VanStockTest, ABadLineWritesNoRowOfItsCall)
{
    const QString b1 = QStringLiteral("b1");
    const QString u1 = QStringLiteral("u1");
    ASSERT_TRUE(awaitTask(van.openVanDay(b1, u1)).isSuccess());
    const struct
    {
        const char *what;
        VanLoadLine bad;
        const char *reason;
    } cases[] = {
        { "zero", { "cay", "Çay", "adet", 0 }, "Miktar sıfırdan büyük olmalı" },
        { "negative", { std::nullopt, "Simit", "adet", -2 }, "Miktar sıfırdan büyük olmalı" },
        { "not a number", { "cay", "Çay", "adet", std::nan("") }, "Miktar sıfırdan büyük olmalı" },
        { "another business's product", { "foreign", "X", "adet", 1 },
            "Ürün bu işletmede bulunamadı" },
        { "a unit that does not convert", { "cay", "Çay", "kg", 1 },
            "kg birimi adet birimine çevrilemiyor" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = awaitTask(van.loadVan(b1, { { "su", "Su", "adet", 5 }, c.bad }, u1));
        ASSERT_TRUE(result.isFailure());
        EXPECT_EQ(result.failure().message(),
            QStringLiteral("Araç stoğu güncellenemedi: ") + QString::fromUtf8(c.reason));
        EXPECT_EQ(movements(), 0);
    }

    // A delivery whose line cannot be deducted is undone as a whole.
    addOrder(QStringLiteral("o1"), QStringLiteral("d1"), { { "i1", "cay", "Çay", 1 } });
    EXPECT_FALSE(deliver(QStringLiteral("o1"), { { "cay", 1, "kg", "i1" } }));
    EXPECT_EQ(lastDeliveryError,
        QStringLiteral("Araç stoğu güncellenemedi: kg birimi adet birimine çevrilemiyor"));
    EXPECT_EQ(orderStatus(QStringLiteral("o1")), QStringLiteral("ready"));
    EXPECT_EQ(movements(), 0);
}

TEST_F(VanStockTest, StockKeysAndTheirOrder)
{
    EXPECT_EQ(vanStockKey(std::nullopt, QStringLiteral("Su 0,5"), QStringLiteral("koli")),
        QStringLiteral("su 0,5|koli"));
    EXPECT_EQ(vanStockKey(QStringLiteral("p1"), QStringLiteral("Su"), QStringLiteral("adet")),
        QStringLiteral("p1|adet"));
    EXPECT_EQ(vanStockKey(QString(), QStringLiteral(" ÇAY "), QStringLiteral("adet")),
        QStringLiteral(" çay |adet")); // an empty id is none; the name is not trimmed

    // The same name in two units is two lines; a backend row of another type is an adjustment.
    ASSERT_TRUE(awaitTask(van.openVanDay(QStringLiteral("b1"), QStringLiteral("u1"))).isSuccess());
    ASSERT_TRUE(awaitTask(
        van.loadVan(QStringLiteral("b1"),
            { { std::nullopt, "Su 0,5", "adet", 6 }, { std::nullopt, "Su 0,5", "koli", 2 } },
            QStringLiteral("u1")))
                    .isSuccess());
    const QString day
        = awaitTask(van.getOpenVanDay(QStringLiteral("b1"), QStringLiteral("u1"))).value()->id;
    exec(QStringLiteral("INSERT INTO van_movements (id, user_id, business_id, van_day_id, "
                        "product_name, unit, quantity, type, notes) VALUES ('m-x', 'u1', 'b1', ?, "
                        "'Su 0,5', 'koli', 1, 'transfer', 'araçtan araca (eksi)')"),
        { day });
    EXPECT_EQ(stockOf(), (QStringList { "su 0,5|adet 6 (6/0/0/0)", "su 0,5|koli 1 (2/0/0/-1)" }));
}

TEST_F(VanStockTest, ClosingCountsASaleQueuedBeforeItAndBlocksOneQueuedAfter)
{
    const QString b1 = QStringLiteral("b1");
    const QString u1 = QStringLiteral("u1");
    ASSERT_TRUE(awaitTask(van.openVanDay(b1, u1)).isSuccess());
    ASSERT_TRUE(awaitTask(van.loadVan(b1, { { "cay", "Çay", "adet", 10 } }, u1)).isSuccess());
    addOrder(QStringLiteral("before"), QStringLiteral("d1"), { { "i1", "cay", "Çay", 2 } });
    addOrder(QStringLiteral("after"), QStringLiteral("d1"), { { "i2", "cay", "Çay", 3 } });

    // The evening count says 8 while a delivery of 2 waits on the database thread before the
    // close and one of 3 after it. The close must see the first and shut the day to the second,
    // so the van ends at exactly the counted 8.
    ledger.hold();
    auto first
        = van.deductForSale(b1, QStringLiteral("before"), { { "cay", 2, "adet", "i1" } }, u1);
    auto closing = van.closeVanDay(b1, { { QStringLiteral("cay|adet"), 8 } }, u1);
    auto second
        = van.deductForSale(b1, QStringLiteral("after"), { { "cay", 3, "adet", "i2" } }, u1);
    ledger.release();
    EXPECT_TRUE(awaitTask(std::move(first)).isSuccess());
    const Result<VanDayCloseResult> closed = awaitTask(std::move(closing));
    EXPECT_TRUE(awaitTask(std::move(second)).isSuccess());

    ASSERT_TRUE(closed.isSuccess());
    EXPECT_TRUE(closed.value().agreed()); // 10 loaded − 2 delivered = 8 counted
    EXPECT_EQ(stockOf(closed.value().vanDayId), (QStringList { "cay|adet 8 (10/2/0/0)" }));
    EXPECT_EQ(movements(QStringLiteral("order_id = 'after'")), 0);
}

} // namespace
} // namespace kp::test
