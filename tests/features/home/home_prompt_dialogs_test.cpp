/*
 * Drives the join-request dialog from a pending request to its approval, with a real
 * HomePromptController between a fake team port and QML loaded in a harness. The request reaches
 * the controller through setJoinRequests and the business through onShellRebuilt, but the dialog
 * appears only after setShellOpen(true). The click then travels back from QML through the
 * controller to the fake, which records the decision, and the outcome is read from the snack bar.
 */
#include "core/clock.h"
#include "core/preferences.h"
#include "features/home/home_prompt_controller.h"
#include "home_prompt_fakes.h"
#include "support/qml_harness.h"
#include "support/qstring_printing.h"
#include "ui/snack_bars.h"

#include <QDir>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace kp;

TEST(HomePromptDialogs, JoinDialogShowsTheCodeAndApprovesTheRequest)
{
    // The controller keeps working with these objects until the end of the test, so they are
    // declared before it and destroyed after it.
    MemoryPreferences prefs;
    FakeClock clock;
    SnackBars snackBars(clock);
    test::FakeJoinRequests team;
    team.requests = { JoinRequest { QStringLiteral("r1"), QStringLiteral("Ayşe"),
        QStringLiteral("ayse@ornek.com"), true, QStringLiteral("482913"), TeamRole::admin, {} } };
    HomePromptController prompts([&prefs]() -> Preferences & { return prefs; }, clock,
        std::make_shared<DesktopNotificationPermission>(), snackBars, QString());
    prompts.setJoinRequests(&team);
    HomePromptContext context;
    context.businessId = QStringLiteral("b1");
    context.businessName = QStringLiteral("Yıldız Market");
    prompts.onShellRebuilt(context);

    test::QmlHarness harness;
    harness.setContextProperty(QStringLiteral("testPrompts"), &prompts);
    ASSERT_TRUE(harness.load(QStringLiteral(
        "Item { anchors.fill: parent; HomePromptJoinDialog { prompts: testPrompts } }")))
        << harness.errors().toStdString();
    EXPECT_EQ(harness.findByObjectName(QStringLiteral("joinRequestDialog")), nullptr);

    prompts.setShellOpen(true);
    QQuickItem *approve = nullptr;
    // The pointer is set inside the wait because the button does not exist until the dialog is
    // built, and it is reused below for the click and the closing check.
    ASSERT_TRUE(harness.waitFor([&] {
        approve = harness.findByObjectName(QStringLiteral("joinApprove"));
        return approve && approve->isVisible();
    }));
    harness.settle(); // the opening transition
    if (const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR"); !dir.isEmpty())
        harness.grab().save(QDir(dir).filePath(QStringLiteral("join_request_dialog.png")));
    EXPECT_NE(harness.findText(QStringLiteral("482913")), nullptr);
    // Texts are joined so the sentence is found even inside a longer text item; it belongs to the
    // admin role asked for above.
    EXPECT_TRUE(harness.visibleTexts().join(u'\n').contains(
        QStringLiteral("Ortak rolü mali verilere de erişir.")));

    harness.click(approve);
    ASSERT_EQ(team.decisions.size(), 1u);
    EXPECT_EQ(team.decisions[0], std::make_pair(QStringLiteral("r1"), true));
    EXPECT_EQ(snackBars.message(), QStringLiteral("Ayşe ekibe katıldı"));
    EXPECT_TRUE(harness.waitFor([&] { return !approve->isVisible(); }));
}
