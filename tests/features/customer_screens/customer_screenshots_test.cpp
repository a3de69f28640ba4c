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

class CustomerScreenshots : public ::testing::TestWithParam<QSize>
{
protected:
    void SetUp() override
    {
        dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
        if (dir.isEmpty())
            GTEST_SKIP() << "KP_SCREENSHOT_DIR not set";
        QDir().mkpath(dir);
        for (int i = 0; i < 7; ++i)
            f.addCustomer(
                QStringLiteral("c%1").arg(i), QStringLiteral("Müşteri %1").arg(i), 150.0 * i);
    }
    void save(QmlHarness &h, const QString &name)
    {
        h.wait(600);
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
    QTest::keyClick(h.root()->window(), Qt::Key_Tab);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    save(h, "customer-list");
    h.click(h.findByObjectName("sortButton"));
    save(h, "customer-list-sort");
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CustomerScreenshots, ::testing::Values(QSize(1280, 720), QSize(800, 600)));

} // namespace
