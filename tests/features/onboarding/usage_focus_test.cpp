// The usage-focus screen: the presets and the group list, what a save stores and reports, and
// where the screen goes afterwards.

#include "core/analytics_service.h"
#include "core/preferences.h"
#include "features/auth/guest_mode_service.h"
#include "features/business/business_fixture.h"
#include "features/home/home_features_provider.h"
#include "features/home/home_features_screen_state.h"
#include "shell/routes/router.h"
#include "support/qml_harness.h"
#include "support/qstring_printing.h"
#include "support/recording_analytics.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;
using G = AppFeaturePreference;

namespace {

using AnalyticsRecorder = kp::test::RecordingAnalytics;

// Tests the usage-focus choice from the tap to the stored groups, the analytics event and the way
// out. SetUp starts a guest business, makes it current, loads its groups and connects the screen
// state to the business service and the provider. A test then picks groups through the state,
// saves, lets the ledger's work run and compares the stored names, the recorded event and which of
// homeRequested and closeRequested fired. The last two tests drive the same state through the
// loaded QML screen and check the router or the navigator's back signal.
class UsageFocus : public ::testing::Test
{
protected:
    kp::test::BusinessWorld world;
    // The provider holds pointers to this store and to analytics, and the state holds one to the
    // provider. Members are destroyed in reverse order, so the state goes first and the provider
    // before what it points to; keep the declarations in this order.
    MemoryPreferences prefs;
    AnalyticsRecorder recorder;
    AnalyticsService analytics;
    std::unique_ptr<HomeFeaturesProvider> provider;
    HomeFeaturesScreenState state;
    // Forms the end of the preference keys, since the group list and the chosen flag are stored
    // per business.
    QString businessId;

    void SetUp() override
    {
        world.backend.configured = false; // account-less: the choice lives on this computer
        // Events sent through the service land in recorder.events, where the tests read name and
        // fields.
        analytics.init(&recorder, nullptr);
        provider = std::make_unique<HomeFeaturesProvider>(
            &prefs, [this]() -> BackendClient & { return world.backend; }, &analytics);
        // The guest service is needed just to create the business, so it can end with SetUp; the
        // tasks started here are awaited before it goes.
        GuestModeService guest(world.secureStore, world.ledger.handle(), world.clock, world.ids);
        const Result<db::Business> business = kp::test::awaitTask(guest.startGuestMode());
        ASSERT_TRUE(business.isSuccess());
        kp::test::awaitTask(world.service->setGuestBusiness(business.value()));
        // The id is known only once the guest business is current, and the provider needs it to
        // load the groups.
        businessId = world.service->currentBusinessId();
        kp::test::awaitTask(provider->loadForBusiness(businessId));
        state.setBusinessService(world.service.get());
        state.setProvider(provider.get());
    }

    QStringList storedNames() const
    {
        // Returns the names in their stored order, so comparisons also check the order of the
        // selection.
        return prefs.value(HomeFeaturesProvider::kListKeyPrefix + businessId).toStringList();
    }
    QStringList checkedKeys(UsageFocusOptionListModel *model) const
    {
        QStringList keys;
        // The keys come in row order, not in the order in which they were ticked; that order is
        // checked through storedNames().
        for (const UsageFocusOption &row : model->rows()) {
            if (row.checked)
                keys << row.key;
        }
        return keys;
    }
    /// Waits for the save to end in one of the two ways out.
    bool waitForLeave(QSignalSpy &home, QSignalSpy &close)
    {
        // Either signal ends the wait, so a save that leaves by the wrong way fails at once on the
        // counts that follow. Both spies must exist before save() is called, or the signal could
        // be missed.
        return world.ledger.settleUntil([&] { return home.size() + close.size() > 0; });
    }
};

} // namespace

TEST_F(UsageFocus, SalesAndStockSavesItsGroupsReportsThemAndOpensTheHome)
{
    // The first-time form opens with the presets and has no way back; without this call the state
    // is the settings form.
    state.setFirstTime(true);
    EXPECT_TRUE(state.showsPresets());
    EXPECT_FALSE(state.showsBack());
    EXPECT_EQ(state.title(), u"Ana ekranınızı hazırlayalım");
    QSignalSpy home(&state, &HomeFeaturesScreenState::homeRequested);
    QSignalSpy close(&state, &HomeFeaturesScreenState::closeRequested);

    state.choosePreset(QStringLiteral("salesAndStock"));
    EXPECT_EQ(checkedKeys(state.presets()), QStringList { QStringLiteral("salesAndStock") });
    // The database thread is held, so the save is certainly still running at the next taps.
    world.ledger.hold();
    state.save();
    // With the database held, the saving label and the blocked button can be checked without
    // racing the end of the save.
    EXPECT_TRUE(state.saving());
    EXPECT_EQ(state.presetButtonLabel(), u"Hazırlanıyor…");
    EXPECT_FALSE(state.canSavePreset());
    state.save(); // a second press while saving does nothing
    state.choosePreset(QStringLiteral("credit")); // nor does a tap on another card
    world.ledger.release();
    ASSERT_TRUE(waitForLeave(home, close));

    EXPECT_EQ(home.size(), 1);
    EXPECT_EQ(close.size(), 0);
    // The second save() and the tap on "credit" left no trace: the groups stored are those of the
    // preset chosen before the save.
    EXPECT_EQ(storedNames(),
        QStringList({ QStringLiteral("credit"), QStringLiteral("stock"),
            QStringLiteral("cashAndReports") }));
    EXPECT_TRUE(prefs.value(HomeFeaturesProvider::kChosenKeyPrefix + businessId).toBool());
    EXPECT_EQ(provider->enabled(), QList<G>({ G::credit, G::stock, G::cashAndReports }));
    ASSERT_EQ(recorder.events.size(), 1);
    EXPECT_EQ(recorder.events[0].first, u"ana_ekran_ozellikleri_secildi");
    // The event carries one 0 or 1 per group and their count: credit, stock and cash with reports
    // are on, suppliers and orders off, which makes 3. The preset's key is sent along because the
    // choice came from a card.
    const QVariantMap expected { { QStringLiteral("secim_sayisi"), 3 },
        { QStringLiteral("veresiye"), 1 }, { QStringLiteral("stok"), 1 },
        { QStringLiteral("tedarikci"), 0 }, { QStringLiteral("kasa_rapor"), 1 },
        { QStringLiteral("siparis"), 0 },
        { QStringLiteral("secim_kaynagi"), QStringLiteral("preset") },
        { QStringLiteral("hazir_secim"), QStringLiteral("salesAndStock") } };
    EXPECT_EQ(recorder.events[0].second, expected);
}

TEST_F(UsageFocus, EveryPresetStoresItsOwnGroups)
{
    struct Case
    {
        const char *preset;
        QStringList stored;
    };
    // The salesAndStock preset has its own test above. Credit belongs to each of these sets, also
    // where it is the single group.
    const Case cases[] = {
        { "credit", { "credit" } },
        { "ordersAndDelivery", { "credit", "stock", "orders" } },
        { "incomeAndExpense", { "credit", "cashAndReports" } },
        { "all", { "credit", "stock", "suppliers", "cashAndReports", "orders" } },
    };
    for (const Case &c : cases) {
        // Each case gets a new screen with nothing chosen yet, while the provider and the business
        // are shared. A save therefore has to replace the previous list: after "credit",
        // ordersAndDelivery leaves exactly credit, stock and orders.
        HomeFeaturesScreenState screen;
        screen.setBusinessService(world.service.get());
        screen.setProvider(provider.get());
        screen.setFirstTime(true);
        QSignalSpy home(&screen, &HomeFeaturesScreenState::homeRequested);
        QSignalSpy close(&screen, &HomeFeaturesScreenState::closeRequested);
        screen.choosePreset(QString::fromUtf8(c.preset));
        screen.save();
        ASSERT_TRUE(waitForLeave(home, close)) << c.preset;
        EXPECT_EQ(storedNames(), c.stored) << c.preset;
        // The recorder gathers events over the whole loop, so the last one belongs to this case.
        EXPECT_EQ(recorder.events.last().second.value(QStringLiteral("hazir_secim")).toString(),
            QString::fromUtf8(c.preset));
    }
}

TEST_F(UsageFocus, ThePresetButtonWaitsForAChoice)
{
    state.setFirstTime(true);
    EXPECT_FALSE(state.canSavePreset());
    EXPECT_EQ(state.chosenPreset(), u"");
    QSignalSpy home(&state, &HomeFeaturesScreenState::homeRequested);
    // Without a chosen preset a save does nothing, and the unknown key below leaves the choice
    // empty, so the second save does nothing either.
    state.save();
    state.choosePreset(QStringLiteral("everything")); // not a preset
    state.save();
    // Work queued by mistake gets the chance to run here; otherwise the checks for nothing saved
    // could pass too early.
    world.ledger.settle();
    EXPECT_FALSE(state.saving());
    EXPECT_EQ(home.size(), 0);
    EXPECT_TRUE(recorder.events.isEmpty());
    // The absent key also shows that loading the groups in SetUp does not write a list.
    EXPECT_FALSE(prefs.contains(HomeFeaturesProvider::kListKeyPrefix + businessId));

    state.choosePreset(QStringLiteral("credit"));
    EXPECT_TRUE(state.canSavePreset());
    EXPECT_EQ(state.presetButtonLabel(), u"Ana ekranımı hazırla");
}

TEST_F(UsageFocus, UntickingEveryGroupStoresCreditOnly)
{
    state.setFirstTime(true);
    state.chooseManually();
    EXPECT_FALSE(state.showsPresets());
    EXPECT_EQ(state.title(), u"Neleri kullanacaksınız?");
    EXPECT_EQ(checkedKeys(state.groups()).size(), 5) << "starts from the current groups: all";
    // All five groups start ticked, so one toggle each leaves none.
    for (const QString &group :
        { QStringLiteral("credit"), QStringLiteral("stock"), QStringLiteral("suppliers"),
            QStringLiteral("cashAndReports"), QStringLiteral("orders") })
        state.toggleGroup(group);
    EXPECT_TRUE(checkedKeys(state.groups()).isEmpty());
    QSignalSpy home(&state, &HomeFeaturesScreenState::homeRequested);
    QSignalSpy close(&state, &HomeFeaturesScreenState::closeRequested);
    state.save();
    ASSERT_TRUE(waitForLeave(home, close));
    EXPECT_EQ(home.size(), 1);
    // An empty selection is stored as credit alone, so the list is never saved empty here.
    EXPECT_EQ(storedNames(), QStringList { QStringLiteral("credit") });
    ASSERT_EQ(recorder.events.size(), 1);
    const QVariantMap &fields = recorder.events[0].second;
    // The count describes what was stored, not what was ticked: no ticks, but 1 group after the
    // fallback to credit.
    EXPECT_EQ(fields.value(QStringLiteral("secim_sayisi")).toInt(), 1);
    EXPECT_EQ(fields.value(QStringLiteral("secim_kaynagi")).toString(), u"manual");
    // A manual choice leaves the preset field out altogether instead of sending it empty.
    EXPECT_FALSE(fields.contains(QStringLiteral("hazir_secim")));
}

TEST_F(UsageFocus, TheSettingsFormShowsTheCurrentGroupsAndClosesAfterSaving)
{
    // Saves a known selection without a preset. The state was connected in SetUp, before this
    // save, so its list has to follow the provider's later change.
    kp::test::awaitTask(provider->saveChosen(
        businessId, { G::stock, G::orders }, std::nullopt, QStringLiteral("manual")));
    recorder.events.clear();
    EXPECT_TRUE(state.showsBack());
    EXPECT_EQ(state.title(), u"Ana ekranı özelleştir");
    EXPECT_FALSE(state.showsPresets());
    EXPECT_EQ(checkedKeys(state.groups()),
        QStringList({ QStringLiteral("stock"), QStringLiteral("orders") }));

    state.toggleGroup(QStringLiteral("credit")); // added after the current ones
    // The selection goes from stock, orders to stock, orders, credit and then, with orders taken
    // out, to stock, credit.
    state.toggleGroup(QStringLiteral("orders"));
    QSignalSpy home(&state, &HomeFeaturesScreenState::homeRequested);
    QSignalSpy close(&state, &HomeFeaturesScreenState::closeRequested);
    state.save();
    EXPECT_EQ(state.listButtonLabel(), u"Kaydediliyor…");
    ASSERT_TRUE(waitForLeave(home, close));
    // The settings form closes back to where it was opened from, while the first-time form asks
    // for the home.
    EXPECT_EQ(close.size(), 1);
    EXPECT_EQ(home.size(), 0);
    EXPECT_EQ(storedNames(), QStringList({ QStringLiteral("stock"), QStringLiteral("credit") }))
        << "the stored names keep the order of the selection";
    // The provider already answers from the new selection: the stock target stays reachable, and
    // orders is off.
    EXPECT_TRUE(provider->isTargetEnabled(NavHedef::stokYonetimi));
    EXPECT_FALSE(provider->isEnabled(G::orders));
}

TEST_F(UsageFocus, WithoutACurrentBusinessNothingIsSaved)
{
    // No guest business is started in this second world, so its service has no current one.
    kp::test::BusinessWorld empty;
    HomeFeaturesScreenState screen;
    screen.setBusinessService(empty.service.get());
    screen.setProvider(provider.get());
    screen.setFirstTime(true);
    // A valid preset is chosen first, so the missing business is what stops the save and not a
    // missing choice.
    screen.choosePreset(QStringLiteral("all"));
    screen.save();
    EXPECT_FALSE(screen.saving());
    world.ledger.settle();
    EXPECT_TRUE(recorder.events.isEmpty());
}

TEST_F(UsageFocus, TheFirstTimeFormOpensTheHomeAloneOnTheStack)
{
    Router &router = Router::instance();
    router.resetTo(QStringLiteral("/"));
    // Puts the form on top of "/", two routes deep, so that the depth of 1 at the end proves the
    // stack was replaced and not added to.
    router.push(QStringLiteral("/settings/home-features"), true);
    QmlHarness harness(QSize(1280, 720));
    harness.setContextProperty(QStringLiteral("testState"), &state);
    ASSERT_TRUE(
        harness.load(QStringLiteral("HomeFeaturesScreen { anchors.fill: parent; firstTime: true; "
                                    "screenState: testState }")))
        << harness.errors().toStdString();
    harness.settle();
    // The value was set on the QML screen, so this checks that the screen passes it on to the
    // state.
    EXPECT_TRUE(state.firstTime());
    QQuickItem *save = harness.findByObjectName(QStringLiteral("presetSaveButton"));
    QQuickItem *card = harness.findByObjectName(QStringLiteral("preset_salesAndStock"));
    ASSERT_TRUE(save && card);
    // The button is disabled until a card is chosen; the click on the card below must enable it
    // through the state.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(harness.findByObjectName(QStringLiteral("backButton"))->isVisible(), false);
    harness.click(card);
    EXPECT_TRUE(save->isEnabled());
    if (const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR"); !dir.isEmpty())
        harness.grab().save(QDir(dir).filePath(QStringLiteral("usage_focus_first_time.png")));
    harness.click(save);
    // The home opens after the save has finished, so each poll settles the ledger before it looks
    // at the route.
    ASSERT_TRUE(harness.waitFor([&] {
        world.ledger.settle();
        return router.currentName() == u"/home";
    }));
    EXPECT_EQ(router.depth(), 1) << "nothing to go back to";
    EXPECT_EQ(storedNames(),
        QStringList({ QStringLiteral("credit"), QStringLiteral("stock"),
            QStringLiteral("cashAndReports") }));
}

TEST_F(UsageFocus, TheSettingsListTicksByClickAndKeyboardAndLeaves)
{
    // Starts from credit and stock, so one of the two rows used below begins ticked and the other
    // unticked.
    kp::test::awaitTask(provider->saveChosen(
        businessId, { G::credit, G::stock }, std::nullopt, QStringLiteral("manual")));
    QmlHarness harness(QSize(1280, 720));
    harness.setContextProperty(QStringLiteral("testState"), &state);
    ASSERT_TRUE(harness.load(QStringLiteral("HomeFeaturesScreen { anchors.fill: parent; "
                                            "drivesRouter: false; screenState: testState }")))
        << harness.errors().toStdString();
    harness.settle();
    QQuickItem *orders = harness.findByObjectName(QStringLiteral("group_orders"));
    QQuickItem *stock = harness.findByObjectName(QStringLiteral("group_stock"));
    ASSERT_TRUE(orders && stock);
    EXPECT_TRUE(stock->property("ticked").toBool());
    EXPECT_FALSE(orders->property("ticked").toBool());
    if (const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR"); !dir.isEmpty())
        harness.grab().save(QDir(dir).filePath(QStringLiteral("usage_focus_settings.png")));

    harness.click(orders);
    EXPECT_TRUE(orders->property("ticked").toBool());
    // The keyboard: the row keeps the focus after its press, so a second press undoes it.
    stock->forceActiveFocus(Qt::TabFocusReason);
    // Key events go to the window, which hands them to the item with active focus, so the row must
    // have the focus first.
    QTest::keyClick(harness.root()->window(), Qt::Key_Space);
    EXPECT_FALSE(stock->property("ticked").toBool());
    // A row that lost the focus after toggling would not receive the Return key that follows.
    EXPECT_TRUE(stock->hasActiveFocus());
    QTest::keyClick(harness.root()->window(), Qt::Key_Return);
    EXPECT_TRUE(stock->property("ticked").toBool());

    // The navigator is found as a plain QObject, so its signal is named by text. With drivesRouter
    // off, this signal is how the test sees the screen leave, and the spy must be ready before the
    // save is clicked.
    QSignalSpy back(
        harness.root()->findChild<QObject *>(QStringLiteral("navigator")), SIGNAL(backRequested()));
    harness.click(harness.findByObjectName(QStringLiteral("listSaveButton")));
    ASSERT_TRUE(harness.waitFor([&] {
        world.ledger.settle();
        return back.size() > 0;
    }));
    // The selection keeps the order of the taps: stock went off and came back last.
    EXPECT_EQ(storedNames(),
        QStringList(
            { QStringLiteral("credit"), QStringLiteral("orders"), QStringLiteral("stock") }));
}
