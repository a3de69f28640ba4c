// The one builder of ledger write inputs both credit screens use: the note rule, stock tracking
// by the lines, and the parties every input carries.

#include "features/ledger/sale_input_builder.h"

#include <gtest/gtest.h>

using namespace kp;

namespace {

// Checks how a note, sale lines and a payment become the inputs for a ledger write. One constant
// builder holds the business, customer and user, in that order, and its methods put them on each
// input; the note rule and the free line are static and need no parties. The three ids differ, so
// a mix-up among them would show.
const SaleInputBuilder kBuild({ QStringLiteral("b1"), QStringLiteral("c1"), QStringLiteral("u1") });

struct NoteCase
{
    const char *typed;
    const char *fallback;
    // nullopt means no note at all, which is not the same as an empty one.
    std::optional<QString> stored;
};

TEST(SaleInputBuilderTest, NoteIsTrimmedFallsBackAndIsNeverBlank)
{
    // The trimmed text wins if anything is left of it, then the fallback; with both blank nothing
    // is stored.
    const NoteCase cases[] = {
        { "  kira  ", "", QStringLiteral("kira") },
        { "kira", "Hızlı kayıt", QStringLiteral("kira") },
        { "   ", "Hızlı kayıt", QStringLiteral("Hızlı kayıt") },
        { "", "Hızlı kayıt", QStringLiteral("Hızlı kayıt") },
        { " \t\n", "", std::nullopt },
        { "", "", std::nullopt },
    };
    for (const auto &c : cases)
        EXPECT_EQ(SaleInputBuilder::note(QString::fromUtf8(c.typed), QString::fromUtf8(c.fallback)),
            c.stored)
            << '"' << c.typed << "\" / \"" << c.fallback << '"';
}

TEST(SaleInputBuilderTest, CreditSaleTracksStockOnlyWhenALineNamesAProduct)
{
    const SaleLineInput product { QStringLiteral("p1"), QStringLiteral("Un"), 2, 10.5,
        QStringLiteral("kg") };
    const SaleLineInput free = SaleInputBuilder::freeCreditLine(75.25);
    EXPECT_FALSE(free.productId.has_value());
    EXPECT_EQ(free.productName, "Veresiye");
    EXPECT_EQ(free.quantity, 1);
    EXPECT_EQ(free.unitPrice, 75.25);
    EXPECT_FALSE(free.unit.has_value());

    // The mixed case shows that one product line is enough to track stock, even behind a free
    // line.
    struct
    {
        QVector<SaleLineInput> lines;
        bool trackStock;
    } cases[] = { { { product }, true }, { { free }, false }, { { free, product }, true } };
    for (const auto &c : cases) {
        const CreditSaleInput input = kBuild.creditSale(c.lines, QStringLiteral("not"));
        EXPECT_EQ(input.trackStock, c.trackStock) << c.lines.size();
        EXPECT_EQ(input.lines.size(), c.lines.size());
        EXPECT_EQ(input.businessId, "b1");
        EXPECT_EQ(input.customerId, "c1");
        EXPECT_EQ(input.userId, "u1");
        EXPECT_EQ(input.note, QStringLiteral("not"));
        EXPECT_FALSE(input.saleId.has_value());
        EXPECT_FALSE(input.dueDate.has_value());
    }
}

TEST(SaleInputBuilderTest, PaymentCarriesThePartiesAmountMethodAndNote)
{
    // The note is handed over as an optional, and an absent one stays absent, with no fallback put
    // in its place.
    const PaymentInput input = kBuild.payment(120.5, QStringLiteral("card"), std::nullopt);
    EXPECT_EQ(input.businessId, "b1");
    EXPECT_EQ(input.customerId, "c1");
    EXPECT_EQ(input.userId, "u1");
    EXPECT_EQ(input.amount, 120.5);
    EXPECT_EQ(input.paymentMethod, "card");
    EXPECT_FALSE(input.note.has_value());
}

} // namespace
