// Pictures of every customer and ledger screen with fixture data, for a person to look at.
// They are taken only when KP_SCREENSHOT_DIR names a folder; run the program under Xvfb with
// QT_QPA_PLATFORM=xcb for the real look:
//   KP_SCREENSHOT_DIR=/tmp/shots QT_QPA_PLATFORM=xcb DISPLAY=:N
//   build/tests/test_features_ledger_screens
//       --gtest_filter='Screenshots.*'

#include "core/state_holders.h"
#include "features/business/team_service.h"
#include "features/ledger/add_credit_form.h"
#include "features/ledger/repository_ledger_postings.h"
#include "features/ledger/transaction_repository.h"
#include "features/ledger_screens/screen_fixture.h"
#include "features/products/product_list_screen_state.h"
#include "features/products/product_provider.h"
#include "support/qml_harness.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;
using kp::test::ScreenFixture;

namespace {

// Reads the environment on each call. An unset variable and one set to nothing both give an empty
// string, which SetUp takes as "take no pictures".
QString shotDir()
{
    return qEnvironmentVariable("KP_SCREENSHOT_DIR");
}

// Each test gets its own ledger from f, loads a screen in a QmlHarness, drives it to the state
// worth seeing and passes it to save. The assertions mostly wait for that state, so that a picture
// is not taken of a half-loaded screen; how it looks is left to the person viewing it.
class Screenshots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here also skips the test body. The fixture member has been built by then, so
        // its set-up and tear-down run even when no pictures are taken.
        if (shotDir().isEmpty())
            GTEST_SKIP() << "KP_SCREENSHOT_DIR not set";
        // QImage::save does not create folders, so the whole path is made first; an existing
        // folder is left as it is.
        QDir().mkpath(shotDir());
        // The rows cover the cases a list has to draw: a debt, a zero balance, a negative balance
        // and one with a fraction, plus Turkish letters. The tests find rows by these names, and
        // the stock of p1 is checked by number at the end of the product test.
        f.addCustomer("c1", "Ali Veli", 250, QStringLiteral("0532 111 22 33"));
        f.addCustomer("c2", "Ayşe Kaya", 0);
        f.addCustomer("c3", "Çarşı Şekerci", -40);
        f.addCustomer("c4", "Mehmet Bakkal", 1200.5);
        f.addProduct("p1", "Çay 1 kg", 180, 12, QStringLiteral("8690001"));
        f.addProduct("p2", "Şeker 5 kg", 210, 2);
        f.addProduct("p3", "Ekmek", 10, 50);
    }
    // Settles the window, then writes name.png into the folder, replacing a picture of the same
    // name. An assertion that fails here ends only this helper: the test is marked failed but goes
    // on to its next step.
    void save(QmlHarness &h, const QString &name)
    {
        h.settle();
        const QImage image = h.grab();
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.save(shotDir() + u'/' + name + QStringLiteral(".png")));
    }
    /// Scrolls the form page so the item is in view, as a user would before clicking it.
    static QQuickItem *revealed(QmlHarness &h, QQuickItem *item)
    {
        // A screen without a "formPage" is only settled. The argument is wrapped in a QVariant
        // because that is how an untyped QML function parameter is seen from C++.
        if (QQuickItem *page = h.findByObjectName("formPage"))
            QMetaObject::invokeMethod(
                page, "ensureVisible", Q_ARG(QVariant, QVariant::fromValue(item)));
        h.settle();
        // The same item comes back, so the call can be nested inside h.click.
        return item;
    }
    // Outlives every harness, since those are locals of the test bodies: a window is gone before
    // the session and ledger it reads from.
    ScreenFixture f;
};

} // namespace

TEST_F(Screenshots, CustomerList)
{
    QmlHarness h(QSize(900, 900));
    ASSERT_TRUE(h.load("CustomerListScreen { anchors.fill: parent }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Mehmet Bakkal") != nullptr; }));
    save(h, "customer_list");
    QObject *host = h.root()->findChild<QObject *>("customerQuickActionsHost");
    ASSERT_NE(host, nullptr);
    // Opens the quick actions through the host's own function, with 0 as its argument, instead of
    // simulating the pointer gesture.
    QMetaObject::invokeMethod(host, "openOn", Q_ARG(QVariant, QVariant(0)));
    ASSERT_NE(h.root()->findChild<QObject *>("customerQuickActions"), nullptr);
    save(h, "customer_quick_actions");
}

TEST_F(Screenshots, CustomerForm)
{
    QmlHarness h(QSize(900, 1100));
    ASSERT_TRUE(h.load("CustomerFormScreen { anchors.fill: parent; embedded: true }"));
    h.click(h.findByObjectName("type_corporate"));
    // Nothing has been typed, so saving brings up the required-name error, and the picture shows
    // the corporate form together with its validation message.
    h.click(h.findByObjectName("saveCustomer"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Müşteri adı zorunludur") != nullptr; }));
    save(h, "customer_form");
}

TEST_F(Screenshots, QuickTransaction)
{
    // The desktop window as it opens and at the smallest size the layout is made for.
    for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
        // Keeps the sizes apart on disk, for example quick_transaction_1280x720.png and
        // quick_transaction_800x600.png.
        const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        QmlHarness h(size);
        ASSERT_TRUE(h.load("QuickTransactionScreen { anchors.fill: parent; customerId: \"c1\" }"));
        ASSERT_TRUE(h.waitFor([&] { return h.findText("Ali Veli") != nullptr; }));
        h.click(h.findText("+500"));
        // The debt is written to the one ledger both sizes share, so the second pass starts from
        // what the first left behind.
        h.click(h.findByObjectName("saveDebt"));
        ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("resultBanner")->isVisible(); }));
        save(h, "quick_transaction" + suffix);
        h.click(h.findByObjectName("addProduct"));
        ASSERT_TRUE(h.waitFor([&] { return h.findText("Çay 1 kg") != nullptr; }));
        h.settle();
        h.click(h.findText("Çay 1 kg"));
        h.settle();
        // The picker is opened once for each product, and settled before each click so that the
        // click meets the row where it finally rests.
        h.click(h.findByObjectName("addProduct"));
        ASSERT_TRUE(h.waitFor([&] { return h.findText("Şeker 5 kg") != nullptr; }));
        h.settle();
        h.click(h.findText("Şeker 5 kg"));
        ASSERT_TRUE(h.waitFor([&] { return h.findText("Şeker 5 kg") != nullptr; }));
        h.settle();
        save(h, "quick_transaction_products" + suffix);
    }
}

TEST_F(Screenshots, QuickTransactionWithoutCustomer)
{
    QmlHarness h(QSize(900, 1000));
    ASSERT_TRUE(h.load("QuickTransactionScreen { anchors.fill: parent }"));
    // With no customerId the screen offers the recent customers, which this text announces.
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Son müşteriler") != nullptr; }));
    save(h, "quick_transaction_empty");
    h.click(h.findByObjectName("customerCard"));
    save(h, "quick_customer_picker");
}

TEST_F(Screenshots, AddCredit)
{
    for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
        const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        QmlHarness h(size);
        ASSERT_TRUE(h.load("AddCreditScreen { anchors.fill: parent; customerId: \"c1\" }"));
        // Products and customer are both awaited, because having one on screen does not show that
        // the other has arrived.
        ASSERT_TRUE(h.waitFor([&] {
            return h.findText("Çay 1 kg") != nullptr && h.findText("Ali Veli") != nullptr;
        }));
        h.click(revealed(h, h.findText("Çay 1 kg")));
        h.click(revealed(h, h.findText("Şeker 5 kg")));
        // The count confirms that both clicks were taken as selections.
        ASSERT_TRUE(h.waitFor([&] { return h.findText("2 ürün seçildi") != nullptr; }));
        // Choosing products may have scrolled the page, so it is brought back to the customer
        // field before the picture.
        revealed(h, h.findByObjectName("customerField"));
        save(h, "add_credit" + suffix);
        // Tab into the last field: the page scrolls it into view above the save bar.
        h.findByObjectName("noteArea")->forceActiveFocus(Qt::TabFocusReason);
        save(h, "add_credit_note_focused" + suffix);
        h.click(revealed(h, h.findByObjectName("customerField")));
        ASSERT_TRUE(h.waitFor([&] { return h.findText("Müşteri Seç") != nullptr; }));
        save(h, "customer_picker_dialog" + suffix);
    }
}

TEST_F(Screenshots, ProductsListedDetailedAndSoldOnCredit)
{
    // The shop's own writes (stock goes down with a sale) and the app's product list state over
    // this ledger, with the owner signed in.
    RepositoryLedgerPostings engine { std::make_shared<TransactionRepository>(
        f.ledger.handle(), f.clock, f.ids) };
    // Replaces the fixture's recording writer, which changes balances but not stock. The session
    // is given plain pointers, so the engine is declared ahead of the harnesses and outlives them.
    f.session.setServices(f.customers.get(), &engine, &engine, f.products.get());
    auto repository = std::make_shared<ProductRepository>(f.ledger.handle(), f.clock, f.ids);
    ProductRepository::setInstance(repository);
    StateHolders &holders = StateHolders::instance();
    // The list screen gets its state by this name; the factory shares the repository, so list and
    // detail read the same ledger.
    holders.setFactory(QStringLiteral("ProductProvider"),
        [repository](StateHolders &) { return new ProductProvider(repository); });
    holders.get<TeamService>().setGuestOwner(QStringLiteral("b1"));

    for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
        const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        {
            // The braces close this window before the detail screen opens its own.
            QmlHarness h(size);
            ASSERT_TRUE(h.load("ProductListScreen { anchors.fill: parent }"));
            ASSERT_TRUE(h.waitFor([&] { return h.findText("Şeker 5 kg") != nullptr; }));
            save(h, "products_list" + suffix);
            h.root()->findChild<ProductListScreenState *>()->setCardView(true);
            ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("productCards")->isVisible(); }));
            save(h, "products_cards" + suffix);
        }
        // Builds a new window on each call, so the page loads the product afresh and the picture
        // after the sale shows the reduced stock. At the first size that is 12 before and 11
        // after, at the second 11 and 10.
        const auto detail = [&](const QString &name) {
            QmlHarness h(size);
            ASSERT_TRUE(h.load("ProductDetailScreen { anchors.fill: parent; productId: \"p1\" }"));
            ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("productName")->isVisible(); }));
            save(h, name + suffix);
        };
        detail(QStringLiteral("product_detail_before"));
        {
            // Moves the fake clock on so that the sales of the two passes do not share one
            // instant.
            f.clock.advance(60 * 1000);
            QmlHarness h(size);
            ASSERT_TRUE(h.load("AddCreditScreen { anchors.fill: parent; customerId: \"c2\" }"));
            ASSERT_TRUE(h.waitFor([&] {
                return h.findText("Çay 1 kg") != nullptr && h.findText("Ayşe Kaya") != nullptr;
            }));
            h.click(revealed(h, h.findText("Çay 1 kg")));
            h.click(revealed(h, h.findText("Şeker 5 kg")));
            ASSERT_TRUE(h.waitFor([&] { return h.findText("2 ürün seçildi") != nullptr; }));
            save(h, "products_sold_on_credit" + suffix);
            // Calls the form directly instead of clicking its button. The wait that follows
            // matters: the detail page opened next must find the sale already written.
            h.root()->findChild<AddCreditForm *>()->save();
            ASSERT_TRUE(h.waitFor([&] { return h.findText("Veresiye kaydedildi") != nullptr; }));
            save(h, "products_sale_saved" + suffix);
        }
        detail(QStringLiteral("product_detail_after"));
    }
    // One unit of p1 is sold per window size: 12 - 1 - 1 = 10. Adding or removing a size changes
    // this number.
    EXPECT_EQ(f.ledger.scalar(QStringLiteral("SELECT stock_quantity FROM products WHERE id = 'p1'"))
                  .toDouble(),
        10.0);
    // The holders and the repository instance are process-wide and would otherwise carry objects
    // over this test's ledger into later tests.
    holders.reset();
    ProductRepository::setInstance(nullptr);
}

TEST_F(Screenshots, PostSaveSheetAndRows)
{
    QmlHarness h(QSize(900, 900));
    // The rows and the sheet are fed literal values, not ledger data. Months count from 0 in
    // JavaScript, so Date(2025, 0, 1) is 1 January. Qt.callLater puts off opening the sheet until
    // the item tree has been completed.
    ASSERT_TRUE(
        h.load("Item { anchors.fill: parent\n"
               "  Column { width: 600; x: 20; y: 20; spacing: 10\n"
               "    TransactionCard { width: 600; customerName: \"Ali Veli\"; saleType: "
               "\"credit\"; status: \"pending\"; totalAmount: 250; saleDate: new Date(2025, 0, 1, "
               "9, 30); notes: \"ekmek\" }\n"
               "    TransactionCard { width: 600; saleType: \"credit\"; status: "
               "\"cancelled\"; totalAmount: 50; saleDate: new Date(2025, 0, 2, 10, 0) }\n"
               "    TransactionTile { width: 600; saleType: \"payment\"; status: "
               "\"completed\"; totalAmount: 100; saleDate: new Date(2025, 0, 3) } }\n"
               "  PostSaveSheet { id: s; fields: ({title: \"Veresiye kaydedildi\", customerName: "
               "\"Ali Veli\", customerId: \"c1\", phone: \"05321112233\", amount: 250, newBalance: "
               "500}); Component.onCompleted: Qt.callLater(open) } }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Veresiye kaydedildi") != nullptr; }));
    save(h, "post_save_and_rows");
}
