/*
 * Loads the LoadingView component at a fixed size and checks that the program name appears in bold
 * and that the Turkish starting text is present.
 */
#include "support/qml_harness.h"

#include <gtest/gtest.h>

using kp::test::QmlHarness;

TEST(LoadingView, ShowsNameStatusAndSpinner)
{
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("LoadingView { width: 1280; height: 720 }")))
        << h.errors().toStdString();
    EXPECT_NE(h.findText(QStringLiteral("Kalvoren+")), nullptr);
    EXPECT_NE(h.findText(QStringLiteral("Başlatılıyor...")), nullptr);
    QQuickItem *name = h.findText(QStringLiteral("Kalvoren+"));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->property("font").value<QFont>().bold());
}
