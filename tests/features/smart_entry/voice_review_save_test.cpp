// Saving a reviewed voice entry: the checks and their order, the large-amount thresholds, the
// total of Σ quantity × price, and one entry however often save is pressed, through the real
// credit sale and order writers over a real ledger.

#include "features/smart_entry/voice_review_save.h"

#include "features/smart_entry/ledger_text_rules.h"

#include "features/ledger/ledger_fixture.h"
#include "features/ledger/transaction_repository.h"
#include "features/orders/order_repository.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"

#include <QPromise>

#include <gtest/gtest.h>

#include <qcoro/qcorofuture.h>

namespace kp::test {
namespace {

VoiceReviewLine line(const char *name, double quantity, double unitPrice)
{
    return { std::nullopt, QString::fromUtf8(name), quantity, unitPrice, QStringLiteral("adet") };
}

TEST(VoiceReviewChecks, TheFirstProblemIsShown)
{
    struct Case
    {
        bool customer;
        QList<VoiceReviewLine> lines;
        const char *problem; // nullptr: none
    };
    const Case cases[] = {
        { false, { line("Ekmek", 1, 5) }, "Lütfen bir müşteri seçin" },
        { true, {}, "En az 1 ürün olmalı" },
        { true, { line("  ", 1, 5), line("Su", 0, 5) }, "Ürün adı boş olamaz" },
        { true, { line("Su", 0, 5) }, "Miktar 0'dan büyük olmalı" },
        { true, { line("Su", 1, 0) }, "Fiyat 0'dan büyük olmalı" },
        { true, { line("Su", std::numeric_limits<double>::quiet_NaN(), 5) },
            "Miktar 0'dan büyük olmalı" },
        { true, { line("Su", 2, 5) }, nullptr },
    };
    for (const Case &c : cases)
        EXPECT_EQ(VoiceReviewSave::entryProblem(c.customer, c.lines),
            c.problem ? std::optional(QString::fromUtf8(c.problem)) : std::nullopt)
            << (c.problem ? c.problem : "none");
}

TEST(VoiceReviewChecks, LargeAmountsAskForASecondLook)
{
    struct Case
    {
        QList<VoiceReviewLine> lines;
        bool ask;
    };
    const Case cases[] = {
        { { line("Altın", 1, 1'000'000) }, false },
        { { line("Altın", 1, 1'000'000.01) }, true },
        { { line("Vida", 100'000, 0.01) }, false },
        { { line("Vida", 100'001, 0.01) }, true },
        { { line("A", 2, 400'000), line("B", 1, 200'000.01) }, true },
    };
    for (const Case &c : cases)
        EXPECT_EQ(VoiceReviewSave::needsLargeAmountConfirmation(c.lines), c.ask)
            << VoiceReviewSave::linesTotal(c.lines);
    // The total is what the ledger writes: each line's price to the kuruş times its quantity
    // (3 × 3.33 + 2 × 7.50), whatever total the line was read with.
    EXPECT_DOUBLE_EQ(
        VoiceReviewSave::linesTotal({ line("Su", 3, 3.333), line("Ekmek", 2, 7.5) }), 24.99);
}

class VoiceReviewSaveTest : public LedgerFixture
{
protected:
    void SetUp() override
    {
        addBusiness(QStringLiteral("B"));
        addCustomer(QStringLiteral("c1"), QStringLiteral("B"), 250, QStringLiteral("Ahmet Yılmaz"));
        addProduct(QStringLiteral("p1"), QStringLiteral("B"), 40, QStringLiteral("kg"));
    }
    VoiceReviewEntry entry() const
    {
        VoiceReviewEntry e;
        e.businessId = QStringLiteral("B");
        e.customerId = QStringLiteral("c1");
        e.userId = QStringLiteral("u1");
        e.transcript = QStringLiteral("Ahmet Yılmaz iki kilo domates otuz lira");
        e.lines
            = { { QStringLiteral("p1"), QStringLiteral("Domates"), 2, 15, QStringLiteral("kg") },
                  line("Ekmek", 3, 10) };
        return e;
    }
    VoiceReviewSave::CreditWriter creditWriter(bool failFirst = false)
    {
        return [this, failFirst](CreditSaleInput input) -> QCoro::Task<Result<QString>> {
            ++writes;
            sentIds.append(input.saleId.value_or(QString()));
            auto written = repo.createCreditSale(std::move(input));
            Result<QString> r = co_await written;
            // The write reached the ledger, but its answer was lost on the way back.
            if (failFirst && writes == 1)
                co_return Failure(
                    AppFailure(QStringLiteral("Kayıt başarısız"), QStringLiteral("lost")));
            co_return r;
        };
    }

    TransactionRepository repo { accessor(), clock, ids };
    int writes = 0;
    QStringList sentIds;
};

TEST_F(VoiceReviewSaveTest, PressingSaveTwiceWritesOneSale)
{
    VoiceReviewSave save(&ids);
    // Two presses at once: the second is refused while the first writes. The first write is
    // held until the second press has been answered, so a ledger that answers at once (a busy
    // machine lets the database thread finish before the first press is awaited) cannot end
    // it before the second press comes.
    QPromise<void> firstMayWrite;
    firstMayWrite.start();
    VoiceReviewSave::CreditWriter heldWriter
        = [gate = firstMayWrite.future(), write = creditWriter()](
              CreditSaleInput input) -> QCoro::Task<Result<QString>> {
        QFuture<void> opened = gate;
        co_await opened;
        auto written = write(std::move(input));
        Result<QString> r = co_await written;
        co_return r;
    };
    auto first = save.saveCredit(entry(), heldWriter);
    auto second = save.saveCredit(entry(), creditWriter());
    EXPECT_TRUE(save.isSaving());
    const Result<QString> b = awaitTask(std::move(second));
    firstMayWrite.finish();
    const Result<QString> a = awaitTask(std::move(first));
    ASSERT_TRUE(a.isSuccess()) << qPrintable(a.toString());
    ASSERT_TRUE(b.isFailure());
    EXPECT_TRUE(b.failure().hasCode(QStringLiteral("save_running")));
    // A press after it ended writes under the same id: still one sale.
    const Result<QString> c = awaitTask(save.saveCredit(entry(), creditWriter()));
    ASSERT_TRUE(c.isSuccess());
    EXPECT_EQ(c.value(), a.value());
    EXPECT_EQ(count(QStringLiteral("sales")), 1);
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("c1")), 250 + 60);
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("p1")), 38);
    EXPECT_EQ(scalar(QStringLiteral("SELECT notes FROM sales")).toString(),
        QStringLiteral(
            "Ses kaydı ile eklendi\n\nOrijinal kayıt: Ahmet Yılmaz iki kilo domates otuz lira"));
    EXPECT_FALSE(save.isSaving());
}

TEST_F(VoiceReviewSaveTest, ASaveRepeatedAfterALostAnswerWritesNothingTwice)
{
    VoiceReviewSave save(&ids);
    const auto lost = awaitTask(save.saveCredit(entry(), creditWriter(true)));
    ASSERT_TRUE(lost.isFailure());
    const auto again = awaitTask(save.saveCredit(entry(), creditWriter(true)));
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(sentIds.size(), 2);
    EXPECT_EQ(sentIds[0], sentIds[1]);
    EXPECT_EQ(count(QStringLiteral("sales")), 1);
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("c1")), 310);

    // A review reopened with the kept id continues it.
    VoiceReviewSave reopened(&ids);
    reopened.setSaveId(*save.saveId());
    ASSERT_TRUE(awaitTask(reopened.saveCredit(entry(), creditWriter())).isSuccess());
    EXPECT_EQ(count(QStringLiteral("sales")), 1);
}

TEST_F(VoiceReviewSaveTest, OrderModeWritesOneOrder)
{
    OrderRepository orders(accessor(), clock, ids);
    VoiceReviewSave save(&ids);
    auto write = [&](NewOrder order) { return orders.createOrder(std::move(order)); };
    const auto a = awaitTask(save.saveOrder(entry(), write));
    const auto b = awaitTask(save.saveOrder(entry(), write));
    ASSERT_TRUE(a.isSuccess()) << qPrintable(a.toString());
    ASSERT_TRUE(b.isSuccess());
    EXPECT_EQ(a.value(), b.value());
    EXPECT_EQ(count(QStringLiteral("orders")), 1);
    EXPECT_EQ(count(QStringLiteral("sales")), 0);
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("c1")), 250);
}

// A total said aloud is what the customer owes, to the kuruş, whether or not it divides by the
// quantity: the sentence read by the rules, reviewed and written by the credit sale writer.
TEST_F(VoiceReviewSaveTest, ASpokenLineTotalIsWrittenAsSaid)
{
    struct Case
    {
        const char *sentence;
        double said;
    };
    const Case cases[] = {
        { "3 ekmek 10 lira", 10 },
        { "3 simit 22 lira", 22 },
        { "3 pide 100 lira", 100 },
        { "4 poğaça 7,50 lira", 7.5 },
        { "2 kilo domates 30 lira", 30 },
        { "1,5 kilo kiraz 25 lira", 25 },
        { "0,3 kilo kaşar 10 lira", 10 },
    };
    double owed = 250;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sentence);
        const VoiceParseResult read
            = parseLedgerTextWithRules(QString::fromUtf8(c.sentence), VoiceLanguage::turkish);
        ASSERT_EQ(read.items.size(), 1);
        const VoiceParsedItem &item = read.items.first();
        VoiceReviewLine reviewed { std::nullopt, item.productName, item.quantity, item.unitPrice,
            item.unit, item.confidence, item.statedTotal() };
        EXPECT_DOUBLE_EQ(reviewed.total(), c.said);

        VoiceReviewEntry e = entry();
        e.lines = { reviewed };
        VoiceReviewSave save(&ids);
        const Result<QString> id = awaitTask(save.saveCredit(e, creditWriter()));
        ASSERT_TRUE(id.isSuccess()) << qPrintable(id.toString());
        owed += c.said;
        EXPECT_NEAR(
            scalar(QStringLiteral("SELECT total_amount FROM sales WHERE id = ?"), { id.value() })
                .toDouble(),
            c.said, 1e-9);
        EXPECT_NEAR(
            scalar(QStringLiteral("SELECT SUM(total_amount) FROM sale_items WHERE sale_id = ?"),
                { id.value() })
                .toDouble(),
            c.said, 1e-9);
        // The quantity is kept whole across the parts, and each part is its quantity × price.
        EXPECT_NEAR(scalar(QStringLiteral("SELECT SUM(quantity) FROM sale_items WHERE sale_id = ?"),
                        { id.value() })
                        .toDouble(),
            item.quantity, 1e-9);
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM sale_items WHERE sale_id = ? AND "
                                        "abs(quantity * unit_price - total_amount) >= 0.005"),
                      { id.value() })
                      .toInt(),
            0);
        EXPECT_NEAR(balanceOf(QStringLiteral("c1")), owed, 1e-6);
    }
}

TEST(PartsCarryingTotal, TheLastUnitCarriesTheRemainder)
{
    struct Case
    {
        double quantity;
        double total;
        QList<PricedPart> parts;
    };
    const Case cases[] = {
        { 3, 10, { { 2, 3.33 }, { 1, 3.34 } } },
        { 3, 22, { { 2, 7.33 }, { 1, 7.34 } } },
        { 3, 100, { { 2, 33.33 }, { 1, 33.34 } } },
        { 4, 7.5, { { 3, 1.88 }, { 1, 1.86 } } },
        { 2, 30, { { 2, 15 } } },
        { 0.5, 200, { { 0.5, 400 } } },
        { 0.3, 10, { { 0.3, 33.33 } } },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(partsCarryingTotal(c.quantity, c.total), c.parts) << c.quantity << " " << c.total;
        double sum = 0;
        for (const PricedPart &p : partsCarryingTotal(c.quantity, c.total))
            sum += lineAmount(p.quantity, p.unitPrice);
        EXPECT_NEAR(sum, c.total, 1e-9);
    }
}

} // namespace
} // namespace kp::test
