// The one snack-bar host sits in the app's root view: a message any screen hands to SnackBars
// shows over whatever page is open, also after the screen that sent it has closed.

#include "core/preferences.h"
#include "core/state_holders.h"
#include "core/tr.h"
#include "core/translation_service.h"
#include "features/business/fake_rest_backend.h"
#include "features/business/fixed_team_repository.h"
#include "features/business/team_service.h"
#include "shell/app_bootstrap.h"
#include "shell/routes/router.h"
#include "shell/routes/screen_catalogue.h"
#include "support/qml_harness.h"
#include "ui/snack_bars.h"

#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

TEST(RootSnackBars, AScreensSnackBarShowsOverTheRootView)
{
    // The store is swapped for one in memory before the language is written, so the choice of
    // Turkish goes there, and the page's Turkish captions can be looked up below.
    Preferences::setInstance(std::make_shared<MemoryPreferences>());
    Preferences::instance().setValue(QStringLiteral("language_code"), QStringLiteral("tr"));
    auto repository = std::make_shared<kp::test::FixedTeamRepository>();
    kp::test::FakeRestBackend backend;
    StateHolders::instance().reset();
    StateHolders::instance().setFactory(QStringLiteral("TeamService"), [&](StateHolders &) {
        return new TeamService(repository, [&]() -> BackendClient & { return backend; });
    });
    // The opener reports success at once without opening anything, so the root view can get past
    // its start with no ledger behind it.
    setDatabaseOpener([]() -> QCoro::Task<Result<void>> { co_return Success(); },
        [] { return std::optional<QString>(); });
    // SnackBars is one instance for the whole process, so a message an earlier test left up is
    // cleared before the view loads.
    SnackBars::instance().dismiss();

    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("AppRoot { anchors.fill: parent }")))
        << h.errors().toStdString();
    // The route is awaited first and the page's own caption second: the router can name "/" before
    // the page's text can be found.
    ASSERT_TRUE(h.waitFor([] { return Router::instance().currentName() == QStringLiteral("/"); }));
    ASSERT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("Hemen Başla")) != nullptr; }));

    // What the business settings hand over after a save, as the screen closes.
    SnackBars::instance().showSuccess(QStringLiteral("İşletme bilgileri güncellendi"));
    // Set inside the wait below, so once that succeeds it holds the item that carries the message.
    QQuickItem *text = nullptr;
    ASSERT_TRUE(h.waitFor([&] {
        return (text = h.findText(QStringLiteral("İşletme bilgileri güncellendi"))) != nullptr;
    }));
    QQuickItem *bar = h.findByObjectName(QStringLiteral("snackBar"));
    ASSERT_NE(bar, nullptr);
    // The bar's own rectangle starts at 0,0; mapped to the scene it can be compared with the
    // root's height.
    const QRectF shown = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
    EXPECT_GT(shown.top(), h.root()->height() / 2) << "at the bottom of the window";
    EXPECT_LE(shown.bottom(), h.root()->height());
    EXPECT_EQ(h.findText(QStringLiteral("Hemen Başla"))->isVisible(), true) << "over the page";

    SnackBars::instance().dismiss();
    // The pointer found earlier is read again after the dismissal, so the host must hide its bar
    // and not destroy it.
    EXPECT_TRUE(h.waitFor([&] { return !bar->isVisible(); }));
    ScreenCatalogue::setBuiltForTesting(std::nullopt);
    Preferences::setInstance(nullptr);
}

// The message is handed over as a key, so the host has to look it up again at each switch:
// Turkish, English, then Turkish.
TEST(RootSnackBars, AMessageShownFromItsKeyFollowsASwitchOfLanguageWhileShown)
{
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("Item { anchors.fill: parent; SnackBarHost {} }")))
        << h.errors().toStdString();
    auto *tr = h.engine()->singletonInstance<kp::Tr *>(qmlTypeId("Kalvoren", 1, 0, "Tr"));
    ASSERT_NE(tr, nullptr);
    tr->setLanguage(QStringLiteral("tr"));
    // The key is the Turkish sentence itself, which is why the same string is also the text
    // expected under "tr".
    const QString key = QStringLiteral("Kalvoren Plus kullanıma hazır.");
    const QString english = QStringLiteral("Kalvoren Plus is ready to use.");
    // A minute's duration keeps the message from running out during the waits and language
    // switches.
    showTranslatedSnackBarFor(key, {}, 60'000);
    ASSERT_TRUE(h.waitFor([&] { return h.findText(key) != nullptr; }));
    tr->setLanguage(QStringLiteral("en"));
    EXPECT_TRUE(h.waitFor([&] { return h.findText(english) != nullptr; }));
    EXPECT_TRUE(SnackBars::instance().isVisible()) << "still on screen";
    tr->setLanguage(QStringLiteral("tr"));
    EXPECT_TRUE(h.waitFor([&] { return h.findText(key) != nullptr; }));

    // The next message, given as text, is not overwritten by the last one's key.
    showSnackBarFor(QStringLiteral("Yedek alındı"), 60'000);
    tr->setLanguage(QStringLiteral("en"));
    // Read from the shared state straight after the switch; a key left from the first message
    // would have replaced this text with its translation.
    EXPECT_EQ(SnackBars::instance().message(), u"Yedek alındı");
    tr->setLanguage(QStringLiteral("tr"));
    SnackBars::instance().dismiss();
}
