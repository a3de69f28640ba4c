// Two devices of one business against the real gateway, each syncing when the test says (a
// device that is "offline" simply does not sync): a product's stock is the sum of its
// movements on both devices and on the server, so sales on two tills, offline sales and a
// shelf count all count, and a product changed only in its stock is nobody's edit.

#include "client_fixture.h"
#include "sync_device.h"

#include "features/ledger/transaction_repository.h"
#include "features/products/product_repository.h"
#include "support/await_task.h"
#include "support/settle.h"

#include <QJsonArray>

using namespace kp;
using namespace kp::sync;
using namespace kp::test;

namespace {

class DerivedStockTest : public ClientTest
{
public:
    void SetUp() override
    {
        ClientTest::SetUp();
        if (HasFatalFailure())
            return;
        m_owner = account(QStringLiteral("stok-hareketi@example.com"));
        ASSERT_FALSE(m_owner.isEmpty());
        seed("businesses",
            { kpb::test::row({ { "id", "B" }, { "user_id", m_owner }, { "name", "Bayi Dükkanı" },
                { "updated_at", "2025-01-01T09:00:00.000Z" } }) });
        for (auto &d : m_devices) {
            d = std::make_unique<Device>(
                m_gateway->url(), QString::fromLatin1(m_gateway->anonKey()));
            const auto signedIn = awaitTask(d->http->signInWithPassword(
                { QStringLiteral("stok-hareketi@example.com"), {} }, kPassword));
            ASSERT_TRUE(signedIn.isSuccess()) << qPrintable(signedIn.failure().toString());
        }
        for (auto &d : m_devices)
            comeOnline(*d);
    }

    void TearDown() override
    {
        for (auto &d : m_devices)
            d.reset();
        ClientTest::TearDown();
    }

    /// The device comes online: every waiting row goes up, then everything comes down.
    void comeOnline(Device &d)
    {
        const auto settle = [&] { settleRounds(10, [&] { d.ledger.flush(); }); };
        for (int round = 0; round < 20 && waiting(d) > 0; ++round) {
            d.sendRound(settle);
            ASSERT_TRUE(settleUntil(
                [&] { return !d.queue->isProcessing(); }, 20000, [&] { d.ledger.flush(); }));
        }
        ASSERT_EQ(waiting(d), 0) << qPrintable(
            d.ledger
                .scalar("SELECT group_concat(COALESCE(last_error, ''), ' ## ') FROM "
                        "action_queue")
                .toString());
        const auto downloaded = d.downloadEverything(settle);
        ASSERT_TRUE(downloaded.isSuccess()) << qPrintable(downloaded.failure().toString());
        settle();
    }

    static int waiting(Device &d)
    {
        int n = 0;
        for (const char *t : { "products", "stock_movements", "sales", "sale_items" })
            n += d.count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE needs_sync = 1").arg(t));
        return n;
    }

    /// A product made on the device through its product form's repository, with a first stock.
    QString makeProduct(Device &d, double stock, qint64 at)
    {
        FakeClock clock(QDateTime::fromSecsSinceEpoch(at, Qt::UTC));
        ProductRepository products(d.ledger.handle(), clock, IdSource::system());
        const auto made = awaitTask(products.createProduct(NewProduct { .businessId = "B",
            .userId = m_owner,
            .name = QStringLiteral("Çay 1 kg"),
            .salePrice = 150,
            .stockQuantity = stock }));
        EXPECT_TRUE(made.isSuccess()) << qPrintable(made.failure().toString());
        return made.isSuccess() ? made.value() : QString();
    }

    /// A product made on the first device with a first stock, on both devices once both synced.
    QString productOnBoth(double stock)
    {
        const QString product = makeProduct(*m_devices[0], stock, m_start);
        comeOnline(*m_devices[0]);
        comeOnline(*m_devices[1]);
        EXPECT_EQ(localStock(*m_devices[1], product), stock);
        return product;
    }

    /// Both devices come online, the first again after the second (it takes what came later).
    void bothComeOnline(Device &first, Device &second)
    {
        comeOnline(first);
        comeOnline(second);
        comeOnline(first);
    }

    /// A cash sale of `quantity` of the product at the till of device `d`, at `at`.
    void sell(Device &d, const QString &product, double quantity, qint64 at)
    {
        FakeClock clock(QDateTime::fromSecsSinceEpoch(at, Qt::UTC));
        TransactionRepository ledger(d.ledger.handle(), clock, IdSource::system());
        ledger.setSignedInUser([owner = m_owner] { return std::optional<QString>(owner); });
        const auto sold = awaitTask(ledger.createCashSale(CashSaleInput { .businessId = "B",
            .lines = { SaleLineInput { .productId = product,
                .productName = QStringLiteral("Çay 1 kg"),
                .quantity = quantity,
                .unitPrice = 150 } },
            .paymentMethod = QStringLiteral("cash"),
            .userId = m_owner }));
        ASSERT_TRUE(sold.isSuccess()) << qPrintable(sold.failure().toString());
    }

    /// A shelf count on device `d`: the stock screen's "Güncelle" with the counted quantity.
    void count(Device &d, const QString &product, double counted, qint64 at)
    {
        FakeClock clock(QDateTime::fromSecsSinceEpoch(at, Qt::UTC));
        ProductRepository products(d.ledger.handle(), clock, IdSource::system());
        ASSERT_TRUE(awaitTask(products.updateStockQuantity(product, counted, m_owner)).isSuccess());
    }

    double localStock(Device &d, const QString &product)
    {
        return d.ledger.scalar("SELECT stock_quantity FROM products WHERE id = ?", { product })
            .toDouble();
    }

    double serverStock(const QString &product)
    {
        const auto r = call("GET", QStringLiteral("/rest/v1/products?id=eq.%1").arg(product), {},
            tokenFor(m_owner));
        return r.json.array().first().toObject().value("stock_quantity").toDouble(-1);
    }

    /// The stock everywhere: the server's, then each device's.
    std::vector<double> stocks(const QString &product)
    {
        return { serverStock(product), localStock(*m_devices[0], product),
            localStock(*m_devices[1], product) };
    }

    int conflicts(Device &d) { return d.count("SELECT COUNT(*) FROM sync_conflicts"); }

    QString m_owner;
    std::unique_ptr<Device> m_devices[2];
    /// Stamps well before the gateway's own clock, one second apart per step.
    const qint64 m_start = QDateTime::currentSecsSinceEpoch() - 10'000;
};

} // namespace

TEST_F(DerivedStockTest, TwoTillsSellingOneProductInTheSameSecondLeave198Of200)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    const QString product = productOnBoth(200);
    ASSERT_EQ(stocks(product), (std::vector<double> { 200, 200, 200 }));

    // Both tills sell one in the same second, each before hearing of the other's sale.
    sell(a, product, 1, m_start + 10);
    sell(b, product, 1, m_start + 10);
    bothComeOnline(a, b);

    EXPECT_EQ(stocks(product), (std::vector<double> { 198, 198, 198 }));
    for (Device *d : { &a, &b })
        EXPECT_EQ(d->count("SELECT COUNT(*) FROM stock_movements WHERE movement_type = 'OUT'"), 2);
    // Nobody edited the product: no conflict on either device.
    EXPECT_EQ(conflicts(a), 0);
    EXPECT_EQ(conflicts(b), 0);
}

TEST_F(DerivedStockTest, StockMovementsMadeOfflineAllCount)
{
    // The stock a product ends at, from 10, after what each device did offline.
    struct Case
    {
        const char *what;
        std::function<void(DerivedStockTest &, const QString &)> offline;
        double expected;
    };
    const Case cases[] = {
        { "two offline sales of 3 and 2",
            [](DerivedStockTest &t, const QString &p) {
                t.sell(*t.m_devices[0], p, 3, t.m_start + 20);
                t.sell(*t.m_devices[1], p, 2, t.m_start + 30);
            },
            5 },
        { "a shelf count of 20, then an offline sale of 2",
            [](DerivedStockTest &t, const QString &p) {
                t.count(*t.m_devices[0], p, 20, t.m_start + 20);
                t.sell(*t.m_devices[1], p, 2, t.m_start + 30);
            },
            18 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Device &a = *m_devices[0];
        Device &b = *m_devices[1];
        const QString product = productOnBoth(10);
        c.offline(*this, product);
        bothComeOnline(a, b);

        EXPECT_EQ(stocks(product), (std::vector<double> { c.expected, c.expected, c.expected }));
        // The product row was never edited: it waits for nothing and no conflict names it.
        for (Device *d : { &a, &b }) {
            EXPECT_EQ(
                d->ledger.count("SELECT needs_sync FROM products WHERE id = ?", { product }), 0);
            EXPECT_EQ(d->ledger.count(
                          "SELECT COUNT(*) FROM sync_conflicts WHERE record_id = ?", { product }),
                0);
        }
    }
}

TEST_F(DerivedStockTest, AStockInsideAnEditedProductRowMovesNoStock)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    const QString product = productOnBoth(10);

    // Device b sells 4 offline; device a, still at 10, renames the product and sends its row
    // with the stock of 10 it holds.
    sell(b, product, 4, m_start + 20);
    a.ledger.exec("UPDATE products SET name = 'Çay 1 kg (rize)', needs_sync = 1, updated_at = ? "
                  "WHERE id = ?",
        { m_start + 30, product });
    bothComeOnline(b, a);

    EXPECT_EQ(stocks(product), (std::vector<double> { 6, 6, 6 }));
    EXPECT_EQ(b.ledger.scalar("SELECT name FROM products WHERE id = ?", { product }).toString(),
        "Çay 1 kg (rize)");
    EXPECT_EQ(conflicts(a), 0);
    EXPECT_EQ(conflicts(b), 0);
}
