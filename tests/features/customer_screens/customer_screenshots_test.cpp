// Screenshots of the customer form and list at the desktop window and at the smallest one,
// for a person to look at. They are taken only when KP_SCREENSHOT_DIR names a folder; run
// under Xvfb for the real look:
//   KP_SCREENSHOT_DIR=/tmp/shots QT_QPA_PLATFORM=xcb DISPLAY=:N
//   build/tests/test_features_customer_screens --gtest_filter='CustomerScreenshots.*'

#include "features/ledger_screens/screen_fixture.h"
#include "support/qml_harness.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

using kp::test::QmlHarness;
using kp::test::ScreenFixture;

namespace {

// The test parameter is the window size, which sets both the harness size and the end of each file
// name.
class CustomerScreenshots : public ::testing::TestWithParam<QSize>
{
protected:
    void SetUp() override
    {
        dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
        // A skip in SetUp also keeps the test body from running, so an ordinary test run writes no
        // pictures.
        if (dir.isEmpty())
            GTEST_SKIP() << "KP_SCREENSHOT_DIR not set";
        // mkpath makes missing parent folders too and succeeds when the folder is already there.
        QDir().mkpath(dir);
        // The balances run from 0 to 900 in steps of 150, so the pictures show one customer
        // without debt beside six with growing amounts.
        for (int i = 0; i < 7; ++i)
            f.addCustomer(
                QStringLiteral("c%1").arg(i), QStringLiteral("Müşteri %1").arg(i), 150.0 * i);
    }
    void save(QmlHarness &h, const QString &name)
    {
        // Settling here lets callers click and save at once, without a wait of their own. At 1280
        // by 720 the name "customer-form" becomes customer-form-1280x720.png, and a later run
        // replaces it.
        h.settle();
        const QSize size = GetParam();
        const QString file
            = QStringLiteral("%1/%2-%3x%4.png").arg(dir, name).arg(size.width()).arg(size.height());
        ASSERT_TRUE(h.grab().save(file));
    }
    QString dir;
    ScreenFixture f;
};

TEST_P(CustomerScreenshots, FormWithARefusedName)
{
    QmlHarness h(GetParam());
    ASSERT_TRUE(h.load("CustomerFormScreen { anchors.fill: parent; embedded: true }"));
    h.click(h.findByObjectName("type_corporate"));
    // The name is still blank, so this save is refused, and the picture shows the corporate form
    // with its error.
    h.click(h.findByObjectName("saveCustomer"));
    save(h, "customer-form");
}

TEST_P(CustomerScreenshots, ListWithAFocusedRowAndTheSortMenu)
{
    QmlHarness h(GetParam());
    ASSERT_TRUE(h.load("CustomerListScreen { anchors.fill: parent }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Müşteri 0") != nullptr; }));
    QQuickItem *list = h.findByObjectName("customerList");
    list->forceActiveFocus(Qt::TabFocusReason);
    // Focusing the list and pressing Tab once moves the current row one step on. The scroll to the
    // end comes afterwards.
    QTest::keyClick(h.root()->window(), Qt::Key_Tab);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    save(h, "customer-list");
    h.click(h.findByObjectName("sortButton"));
    save(h, "customer-list-sort");
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CustomerScreenshots, ::testing::Values(QSize(1280, 720), QSize(800, 600)));

} // namespace

namespace {

/// A customer with two credits and a payment, written as the ledger stores them.
void addCustomerWithEntries(ScreenFixture &f)
{
    // The balance agrees with the entries below: credits of 150 and 60 less a payment of 40 make
    // 170. Change them together, or the page will show a debt that its history does not add up to.
    f.addCustomer(QStringLiteral("ali"), QStringLiteral("Ali Yılmaz"), 170.0,
        QStringLiteral("0532 111 22 33"));
    const struct
    {
        const char *id;
        const char *type;
        double amount;
    } entries[] = { { "v1", "credit", 150 }, { "v2", "credit", 60 }, { "o1", "payment", 40 } };
    int minute = 0;
    for (const auto &e : entries) {
        // The counter rises before it is used, so the entries lie one, two and three minutes after
        // the fixture's clock and have a fixed order. The same number gives the receipts VRS-1 to
        // VRS-3.
        const QDateTime at = f.clock.now().addSecs(60 * ++minute);
        f.ledger.sync([&](kp::db::SqliteConnection &c) {
            auto row = kp::db::SalesCompanion::insert(QString::fromLatin1(e.id), "u1", "b1",
                QStringLiteral("VRS-%1").arg(minute), QString::fromLatin1(e.type), e.amount);
            // The customer is not among the arguments of insert, so it is set here. Without it the
            // entry would not be tied to "ali".
            row.customerId = std::optional<QString>(QStringLiteral("ali"));
            row.saleDate = at;
            kp::db::AppDatabase::insertSale(c, row);
        });
    }
}

// A suite of its own lets the customer page tests share the set-up and save() above. Parameters
// belong to a suite by name, so it needs its own instantiation below.
class CustomerPageScreenshots : public CustomerScreenshots
{
};

TEST_P(CustomerPageScreenshots, DetailHistoryAndEdit)
{
    addCustomerWithEntries(f);
    QmlHarness h(GetParam());
    ASSERT_TRUE(h.load("CustomerDetailScreen { anchors.fill: parent; customerId: \"ali\" }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Ali Yılmaz") != nullptr; }));
    save(h, "customer-detail");
    h.click(h.findByObjectName("historyRow"));
    ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("customerHistoryScreen") != nullptr; }));
    save(h, "customer-history-credits");
    // The history opens on the credits, and this tab switches the same screen to the payments.
    // save() settles the window before the picture is taken.
    h.click(h.findByObjectName("paidTab"));
    save(h, "customer-history-payments");

    // The edit form gets a second harness over the same ledger, so it loads the customer the
    // detail page has just shown.
    QmlHarness edit(GetParam());
    ASSERT_TRUE(edit.load(
        "CustomerFormScreen { anchors.fill: parent; embedded: true; customerId: \"ali\" }"));
    ASSERT_TRUE(edit.waitFor([&] { return edit.findText("Müşteri Düzenle") != nullptr; }));
    save(edit, "customer-edit");
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CustomerPageScreenshots, ::testing::Values(QSize(1280, 720), QSize(800, 600)));

} // namespace
