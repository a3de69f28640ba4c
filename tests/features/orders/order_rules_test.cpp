/*
 * Checks the order rules that need no database: which status may follow which, how stored status
 * words are read, how a delivery draft is priced, and how quantities and dates are written. The
 * draft tests centre on buildOrderDraft, which takes the ordered items, an optional map of
 * delivered quantities by item id and the order's discount. It yields lines, a total and a
 * shortage text, which orderDeliveryNote turns into a note. Texts that depend on the language run
 * inside a LanguageScope, since the current language is shared by the whole process.
 */
#include "core/result.h"
#include "core/translation_service.h"
#include "features/orders/order_draft.h"
#include "features/orders/order_status.h"
#include "features/orders/order_texts.h"
#include "support/qstring_printing.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kp;

namespace {

db::OrderItem item(const QString &id, const QString &name, double qty, double price)
{
    db::OrderItem i;
    i.id = id;
    i.productName = name;
    i.quantity = qty;
    i.unitPrice = price;
    // The line's total before any order discount, which buildOrderDraft takes separately.
    i.totalAmount = qty * price;
    i.unit = QStringLiteral("adet");
    return i;
}

// Switches the shared language for one block and puts the old one back on leaving it, also when an
// assertion returns early.
class LanguageScope
{
public:
    explicit LanguageScope(const QString &code)
        : m_old(TranslationService::instance().currentLanguage())
    {
        TranslationService::instance().setCurrentLanguage(code);
    }
    ~LanguageScope() { TranslationService::instance().setCurrentLanguage(m_old); }

private:
    QString m_old;
};

} // namespace

TEST(OrderStatusRule, TransitionTable)
{
    using S = OrderStatus;
    // Every pair of statuses: the moves a status change may make. Delivery is never one.
    const QHash<S, QList<S>> allowed { { S::draft, { S::ready, S::cancelled } },
        { S::ready, { S::shipped, S::draft, S::cancelled } },
        { S::shipped, { S::ready, S::cancelled } }, { S::delivered, {} }, { S::cancelled, {} } };
    for (S from : allOrderStatuses()) {
        for (S to : allOrderStatuses()) {
            // A status missing from the table would read as an empty list, which means that no
            // move is allowed from it.
            EXPECT_EQ(canMoveTo(from, to), allowed.value(from).contains(to))
                << orderStatusDebugText(from) << " -> " << orderStatusDebugText(to);
        }
        // Comparing lists also fixes the order in which the moves are offered, not just their set.
        EXPECT_EQ(allowedNextStatuses(from), allowed.value(from));
    }
}

TEST(OrderStatusRule, ParsesOnlyExactStoredTexts)
{
    const QList<std::pair<QString, OrderStatus>> cases {
        { QStringLiteral("draft"), OrderStatus::draft },
        { QStringLiteral("ready"), OrderStatus::ready },
        { QStringLiteral("shipped"), OrderStatus::shipped },
        { QStringLiteral("delivered"), OrderStatus::delivered },
        { QStringLiteral("cancelled"), OrderStatus::cancelled },
        { QStringLiteral("Delivered"), OrderStatus::draft },
        { QString(), OrderStatus::draft },
        { QStringLiteral("canceled"), OrderStatus::draft },
    };
    for (const auto &[text, status] : cases)
        EXPECT_EQ(parseOrderStatus(text), status) << text;
    // Writing and reading must be inverse for each status; a text the parser did not know would
    // quietly come back as draft.
    for (OrderStatus s : allOrderStatuses())
        EXPECT_EQ(parseOrderStatus(orderStatusText(s)), s);
    EXPECT_EQ(orderStatusDebugText(OrderStatus::shipped), QStringLiteral("OrderStatus.shipped"));
    EXPECT_EQ(openOrderStatuses(),
        (QList<OrderStatus> { OrderStatus::draft, OrderStatus::ready, OrderStatus::shipped }));
}

TEST(OrderDraftRule, SpreadsTheDiscountOverDeliveredLines)
{
    const QVector<db::OrderItem> items { item(QStringLiteral("a"), QStringLiteral("Çay"), 2, 10),
        item(QStringLiteral("b"), QStringLiteral("Şeker"), 1, 5) };
    // Passing no map means that everything ordered is delivered in full.
    const OrderDraft all = buildOrderDraft(items, std::nullopt, 0);
    EXPECT_EQ(all.lines.size(), 2);
    EXPECT_DOUBLE_EQ(all.total(), 25);
    EXPECT_FALSE(all.isPartial());

    // The discount scales each price by (25 − 5) / 25 = 0.8, giving 2 × 8 + 1 × 4 = 20.
    const OrderDraft discounted = buildOrderDraft(items, std::nullopt, 5);
    EXPECT_DOUBLE_EQ(discounted.lines[0].unitPrice, 8);
    EXPECT_DOUBLE_EQ(discounted.total(), 20);

    // Half of every item of a 100 order with 10 discount: half the goods at 90 %.
    const QVector<db::OrderItem> hundred { item(QStringLiteral("x"), QStringLiteral("Un"), 4, 20),
        item(QStringLiteral("y"), QStringLiteral("Yağ"), 2, 10) };
    const OrderDraft half = buildOrderDraft(hundred,
        QHash<QString, double> { { QStringLiteral("x"), 2 }, { QStringLiteral("y"), 1 } }, 10);
    // The ratio is (100 − 10) / 100 = 0.9, so 2 × 18 + 1 × 9 = 45. It comes from the whole order;
    // taken from the 50 being delivered it would be 0.8 and the total 40.
    EXPECT_DOUBLE_EQ(half.total(), 45);
    EXPECT_EQ(half.shortage, QStringLiteral("Un: 2/4, Yağ: 1/2"));
}

TEST(OrderDraftRule, CapsOverDeliveryAndCountsMissingItems)
{
    const QVector<db::OrderItem> items { item(QStringLiteral("a"), QStringLiteral("Çay"), 5, 1),
        item(QStringLiteral("b"), QStringLiteral("Şeker"), 2, 1) };
    const OrderDraft draft
        = buildOrderDraft(items, QHash<QString, double> { { QStringLiteral("a"), 7 } }, 0);
    ASSERT_EQ(draft.lines.size(), 1);
    EXPECT_DOUBLE_EQ(draft.lines[0].delivered, 5);
    // The surplus of 2 is cut off, so Çay is not short. Şeker, absent from the map, goes into
    // missingCount and not into this text, so an empty shortage does not mean a full delivery.
    EXPECT_TRUE(draft.shortage.isEmpty());
    EXPECT_EQ(draft.missingCount, 1);
    EXPECT_TRUE(draft.isPartial());

    // An empty map is the opposite of no map: nothing was handed over.
    const OrderDraft none = buildOrderDraft(items, QHash<QString, double> {}, 0);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(none.isPartial());
}

TEST(OrderDraftRule, RefusesBadDiscounts)
{
    const QVector<db::OrderItem> items { item(QStringLiteral("a"), QStringLiteral("Çay"), 2, 10) };
    // The lines total 0 here, so a discount of 0 has to pass although the ratio would be 0 / 0.
    const QVector<db::OrderItem> free { item(QStringLiteral("a"), QStringLiteral("Çay"), 2, 0) };
    struct Case
    {
        QVector<db::OrderItem> items;
        double discount;
        bool refused;
    };
    // A discount must be finite and lie between 0 and the lines' total, which is 20 for the priced
    // item. NaN needs care, because a comparison such as discount > total is false for it.
    const Case cases[] = {
        { items, 21, true },
        { items, -1, true },
        { items, std::numeric_limits<double>::quiet_NaN(), true },
        { items, std::numeric_limits<double>::infinity(), true },
        { items, 20, false }, // ratio 0: every price 0
        { free, 0, false },
        { free, 1, true },
    };
    for (const Case &c : cases) {
        // A bad discount is reported by throwing, so a refused case that returns normally fails at
        // the expectation right after the call.
        try {
            const OrderDraft d = buildOrderDraft(c.items, std::nullopt, c.discount);
            EXPECT_FALSE(c.refused) << c.discount;
            if (c.discount == 20) {
                EXPECT_DOUBLE_EQ(d.total(), 0);
            }
        } catch (const ValidationFailure &f) {
            EXPECT_TRUE(c.refused) << c.discount;
            EXPECT_EQ(f.message(), QStringLiteral("Sipariş indirimini kontrol edin"));
        }
    }
}

TEST(OrderDraftRule, DeliveryNoteNamesWhatWasShort)
{
    const QVector<db::OrderItem> items { item(QStringLiteral("a"), QStringLiteral("Çay"), 5, 1),
        item(QStringLiteral("b"), QStringLiteral("Şeker"), 2, 1) };
    const OrderDraft partial
        = buildOrderDraft(items, QHash<QString, double> { { QStringLiteral("a"), 3 } }, 0);
    // 3 of 5 Çay is a shortage with its numbers, while Şeker, left out of the map, is merely
    // counted as one item not given.
    EXPECT_EQ(orderDeliveryNote(partial, QStringLiteral("SIP-1")),
        QStringLiteral("Sipariş SIP-1 tesliminden oluştu (eksik teslim — Çay: 3/5 — 1 kalem hiç "
                       "verilmedi)"));
    EXPECT_EQ(orderDeliveryNote(buildOrderDraft(items, std::nullopt, 0), QStringLiteral("SIP-1")),
        QStringLiteral("Sipariş SIP-1 tesliminden oluştu"));
}

TEST(OrderTexts, QuantitiesAndDays)
{
    EXPECT_EQ(formatDecimalComma(3), QStringLiteral("3"));
    EXPECT_EQ(formatDecimalComma(2.5), QStringLiteral("2,50"));
    {
        LanguageScope tr(QStringLiteral("tr"));
        EXPECT_EQ(formatOrderQuantity(3.0), QStringLiteral("3"));
        // The point stays even in Turkish, whereas formatShareQuantity follows the language.
        EXPECT_EQ(formatOrderQuantity(2.5), QStringLiteral("2.5"));
        EXPECT_EQ(formatShareQuantity(2.5), QStringLiteral("2,5"));
        // The sum is not exactly 0.3 as a double, and the text shows all its digits instead of
        // rounding.
        EXPECT_EQ(formatShareQuantity(0.1 + 0.2), QStringLiteral("0,30000000000000004"));
        EXPECT_EQ(formatWeekdayDate(QDate(2024, 12, 1)), QStringLiteral("Pazar, 1.12.2024"));
        // The day has no leading zero but the month does.
        EXPECT_EQ(formatWeekdayDate(QDate(2024, 3, 5)), QStringLiteral("Salı, 5.03.2024"));
        EXPECT_EQ(formatWeekdayDayMonth(QDate(2025, 3, 7)), QStringLiteral("Cuma, 7.03"));
    }
    // The Turkish scope has already ended, so this one saves and later restores the language from
    // before the test.
    LanguageScope en(QStringLiteral("en"));
    EXPECT_EQ(formatShareQuantity(2.5), QStringLiteral("2.5"));
    EXPECT_FALSE(isEInvoiceEnabled());
}
