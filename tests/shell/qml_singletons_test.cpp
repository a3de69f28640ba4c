// Every QML singleton that stands for a process-wide object (a state holder of the root, the
// router, the snack bars, the ledger screens' session, the lock) is that very object in QML:
// a screen that read a second copy would show and change state nobody else sees.

#include "core/state_holders.h"
#include "shell/routes/router.h"
#include "support/qml_harness.h"
#include "support/qstring_printing.h"
#include "ui/app_lock.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"

#include <QQmlEngine>

#include <gtest/gtest.h>

#include <functional>

using namespace kp;
using kp::test::QmlHarness;

namespace {

struct SharedSingleton
{
    const char *qmlName;
    /// The object C++ uses.
    std::function<QObject *()> cppInstance;
};

QObject *holder(const char *name)
{
    return StateHolders::instance().get(QString::fromLatin1(name));
}

const SharedSingleton kShared[] = {
    { "ReportsProvider", [] { return holder("ReportsProvider"); } },
    { "HomeFeaturesProvider", [] { return holder("HomeFeaturesProvider"); } },
    { "SmartReadingProvider", [] { return holder("SmartReadingProvider"); } },
    { "ThemeProvider", [] { return holder("ThemeProvider"); } },
    { "LocaleProvider", [] { return holder("LocaleProvider"); } },
    { "SettingsProvider", [] { return holder("SettingsProvider"); } },
    { "TeamService", [] { return holder("TeamService"); } },
    { "BusinessService", [] { return holder("BusinessService"); } },
    { "AuthController", [] { return holder("AuthController"); } },
    { "DashboardController", [] { return holder("DashboardController"); } },
    { "Holders", [] { return &StateHolders::instance(); } },
    { "LedgerScreenSession", [] { return &LedgerScreenSession::instance(); } },
    { "SnackBars", [] { return &SnackBars::instance(); } },
    { "AppLock", [] { return &AppLock::instance(); } },
    { "Router", [] { return &Router::instance(); } },
};

} // namespace

TEST(QmlSingletons, EachSharedObjectIsTheOneQmlReads)
{
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("Item {}"))) << h.errors().toStdString();
    for (const SharedSingleton &shared : kShared) {
        const int type = qmlTypeId("Kalvoren", 1, 0, shared.qmlName);
        ASSERT_GE(type, 0) << shared.qmlName << " is a QML type";
        QObject *cpp = shared.cppInstance();
        ASSERT_NE(cpp, nullptr) << shared.qmlName;
        EXPECT_EQ(h.engine()->singletonInstance<QObject *>(type), cpp)
            << shared.qmlName << ": QML built a copy of its own beside the app's one";
    }
}

// What a screen reads is what C++ set on the one session: the name and currency of the shop.
TEST(QmlSingletons, AScreenReadsTheSessionCppFilledIn)
{
    LedgerScreenSession &session = LedgerScreenSession::instance();
    const QString before = session.businessName();
    session.setBusinessName(QStringLiteral("Ayşe’nin Bakkalı"));
    QmlHarness h;
    ASSERT_TRUE(
        h.load(QStringLiteral("Item { property string shop: LedgerScreenSession.businessName }")))
        << h.errors().toStdString();
    EXPECT_EQ(h.root()->property("shop").toString(), u"Ayşe’nin Bakkalı");
    session.setBusinessName(before);
}
