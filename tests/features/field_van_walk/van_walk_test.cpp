// A van day end to end, as the program runs: AppRoot with the real start-up, a real encrypted
// ledger in a private folder, no account. The member starts the van day, loads three products
// from the shop's stock by last week's suggestion (a barcode reader adding one more), sells two
// teas on credit to a dealer at the counter from the van, counts in the evening (seven teas
// where eight should be) and closes the day: what the count found goes back to the shop, which
// then has 47 of its 50 teas, and the tea's stock history names the load and the return. The
// van's stock, the shop's stock and the dealer's balance each equal an independent sum of their
// rows. On the way: Escape in the middle of the load sheet writes nothing, a double click
// on "Kaydet" loads once, and a count that is not a number keeps the count sheet open.
//
// When KP_SCREENSHOT_DIR names a folder, a picture of every step is saved there; run under
// Xvfb with QT_QPA_PLATFORM=xcb for the real look:
//   KP_SCREENSHOT_DIR=/tmp/van QT_QPA_PLATFORM=xcb DISPLAY=:N
//   build/tests/test_features_field_van_walk

#include "support/window_walk.h"

#include <QDateTime>

using namespace kp;

namespace {

using test::kStartMs;
using test::kStepMs;

class VanWalk : public test::WindowWalk
{
protected:
    double number(const QString &sql, const QVariantList &args = {})
    {
        const auto rows = ledgerRows(sql, args);
        return rows.isEmpty() ? 0 : rows.first().at(0).toDouble();
    }
    QString textOf(const QString &name)
    {
        QQuickItem *item = shown(name);
        return item ? item->property("text").toString() : QString();
    }
    bool textIs(const QString &name, const QString &text)
    {
        return h->waitFor([&] { return textOf(name) == text; }, kStepMs);
    }
    /// Every shown item of that name, in the order of the visual tree.
    QList<QQuickItem *> allShown(const QString &name)
    {
        QList<QQuickItem *> found;
        QList<QQuickItem *> pending { h->root()->window()->contentItem() };
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            if (item->objectName() == name && item->isVisible())
                found << item;
            pending << item->childItems();
        }
        return found;
    }
    void pressEnter()
    {
        QTest::keyClick(h->root()->window(), Qt::Key_Return);
        h->settle();
    }
};

} // namespace

TEST_P(VanWalk, LoadSellFromTheVanCountAndClose)
{
    ASSERT_NO_FATAL_FAILURE(openGuestShop(QStringLiteral("Yılmaz Toptan")));

    // Three products in the shop, a dealer owing 100, and last week's order of this weekday.
    const auto businesses = ledgerRows(QStringLiteral("SELECT id, user_id FROM businesses"));
    ASSERT_EQ(businesses.size(), 1);
    const QString business = businesses.first().at(0).toString();
    const QString user = businesses.first().at(1).toString();
    struct Product
    {
        const char *id;
        const char *name;
        const char *barcode;
        double price;
        double stock;
    };
    const Product products[] = { { "tea", "Çay Filiz 1 kg", "8690001", 180, 50 },
        { "water", "Su 0,5 L", "8690002", 5, 200 }, { "sugar", "Şeker 5 kg", "8690003", 150, 30 } };
    for (const Product &p : products)
        ledgerRows(QStringLiteral("INSERT INTO products (id, user_id, business_id, name, barcode, "
                                  "sale_price, purchase_price, stock_quantity) VALUES (?, ?, ?, "
                                  "?, ?, ?, 1, ?)"),
            { QString::fromUtf8(p.id), user, business, QString::fromUtf8(p.name),
                QString::fromUtf8(p.barcode), p.price, p.stock });
    ledgerRows(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, balance, "
                              "opening_balance) VALUES ('dealer', ?, ?, 'Kardeşler Market', 100, "
                              "100)"),
        { user, business });
    ledgerRows(QStringLiteral("INSERT INTO orders (id, user_id, business_id, customer_id, "
                              "order_number, status) VALUES ('last', ?, ?, 'dealer', 'SIP-1', "
                              "'delivered')"),
        { user, business });
    const double items[] = { 10, 24, 4 };
    for (int i = 0; i < 3; ++i)
        ledgerRows(QStringLiteral("INSERT INTO order_items (id, user_id, business_id, order_id, "
                                  "product_id, product_name, quantity, unit, unit_price, "
                                  "total_amount) VALUES (?, ?, ?, 'last', ?, ?, ?, 'adet', 1, ?)"),
            { QStringLiteral("item%1").arg(i), user, business, QString::fromUtf8(products[i].id),
                QString::fromUtf8(products[i].name), items[i], items[i] });
    const qint64 lastWeek
        = QDateTime(QDate::currentDate().addDays(-7), QTime(0, 0)).toSecsSinceEpoch();
    ledgerRows(QStringLiteral("INSERT INTO route_visits (id, user_id, business_id, customer_id, "
                              "visit_date, outcome, order_id) VALUES ('v1', ?, ?, 'dealer', ?, "
                              "'visited', 'last')"),
        { user, business, lastWeek });

    // The closed van: the day is started.
    Router::instance().push(QStringLiteral("/orders/van-stock"));
    ASSERT_TRUE(atRoute(QStringLiteral("/orders/van-stock")));
    settled();
    ASSERT_TRUE(shows(QStringLiteral("Araç günü kapalı")));
    shot(QStringLiteral("00_van_closed"));
    clickNamed(QStringLiteral("vanOpenDay"));
    ASSERT_TRUE(textIs(QStringLiteral("vanHeaderLine"), QStringLiteral("Henüz mal yüklenmedi")));
    EXPECT_FALSE(shown(QStringLiteral("vanCloseDay"))->isEnabled());
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM van_days WHERE status = 'open'")), 1);
    shot(QStringLiteral("01_van_open_empty"));

    // The load sheet offers last week's goods; Escape in the middle writes nothing.
    clickNamed(QStringLiteral("vanLoad"));
    ASSERT_TRUE(popupShown(QStringLiteral("vanLoadSheet")));
    ASSERT_TRUE(shows(QStringLiteral("Geçen hafta bu gün")));
    EXPECT_TRUE(textIs(QStringLiteral("vanSuggestionText"),
        QStringLiteral("24 adet Su 0,5 L, 10 adet Çay Filiz 1 kg, 4 adet Şeker 5 kg")));
    shot(QStringLiteral("02_load_suggestion"));
    clickNamed(QStringLiteral("vanApplySuggestion"));
    QTest::keyClick(h->root()->window(), Qt::Key_Escape);
    ASSERT_TRUE(popupClosed(QStringLiteral("vanLoadSheet")));
    settled();
    EXPECT_EQ(Router::instance().currentName(), QStringLiteral("/orders/van-stock"));
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM van_movements")), 0);

    // Again: the suggestion, then the barcode reader types the water's code and Enter. The
    // sheet says where the goods come from and where they go back.
    clickNamed(QStringLiteral("vanLoad"));
    ASSERT_TRUE(popupShown(QStringLiteral("vanLoadSheet")));
    ASSERT_TRUE(shows(QStringLiteral("Yüklenen mal dükkânın stoğundan düşer; gün kapanınca akşam "
                                     "sayımında araçta bulunan mal dükkânın stoğuna geri döner.")));
    clickNamed(QStringLiteral("vanApplySuggestion"));
    // "Barkod" puts the focus on the code field, where the reader types.
    clickNamed(QStringLiteral("vanLoadScan"));
    ASSERT_TRUE(h->waitFor([&] { return focusIn(QStringLiteral("vanLoadBarcode")); }, kStepMs));
    typeKeys(QStringLiteral("8690002"));
    pressEnter();
    ASSERT_TRUE(h->waitFor([&] {
        for (QQuickItem *item : allShown(QStringLiteral("vanLoadQuantity")))
            if (item->property("text").toString() == QStringLiteral("25"))
                return true;
        return false;
    })) << "the read adds one water to the suggested 24";
    shot(QStringLiteral("03_load_rows"));
    // A double click on "Kaydet" loads once.
    QQuickItem *save = shown(QStringLiteral("vanLoadSave"));
    ASSERT_NE(save, nullptr);
    reveal(save);
    h->click(save);
    h->click(save);
    ASSERT_TRUE(popupClosed(QStringLiteral("vanLoadSheet")));
    ASSERT_TRUE(
        textIs(QStringLiteral("vanHeaderLine"), QStringLiteral("Araçta 3 kalem mal var: 39 adet")));
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM van_movements WHERE type = 'load'")), 3);
    // Loaded from the shop: 10 of its 50 teas are on the van.
    EXPECT_DOUBLE_EQ(
        number(QStringLiteral("SELECT stock_quantity FROM products WHERE id = 'tea'")), 40);
    shot(QStringLiteral("04_van_loaded"));

    // At the counter: two teas on credit to the dealer, from the van.
    Router::instance().push(QStringLiteral("/cash-register"));
    ASSERT_TRUE(atRoute(QStringLiteral("/cash-register")));
    settled();
    ASSERT_TRUE(h->waitFor([&] { return shown(QStringLiteral("vanSaleRow")) != nullptr; }))
        << "the counter knows the van day is open";
    EXPECT_TRUE(shown(QStringLiteral("sellFromVan"))->property("checked").toBool());
    ASSERT_TRUE(shows(QStringLiteral("Araç günü açık: satış araç stoğundan düşer")));
    type(input(QStringLiteral("cash-barcode")), QStringLiteral("8690001"));
    pressEnter();
    type(input(QStringLiteral("cash-barcode")), QStringLiteral("8690001"));
    pressEnter();
    ASSERT_TRUE(shows(QStringLiteral("₺360,00")));
    clickNamed(QStringLiteral("modeCredit"));
    clickNamed(QStringLiteral("cash-checkout"));
    ASSERT_TRUE(popupShown(QStringLiteral("customerPickerDialog")));
    ASSERT_TRUE(shows(QStringLiteral("Kardeşler Market")));
    h->click(h->findText(QStringLiteral("Kardeşler Market")));
    ASSERT_TRUE(popupClosed(QStringLiteral("customerPickerDialog")));
    shot(QStringLiteral("05_register_from_van"));
    clickNamed(QStringLiteral("cash-checkout"));
    ASSERT_TRUE(shows(QStringLiteral("Kardeşler Market adına veresiye yazıldı.")));
    shot(QStringLiteral("06_register_sold"));
    Router::instance().back();
    ASSERT_TRUE(atRoute(QStringLiteral("/orders/van-stock")));
    settled();
    ASSERT_TRUE(
        textIs(QStringLiteral("vanHeaderLine"), QStringLiteral("Araçta 3 kalem mal var: 37 adet")));

    // The evening count: a wrong count first, then sugar one short.
    clickNamed(QStringLiteral("vanCloseDay"));
    ASSERT_TRUE(popupShown(QStringLiteral("vanCountSheet")));
    QList<QQuickItem *> fields;
    ASSERT_TRUE(h->waitFor([&] {
        fields = allShown(QStringLiteral("vanCountField"));
        return fields.size() == 3;
    }));
    ASSERT_TRUE(shows(QStringLiteral("Günü kapatınca burada saydığınız mal dükkânın stoğuna geri "
                                     "döner; araçtan yapılan satışlar yalnızca aracın stoğundan "
                                     "düşer.")));
    // Largest remaining first: water 25, tea 8, sugar 4.
    type(fields[2], QStringLiteral("3,,"));
    clickNamed(QStringLiteral("vanCountClose"));
    ASSERT_TRUE(shows(QStringLiteral("Şeker 5 kg: sayım geçersiz")));
    EXPECT_TRUE(popup(QStringLiteral("vanCountSheet"))->property("opened").toBool());
    shot(QStringLiteral("07_count_refused"));
    type(fields[2], QStringLiteral("3"));
    type(fields[0], QStringLiteral("25"));
    // Tea counted by the reader: seven reads into the code field.
    QQuickItem *codeField = shown(QStringLiteral("vanCountBarcode"));
    ASSERT_NE(codeField, nullptr);
    codeField->forceActiveFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(h->waitFor([&] { return codeField->hasActiveFocus(); }));
    for (int i = 0; i < 7; ++i) {
        typeKeys(QStringLiteral("8690001"));
        pressEnter();
    }
    ASSERT_TRUE(h->waitFor([&] { return fields[1]->property("text").toString() == "7"; }));
    shot(QStringLiteral("08_count_typed"));
    clickNamed(QStringLiteral("vanCountClose"));
    ASSERT_TRUE(popupShown(QStringLiteral("vanCloseResult")));
    ASSERT_TRUE(shows(QStringLiteral("Sayım farkı var")));
    ASSERT_TRUE(shows(QStringLiteral("Şeker 5 kg (adet): eksik 1")));
    ASSERT_TRUE(shows(QStringLiteral("Çay Filiz 1 kg (adet): eksik 1")));
    ASSERT_TRUE(shows(QStringLiteral("Dükkânın stoğuna geri döndü: 25 adet Su 0,5 L, 7 adet Çay "
                                     "Filiz 1 kg, 3 adet Şeker 5 kg")))
        << visible();
    shot(QStringLiteral("09_close_result"));
    clickNamed(QStringLiteral("vanCloseResultOk"));
    ASSERT_TRUE(popupClosed(QStringLiteral("vanCloseResult")));
    ASSERT_TRUE(shows(QStringLiteral("Araç günü kapalı")));
    shot(QStringLiteral("10_van_closed_again"));

    // The van: each line's movements summed by hand equal the count.
    const auto vanRows = ledgerRows(QStringLiteral("SELECT product_id, type, quantity, notes FROM "
                                                   "van_movements WHERE deleted_at IS NULL"));
    QHash<QString, double> van;
    for (const db::Row &r : vanRows) {
        const QString type = r.at(1).toString();
        const double q = r.at(2).toDouble();
        const bool minus = r.at(3).toString().contains(QStringLiteral("(eksi)"));
        van[r.at(0).toString()]
            += type == QStringLiteral("load") || type == QStringLiteral("return") ? q
            : type == QStringLiteral("sale")                                      ? -q
            : minus                                                               ? -q
                                                                                  : q;
    }
    EXPECT_DOUBLE_EQ(van.value("tea"), 7);
    EXPECT_DOUBLE_EQ(van.value("water"), 25);
    EXPECT_DOUBLE_EQ(van.value("sugar"), 3);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM van_movements WHERE type = 'sale'")), 1);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM van_days WHERE status = 'closed'")), 1);

    // The shop: its stock equals the start less what was loaded plus what was counted back; the
    // van sale took nothing from it. One load and one return per product, nothing else.
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM stock_movements")), 6);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM stock_movements WHERE reference_type "
                                    "NOT IN ('van_load', 'van_return')")),
        0);
    for (const Product &p : products) {
        const QString id = QString::fromUtf8(p.id);
        const double out = number(QStringLiteral("SELECT COALESCE(SUM(quantity), 0) FROM "
                                                 "stock_movements WHERE product_id = ? AND "
                                                 "movement_type = 'OUT'"),
            { id });
        const double in = number(QStringLiteral("SELECT COALESCE(SUM(quantity), 0) FROM "
                                                "stock_movements WHERE product_id = ? AND "
                                                "movement_type = 'IN'"),
            { id });
        EXPECT_DOUBLE_EQ(
            number(QStringLiteral("SELECT stock_quantity FROM products WHERE id = ?"), { id }),
            p.stock - out + in)
            << p.id;
        EXPECT_DOUBLE_EQ(in, van.value(id)) << p.id;
    }
    EXPECT_DOUBLE_EQ(
        number(QStringLiteral("SELECT stock_quantity FROM products WHERE id = 'tea'")), 47);

    // The tea's stock history names the load and the return.
    Router::instance().push(QStringLiteral("/stock/product-history"), QStringLiteral("tea"));
    ASSERT_TRUE(atRoute(QStringLiteral("/stock/product-history")));
    settled();
    ASSERT_TRUE(shows(QStringLiteral("Araca yüklendi"))) << visible();
    ASSERT_TRUE(shows(QStringLiteral("Araçtan dükkâna döndü"))) << visible();
    shot(QStringLiteral("11_tea_stock_history"));
    Router::instance().push(QStringLiteral("/products/detail"), QStringLiteral("tea"));
    ASSERT_TRUE(atRoute(QStringLiteral("/products/detail")));
    settled();
    ASSERT_TRUE(shows(QStringLiteral("Çay Filiz 1 kg")));
    shot(QStringLiteral("12_tea_in_the_shop"));

    // The dealer: the balance equals the opening plus the credit rows.
    const double credits = number(QStringLiteral(
        "SELECT COALESCE(SUM(total_amount), 0) FROM sales WHERE customer_id = 'dealer' AND "
        "sale_type = 'credit' AND status != 'cancelled' AND deleted_at IS NULL"));
    EXPECT_DOUBLE_EQ(credits, 360);
    EXPECT_DOUBLE_EQ(
        number(QStringLiteral("SELECT balance FROM customers WHERE id = 'dealer'")), 100 + credits);
}

INSTANTIATE_TEST_SUITE_P(Sizes, VanWalk, test::walkSizes(), test::sizeName);
