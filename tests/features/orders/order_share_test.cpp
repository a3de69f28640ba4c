/*
 * Checks what a dealer receives of an order: the Turkish message text, the WhatsApp address that
 * carries it, and the shipping list as a PDF. The tests start from small orders built by hand and
 * change their own copies. Message tests compare strings directly, while PDF tests write the built
 * bytes to a temporary file, run pdftotext on it and search the text that comes back. That makes
 * pdftotext a program the machine must have.
 */
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/orders/order_share_text.h"
#include "features/orders/shipping_list_pdf.h"
#include "support/qstring_printing.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace kp;

namespace {

// The total is worked out from quantity and price, so 2.5 at 100 gives 250. The name doubles as
// the id, so items in one order need different names.
db::OrderItem item(const QString &name, double qty, const QString &unit, double price)
{
    db::OrderItem i;
    i.id = name;
    i.productName = name;
    i.quantity = qty;
    i.unit = unit;
    i.unitPrice = price;
    i.totalAmount = qty * price;
    return i;
}

// The order total is typed in, not summed: 5 × 200 + 2.5 × 100 = 1250. Changing an item means
// changing this total and the amounts the tests expect. Delivery date, discount and notes are left
// unset, which the plain-order test relies on.
OrderWithItems twoItemOrder()
{
    OrderWithItems o;
    o.order.orderNumber = QStringLiteral("SIP-1734000000000");
    o.order.status = QStringLiteral("draft");
    o.order.totalAmount = 1250;
    o.items = { item(QStringLiteral("Çay Filiz"), 5, QStringLiteral("koli"), 200),
        item(QStringLiteral("Kaşar"), 2.5, QStringLiteral("kg"), 100) };
    return o;
}

} // namespace

TEST(OrderShareText, PlainOrderGivesExactlyTheSummary)
{
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    const QString text = orderSummaryText(QStringLiteral("Ege Toptan"), std::nullopt,
        QStringLiteral("TRY"), QStringLiteral("Yıldız Market"), twoItemOrder());
    // The whole text is compared, so line order and blank lines count too. Quantities are spelled
    // out (5 without decimals, 2,5 with a comma), while money and the web address come from the
    // program's own helpers: their place is fixed here, not their format.
    const QString expected
        = QStringLiteral("*Ege Toptan*\n"
                         "Sipariş: SIP-1734000000000\n"
                         "Bayi: Yıldız Market\n"
                         "\n"
                         "• 5 koli Çay Filiz — %1\n"
                         "• 2,5 kg Kaşar — %2\n"
                         "\n"
                         "*TOPLAM: %3*\n"
                         "\n"
                         "_Bilgilendirme amaçlıdır, mali belge değildir._\n"
                         "_Kalvoren Plus ile hazırlandı · %4_")
              .arg(formatMoney(1000), formatMoney(250), formatMoney(1250), productWebAddress());
    EXPECT_EQ(text, expected);
}

TEST(OrderShareText, OptionalLinesAppearOnlyWhenSet)
{
    OrderWithItems o = twoItemOrder();
    // 5 March 2024 is a Tuesday, hence "Salı" below; the day is expected without a leading zero,
    // the month with one.
    o.order.deliveryDate = QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::LocalTime);
    o.order.discountAmount = 50;
    o.order.notes = QStringLiteral("  arka kapıdan  ");
    o.order.status = QStringLiteral("delivered");
    const QString text = orderSummaryText(QStringLiteral("Ege"), QStringLiteral(" 0532 111 22 33 "),
        QStringLiteral("TRY"), QStringLiteral("Bayi"), o);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Index 3 follows the business, order number and dealer lines, the place where the plain order
    // has its first blank line.
    EXPECT_EQ(lines[3], QStringLiteral("Teslim: Salı, 5.03.2024"));
    EXPECT_TRUE(lines.contains(QStringLiteral("İskonto: -") + formatMoney(50)));
    EXPECT_TRUE(lines.contains(QStringLiteral("Not: arka kapıdan")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Teslim edildi.")));
    EXPECT_TRUE(lines.contains(QStringLiteral("İletişim: 0532 111 22 33")));

    // Notes made only of spaces count as no notes: the label must go as well.
    o.order.notes = QStringLiteral("   ");
    EXPECT_FALSE(orderSummaryText(
        QStringLiteral("Ege"), std::nullopt, QStringLiteral("TRY"), QStringLiteral("Bayi"), o)
                     .contains(QStringLiteral("Not:")));
}

TEST(OrderShareText, WhatsappAddressesEncodeTheTextAsAUriComponent)
{
    const QString text = QStringLiteral("*Ege*\nÇay & şeker: 2,5 kg (50%)");
    // Letters outside ASCII become their UTF-8 bytes, so Ç turns into %C3%87, and the percent sign
    // itself becomes %25. Asterisks and parentheses stay as they are.
    const QString encoded
        = QStringLiteral("*Ege*%0A%C3%87ay%20%26%20%C5%9Feker%3A%202%2C5%20kg%20(50%25)");
    EXPECT_EQ(orderWhatsappAddress(std::nullopt, text),
        QStringLiteral("whatsapp://send?text=") + encoded);
    const QString withNumber = orderWhatsappAddress(QStringLiteral("905321112233"), text);
    // With a number only the scheme and the tail are compared; the host in between is left open.
    EXPECT_TRUE(withNumber.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(withNumber.endsWith(QStringLiteral("/905321112233?text=") + encoded)) << withNumber;
}

namespace {

/// The text of a PDF as pdftotext reads it, page by page.
QStringList pdfPages(const QByteArray &pdf)
{
    test::TempDir dir;
    QFile f(dir.file(QStringLiteral("list.pdf")));
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
    // Closing flushes the buffered bytes, so the other process finds the complete file.
    f.close();
    QProcess p;
    // The -layout option keeps the cells of a table row on one text line, and the final dash sends
    // the text to standard output.
    p.start(QStringLiteral("pdftotext"),
        { QStringLiteral("-layout"), f.fileName(), QStringLiteral("-") });
    p.waitForFinished(30000);
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    // pdftotext ends each page with a form feed, so two pages split into three pieces, the last
    // one empty. Dropping it keeps the page count right and spares the per-page checks an empty
    // page.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

} // namespace

TEST(ShippingList, ReadsBackWithItsLinesAndOptionalParts)
{
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    ShippingListInput in;
    in.businessName = QStringLiteral("Ege Toptan Gıda");
    in.businessPhone = QStringLiteral("0232 444 55 66");
    in.dealerName = QStringLiteral("Yıldız Market");
    in.order = twoItemOrder();
    in.order.order.discountAmount = 12.5;
    in.order.order.notes = QStringLiteral("  Sabah 9'dan önce  ");
    in.order.order.deliveryDate = QDateTime(QDate(2026, 12, 21), QTime(0, 0), Qt::LocalTime);
    // A fixed time makes both the printed date and the file name predictable.
    const QDateTime now(QDate(2026, 12, 18), QTime(10, 5), Qt::LocalTime);
    auto pdf = buildShippingListPdf(in, now);
    ASSERT_TRUE(pdf.isSuccess());
    const QString text = pdfPages(pdf.value()).join(QLatin1Char('\n'));
    // The list writes 2.5 kg with a point, unlike the message text, which has a comma.
    for (const QString &expected :
        { QStringLiteral("SEVK LİSTESİ"), QStringLiteral("Bayi: Yıldız Market"),
            QStringLiteral("Sipariş No: SIP-1734000000000"), QStringLiteral("Tarih: 18.12.2026"),
            QStringLiteral("Teslim: 21.12.2026"), QStringLiteral("5 koli"),
            QStringLiteral("2.5 kg"), QStringLiteral("İskonto: -") + formatMoney(12.5),
            QStringLiteral("Not: Sabah 9'dan önce"), QStringLiteral("Teslim eden:"),
            QStringLiteral("Teslim alan:"), QStringLiteral("0232 444 55 66") }) {
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text;
    }
    EXPECT_FALSE(text.contains(QStringLiteral("Not:   Sabah")));

    in.order.order.discountAmount = 0;
    in.order.order.deliveryDate.reset();
    const QString plain = pdfPages(buildShippingListPdf(in, now).value()).join(QLatin1Char('\n'));
    EXPECT_FALSE(plain.contains(QStringLiteral("İskonto")));
    // The colon right after the word matters: "Teslim eden:" is still on the page and must not
    // match.
    EXPECT_FALSE(plain.contains(QStringLiteral("Teslim: ")));
    // Nothing of "&&&" is kept, so the name begins with the underscore before the date and time.
    EXPECT_EQ(
        shippingListFileName(QStringLiteral("&&&"), now), QStringLiteral("_20261218_1005.pdf"));
}

TEST(ShippingList, SixtyItemsRunOverPagesWithHeaderAndSignaturesOnEach)
{
    ShippingListInput in;
    in.businessName = QStringLiteral("Ege Toptan");
    in.dealerName = QStringLiteral("Bayi");
    in.order = twoItemOrder();
    in.order.items.clear();
    for (int i = 1; i <= 60; ++i)
        in.order.items << item(QStringLiteral("Ürün %1").arg(i), i, QStringLiteral("adet"), 1.5);
    auto pdf = buildShippingListPdf(in, QDateTime::currentDateTime());
    ASSERT_TRUE(pdf.isSuccess());
    if (const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QFile out(dir + QStringLiteral("/shipping_list_60.pdf"));
        if (out.open(QIODevice::WriteOnly))
            out.write(pdf.value());
    }
    const QStringList pages = pdfPages(pdf.value());
    // Stops here on too few pages, since the loop below would check nothing on an empty list.
    ASSERT_GE(pages.size(), 2);
    for (const QString &page : pages) {
        EXPECT_TRUE(page.contains(QStringLiteral("Birim Fiyat"))) << page;
        EXPECT_TRUE(page.contains(QStringLiteral("Teslim eden:"))) << page;
        EXPECT_TRUE(page.contains(QStringLiteral("Teslim alan:"))) << page;
    }
    const QString all = pages.join(QLatin1Char('\n'));
    // The trailing space tells item 1 from items 10 to 19.
    EXPECT_TRUE(all.contains(QStringLiteral("Ürün 1 ")));
    EXPECT_TRUE(all.contains(QStringLiteral("Ürün 60")));
    EXPECT_TRUE(pages.last().contains(QStringLiteral("TOPLAM:")));
}
