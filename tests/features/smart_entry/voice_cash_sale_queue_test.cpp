// Spoken cash sales: the queue, the save run through the real cash sale writer over a real
// ledger (three queued sales become three "NAK" sales, a run that stops part-way saves nothing
// twice, stock goes out once per matched line), and the payment method rule.

#include "features/smart_entry/voice_cash_sale_queue.h"

#include "features/ledger/ledger_fixture.h"
#include "features/ledger/transaction_repository.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"

#include <gtest/gtest.h>

namespace kp::test {
namespace {

// Queues spoken sales, saves them through the real transaction repository and then checks the
// outcome with SQL on the same ledger. Lines built here go into a VoiceCashSaleQueue; the
// fixture's saveAll hands the queue a catalogue for matching names and a writer that can be told
// to fail on a given call. Each saved sale leaves the queue, so a second run picks up only what is
// left. A negative read total means none was given, and the line's total is then quantity × price.
VoiceParsedItem spoken(const char *name, double quantity, double unitPrice, double readTotal = -1)
{
    VoiceParsedItem item;
    item.productName = QString::fromUtf8(name);
    item.quantity = quantity;
    item.unitPrice = unitPrice;
    item.totalPrice = readTotal < 0 ? quantity * unitPrice : readTotal;
    return item;
}

// Gives each test a fresh ledger with one business and two stocked products, plus the writer and
// the catalogue that saving needs.
class VoiceCashSaleQueueTest : public LedgerFixture
{
protected:
    void SetUp() override
    {
        addBusiness(QStringLiteral("B"));
        addProduct(QStringLiteral("p-ekmek"), QStringLiteral("B"), 50);
        addProduct(QStringLiteral("p-su"), QStringLiteral("B"), 20, QStringLiteral("şişe"));
        // The names are set by SQL because the addProduct calls above pass none. They must agree
        // with the catalogue below, which is what spoken names are matched against.
        exec(QStringLiteral("UPDATE products SET name = 'Ekmek' WHERE id = 'p-ekmek'"));
        exec(QStringLiteral("UPDATE products SET name = 'Su' WHERE id = 'p-su'"));
    }
    // failOnCall counts from 1. The counter is raised before the comparison, so the default 0
    // never matches and every call goes through to the repository.
    VoiceCashSaleQueue::Writer writer(int failOnCall = 0)
    {
        // This lambda is a coroutine, and its captures live in the lambda object rather than in
        // the coroutine frame, so the Writer must stay alive until the task it returned has
        // finished.
        return [this, failOnCall](CashSaleInput input) -> QCoro::Task<Result<QString>> {
            // The failure is returned before the repository is reached, so the failed sale leaves
            // no rows behind.
            if (++calls == failOnCall)
                co_return Failure(AppFailure(QStringLiteral("Nakit satış oluşturulamadı"),
                    QStringLiteral("create_cash_sale_failed")));
            co_return co_await repo.createCashSale(std::move(input));
        };
    }
    VoiceCashSaveReport saveAll(VoiceCashSaleQueue &queue, int failOnCall = 0)
    {
        return awaitTask(queue.saveAll(
            QStringLiteral("B"), QStringLiteral("u1"), catalogue, writer(failOnCall)));
    }

    TransactionRepository repo { accessor(), clock, ids };
    // Simit is absent on purpose, which gives the tests a product that cannot be matched.
    QList<CatalogueProduct> catalogue { { QStringLiteral("p-ekmek"), QStringLiteral("Ekmek"),
                                            QStringLiteral("adet") },
        { QStringLiteral("p-su"), QStringLiteral("Su"), QStringLiteral("şişe") } };
    // Runs on across saves within a test; set it back to 0 when a later run should count its calls
    // from the start.
    int calls = 0;
};

TEST_F(VoiceCashSaleQueueTest, ThreeQueuedSalesBecomeThreeCashSales)
{
    VoiceCashSaleQueue queue(&clock, &ids);
    queue.add(
        { spoken("ekmek", 3, 15), spoken("Simit", 2, 10) }, QStringLiteral("üç ekmek iki simit"));
    // The read total of 12 disagrees with 2 × 5 = 10, to show which of the two is written.
    queue.add({ spoken("su", 2, 5, 12) }, QStringLiteral("iki su on iki lira"));
    queue.add({ spoken("simit", 1, 10) }, QStringLiteral("bir simit"));
    EXPECT_EQ(queue.sales().size(), 3);
    // A read total that differs from quantity × price is not what is written.
    EXPECT_DOUBLE_EQ(queue.sales()[1].total, 10.0);

    const VoiceCashSaveReport report = saveAll(queue);
    EXPECT_FALSE(report.failure);
    EXPECT_EQ(report.saved, 3);
    // 3 × 15 and 2 × 10 from the first sale, 2 × 5 from the second and 1 × 10 from the third make
    // 85, the same sum the sales table must hold.
    EXPECT_DOUBLE_EQ(report.savedTotal, 45 + 20 + 10 + 10);
    // Unmatched names are reported as spoken and are not merged across letter case.
    EXPECT_EQ(report.unmatchedNames, (QStringList { "Simit", "simit" }));
    EXPECT_TRUE(queue.sales().isEmpty());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM sales WHERE sale_type = 'cash' "
                                    "AND sale_number LIKE 'NAK%' AND payment_method = 'cash'"))
                  .toInt(),
        3);
    EXPECT_DOUBLE_EQ(
        scalar(QStringLiteral("SELECT SUM(total_amount) FROM sales")).toDouble(), 85.0);
    // Matched lines under the product's name and unit, at the spoken price; stock out once.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT unit FROM sale_items WHERE product_id = 'p-su'")).toString(),
        QStringLiteral("şişe"));
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT product_name FROM sale_items WHERE product_id = 'p-ekmek'"))
            .toString(),
        QStringLiteral("Ekmek"));
    // 50 - 3 = 47, and 20 - 2 = 18 below. The two simit lines have no product, so they cause no
    // stock movement, and the count of movements stays at 2.
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("p-ekmek")), 47);
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("p-su")), 18);
    EXPECT_EQ(count(QStringLiteral("stock_movements")), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM sale_items WHERE product_id IS NULL "
                                    "AND unit = 'adet'"))
                  .toInt(),
        2);
}

TEST_F(VoiceCashSaleQueueTest, ARunThatStopsAfterTheSecondSaleSavesNothingTwice)
{
    VoiceCashSaleQueue queue(&clock, &ids);
    // Quantities 1, 2 and 3 give totals of 15, 30 and 45, so the sums tell which sales were
    // written.
    for (int i = 1; i <= 3; ++i)
        queue.add({ spoken("ekmek", i, 15) }, QStringLiteral("ekmek %1").arg(i));
    // Taken before the run, because saved sales leave the queue and the third one moves to the
    // front.
    const QString third = queue.sales()[2].id;

    const VoiceCashSaveReport first = saveAll(queue, 3);
    // Fatal, since the next line reads through the optional.
    ASSERT_TRUE(first.failure);
    EXPECT_EQ(first.failure->message(), QStringLiteral("Nakit satış oluşturulamadı"));
    EXPECT_EQ(first.saved, 2);
    // 15 + 30 from the two finished sales; the failed third adds nothing.
    EXPECT_DOUBLE_EQ(first.savedTotal, 45.0);
    ASSERT_EQ(queue.sales().size(), 1);
    EXPECT_EQ(queue.sales()[0].id, third);
    EXPECT_EQ(count(QStringLiteral("sales")), 2);

    calls = 0;
    const VoiceCashSaveReport second = saveAll(queue);
    EXPECT_FALSE(second.failure);
    EXPECT_EQ(second.saved, 1);
    EXPECT_EQ(count(QStringLiteral("sales")), 3);
    // All three sales together take out 1 + 2 + 3 = 6. Any sale written twice would lower the
    // stock further.
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("p-ekmek")), 50 - 6);
    // Written under the queue's ids: the same sale offered again writes nothing.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM sales WHERE id = ?"), { third }).toInt(), 1);
}

TEST_F(VoiceCashSaleQueueTest, TheQueueTakesOnlyLinesAndRemovesById)
{
    VoiceCashSaleQueue queue(&clock, &ids);
    // A sale without lines is refused, so the queue never holds an empty one.
    EXPECT_FALSE(queue.add({}, QStringLiteral("boş")));
    const auto a = queue.add({ spoken("su", 1, 5) }, QStringLiteral("su"));
    const auto b = queue.add({ spoken("ekmek", 1, 15) }, QStringLiteral("ekmek"));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->id, b->id);
    EXPECT_TRUE(queue.remove(a->id));
    // Removing an id that is already gone reports false and leaves the other sale in place.
    EXPECT_FALSE(queue.remove(a->id));
    ASSERT_EQ(queue.sales().size(), 1);
    EXPECT_EQ(queue.sales()[0].id, b->id);
    EXPECT_EQ(saveAll(queue).saved, 1);
    // The first run emptied the queue, so saving again is harmless and writes nothing.
    EXPECT_EQ(saveAll(queue).saved, 0);
}

TEST(NormalizePaymentMethod, KeepsOnlyCashAndCard)
{
    // The match is exact and case-sensitive: only "card" stays card. "Card", "nakit", an empty
    // string and a missing method all become cash.
    const std::pair<std::optional<QString>, const char *> cases[]
        = { { QStringLiteral("card"), "card" }, { QStringLiteral("cash"), "cash" },
              { std::nullopt, "cash" }, { QString(), "cash" }, { QStringLiteral("Card"), "cash" },
              { QStringLiteral("nakit"), "cash" } };
    for (const auto &[method, normal] : cases)
        EXPECT_EQ(normalizePaymentMethod(method), QString::fromLatin1(normal))
            << method.value_or("none");
}

} // namespace
} // namespace kp::test
