// The credit ledger end to end, as the program runs: AppRoot with the real start-up, a real
// encrypted ledger in a private folder, no account. The user starts without an account, adds a
// customer, writes a credit of 150, takes a payment of 50 and sees a balance of ₺100,00 in the
// customer list; the ledger holds exactly those rows.
//
// When KP_SCREENSHOT_DIR names a folder, a picture of every step is saved there; run under
// Xvfb with QT_QPA_PLATFORM=xcb for the real look:
//   KP_SCREENSHOT_DIR=/tmp/walk QT_QPA_PLATFORM=xcb DISPLAY=:N
//   build/tests/test_features_ledger_walk

#include "support/window_walk.h"

#include <functional>

using namespace kp;

namespace {

using test::kStartMs;
using test::kStepMs;

class LedgerWalk : public test::FixedWindowWalk
{
protected:
    void clickText(const QString &text)
    {
        QQuickItem *item = h->findText(text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        inView(item);
        h->click(item);
    }
    /// The text field of the prompt that asks a shop still named after the product for its
    /// name; null while the prompt is not shown.
    QQuickItem *shopNameField()
    {
        QQuickItem *question = h->findText(QStringLiteral("Dükkânınızın adı ne?"));
        if (!question)
            return nullptr;
        QList<QQuickItem *> pending { question->parentItem() };
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            if (item->inherits("QQuickTextField"))
                return item;
            pending << item->childItems();
        }
        return nullptr;
    }

    /// The shop-name prompt has closed (it stays declared on the home screen).
    bool shopNamed()
    {
        return h->waitFor(
            [&] {
                QObject *prompt = popup(QStringLiteral("businessNamePrompt"));
                return prompt && !prompt->property("visible").toBool();
            },
            kStepMs);
    }

    // ---- the keyboard ----
    QQuickItem *focused() const { return h->root()->window()->activeFocusItem(); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(h->root()->window(), key, modifiers);
        h->settle();
    }
    bool focusOnText(const QString &text) const
    {
        return focused() && focused()->property("text").toString() == text;
    }
    /// Presses Tab (or Shift+Tab) until the predicate holds; false when it never does.
    bool tabUntil(const std::function<bool()> &there, bool backwards = false)
    {
        for (int i = 0; i < 40; ++i) {
            if (there())
                return true;
            press(backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                backwards ? Qt::ShiftModifier : Qt::NoModifier);
        }
        return there();
    }

    /// The sheet has slid out and is gone.
    bool popupGone(const QString &objectName)
    {
        return h->waitFor([&] { return popup(objectName) == nullptr; }, kStepMs);
    }
    /// The unsaved-changes question is on screen (it is parented to the window, so it is
    /// found by its button).
    bool questionShown()
    {
        return h->waitFor(
            [&] {
                QQuickItem *accept = h->findByObjectName(QStringLiteral("confirmAccept"));
                return accept && accept->isVisible()
                    && h->findText(QStringLiteral("Değişiklikler Kaydedilmedi")) != nullptr;
            },
            kStepMs);
    }
    bool questionGone()
    {
        return h->waitFor(
            [&] {
                QQuickItem *accept = h->findByObjectName(QStringLiteral("confirmAccept"));
                return !accept || !accept->isVisible();
            },
            kStepMs);
    }
};

} // namespace

TEST_F(LedgerWalk, WithoutAnAccountACustomerTakesCreditAndPaysPartOfIt)
{
    ASSERT_TRUE(h->load(QStringLiteral("AppRoot { anchors.fill: parent }")))
        << h->errors().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("Hemen Başla"), kStartMs));
    settled();
    shot(QStringLiteral("01_welcome"));

    // Without an account: the guest shop is asked for its own name, then what its home should
    // show, and opens on the home page with its ledger links.
    clickNamed(QStringLiteral("startButton"));
    ASSERT_TRUE(shows(QStringLiteral("Dükkânınızın adı ne?")));
    ASSERT_TRUE(h->waitFor([&] { return focusIn(QStringLiteral("shopNameField")); }, kStepMs));
    typeKeys(QStringLiteral("Ayşe’nin Bakkalı"));
    shot(QStringLiteral("01b_shop_details"));
    clickNamed(QStringLiteral("shopSaveButton"));
    ASSERT_TRUE(atRoute(QStringLiteral("/settings/home-features")));
    settled();
    clickNamed(QStringLiteral("preset_all"));
    shot(QStringLiteral("01c_usage_focus"));
    clickNamed(QStringLiteral("presetSaveButton"));
    ASSERT_TRUE(atRoute(QStringLiteral("/home")));
    EXPECT_EQ(Router::instance().depth(), 1) << "Back cannot return to the welcome screen";
    // The shop got its name on the way in: the home does not ask for it again.
    ASSERT_TRUE(shows(QStringLiteral("Defter")));
    settled();
    h->settle();
    EXPECT_EQ(shopNameField(), nullptr);
    shot(QStringLiteral("02_home"));

    // The ledger tab holds the customer list.
    clickText(QStringLiteral("Defter"));
    ASSERT_TRUE(shows(QStringLiteral("Henüz müşteri yok")));
    EXPECT_TRUE(shows(QStringLiteral("TOPLAM ALACAK"))) << "the account-less user owns the books";
    settled();
    shot(QStringLiteral("03_customers_empty"));

    // A customer.
    clickNamed(QStringLiteral("addCustomerButton"));
    ASSERT_TRUE(atRoute(QStringLiteral("/customers/add")));
    settled();
    QQuickItem *name = h->findByObjectName(QStringLiteral("nameField"));
    ASSERT_NE(name, nullptr);
    type(name->property("input").value<QQuickItem *>(), QStringLiteral("Ayşe Yılmaz"));
    shot(QStringLiteral("04_customer_form"));
    clickNamed(QStringLiteral("saveCustomer"));
    ASSERT_TRUE(shows(QStringLiteral("Müşteri eklendi")));
    shot(QStringLiteral("05_customer_added"));

    // "Veresiye Yaz": without products the full form hands over to the quick entry, with the
    // new customer chosen.
    clickText(QStringLiteral("Veresiye Yaz"));
    ASSERT_TRUE(atRoute(QStringLiteral("/transactions/quick")));
    ASSERT_TRUE(shows(QStringLiteral("Ayşe Yılmaz")));
    settled();

    QQuickItem *amount = h->findByObjectName(QStringLiteral("amountField"));
    type(amount, QStringLiteral("150"));
    shot(QStringLiteral("06_quick_entry_150"));
    clickNamed(QStringLiteral("saveDebt"));
    ASSERT_TRUE(shows(QStringLiteral("₺150,00 borç yazıldı — Ayşe Yılmaz: toplam borç ₺150,00")));
    shot(QStringLiteral("07_credit_written"));

    type(amount, QStringLiteral("50"));
    clickNamed(QStringLiteral("savePayment"));
    ASSERT_TRUE(shows(QStringLiteral("Nakit")));
    h->settle(); // the sheet slides in
    shot(QStringLiteral("08_payment_method"));
    clickText(QStringLiteral("Nakit"));
    ASSERT_TRUE(
        shows(QStringLiteral("Nakit · ₺50,00 ödeme alındı — Ayşe Yılmaz: kalan borç ₺100,00")));
    shot(QStringLiteral("09_payment_taken"));

    // Back in the list of the home's ledger tab: the balance and the receivable total follow
    // the ledger.
    Router::instance().back();
    ASSERT_TRUE(atRoute(QStringLiteral("/home")));
    ASSERT_TRUE(h->waitFor([&] {
        QQuickItem *tile = h->findByObjectName(QStringLiteral("tileAmount"));
        return tile && tile->property("text").toString() == QStringLiteral("₺100,00");
    }));
    EXPECT_TRUE(shows(QStringLiteral("Ayşe Yılmaz")));
    QQuickItem *receivable = h->findByObjectName(QStringLiteral("receivableCard"));
    ASSERT_NE(receivable, nullptr);
    EXPECT_TRUE(h->waitFor([&] {
        QQuickItem *value = receivable->findChild<QQuickItem *>(QStringLiteral("summaryValue"));
        return value && value->property("text").toString() == QStringLiteral("₺100,00");
    }));
    settled();
    shot(QStringLiteral("10_customers_balance"));

    // The ledger holds one credit and one payment of the account-less user, and the balance.
    const auto sales = ledgerRows(QStringLiteral(
        "SELECT sale_type, total_amount, user_id, needs_sync FROM sales WHERE deleted_at IS NULL "
        "ORDER BY sale_type"));
    ASSERT_EQ(sales.size(), 2);
    EXPECT_EQ(sales[0].value("sale_type").toString(), QStringLiteral("credit"));
    EXPECT_DOUBLE_EQ(sales[0].value("total_amount").toDouble(), 150.0);
    EXPECT_EQ(sales[1].value("sale_type").toString(), QStringLiteral("payment"));
    EXPECT_DOUBLE_EQ(sales[1].value("total_amount").toDouble(), 50.0);
    for (const auto &sale : sales) {
        EXPECT_EQ(sale.value("user_id").toString(), QStringLiteral("guest-local-user"));
        EXPECT_EQ(sale.value("needs_sync").toInt(), 0) << "guest sales stay on this computer";
    }
    const auto customers
        = ledgerRows(QStringLiteral("SELECT name, balance, user_id FROM customers"));
    ASSERT_EQ(customers.size(), 1);
    EXPECT_EQ(customers[0].value("name").toString(), QStringLiteral("Ayşe Yılmaz"));
    EXPECT_DOUBLE_EQ(customers[0].value("balance").toDouble(), 100.0);
    EXPECT_EQ(customers[0].value("user_id").toString(), QStringLiteral("guest-local-user"));
}

// The same ledger from the keyboard alone: Tab, Shift+Tab, Enter, Escape and the arrows (the
// welcome and home pages, which are not ledger screens, are pressed with Space), and letters
// and digits typed into fields. Escape over a typed amount asks before leaving.
TEST_F(LedgerWalk, FromTheKeyboardACreditAndACardPaymentReachTheLedger)
{
    ASSERT_TRUE(h->load(QStringLiteral("AppRoot { anchors.fill: parent }")))
        << h->errors().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("Hemen Başla"), kStartMs));
    settled();
    ASSERT_TRUE(tabUntil([&] { return focusIn(QStringLiteral("startButton")); }));
    press(Qt::Key_Space);
    // The shop's name goes straight into the field that holds the keyboard; Enter goes on.
    ASSERT_TRUE(shows(QStringLiteral("Dükkânınızın adı ne?")));
    ASSERT_TRUE(h->waitFor([&] { return focusIn(QStringLiteral("shopNameField")); }, kStepMs));
    typeKeys(QStringLiteral("Yıldız Market"));
    press(Qt::Key_Return);
    ASSERT_TRUE(atRoute(QStringLiteral("/settings/home-features")));
    settled();
    ASSERT_TRUE(tabUntil([&] { return focusIn(QStringLiteral("preset_salesAndStock")); }));
    press(Qt::Key_Space);
    ASSERT_TRUE(tabUntil([&] { return focusIn(QStringLiteral("presetSaveButton")); }));
    press(Qt::Key_Return);
    ASSERT_TRUE(atRoute(QStringLiteral("/home")));
    // A guest shop still named after the product is asked for its real name (the ledger of
    // this program may already hold the named shop of an earlier walk); Enter saves it.
    ASSERT_TRUE(h->waitFor(
        [&] { return h->findByObjectName(QStringLiteral("railNewEntryButton")) != nullptr; }));
    settled();
    h->settle();
    if (shopNameField()) {
        ASSERT_TRUE(tabUntil([&] { return focused() == shopNameField(); }));
        typeKeys(QStringLiteral("Demir Market"));
        press(Qt::Key_Return);
        ASSERT_TRUE(shopNamed());
    }
    // The rail's new-record button ("Veresiye" in a shop) opens the quick entry.
    ASSERT_TRUE(tabUntil([&] { return focusIn(QStringLiteral("railNewEntryButton")); }));
    press(Qt::Key_Space);
    ASSERT_TRUE(atRoute(QStringLiteral("/transactions/quick")));
    settled();

    // Quick entry starts at the amount; the customer card is one step back. Enter opens the
    // picker, a typed new name and Enter make the customer and come back to the amount.
    ASSERT_TRUE(h->waitFor([&] { return focusIn(QStringLiteral("amountField")); }, kStepMs))
        << "the focus is on " << (focused() ? focused()->metaObject()->className() : "nothing");
    ASSERT_TRUE(tabUntil([&] { return focusIn(QStringLiteral("customerCard")); }, true));
    press(Qt::Key_Return);
    ASSERT_TRUE(popupShown(QStringLiteral("quickCustomerPickerSheet")));
    typeKeys(QStringLiteral("Mehmet Demir"));
    shot(QStringLiteral("k0_customer_picker"));
    ASSERT_TRUE(h->waitFor(
        [&] {
            QQuickItem *offer = h->findByObjectName(QStringLiteral("offerNewName"));
            return offer && offer->isVisible();
        },
        kStepMs));
    press(Qt::Key_Return);
    ASSERT_TRUE(shows(QStringLiteral("Mevcut borç: ₺0,00")));
    ASSERT_TRUE(popupGone(QStringLiteral("quickCustomerPickerSheet")));
    ASSERT_TRUE(h->waitFor([&] { return focusIn(QStringLiteral("amountField")); }, kStepMs));

    // Escape over a typed amount asks; staying keeps the amount and the page.
    typeKeys(QStringLiteral("150"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(questionShown());
    shot(QStringLiteral("k1_leave_question"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(questionGone());
    EXPECT_EQ(Router::instance().currentName(), QStringLiteral("/transactions/quick"));
    QQuickItem *amount = h->findByObjectName(QStringLiteral("amountField"));
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->property("text").toString(), QStringLiteral("150"));

    // Enter in the amount moves to "Borç yazdım"; Enter writes the debt.
    amount->forceActiveFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    ASSERT_TRUE(h->waitFor([&] { return focusIn(QStringLiteral("saveDebt")); }, kStepMs));
    press(Qt::Key_Return);
    ASSERT_TRUE(shows(QStringLiteral("₺150,00 borç yazıldı — Mehmet Demir: toplam borç ₺150,00")));
    shot(QStringLiteral("k2_credit_written"));

    // The payment: 50, Enter, Tab to "Ödeme aldım", Enter; the arrow picks the card.
    ASSERT_TRUE(h->waitFor([&] { return focusIn(QStringLiteral("amountField")); }, kStepMs));
    typeKeys(QStringLiteral("50"));
    press(Qt::Key_Return);
    ASSERT_TRUE(h->waitFor([&] { return focusIn(QStringLiteral("saveDebt")); }, kStepMs));
    press(Qt::Key_Tab);
    ASSERT_TRUE(focusIn(QStringLiteral("savePayment")));
    press(Qt::Key_Return);
    ASSERT_TRUE(popupShown(QStringLiteral("paymentMethodPicker")));
    h->settle(); // the sheet slides in
    shot(QStringLiteral("k3_payment_method"));
    press(Qt::Key_Down);
    ASSERT_TRUE(h->waitFor([&] {
        return focused() && focused()->property("title") == QStringLiteral("Kredi kartı");
    }));
    press(Qt::Key_Return);
    ASSERT_TRUE(shows(
        QStringLiteral("Kredi kartı · ₺50,00 ödeme alındı — Mehmet Demir: kalan borç ₺100,00")));
    shot(QStringLiteral("k4_payment_taken"));

    // A typed amount again, Escape, and this time "Çık" (Tab to it, Enter) leaves.
    ASSERT_TRUE(popupGone(QStringLiteral("paymentMethodPicker")));
    ASSERT_TRUE(h->waitFor([&] { return focusIn(QStringLiteral("amountField")); }, kStepMs));
    typeKeys(QStringLiteral("5"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(questionShown());
    ASSERT_TRUE(tabUntil([&] { return focusIn(QStringLiteral("confirmAccept")); }));
    press(Qt::Key_Return);
    ASSERT_TRUE(atRoute(QStringLiteral("/home")));

    // The ledger holds the credit and the card payment of the new customer, and the balance.
    const auto customers = ledgerRows(
        QStringLiteral("SELECT id, balance FROM customers WHERE name = 'Mehmet Demir'"));
    ASSERT_EQ(customers.size(), 1);
    EXPECT_DOUBLE_EQ(customers[0].value("balance").toDouble(), 100.0);
    const QString customerId = customers[0].value("id").toString();
    const auto sales = ledgerRows(
        QStringLiteral("SELECT sale_type, total_amount, payment_method, customer_id FROM sales "
                       "WHERE deleted_at IS NULL ORDER BY sale_type"));
    QVector<db::Row> own;
    for (const auto &sale : sales)
        if (sale.value("customer_id").toString() == customerId)
            own.append(sale);
    ASSERT_EQ(own.size(), 2);
    EXPECT_EQ(own[0].value("sale_type").toString(), QStringLiteral("credit"));
    EXPECT_DOUBLE_EQ(own[0].value("total_amount").toDouble(), 150.0);
    EXPECT_EQ(own[1].value("sale_type").toString(), QStringLiteral("payment"));
    EXPECT_DOUBLE_EQ(own[1].value("total_amount").toDouble(), 50.0);
    EXPECT_EQ(own[1].value("payment_method").toString(), QStringLiteral("card"));
}

// A customer's statement from the customer page, as the program runs: "Döküm", the options
// sheet, "PDF Oluştur", and the statement's pages shown over the page; Escape closes them
// back onto the customer. Without a backend the balance link says why there is none.
TEST_F(LedgerWalk, ACustomersStatementOpensOverTheCustomerPage)
{
    ASSERT_NO_FATAL_FAILURE(openGuestShop(QStringLiteral("Ayşe’nin Bakkalı")));
    ASSERT_TRUE(shows(QStringLiteral("Defter")));
    clickText(QStringLiteral("Defter"));
    ASSERT_TRUE(shows(QStringLiteral("Henüz müşteri yok")));
    settled();
    clickNamed(QStringLiteral("addCustomerButton"));
    ASSERT_TRUE(atRoute(QStringLiteral("/customers/add")));
    settled();
    QQuickItem *name = h->findByObjectName(QStringLiteral("nameField"));
    ASSERT_NE(name, nullptr);
    type(name->property("input").value<QQuickItem *>(), QStringLiteral("Ayşe Yılmaz"));
    clickNamed(QStringLiteral("saveCustomer"));
    ASSERT_TRUE(shows(QStringLiteral("Müşteri eklendi")));
    clickText(QStringLiteral("Veresiye Yaz"));
    ASSERT_TRUE(atRoute(QStringLiteral("/transactions/quick")));
    settled();
    QQuickItem *amount = h->findByObjectName(QStringLiteral("amountField"));
    type(amount, QStringLiteral("150"));
    clickNamed(QStringLiteral("saveDebt"));
    ASSERT_TRUE(shows(QStringLiteral("₺150,00 borç yazıldı — Ayşe Yılmaz: toplam borç ₺150,00")));
    const auto customers = ledgerRows(QStringLiteral("SELECT id FROM customers"));
    ASSERT_EQ(customers.size(), 1);
    const QString customerId = customers[0].value(QStringLiteral("id")).toString();
    Router::instance().push(QStringLiteral("/customers/detail"), customerId);
    ASSERT_TRUE(atRoute(QStringLiteral("/customers/detail")));
    ASSERT_TRUE(shows(QStringLiteral("Müşteri Borcu")));
    settled();

    // Without a backend the balance link says why there is none.
    clickNamed(QStringLiteral("statementTile"));
    ASSERT_TRUE(popupShown(QStringLiteral("statementSheet")));
    clickText(QStringLiteral("Bakiye bağlantısı gönder"));
    EXPECT_TRUE(shows(QStringLiteral(
        "Bakiye bağlantısı için sunucu gerekir; bu kurulumda sunucu tanımlı değil. WhatsApp ile "
        "bakiye bildirebilirsiniz.")));
    shot(QStringLiteral("statement_01_no_link"));

    clickNamed(QStringLiteral("statementTile"));
    ASSERT_TRUE(popupShown(QStringLiteral("statementSheet")));
    clickText(QStringLiteral("PDF döküm gönder"));
    ASSERT_TRUE(popupShown(QStringLiteral("statementOptionsSheet")));
    clickNamed(QStringLiteral("periodMonth"));
    shot(QStringLiteral("statement_02_options"));
    clickNamed(QStringLiteral("createStatement"));
    ASSERT_TRUE(h->waitFor(
        [&] {
            QQuickItem *pages = h->findByObjectName(QStringLiteral("statementPages"));
            return pages && pages->isVisible();
        },
        kStepMs));
    EXPECT_TRUE(h->waitFor([&] {
        QQuickItem *title = h->findByObjectName(QStringLiteral("statementTitle"));
        return title && title->property("text").toString() == QStringLiteral("Ayşe Yılmaz");
    }));
    EXPECT_TRUE(shows(QStringLiteral("1 sayfa")));
    EXPECT_TRUE(shows(QStringLiteral("Masaüstüne kaydet")));
    settled();
    shot(QStringLiteral("statement_03_preview"));
    h->root()->window()->resize(800, 600);
    h->settle();
    shot(QStringLiteral("statement_04_preview_small"));
    EXPECT_TRUE(h->errors().isEmpty()) << h->errors().toStdString();

    press(Qt::Key_Escape);
    EXPECT_TRUE(h->waitFor(
        [&] {
            QQuickItem *preview = h->findByObjectName(QStringLiteral("statementLoader"));
            return preview && !preview->property("active").toBool();
        },
        kStepMs));
    EXPECT_EQ(Router::instance().currentName(), QStringLiteral("/customers/detail"));
}
