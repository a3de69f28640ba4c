// A shop's supplier debt end to end, as the program runs: AppRoot with the real start-up, a real
// encrypted ledger in a private folder, no account. Goods arrive on credit from a wholesaler
// (the goods receipt writes the debt), the shop pays part of it on the suppliers screen, and the
// supplier's statement lists both; the ledger holds exactly those rows. Run at the usual window
// size and at the smallest one the program allows.
//
// When KP_SCREENSHOT_DIR names a folder, a picture of every step is saved there; run under
// Xvfb with QT_QPA_PLATFORM=xcb for the real look:
//   KP_SCREENSHOT_DIR=/tmp/suppliers QT_QPA_PLATFORM=xcb DISPLAY=:N
//   build/tests/test_features_finance_suppliers_walk

#include "support/window_walk.h"

using namespace kp;

namespace {

using test::kStartMs;
using test::kStepMs;

class SuppliersWalk : public test::WindowWalk
{
};

} // namespace

TEST_P(SuppliersWalk, GoodsOnCreditThenAPartPaymentThenTheStatement)
{
    ASSERT_NO_FATAL_FAILURE(openGuestShop(QStringLiteral("Ayşe’nin Bakkalı")));

    // A product on the shelf, then the goods receipt for it, from a wholesaler, on credit.
    const auto businesses = ledgerRows(QStringLiteral("SELECT id FROM businesses LIMIT 1"));
    ASSERT_EQ(businesses.size(), 1);
    const QString business = businesses.first().at(0).toString();
    ASSERT_FALSE(business.isEmpty());
    ledgerRows(QStringLiteral("INSERT INTO products (id, user_id, business_id, name, sale_price, "
                              "purchase_price, stock_quantity) VALUES ('tea', 'guest-local-user', "
                              "?, 'Çay Filiz 1 kg', 180, 150, 4)"),
        { business });
    Router::instance().push(QStringLiteral("/stock/quick-entry"), QStringLiteral("tea"));
    ASSERT_TRUE(atRoute(QStringLiteral("/stock/quick-entry")));
    settled();
    ASSERT_TRUE(
        h->waitFor([&] { return shown(QStringLiteral("lineQuantity")) != nullptr; }, kStepMs));
    shot(QStringLiteral("00_receipt_opened"));
    type(shown(QStringLiteral("lineQuantity")), QStringLiteral("10"));
    type(shown(QStringLiteral("linePrice")), QStringLiteral("142,50"));
    type(input(QStringLiteral("newSupplierField")), QStringLiteral("Merkez Toptan Gıda"));
    ASSERT_TRUE(h->waitFor([&] { return shown(QStringLiteral("debtCheck")) != nullptr; }, kStepMs));
    clickNamed(QStringLiteral("debtCheck"));
    ASSERT_TRUE(h->waitFor(
        [&] { return shown(QStringLiteral("debtCheck"))->property("checked").toBool(); }));
    shot(QStringLiteral("01_goods_receipt_on_credit"));
    clickNamed(QStringLiteral("saveEntry"));
    ASSERT_TRUE(popupShown(QStringLiteral("stockEntryResultSheet")));
    shot(QStringLiteral("02_receipt_booked"));
    clickNamed(QStringLiteral("resultSupplier"));
    ASSERT_TRUE(atRoute(QStringLiteral("/suppliers")));
    settled();

    // The supplier's card and the total: ₺1.425,00 owed.
    ASSERT_TRUE(shows(QStringLiteral("Merkez Toptan Gıda")));
    ASSERT_TRUE(h->waitFor([&] {
        QQuickItem *amount = shown(QStringLiteral("supplierTotalAmount"));
        return amount && amount->property("text").toString() == QStringLiteral("₺1.425,00");
    })) << "the goods receipt's debt is on the suppliers screen";
    EXPECT_TRUE(shows(QStringLiteral("Toplam mal: ₺1.425,00  ·  Ödenen: ₺0,00")));
    shot(QStringLiteral("03_suppliers_debt"));

    // A part payment; a wrong amount first.
    clickNamed(QStringLiteral("addPayment"));
    ASSERT_TRUE(popupShown(QStringLiteral("supplierEntrySheet")));
    type(input(QStringLiteral("supplierAmountField")), QStringLiteral("0"));
    clickNamed(QStringLiteral("saveSupplierEntry"));
    ASSERT_TRUE(shows(QStringLiteral("Bir tutar yazın")));
    shot(QStringLiteral("04_payment_refused"));
    type(input(QStringLiteral("supplierAmountField")), QStringLiteral("425"));
    type(input(QStringLiteral("supplierEntryNote")), QStringLiteral("elden nakit"));
    shot(QStringLiteral("05_payment_typed"));
    clickNamed(QStringLiteral("saveSupplierEntry"));
    ASSERT_TRUE(shows(QStringLiteral("Borçtan düşüldü")));
    ASSERT_TRUE(popupClosed(QStringLiteral("supplierEntrySheet")));
    ASSERT_TRUE(h->waitFor([&] {
        QQuickItem *amount = shown(QStringLiteral("supplierTotalAmount"));
        return amount && amount->property("text").toString() == QStringLiteral("₺1.000,00");
    }));
    EXPECT_TRUE(shows(QStringLiteral("Toplam mal: ₺1.425,00  ·  Ödenen: ₺425,00")));
    shot(QStringLiteral("06_after_part_payment"));

    // The statement: the payment, then the debt.
    clickNamed(QStringLiteral("showStatement"));
    ASSERT_TRUE(popupShown(QStringLiteral("supplierStatementSheet")));
    ASSERT_TRUE(shows(QStringLiteral("Merkez Toptan Gıda — hesap dökümü")));
    ASSERT_TRUE(h->waitFor([&] { return shown(QStringLiteral("statementRow1")) != nullptr; }));
    EXPECT_TRUE(shows(QStringLiteral("-₺425,00")));
    EXPECT_TRUE(shows(QStringLiteral("+₺1.425,00")));
    shot(QStringLiteral("07_statement"));

    // Escape closes the statement and leaves the screen as it was.
    QTest::keyClick(h->root()->window(), Qt::Key_Escape);
    ASSERT_TRUE(popupClosed(QStringLiteral("supplierStatementSheet")));
    EXPECT_EQ(Router::instance().currentName(), QStringLiteral("/suppliers"));

    const auto entries = ledgerRows(
        QStringLiteral("SELECT entry_type, amount, needs_sync, notes FROM supplier_payments "
                       "WHERE deleted_at IS NULL ORDER BY entry_type"));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].value("entry_type").toString(), QStringLiteral("debt"));
    EXPECT_DOUBLE_EQ(entries[0].value("amount").toDouble(), 1425);
    EXPECT_EQ(entries[1].value("entry_type").toString(), QStringLiteral("payment"));
    EXPECT_DOUBLE_EQ(entries[1].value("amount").toDouble(), 425);
    EXPECT_EQ(entries[1].value("notes").toString(), QStringLiteral("elden nakit"));
    for (const auto &e : entries)
        EXPECT_EQ(e.value("needs_sync").toInt(), 0) << "the account-less shop's rows stay here";
    EXPECT_EQ(
        ledgerRows(QStringLiteral("SELECT COUNT(*) FROM suppliers")).first().at(0).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SuppliersWalk, test::walkSizes(), test::sizeName);
