// A wholesale dealer's order from start to end, screen by screen, for a person to look at:
// take an order, count it by typed barcodes, deliver half on credit, see it on the dealer's
// page and in the list, print the shipping list. Taken only when KP_SCREENSHOT_DIR names a
// folder; run under Xvfb for the real look:
//   KP_SCREENSHOT_DIR=/tmp/shots QT_QPA_PLATFORM=xcb DISPLAY=:N
//   build/tests/test_features_orders --gtest_filter='*Screenshot*'

#include "features/ledger_screens/screen_fixture.h"
#include "features/orders/order_repository.h"
#include "support/qml_harness.h"

#include "ui/desktop_file_saver.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

namespace {

// Sets up one dealer, two products and a private database, then installs the repository and the
// file saver as the application-wide instances the screens use. The test runs once for each window
// size, with a new fixture each time.
class OrderWalkScreenshot : public ::testing::TestWithParam<QSize>
{
protected:
    void SetUp() override
    {
        // A skip here keeps the test body from running, but TearDown still runs; it only clears
        // the two instances, so it does not depend on the rest of this method.
        dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
        if (dir.isEmpty())
            GTEST_SKIP() << "KP_SCREENSHOT_DIR not set";
        QDir().mkpath(dir);
        f.session.setWholesale(true);
        f.session.setDesktop(true);
        f.addCustomer(QStringLiteral("d1"), QStringLiteral("Yıldız Market (Kadıköy şubesi)"), 250);
        // The barcodes given here are the ones typed during counting: 8690001 for the tea and
        // 8690002 for the sugar.
        f.addProduct(QStringLiteral("p1"), QStringLiteral("Çay Filiz 1 kg"), 180, 40,
            QStringLiteral("8690001"));
        f.addProduct(QStringLiteral("p2"), QStringLiteral("Toz Şeker 5 kg"), 210, 12,
            QStringLiteral("8690002"));
        // The repository works on the fixture's own database handle, so the SQL in this test and
        // the screens see the same rows.
        repo = std::make_shared<OrderRepository>(f.ledger.handle(), f.clock, f.ids);
        repo->setSignedInUser([] { return std::optional<QString>(QStringLiteral("u1")); });
        OrderRepository::setInstance(repo);
        // The saver is given the pictures' folder, so the shared PDF lands beside the screenshots.
        saver = std::make_shared<DesktopFileSaver>(dir, [](const QString &) {});
        DesktopFileSaver::setInstance(saver);
    }
    void TearDown() override
    {
        // The instances are process-wide and would otherwise carry this run's database and folder
        // into the next test.
        OrderRepository::setInstance(nullptr);
        DesktopFileSaver::setInstance(nullptr);
    }
    // Lets the screen settle before grabbing it. The window size is part of the file name, as in
    // order-1-form-1280x720.png, so the two runs do not overwrite each other's pictures.
    QString shot(QmlHarness &h, const QString &name)
    {
        h.settle();
        const QSize size = GetParam();
        const QString file
            = QStringLiteral("%1/%2-%3x%4.png").arg(dir, name).arg(size.width()).arg(size.height());
        EXPECT_TRUE(h.grab().save(file));
        return file;
    }
    // Sends one press and one release per character. The key code is 0 and only the event's text
    // carries the character, so Turkish letters need no key mapping. The events go to the window,
    // which passes them to the focused item, so focus has to be set first. A missing field ends
    // this helper with a failure, but the caller carries on.
    void type(QmlHarness &h, const char *objectName, const QString &text)
    {
        QQuickItem *field = h.findByObjectName(QString::fromLatin1(objectName));
        ASSERT_NE(field, nullptr) << objectName;
        field->forceActiveFocus();
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(field->window(), &press);
            QCoreApplication::sendEvent(field->window(), &release);
        }
    }
    // Gives the id of the first order in the table. The test polls it after pressing save, taking
    // an empty string to mean that no order has been stored yet.
    QString orderId()
    {
        return f.ledger.scalar(QStringLiteral("SELECT id FROM orders ORDER BY rowid LIMIT 1"))
            .toString();
    }

    QString dir;
    test::ScreenFixture f;
    std::shared_ptr<OrderRepository> repo;
    std::shared_ptr<DesktopFileSaver> saver;
};

} // namespace

// The blocks depend on their order: each one loads its screen in a new harness and finds what the
// earlier blocks left in the database. The scope ends the old harness before the next begins, so
// no screen state is carried over, only stored data.
TEST_P(OrderWalkScreenshot, TakeCountDeliverHalfAndPrint)
{
    {
        QmlHarness h(GetParam());
        ASSERT_TRUE(h.load("OrderFormScreen { anchors.fill: parent; customerId: \"d1\" }"));
        ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("productName0") != nullptr; }));
        type(h, "productName0", QStringLiteral("Çay Filiz 1 kg"));
        type(h, "quantity0", QStringLiteral("6"));
        type(h, "price0", QStringLiteral("175"));
        h.click(h.findByObjectName("addLine"));
        // The second row's fields exist only after the new line has been built, so typing has to
        // wait for them.
        ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("productName1") != nullptr; }));
        type(h, "productName1", QStringLiteral("Toz Şeker 5 kg"));
        type(h, "quantity1", QStringLiteral("4"));
        // The price is typed with a decimal comma, the way a Turkish user enters it.
        type(h, "price1", QStringLiteral("205,50"));
        shot(h, "order-1-form");
        h.click(h.findByObjectName("saveOrder"));
        // Waits for the stored row rather than for a change on the screen, because the steps below
        // need the order's id.
        ASSERT_TRUE(h.waitFor([&] { return !orderId().isEmpty(); }, 8000));
    }
    // The typed lines name no catalogue product; tie them to the products so barcodes find them.
    f.ledger.exec(
        QStringLiteral("UPDATE order_items SET product_id = 'p1' WHERE product_name LIKE 'Çay%'"));
    f.ledger.exec(
        QStringLiteral("UPDATE order_items SET product_id = 'p2' WHERE product_name LIKE 'Toz%'"));
    const QString id = orderId();
    {
        QmlHarness h(GetParam());
        ASSERT_TRUE(h.load(
            QStringLiteral("DeliverySheetScreen { anchors.fill: parent; orderId: \"%1\"; "
                           "dealerName: \"Yıldız Market (Kadıköy şubesi)\"; currency: \"TRY\" }")
                .arg(id)));
        // Waiting for the field with index 1 means the second order line is there too.
        ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("lineQuantity1") != nullptr; }));
        h.click(h.findByObjectName("noneAction"));
        h.click(h.findByObjectName("scanAction"));
        ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("countCodeField") != nullptr; }));
        // Together with the code typed after the loop, the tea's barcode is entered three times
        // and the sugar's once, against 6 and 4 ordered. The fixture's clock is moved on by hand
        // after each of these codes, so the next one is entered at a later time.
        for (const char *code : { "8690001", "8690002", "8690001" }) {
            type(h, "countCodeField", QString::fromLatin1(code));
            QTest::keyClick(h.findByObjectName("countCodeField")->window(), Qt::Key_Return);
            h.settle();
            f.clock.advance(1600);
        }
        // The last code stands outside the loop so that the picture is taken right after it, with
        // the counting field still open.
        type(h, "countCodeField", QStringLiteral("8690001"));
        QTest::keyClick(h.findByObjectName("countCodeField")->window(), Qt::Key_Return);
        shot(h, "order-2-counting");
        h.click(h.findByObjectName("finishCounting"));
        // The counting field must be gone before the next picture, which is meant to show the
        // delivery sheet.
        ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("countCodeField") == nullptr; }));
        shot(h, "order-3-delivery-half");
        h.click(h.findByObjectName("deliverButton"));
        ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("wayCredit") != nullptr; }));
        shot(h, "order-4-payment-way");
        h.click(h.findByObjectName("wayCredit"));
        // The delivery is judged by the stored status, not by the screen. It must read delivered
        // even though fewer pieces were counted than ordered.
        ASSERT_TRUE(h.waitFor(
            [&] {
                return f.ledger.scalar(
                           QStringLiteral("SELECT status FROM orders WHERE id = ?"), { id })
                    == QStringLiteral("delivered");
            },
            8000));
    }
    {
        QmlHarness h(GetParam());
        ASSERT_TRUE(h.load("CustomerDetailScreen { anchors.fill: parent; customerId: \"d1\" }"));
        ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("openOrdersHeader") != nullptr; }));
        h.settle();
        shot(h, "order-5-dealer-page");
    }
    {
        QmlHarness h(GetParam());
        ASSERT_TRUE(h.load("OrdersListScreen { anchors.fill: parent }"));
        h.click(h.findByObjectName("statusChip3"));
        h.settle();
        shot(h, "order-6-list");
    }
    {
        QmlHarness h(GetParam());
        ASSERT_TRUE(h.load(
            QStringLiteral("OrderDetailScreen { anchors.fill: parent; orderId: \"%1\" }").arg(id)));
        // The total's appearance is the sign that the order is on the screen; a picture taken
        // earlier could miss it.
        ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("orderTotal") != nullptr; }));
        shot(h, "order-7-detail");
        h.click(h.findByObjectName("shareAction"));
        ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("sharePdf") != nullptr; }));
        shot(h, "order-8-share");
        h.click(h.findByObjectName("sharePdf"));
        ASSERT_TRUE(h.waitFor(
            [&] { return !QDir(dir).entryList({ QStringLiteral("*.pdf") }).isEmpty(); }, 8000));
    }
}

// The sizes become part of the test names, as in 1280x720. GoogleTest allows only letters, digits
// and underscores there, so a plain x joins the numbers.
INSTANTIATE_TEST_SUITE_P(Sizes, OrderWalkScreenshot,
    ::testing::Values(QSize(1280, 720), QSize(800, 600)), [](const auto &info) {
        return QStringLiteral("%1x%2")
            .arg(info.param.width())
            .arg(info.param.height())
            .toStdString();
    });
