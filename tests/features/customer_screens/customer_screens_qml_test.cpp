// The customer screens offscreen: what the list shows for fixture customers, the wording by
// mode and role, and the quick payment dialog's buttons and rule.

#include "features/customers/customer_list_screen_state.h"
#include "features/ledger_screens/screen_fixture.h"
#include "support/qml_harness.h"

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;
using kp::test::ScreenFixture;

TEST(CustomerListScreenQml, ShowsTheCustomersTheirBalancesAndTheSummary)
{
    ScreenFixture f;
    f.addCustomer("c1", "Ali Veli", 100);
    f.addCustomer("c2", "Ayşe Kaya", 0);
    QmlHarness h;
    ASSERT_TRUE(h.load("CustomerListScreen { anchors.fill: parent }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Ali Veli") != nullptr; }));
    EXPECT_NE(h.findText("Müşteriler"), nullptr);
    EXPECT_NE(h.findText("TOPLAM ALACAK"), nullptr);
    EXPECT_NE(h.findText("MÜŞTERİ SAYISI"), nullptr);
    EXPECT_NE(h.findText("₺100,00"), nullptr);
    EXPECT_NE(h.findText("BORÇLU"), nullptr);
    EXPECT_NE(h.findText("BAKİYE YOK"), nullptr);
    ASSERT_TRUE(h.waitFor([&] { return h.findText("2") != nullptr; }));
}

TEST(CustomerListScreenQml, WholesaleStaffSeeDealersWithoutTheReceivable)
{
    ScreenFixture f;
    f.session.setWholesale(true);
    f.session.setOwnerOrAdmin(false);
    QmlHarness h;
    ASSERT_TRUE(h.load("CustomerListScreen { anchors.fill: parent }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Henüz müşteri yok") != nullptr; }));
    EXPECT_NE(h.findText("Bayiler"), nullptr);
    EXPECT_NE(h.findText("BAYİ SAYISI"), nullptr);
    EXPECT_EQ(h.findText("TOPLAM ALACAK"), nullptr);
    EXPECT_NE(h.findText("Eklemek için sağ alttaki + butonuna dokunun"), nullptr);
}

TEST(QuickPaymentDialogQml, QuickButtonsFillTheAmountAndTheRuleRefusesTooMuch)
{
    QmlHarness h;
    ASSERT_TRUE(h.load("Item { anchors.fill: parent; property var answer: undefined\n"
                       "  QuickPaymentDialog { id: d; balance: 200; Component.onCompleted: Qt.callLater(open)\n"
                       "    onAnswered: v => parent.answer = v } }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Tamamı (200 ₺)") != nullptr; }));
    EXPECT_NE(h.findText("1/4 (50 ₺)"), nullptr);
    EXPECT_NE(h.findText("Yarısı (100 ₺)"), nullptr);
    EXPECT_NE(h.findText("₺200,00"), nullptr);
    h.click(h.findText("Tamamı (200 ₺)"));
    QQuickItem *field = h.findByObjectName("paymentAmount")->findChild<QQuickItem *>("fieldInput");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("text").toString(), "200,00");
    field->setProperty("text", "300");
    h.click(h.findByObjectName("paymentConfirm"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Borçtan fazla olamaz") != nullptr; }));
    field->setProperty("text", "120,50");
    h.click(h.findByObjectName("paymentConfirm"));
    ASSERT_TRUE(h.waitFor([&] { return h.root()->property("answer").isValid(); }));
    EXPECT_EQ(h.root()->property("answer").toDouble(), 120.5);
}

TEST(CustomerFormScreenQml, ABlankNameShowsTheRequiredMessage)
{
    ScreenFixture f;
    QmlHarness h(QSize(1000, 1400));
    ASSERT_TRUE(h.load("CustomerFormScreen { anchors.fill: parent; embedded: true }"));
    ASSERT_NE(h.findText("Yeni Müşteri"), nullptr);
    EXPECT_NE(h.findText("Ad Soyad"), nullptr);
    h.click(h.findByObjectName("type_corporate"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Kurumsal Bilgiler") != nullptr; }));
    EXPECT_NE(h.findText("Şirket veya yetkili adı"), nullptr);
    h.click(h.findByObjectName("saveCustomer"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Müşteri adı zorunludur") != nullptr; }));
    EXPECT_EQ(f.customerCount(), 0);
}
