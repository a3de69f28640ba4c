// The one table of typed amounts in the program's own window (AppRoot, a real encrypted ledger,
// a shop without an account), Turkish and English, typed into every amount field the QML scan
// finds: each field is reached from the shop's home as a user reaches it (its route, then the
// presses that open its sheet or line), every text of the table is typed key by key, a refused
// text shows the money reader's refusal beside the field and a read one shows none, and what a
// save writes (read back from the ledger, or from the screen that shows it) is the table's
// amount ("1.250" is ₺1.250, never ₺1,25). A field the scan finds that no walk here reaches
// fails `MoneyWalkFields`, unless it is named below as walked in the real program signed in to a
// gateway, by a case of the action walk.
//
// When KP_SCREENSHOT_DIR names a folder, a picture of each field with a refused text is saved
// there; run under Xvfb with QT_QPA_PLATFORM=xcb for the real look:
//   KP_SCREENSHOT_DIR=/tmp/money QT_QPA_PLATFORM=xcb DISPLAY=:N
//   build/tests/test_features_money_walk

#include "core/money_input_rules.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/smart_entry/ledger_text_rules.h"
#include "features/smart_entry/smart_reading_provider.h"
#include "support/await_task.h"
#include "support/money_field_cases.h"
#include "support/money_field_scan.h"
#include "support/refusal_place.h"
#include "support/window_walk.h"
#include "ui/snack_bars.h"

#include <QFile>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

using namespace kp;

namespace {

/// A typed amount a walk saves, with the language it is typed in.
struct SavedAmount
{
    const char *language;
    const char *typed;
    double amount;
};

/// Two saves per field: a Turkish grouped amount (once read as ₺1,25) and an English one with
/// grouping and decimals.
constexpr SavedAmount kSavedAmounts[] = { { "tr", "1.250", 1250 }, { "en", "1,234.56", 1234.56 } };

class MoneyWalk;

/// How the window reaches one amount field and what its save writes.
struct FieldWalk
{
    /// The QML file, as the scan names it (relative to app/), and the field's name.
    const char *file;
    const char *field;
    /// From anywhere in the program to the field on show.
    std::function<void(MoneyWalk &)> open;
    /// Presses what saves the amount typed (after `typed` was typed).
    std::function<void(MoneyWalk &)> save;
    /// The amount saved last, as the ledger or the screen that shows it holds it.
    std::function<std::optional<double>(MoneyWalk &)> saved;
    /// The control whose press alone saves what the field holds, where there is one: pressed
    /// with a refused text, it must write nothing.
    const char *saveControl = nullptr;
};

/// An amount field only a signed-in account's business offers, walked in the real program
/// over a gateway by a case of the action walk (its driver's "money" mode) rather than here.
struct WalkedSignedIn
{
    const char *file;
    const char *field;
    /// The action walk's case that types the table into the field and reads what was saved.
    const char *walkCase;
};

const WalkedSignedIn kWalkedSignedIn[] = {
    { "features/field/qml/CashHandoverScreen.qml", "handoverAmount",
        "TheCashHandoverAmountReadsTheMoneyTableAndTheServerKeepsWhatWasSaved" },
};

class MoneyWalk : public test::FixedWindowWalk, public ::testing::WithParamInterface<int>
{
public:
    static const std::vector<FieldWalk> &walks();

protected:
    void SetUp() override
    {
        FixedWindowWalk::SetUp();
        // The reading of a photographed page (a service outside the program) answers the
        // customer's one line of tea.
        StateHolders::instance().setFactory(
            QStringLiteral("SmartReadingProvider"), [](StateHolders &) {
                return new SmartReadingProvider(
                    [](QString, QString, QList<ReadingCatalogueEntry>,
                        OcrProgressCallback) -> QCoro::Task<OcrParseResult> {
                        OcrItem tea;
                        tea.productName = QStringLiteral("Çay");
                        tea.quantity = 1;
                        tea.unitPrice = 100;
                        tea.totalPrice = 100;
                        tea.confidence = 0.9;
                        tea.originalLine = QStringLiteral("Çay 1 x 100");
                        OcrTransaction record;
                        record.customerName = QStringLiteral("Ali Veli");
                        record.items = { tea };
                        co_return OcrParseResult { true, { record }, std::nullopt };
                    });
            });
        // A bigger window than the usual one keeps long sheets' save buttons in view.
        ASSERT_NO_FATAL_FAILURE(openGuestShop(QStringLiteral("Ayşe’nin Bakkalı")));
        seed();
    }
    void TearDown() override
    {
        TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
        FixedWindowWalk::TearDown();
    }

    /// A customer with a debt of ₺100, a product and a supplier, written into the guest shop's
    /// ledger before any of their screens opens.
    void seed()
    {
        const auto businesses = ledgerRows(QStringLiteral("SELECT id FROM businesses LIMIT 1"));
        ASSERT_EQ(businesses.size(), 1);
        const QString business = businesses.first().at(0).toString();
        ledgerRows(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, balance, "
                                  "opening_balance) VALUES ('c1', 'guest-local-user', ?, "
                                  "'Ali Veli', 100, 100)"),
            { business });
        ledgerRows(QStringLiteral("INSERT INTO products (id, user_id, business_id, name, "
                                  "sale_price, purchase_price, stock_quantity, barcode) VALUES "
                                  "('p1', 'guest-local-user', ?, 'Çay', 100, 80, 50, "
                                  "'8690000000017')"),
            { business });
        ledgerRows(QStringLiteral("INSERT INTO suppliers (id, user_id, business_id, name) VALUES "
                                  "('s1', 'guest-local-user', ?, 'Merkez Toptan')"),
            { business });
    }

    /// A name no product of this walk has yet.
    QString nextName() { return QStringLiteral("Ürün %1").arg(++names); }
    /// A barcode the shop's products do not have, a new one each time.
    QString nextUnknownCode()
    {
        static const char *const codes[] = { "2000000000015", "2000000000022", "2000000000039" };
        return QString::fromLatin1(codes[unknownCodes++ % 3]);
    }
    /// The Turkish text in the language in use.
    QString tr(const char *text) const { return translate(QString::fromUtf8(text)); }
    /// Types a code into the register's scan field and presses Enter, as a scanner does.
    void scanIntoRegister(const QString &code)
    {
        ASSERT_TRUE(h->waitFor([&] { return focusIn(QStringLiteral("cash-barcode")); }))
            << visible();
        typeKeys(code);
        QTest::keyClick(h->root()->window(), Qt::Key_Return);
        h->settle();
    }
    /// The full credit form for the customer with one line of the shop's tea.
    void openCreditWithTea()
    {
        ASSERT_NO_FATAL_FAILURE(go("/transactions/add",
            QVariantMap { { QStringLiteral("customerId"), QStringLiteral("c1") } }));
        ASSERT_TRUE(shows(QStringLiteral("Çay"))) << visible();
        h->click(h->findText(QStringLiteral("Çay")));
        ASSERT_TRUE(h->waitFor([&] { return inWindow(QStringLiteral("unitPriceInput")); }))
            << visible();
    }
    /// The shop's stock screen with a new product's name and a quantity typed.
    void openShopStock()
    {
        ASSERT_NO_FATAL_FAILURE(go("/shop-stock"));
        ASSERT_TRUE(h->waitFor([&] { return inWindow(QStringLiteral("purchaseField")); }))
            << visible();
    }
    void addToShopStock()
    {
        ASSERT_NO_FATAL_FAILURE(fill(QStringLiteral("productNameField"), nextName()));
        ASSERT_NO_FATAL_FAILURE(fill(QStringLiteral("quantityField"), QStringLiteral("3")));
        // The other price: a purchase under any sale the table saves, a sale over any purchase.
        for (const auto &[price, other] :
            { std::pair { "purchaseField", "1" }, std::pair { "saleField", "1500000" } }) {
            QQuickItem *input = textInputIn(QString::fromLatin1(price));
            ASSERT_NE(input, nullptr);
            if (input->property("text").toString().isEmpty())
                test::typeMoneyText(*h, input, QString::fromLatin1(other));
        }
        ASSERT_NO_FATAL_FAILURE(clickInWindow(QStringLiteral("addToStock")));
    }

    /// An order of the customer for one piece worth more than any amount the table pays, not
    /// delivered yet; a new one each time.
    QString addOrder()
    {
        const QString id = QStringLiteral("o%1").arg(++orders);
        const QString business = ledgerRows(QStringLiteral("SELECT id FROM businesses LIMIT 1"))
                                     .first()
                                     .at(0)
                                     .toString();
        ledgerRows(QStringLiteral("INSERT INTO orders (id, user_id, business_id, customer_id, "
                                  "order_number, status, total_amount) VALUES (?, "
                                  "'guest-local-user', ?, 'c1', ?, 'ready', 2000000)"),
            { id, business, QStringLiteral("SP-%1").arg(orders) });
        ledgerRows(QStringLiteral("INSERT INTO order_items (id, user_id, business_id, order_id, "
                                  "product_id, product_name, quantity, unit_price, total_amount) "
                                  "VALUES (?, 'guest-local-user', ?, ?, 'p1', 'Çay', 1, 2000000, "
                                  "2000000)"),
            { id + QStringLiteral("-1"), business, id });
        return id;
    }
    /// Answers the payment method question with cash.
    void payInCash()
    {
        ASSERT_TRUE(popupShown(QStringLiteral("paymentMethodPicker"))) << visible();
        settled();
        QQuickItem *cash = h->findText(tr("Nakit"));
        ASSERT_NE(cash, nullptr) << visible();
        h->click(cash);
    }
    /// The photo review of a photographed ledger page with the customer's one line of tea, as
    /// the capture screen opens it once the page was read.
    void openPhotoReview()
    {
        auto *reading = qobject_cast<SmartReadingProvider *>(
            StateHolders::instance().get(QStringLiteral("SmartReadingProvider")));
        ASSERT_NE(reading, nullptr);
        test::awaitTask(reading->readPhoto(QStringLiteral("defter.jpg")));
        ASSERT_EQ(reading->records().size(), 1);
        ASSERT_NO_FATAL_FAILURE(go("/ocr/review"));
        ASSERT_TRUE(h->waitFor([&] { return inWindow(QStringLiteral("linePrice0")) != nullptr; }))
            << visible();
    }
    /// The route opened afresh over the home, its page settled.
    void go(const char *route, const QVariant &argument = {})
    {
        Router::instance().resetTo(QStringLiteral("/home"));
        ASSERT_TRUE(atRoute(QStringLiteral("/home")));
        settled();
        Router::instance().push(QString::fromLatin1(route), argument);
        ASSERT_TRUE(atRoute(QString::fromLatin1(route)));
        settled();
    }
    /// Presses the named control and waits for the named sheet or dialog to be open.
    void openPopup(const char *button, const char *popupName)
    {
        ASSERT_NO_FATAL_FAILURE(clickInWindow(QString::fromLatin1(button)));
        ASSERT_TRUE(popupShown(QString::fromLatin1(popupName))) << popupName << ": " << visible();
        settled();
    }
    int names = 0;
    int orders = 0;
    int unknownCodes = 0;

    std::optional<double> scalar(const char *sql)
    {
        const auto rows = ledgerRows(QString::fromLatin1(sql));
        if (rows.isEmpty() || rows.first().size() == 0 || rows.first().at(0).isNull())
            return std::nullopt;
        return rows.first().at(0).toDouble();
    }

    /// The shown text items that read exactly `text`.
    QList<QQuickItem *> shownTexts(const QString &text) const
    {
        return test::shownTextsReading(h->root()->window()->contentItem(), text);
    }
    bool refusalBeside(QQuickItem *input, const QString &refusal) const
    {
        return test::refusalBeside(input, shownTexts(refusal));
    }
    /// Where the field and each shown refusal lie, for failure messages.
    std::string placesOf(QQuickItem *input, const QString &refusal) const
    {
        return "; " + test::placesOf(input, shownTexts(refusal)).toStdString();
    }
    /// Types every text of the table into the field and judges what shows beside it.
    void typeTheTable(const FieldWalk &walk)
    {
        for (const test::MoneyInputCase &c : test::kMoneyInputCases) {
            TranslationService::instance().setCurrentLanguage(QString::fromLatin1(c.language));
            SCOPED_TRACE(std::string(c.language) + " \"" + c.typed + "\"");
            QQuickItem *input = textInputIn(QString::fromLatin1(walk.field));
            ASSERT_NE(input, nullptr) << visible();
            reveal(input);
            const QString typed = QString::fromUtf8(c.typed);
            test::typeMoneyText(*h, input, typed);
            QString kept = typed;
            kept.remove(QRegularExpression(QStringLiteral("[^0-9,.]")));
            EXPECT_EQ(input->property("text").toString(), kept);
            const QString refusal = moneyInputError(QStringLiteral("5,,5"));
            if (c.amount) {
                EXPECT_TRUE(h->waitFor([&] { return shownTexts(refusal).isEmpty(); }))
                    << "a readable amount is refused";
            } else {
                EXPECT_TRUE(h->waitFor([&] { return refusalBeside(input, refusal); }))
                    << "the refusal shows beside the field" << placesOf(input, refusal);
            }
        }
        shot(QStringLiteral("money_%1_%2_refused_en")
                 .arg(QFileInfo(QString::fromLatin1(walk.file)).completeBaseName(),
                     QString::fromLatin1(walk.field)));
    }
    /// Saves each of the saved amounts through the field and reads what was written.
    void saveTheAmounts(const FieldWalk &walk)
    {
        for (const SavedAmount &s : kSavedAmounts) {
            TranslationService::instance().setCurrentLanguage(QString::fromLatin1(s.language));
            SCOPED_TRACE(std::string("saving ") + s.language + " \"" + s.typed + "\"");
            ASSERT_NO_FATAL_FAILURE(walk.open(*this));
            QQuickItem *input = textInputIn(QString::fromLatin1(walk.field));
            ASSERT_NE(input, nullptr) << visible();
            reveal(input);
            test::typeMoneyText(*h, input, QString::fromUtf8(s.typed));
            ASSERT_NO_FATAL_FAILURE(walk.save(*this));
            std::optional<double> got;
            EXPECT_TRUE(h->waitFor(
                [&] {
                    got = walk.saved(*this);
                    return got && std::abs(*got - s.amount) < 0.001;
                },
                stepMs()))
                << "saved " << (got ? QString::number(*got, 'f', 2).toStdString() : "nothing")
                << " | " << SnackBars::instance().message().toStdString() << " | " << visible();
        }
        if (!walk.saveControl)
            return;
        // A refused text saves nothing, not even the part of it typed before it stopped
        // reading ("1.25" of the English "1.250").
        TranslationService::instance().setCurrentLanguage(QStringLiteral("en"));
        SCOPED_TRACE("saving the refused en \"1.250\"");
        ASSERT_NO_FATAL_FAILURE(walk.open(*this));
        QQuickItem *input = textInputIn(QString::fromLatin1(walk.field));
        ASSERT_NE(input, nullptr) << visible();
        reveal(input);
        test::typeMoneyText(*h, input, QStringLiteral("1.250"));
        ASSERT_NO_FATAL_FAILURE(clickInWindow(QString::fromLatin1(walk.saveControl)));
        h->settle();
        const std::optional<double> after = walk.saved(*this);
        const double last = std::end(kSavedAmounts)[-1].amount;
        EXPECT_TRUE(after && std::abs(*after - last) < 0.001)
            << "a refused text saved "
            << (after ? QString::number(*after, 'f', 2).toStdString() : "nothing");
        // What holds the save back stays on show: the press left the field, which must not
        // put a readable amount back in place of the refused text.
        const QString refusal = moneyInputError(QStringLiteral("5,,5"));
        EXPECT_EQ(input->property("text").toString(), QStringLiteral("1.250"));
        EXPECT_TRUE(h->waitFor([&] { return refusalBeside(input, refusal); }))
            << "the refusal still shows beside the field" << placesOf(input, refusal);
    }
};

std::string walkName(const ::testing::TestParamInfo<int> &info)
{
    const FieldWalk &walk = MoneyWalk::walks().at(size_t(info.param));
    return QFileInfo(QString::fromLatin1(walk.file)).completeBaseName().toStdString() + "_"
        + walk.field;
}

} // namespace

const std::vector<FieldWalk> &MoneyWalk::walks()
{
    static const std::vector<FieldWalk> all {
        { "features/customers/qml/CustomerDetailScreen.qml", "balanceField",
            [](MoneyWalk &w) {
                ASSERT_NO_FATAL_FAILURE(w.go("/customers/detail", QStringLiteral("c1")));
                ASSERT_TRUE(w.shows(QStringLiteral("Ali Veli"))) << w.visible();
                ASSERT_NO_FATAL_FAILURE(w.openPopup("correctBalance", "balanceDialog"));
            },
            [](MoneyWalk &w) { ASSERT_NO_FATAL_FAILURE(w.clickInWindow("balanceSubmit")); },
            [](MoneyWalk &w) { return w.scalar("SELECT balance FROM customers WHERE id = 'c1'"); },
            "balanceSubmit" },
        { "features/ledger/qml/QuickTransactionScreen.qml", "amountField",
            [](MoneyWalk &w) {
                ASSERT_NO_FATAL_FAILURE(w.go("/transactions/quick",
                    QVariantMap { { QStringLiteral("customerId"), QStringLiteral("c1") } }));
                ASSERT_TRUE(w.h->waitFor([&] { return w.inWindow("amountField") != nullptr; }));
            },
            [](MoneyWalk &w) { ASSERT_NO_FATAL_FAILURE(w.clickInWindow("saveDebt")); },
            [](MoneyWalk &w) {
                return w.scalar("SELECT total_amount FROM credits WHERE customer_id = 'c1' "
                                "ORDER BY rowid DESC LIMIT 1");
            },
            "saveDebt" },
        { "features/finance/qml/FinanceExpenseSheet.qml", "expenseAmount",
            [](MoneyWalk &w) {
                ASSERT_NO_FATAL_FAILURE(w.go("/finance"));
                ASSERT_NO_FATAL_FAILURE(w.clickInWindow("tabExpenses"));
                ASSERT_NO_FATAL_FAILURE(w.openPopup("financeAdd", "financeExpenseSheet"));
            },
            [](MoneyWalk &w) { ASSERT_NO_FATAL_FAILURE(w.clickInWindow("saveExpense")); },
            [](MoneyWalk &w) {
                return w.scalar("SELECT amount FROM expenses ORDER BY rowid DESC LIMIT 1");
            },
            "saveExpense" },
        { "features/finance/qml/FinanceIncomeSheet.qml", "incomeAmount",
            [](MoneyWalk &w) {
                ASSERT_NO_FATAL_FAILURE(w.go("/finance"));
                ASSERT_NO_FATAL_FAILURE(w.clickInWindow("tabIncomes"));
                ASSERT_NO_FATAL_FAILURE(w.openPopup("financeAdd", "financeIncomeSheet"));
            },
            [](MoneyWalk &w) { ASSERT_NO_FATAL_FAILURE(w.clickInWindow("saveIncome")); },
            [](MoneyWalk &w) {
                return w.scalar("SELECT amount FROM daily_incomes ORDER BY rowid DESC LIMIT 1");
            },
            "saveIncome" },
        { "features/finance/qml/FinancePaymentSheet.qml", "paymentAmount",
            [](MoneyWalk &w) {
                ASSERT_NO_FATAL_FAILURE(w.go("/finance"));
                ASSERT_NO_FATAL_FAILURE(w.clickInWindow("tabSuppliers"));
                ASSERT_NO_FATAL_FAILURE(w.openPopup("financeAdd", "financePaymentSheet"));
                QQuickItem *box = w.inWindow(QStringLiteral("paymentSupplier"));
                ASSERT_NE(box, nullptr);
                ASSERT_TRUE(w.h->waitFor([&] { return box->property("count").toInt() == 1; }));
                box->setProperty("currentIndex", 0);
            },
            [](MoneyWalk &w) { ASSERT_NO_FATAL_FAILURE(w.clickInWindow("savePayment")); },
            [](MoneyWalk &w) {
                return w.scalar("SELECT amount FROM supplier_payments ORDER BY rowid DESC LIMIT 1");
            },
            "savePayment" },
        { "features/products/qml/ProductFormFields.qml", "productPriceField",
            [](MoneyWalk &w) { ASSERT_NO_FATAL_FAILURE(w.go("/products/add")); },
            [](MoneyWalk &w) {
                ASSERT_NO_FATAL_FAILURE(w.fill(QStringLiteral("productNameField"), w.nextName()));
                ASSERT_NO_FATAL_FAILURE(w.clickInWindow("saveProduct"));
            },
            [](MoneyWalk &w) {
                return w.scalar("SELECT sale_price FROM products ORDER BY rowid DESC LIMIT 1");
            } },
        { "features/products/qml/ProductFormFields.qml", "productPurchasePriceField",
            [](MoneyWalk &w) { ASSERT_NO_FATAL_FAILURE(w.go("/products/edit", "p1")); },
            [](MoneyWalk &w) { ASSERT_NO_FATAL_FAILURE(w.clickInWindow("saveProduct")); },
            [](MoneyWalk &w) {
                return w.scalar("SELECT purchase_price FROM products WHERE id = 'p1'");
            },
            "saveProduct" },
        { "features/products/qml/ProductFormFields.qml", "productDiscountPriceField",
            [](MoneyWalk &w) {
                ASSERT_NO_FATAL_FAILURE(w.go("/products/edit", "p1"));
                // A discount under the sale price.
                QQuickItem *sale = w.textInputIn(QStringLiteral("productPriceField"));
                ASSERT_NE(sale, nullptr);
                test::typeMoneyText(*w.h, sale, QStringLiteral("5000"));
            },
            [](MoneyWalk &w) { ASSERT_NO_FATAL_FAILURE(w.clickInWindow("saveProduct")); },
            [](MoneyWalk &w) {
                return w.scalar("SELECT discount_price FROM products WHERE id = 'p1'");
            },
            "saveProduct" },
        { "features/ledger/qml/ProductLineEditor.qml", "unitPriceInput",
            [](MoneyWalk &w) { ASSERT_NO_FATAL_FAILURE(w.openCreditWithTea()); },
            [](MoneyWalk &w) { ASSERT_NO_FATAL_FAILURE(w.clickInWindow("saveCredit")); },
            [](MoneyWalk &w) {
                return w.scalar("SELECT total_amount FROM credits ORDER BY rowid DESC LIMIT 1");
            },
            "saveCredit" },
        { "features/ledger/qml/AddCreditScreen.qml", "paidNowField",
            [](MoneyWalk &w) {
                ASSERT_NO_FATAL_FAILURE(w.openCreditWithTea());
                // A sale bigger than any amount the table pays now.
                QQuickItem *price = w.textInputIn(QStringLiteral("unitPriceInput"));
                ASSERT_NE(price, nullptr);
                test::typeMoneyText(*w.h, price, QStringLiteral("2000000"));
            },
            [](MoneyWalk &w) { ASSERT_NO_FATAL_FAILURE(w.clickInWindow("saveCredit")); },
            [](MoneyWalk &w) {
                return w.scalar("SELECT total_amount FROM sales WHERE sale_type = 'payment' "
                                "ORDER BY rowid DESC LIMIT 1");
            },
            "saveCredit" },
        { "features/finance/qml/RegisterCheckoutPanel.qml", "cashTendered",
            [](MoneyWalk &w) {
                ASSERT_NO_FATAL_FAILURE(w.go("/cash-register"));
                ASSERT_NO_FATAL_FAILURE(w.scanIntoRegister(QStringLiteral("8690000000017")));
                ASSERT_TRUE(w.h->waitFor([&] {
                    QQuickItem *cart = w.inWindow(QStringLiteral("cartList"));
                    return cart && cart->property("count").toInt() == 1;
                })) << w.visible();
            },
            // Nothing is stored: the change the register shows is what it read.
            [](MoneyWalk &) {},
            [](MoneyWalk &w) -> std::optional<double> {
                QQuickItem *change = w.inWindow(QStringLiteral("changeText"));
                if (!change || !change->isVisible())
                    return std::nullopt;
                const QString text = change->property("text").toString();
                const auto amount = readMoneyInput(text.mid(text.indexOf(u':') + 1));
                if (!amount)
                    return std::nullopt;
                const bool short_ = text.contains(w.tr("Eksik"));
                return 100 + (short_ ? -*amount : *amount);
            } },
        { "features/finance/qml/RegisterNewProductSheet.qml", "newProductPrice",
            [](MoneyWalk &w) {
                ASSERT_NO_FATAL_FAILURE(w.go("/cash-register"));
                ASSERT_NO_FATAL_FAILURE(w.scanIntoRegister(w.nextUnknownCode()));
                ASSERT_TRUE(w.popupShown(QStringLiteral("registerNewProductSheet"))) << w.visible();
                w.settled();
            },
            [](MoneyWalk &w) {
                ASSERT_NO_FATAL_FAILURE(w.fill(QStringLiteral("newProductName"), w.nextName()));
                ASSERT_NO_FATAL_FAILURE(w.fill(QStringLiteral("newProductStock"), "20"));
                ASSERT_NO_FATAL_FAILURE(w.clickInWindow("saveNewProduct"));
            },
            [](MoneyWalk &w) {
                return w.scalar("SELECT sale_price FROM products ORDER BY rowid DESC LIMIT 1");
            } },
        { "features/finance/qml/SupplierEntrySheet.qml", "supplierAmountField",
            [](MoneyWalk &w) {
                ASSERT_NO_FATAL_FAILURE(w.go("/suppliers"));
                ASSERT_TRUE(w.shows(QStringLiteral("Merkez Toptan"))) << w.visible();
                ASSERT_NO_FATAL_FAILURE(w.openPopup("addDebt", "supplierEntrySheet"));
            },
            [](MoneyWalk &w) { ASSERT_NO_FATAL_FAILURE(w.clickInWindow("saveSupplierEntry")); },
            [](MoneyWalk &w) {
                return w.scalar("SELECT amount FROM supplier_payments ORDER BY rowid DESC LIMIT 1");
            },
            "saveSupplierEntry" },
        { "features/ledger/qml/QuickPaymentDialog.qml", "paymentAmount",
            [](MoneyWalk &w) {
                // A debt above every amount the table pays.
                w.ledgerRows(QStringLiteral("UPDATE customers SET balance = 2000000"));
                ASSERT_NO_FATAL_FAILURE(w.go("/customers"));
                ASSERT_TRUE(w.shows(QStringLiteral("Ali Veli"))) << w.visible();
                // The row's quick actions by the keyboard's menu key, as from a long press.
                QQuickItem *list = w.inWindow(QStringLiteral("customerList"));
                ASSERT_NE(list, nullptr);
                list->forceActiveFocus();
                list->setProperty("currentIndex", 0);
                QTest::keyClick(list->window(), Qt::Key_Menu);
                ASSERT_NO_FATAL_FAILURE(w.clickInWindow("actionPayment"));
                ASSERT_TRUE(w.popupShown(QStringLiteral("quickPaymentDialog"))) << w.visible();
                w.settled();
            },
            [](MoneyWalk &w) {
                ASSERT_NO_FATAL_FAILURE(w.clickInWindow("paymentConfirm"));
                ASSERT_NO_FATAL_FAILURE(w.payInCash());
            },
            [](MoneyWalk &w) {
                return w.scalar("SELECT total_amount FROM sales WHERE sale_type = 'payment' "
                                "ORDER BY rowid DESC LIMIT 1");
            } },
        { "features/products/qml/ShopStockScreen.qml", "purchaseField",
            [](MoneyWalk &w) { ASSERT_NO_FATAL_FAILURE(w.openShopStock()); },
            [](MoneyWalk &w) { ASSERT_NO_FATAL_FAILURE(w.addToShopStock()); },
            [](MoneyWalk &w) {
                return w.scalar("SELECT purchase_price FROM products ORDER BY rowid DESC LIMIT 1");
            } },
        { "features/products/qml/ShopStockScreen.qml", "saleField",
            [](MoneyWalk &w) { ASSERT_NO_FATAL_FAILURE(w.openShopStock()); },
            [](MoneyWalk &w) { ASSERT_NO_FATAL_FAILURE(w.addToShopStock()); },
            [](MoneyWalk &w) {
                return w.scalar("SELECT sale_price FROM products ORDER BY rowid DESC LIMIT 1");
            } },
        { "features/products/qml/QuickStockEntryScreen.qml", "linePrice",
            [](MoneyWalk &w) {
                ASSERT_NO_FATAL_FAILURE(w.go("/stock/quick-entry", "p1"));
                ASSERT_TRUE(w.h->waitFor([&] { return w.inWindow("linePrice") != nullptr; }))
                    << w.visible();
            },
            [](MoneyWalk &w) { ASSERT_NO_FATAL_FAILURE(w.clickInWindow("saveEntry")); },
            [](MoneyWalk &w) {
                return w.scalar(
                    "SELECT unit_price FROM stock_movements ORDER BY rowid DESC LIMIT 1");
            },
            "saveEntry" },
        { "features/products/qml/ManualLineSheet.qml", "sheetPrice",
            [](MoneyWalk &w) {
                ASSERT_NO_FATAL_FAILURE(w.go("/stock/quick-entry"));
                ASSERT_NO_FATAL_FAILURE(w.openPopup("openManualSheet", "manualLineSheet"));
                // A line books against the shop's product of that name.
                ASSERT_NO_FATAL_FAILURE(w.fill(QStringLiteral("sheetName"), "Çay"));
            },
            [](MoneyWalk &w) {
                ASSERT_NO_FATAL_FAILURE(w.clickInWindow("addLineButton"));
                ASSERT_TRUE(w.popupClosed(QStringLiteral("manualLineSheet")));
                ASSERT_NO_FATAL_FAILURE(w.clickInWindow("saveEntry"));
            },
            [](MoneyWalk &w) {
                return w.scalar(
                    "SELECT unit_price FROM stock_movements ORDER BY rowid DESC LIMIT 1");
            } },
        { "features/orders/qml/OrderFormScreen.qml", "price0",
            [](MoneyWalk &w) {
                ASSERT_NO_FATAL_FAILURE(w.go("/orders/form",
                    QVariantMap { { QStringLiteral("customerId"), QStringLiteral("c1") } }));
                ASSERT_NO_FATAL_FAILURE(w.fill(QStringLiteral("productName0"), "Kola"));
                ASSERT_NO_FATAL_FAILURE(w.fill(QStringLiteral("quantity0"), "3"));
            },
            [](MoneyWalk &w) { ASSERT_NO_FATAL_FAILURE(w.clickInWindow("saveOrder")); },
            [](MoneyWalk &w) {
                return w.scalar("SELECT unit_price FROM order_items ORDER BY rowid DESC LIMIT 1");
            },
            "saveOrder" },
        { "features/orders/qml/OrderPartialAmountDialog.qml", "partialAmountField",
            [](MoneyWalk &w) {
                const QString order = w.addOrder();
                ASSERT_NO_FATAL_FAILURE(w.go("/orders/deliver",
                    QVariantMap { { QStringLiteral("orderId"), order },
                        { QStringLiteral("dealerName"), QStringLiteral("Ali Veli") } }));
                ASSERT_NO_FATAL_FAILURE(w.openPopup("deliverButton", "deliveryWaySheet"));
                ASSERT_NO_FATAL_FAILURE(w.openPopup("wayPartial", "partialAmountDialog"));
            },
            [](MoneyWalk &w) {
                ASSERT_NO_FATAL_FAILURE(w.clickInWindow("partialOk"));
                ASSERT_NO_FATAL_FAILURE(w.payInCash());
            },
            [](MoneyWalk &w) {
                return w.scalar("SELECT total_amount FROM sales WHERE sale_type = 'payment' "
                                "ORDER BY rowid DESC LIMIT 1");
            } },
        { "features/smart_entry/qml/VoiceCreditReviewScreen.qml", "linePrice0",
            [](MoneyWalk &w) {
                // What the voice screen hands its review once a recording was transcribed.
                const QString said = QStringLiteral("Ali Veli’ye 3 çay yaz");
                ASSERT_NO_FATAL_FAILURE(w.go("/voice-credit/review",
                    QVariantMap { { QStringLiteral("parseResult"),
                                      QVariant::fromValue(parseLedgerTextWithRules(said)) },
                        { QStringLiteral("originalTranscript"), said } }));
                ASSERT_TRUE(w.h->waitFor([&] { return w.inWindow("linePrice0") != nullptr; }))
                    << w.visible();
            },
            [](MoneyWalk &w) {
                if (QQuickItem *choose = w.inWindow(QStringLiteral("panelButton_choose")))
                    w.h->click(choose);
                ASSERT_NO_FATAL_FAILURE(w.clickInWindow("reviewSaveButton"));
            },
            [](MoneyWalk &w) {
                return w.scalar("SELECT unit_price FROM sale_items ORDER BY rowid DESC LIMIT 1");
            } },
        { "features/smart_entry/qml/ReviewRowTile.qml", "linePrice0",
            [](MoneyWalk &w) { ASSERT_NO_FATAL_FAILURE(w.openPhotoReview()); },
            [](MoneyWalk &w) { ASSERT_NO_FATAL_FAILURE(w.clickInWindow("saveRecordButton")); },
            [](MoneyWalk &w) {
                // One piece: the credit sale's total is the line's price.
                return w.scalar("SELECT total_amount FROM sales WHERE sale_type = 'credit' "
                                "ORDER BY rowid DESC LIMIT 1");
            },
            "saveRecordButton" },
        { "features/smart_entry/qml/ReviewAddLineDialog.qml", "addLinePrice",
            [](MoneyWalk &w) {
                ASSERT_NO_FATAL_FAILURE(w.openPhotoReview());
                ASSERT_NO_FATAL_FAILURE(w.openPopup("addLineButton", "reviewAddLineDialog"));
                ASSERT_NO_FATAL_FAILURE(w.fill(QStringLiteral("addLineName"), "Simit"));
            },
            [](MoneyWalk &w) {
                ASSERT_NO_FATAL_FAILURE(w.clickInWindow("addLineConfirm"));
                ASSERT_TRUE(w.popupClosed(QStringLiteral("reviewAddLineDialog")));
                ASSERT_NO_FATAL_FAILURE(w.clickInWindow("saveRecordButton"));
            },
            [](MoneyWalk &w) {
                return w.scalar("SELECT unit_price FROM sale_items WHERE product_name = 'Simit' "
                                "ORDER BY rowid DESC LIMIT 1");
            } },
    };
    return all;
}

TEST_P(MoneyWalk, TheTableReadsInTheFieldAndTheSaveWritesIt)
{
    const FieldWalk &walk = walks().at(size_t(GetParam()));
    SCOPED_TRACE(std::string(walk.file) + " " + walk.field);
    ASSERT_NO_FATAL_FAILURE(walk.open(*this));
    ASSERT_NO_FATAL_FAILURE(typeTheTable(walk));
    ASSERT_NO_FATAL_FAILURE(saveTheAmounts(walk));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, MoneyWalk, ::testing::Range(0, int(MoneyWalk::walks().size())), walkName);

TEST(MoneyWalkFields, EveryAmountFieldTheScanFindsIsWalkedInTheWindow)
{
    QStringList found;
    for (const test::QmlInput &input : test::everyQmlInput())
        if (test::takesAnAmount(input))
            found << input.file + u' ' + input.objectName;
    ASSERT_GE(found.size(), 15) << "the scan reads the app's QML";
    QStringList walked;
    for (const FieldWalk &walk : MoneyWalk::walks())
        walked << QString::fromLatin1(walk.file) + u' ' + QString::fromLatin1(walk.field);
    // A field walked in the real program is walked by a case that exists, in a driver mode
    // that types into that very field.
    const auto source = [](const char *path) {
        QFile file(QStringLiteral(KP_SOURCE_DIR "/tests/action_walk/") + QLatin1String(path));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const QString cases = source("action_walk_test.cpp");
    const QString driver = source("driver/walk_driver.cpp");
    for (const WalkedSignedIn &field : kWalkedSignedIn) {
        EXPECT_TRUE(cases.contains(
            QStringLiteral("TEST_F(SignedInWalk, ") + QLatin1String(field.walkCase) + u')'))
            << field.walkCase;
        EXPECT_TRUE(driver.contains(u'"' + QLatin1String(field.field) + u'"')) << field.field;
        walked << QString::fromLatin1(field.file) + u' ' + QString::fromLatin1(field.field);
    }
    for (const QString &field : std::as_const(found))
        EXPECT_TRUE(walked.contains(field))
            << "no window walk types the table into " << field.toStdString();
    for (const QString &field : std::as_const(walked))
        EXPECT_TRUE(found.contains(field))
            << "a walk names a field the scan does not find: " << field.toStdString();
}
