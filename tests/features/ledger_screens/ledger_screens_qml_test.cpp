// The ledger screens offscreen: quick entry from a typed amount to the banner, the add-credit
// form with its lines and paid-now rule, the post-save sheet and the row views.

#include "features/ledger/add_credit_form.h"
#include "features/ledger/new_entry_options.h"
#include "features/ledger_screens/screen_fixture.h"
#include "shell/routes/router.h"
#include "support/qml_harness.h"

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;
using kp::test::ScreenFixture;

namespace {
// Drives the ledger screens and row views as a user would: each test loads a QML snippet into the
// harness, finds items by text or object name, clicks or types, and waits for the visible result.
// Where a test uses ScreenFixture, it fills it with customers and products before loading, then
// reads back the balance or the recorded writes to confirm what was stored. The helper here sets
// the text and then raises textEdited itself, because Qt Quick emits that signal for user edits
// and not when code sets the property.
void type(QQuickItem *field, const QString &text)
{
    field->setProperty("text", text);
    QMetaObject::invokeMethod(field, "textEdited");
}
} // namespace

TEST(QuickTransactionScreenQml, ATypedDebtEndsInTheBannerWithTheStoredBalance)
{
    ScreenFixture f;
    f.addCustomer("c1", "Ayşe Kaya", 0);
    // Declared after the fixture so that it is destroyed first: the screen goes away while the
    // data behind it still exists.
    QmlHarness h(QSize(900, 1200));
    ASSERT_TRUE(h.load("QuickTransactionScreen { anchors.fill: parent; customerId: \"c1\" }"));
    // The customer arrives after the load, so the name on screen is the sign that the other texts
    // can be checked.
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Ayşe Kaya") != nullptr; }));
    EXPECT_NE(h.findText("Hızlı Kayıt"), nullptr);
    EXPECT_NE(h.findText("Mevcut borç: ₺0,00"), nullptr);
    QQuickItem *debt = h.findByObjectName("saveDebt");
    // With no amount entered there is nothing to write, so the button starts disabled.
    EXPECT_FALSE(debt->isEnabled());
    // The quick amounts add up instead of replacing each other: 250 + 250 gives 500.
    h.click(h.findText("+250"));
    h.click(h.findText("+250"));
    ASSERT_TRUE(
        h.waitFor([&] { return h.findByObjectName("amountField")->property("text") == "500"; }));
    // Typing replaces the 500, which is why the banner below speaks of 150 and not 650.
    type(h.findByObjectName("amountField"), "150");
    ASSERT_TRUE(h.waitFor([&] { return debt->isEnabled(); }));
    h.click(debt);
    ASSERT_TRUE(h.waitFor([&] {
        return h.findText("₺150,00 borç yazıldı — Ayşe Kaya: toplam borç ₺150,00") != nullptr;
    }));
    // Reads the balance from the fixture, so a banner with the right words but no stored write
    // would still fail.
    EXPECT_EQ(f.balanceOf("c1"), 150.0);
}

TEST(QuickTransactionScreenQml, OtherMethodsListTheWaysWithTheirGlyphs)
{
    ScreenFixture f;
    f.addCustomer("c1", "Ayşe Kaya", 0);
    QmlHarness h(QSize(900, 1200));
    ASSERT_TRUE(h.load("QuickTransactionScreen { anchors.fill: parent; customerId: \"c1\" }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Ayşe Kaya") != nullptr; }));
    h.click(h.findText("Diğer yöntemler"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Nasıl yazmak istersiniz?") != nullptr; }));
    for (const char *text :
        { "Yaz", "Fiş çek", "Barkod", "✎", "◎", "▦", "Ürünü okutun, fiyatı kendisi gelsin" })
        EXPECT_NE(h.findText(QString::fromUtf8(text)), nullptr) << text;
    // Voice entry exists only where the platform records speech (not on this Linux build).
    for (const char *text : { "Sesli veresiye", "♪" })
        EXPECT_EQ(h.findText(QString::fromUtf8(text)) != nullptr, isVoiceEntryAvailable()) << text;
}

TEST(QuickTransactionScreenQml, CollectionModeOffersOnlyThePayment)
{
    ScreenFixture f;
    f.addCustomer("c1", "Ayşe Kaya", 80);
    QmlHarness h(QSize(900, 1200));
    ASSERT_TRUE(h.load("QuickTransactionScreen { anchors.fill: parent; customerId: \"c1\"; "
                       "collectionMode: true }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Ayşe Kaya") != nullptr; }));
    EXPECT_NE(h.findText("Tahsilat"), nullptr);
    // Checks for absent texts mean something only after the wait above; on a screen that had not
    // loaded yet they would pass for nothing.
    EXPECT_EQ(h.findText("Borç yazdım"), nullptr);
    EXPECT_EQ(h.findText("Diğer yöntemler"), nullptr);
    EXPECT_NE(h.findText("Ödeme aldım"), nullptr);

    // An advance is allowed here, and the screen says so before the save; an amount of a
    // trillion is refused on the spot. The notice's line is kept while empty: what is below
    // it stays where it was as the notice comes and goes.
    QQuickItem *notice = h.findByObjectName("amountNotice");
    QQuickItem *note = h.findByObjectName("noteField");
    // Scene coordinates catch a shift of the field itself or of any item that contains it.
    const auto noteY = [&] { return note->mapToScene(QPointF(0, 0)).y(); };
    // Taken while the notice is still empty, as the position to compare with once it has text.
    const qreal before = noteY();
    EXPECT_EQ(notice->property("text").toString(), QString());
    // The customer owes 80, so paying 200 leaves 200 - 80 = 120 in their favour, the figure in the
    // notice.
    type(h.findByObjectName("amountField"), "200");
    ASSERT_TRUE(h.waitFor([&] { return !notice->property("text").toString().isEmpty(); }));
    EXPECT_EQ(notice->property("text").toString(), "Fazla ödeme: müşteri ₺120,00 alacaklı olacak");
    EXPECT_EQ(noteY(), before) << "the notice pushed the fields below it down";
    EXPECT_TRUE(h.findByObjectName("savePayment")->isEnabled());
    // One kuruş above the largest accepted amount. Unlike the advance, which only brings a notice,
    // this also disables the save.
    type(h.findByObjectName("amountField"), "1000000000000");
    ASSERT_TRUE(h.waitFor([&] {
        return notice->property("text").toString()
            == "Tutar çok büyük (en fazla 999.999.999.999,99)";
    }));
    EXPECT_FALSE(h.findByObjectName("savePayment")->isEnabled());
}

TEST(AddCreditScreenQml, LinesTotalAndThePaidNowRuleShow)
{
    ScreenFixture f;
    f.addCustomer("c1", "Ayşe Kaya", 0);
    f.addProduct("p1", "Çay", 100, 3);
    QmlHarness h(QSize(900, 1400));
    ASSERT_TRUE(h.load("AddCreditScreen { anchors.fill: parent; customerId: \"c1\" }"));
    ASSERT_TRUE(h.waitFor(
        [&] { return h.findText("Çay") != nullptr && h.findText("Ayşe Kaya") != nullptr; }));
    EXPECT_NE(h.findText("Veresiye Ekle"), nullptr);
    // The form has no lines yet, so there is no credit to save.
    EXPECT_FALSE(h.findByObjectName("saveCredit")->isEnabled());
    // One tap adds one unit of the product: 1 × 100 gives the total below.
    h.click(h.findText("Çay"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("1 ürün seçildi") != nullptr; }));
    EXPECT_NE(h.findByObjectName("totalText"), nullptr);
    EXPECT_EQ(h.findByObjectName("totalText")->property("text"), "₺100,00");
    // One kuruş more than the total of 100,00. The click on save is what brings up the message
    // here.
    type(h.findByObjectName("paidNowField"), "100,01");
    h.click(h.findByObjectName("saveCredit"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Toplam tutardan fazla olamaz") != nullptr; }));
    // The refusal comes before the writer is called, so not even the credit part is recorded.
    EXPECT_TRUE(f.writer->credits.isEmpty());
    // A part payment of 40 on 100 leaves 60 as credit.
    type(h.findByObjectName("paidNowField"), "40");
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Kalan veresiye: ₺60,00") != nullptr; }));
    h.click(h.findByObjectName("saveCredit"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Veresiye kaydedildi") != nullptr; }));
    EXPECT_NE(h.findText("Ödeme Al"), nullptr);
    EXPECT_NE(h.findText("Aynı Müşteriye Devam"), nullptr);
    EXPECT_NE(h.findText("Müşteriyi Gör"), nullptr);
    // One save makes two writes, a credit and a separate payment, which together leave the
    // customer owing 60.
    EXPECT_EQ(f.writer->credits.size(), 1);
    EXPECT_EQ(f.writer->payments.size(), 1);
    EXPECT_EQ(f.balanceOf("c1"), 60.0);
}

TEST(AddCreditScreenQml, ANewProductFromTheAddFormArrivesAsALine)
{
    ScreenFixture f;
    f.addCustomer("c1", "Ayşe Kaya", 0);
    f.addProduct("p1", "Çay", 100, 3);
    // The router is shared by the whole process, so it is put on a known page first; the pop and
    // back further down return to that page.
    Router &router = Router::instance();
    router.resetTo(QStringLiteral("/transactions/add"));
    QmlHarness h(QSize(900, 1400));
    ASSERT_TRUE(h.load("AddCreditScreen { anchors.fill: parent; customerId: \"c1\" }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Çay") != nullptr; }));
    // The form object is reached inside the loaded screen because the permission set below has no
    // control to click.
    auto *form = h.root()->findChild<AddCreditForm *>();
    ASSERT_NE(form, nullptr);
    QQuickItem *newProduct = h.findByObjectName("newProduct");
    ASSERT_NE(newProduct, nullptr);
    form->setCanManageProducts(true);
    ASSERT_TRUE(h.waitFor([&] { return newProduct->isVisible(); }));

    h.click(newProduct);
    ASSERT_EQ(router.currentName(), "/products/add");
    // The add form saves "Un" and closes its page with the new product's id.
    f.addProduct("p9", "Un", 35, 10);
    // Only the id travels back, so the product has to be stored before the pop for its name and
    // price to be found. Çay was never tapped, which is why the total is 35 alone.
    router.pop(QStringLiteral("p9"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("1 ürün seçildi") != nullptr; }));
    EXPECT_NE(h.findText("Un"), nullptr);
    EXPECT_EQ(h.findByObjectName("totalText")->property("text"), "₺35,00");

    // Dismissed: nothing more is added.
    h.click(newProduct);
    // Goes back without handing over an id, unlike the pop above.
    router.back();
    // No change is expected, so there is no condition to wait for; pending work is run before
    // checking that the count is still one.
    h.settle();
    EXPECT_NE(h.findText("1 ürün seçildi"), nullptr);
    EXPECT_EQ(router.currentName(), "/transactions/add");
}

TEST(LedgerRowViewsQml, ACancelledCreditIsGreyWithItsPlusAndTheBadge)
{
    QmlHarness h;
    // The first card has no customer name, which brings out the "Bilinmeyen Müşteri" fallback.
    ASSERT_TRUE(h.load("Column { width: 600\n"
                       "  TransactionCard { width: 600; saleType: \"credit\"; status: "
                       "\"cancelled\"; totalAmount: 50 }\n"
                       "  TransactionCard { width: 600; saleType: \"cash\"; status: \"completed\"; "
                       "totalAmount: 20; customerName: \"Ali\" }\n"
                       "  TransactionTile { width: 600; saleType: \"cash\"; status: \"completed\"; "
                       "totalAmount: 20 } }"));
    // Cancelling does not remove or flip the sign: a credit of 50 still shows its plus beside the
    // badge.
    EXPECT_NE(h.findText("+₺50,00"), nullptr);
    EXPECT_NE(h.findText("İptal"), nullptr);
    EXPECT_NE(h.findText("Bilinmeyen Müşteri"), nullptr);
    EXPECT_NE(h.findText("Nakit Satış"), nullptr);
    // Once from the cash card and once from the tile, so both views must format the amount alike.
    EXPECT_EQ(h.visibleTexts().count("-₺20,00"), 2);
    EXPECT_NE(h.findText("Ödeme"), nullptr);
}
