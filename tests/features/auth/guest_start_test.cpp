// The first start without a backend: the welcome screen, "start without an account" making the
// guest business with its categories, and every later start going straight to "/home".

#include "backend_client/settings_service.h"
#include "core/preferences.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "features/auth/guest_mode_service.h"
#include "features/auth/guest_start.h"
#include "features/auth/welcome_controller.h"
#include "features/business/business_fixture.h"
#include "features/business/business_service.h"
#include "features/business/business_sync_port.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;

namespace {

/// One run of the program over the same ledger and secure store.
struct ProgramRun
{
    ProgramRun(kp::test::TestLedger &ledger, std::shared_ptr<SecureStore> store,
        BackendClient &backend, Clock &clock, IdSource &ids)
        : guest(store, ledger.handle(), clock, ids)
    {
        auto backendFn = [&backend]() -> BackendClient & { return backend; };
        businesses = std::make_unique<BusinessService>(kp::test::testCollaborators(ledger, backend,
            std::make_shared<SettingsService>(store, backendFn, clock),
            std::make_shared<EngineSyncPort>(
                UserBusinessDownload(ledger.handle(), backendFn, clock)),
            clock, ids));
    }
    GuestModeService guest;
    std::unique_ptr<BusinessService> businesses;
};

class FirstStart : public ::testing::Test
{
protected:
    FirstStart() { backend.configured = false; }

    std::unique_ptr<ProgramRun> start()
    {
        return std::make_unique<ProgramRun>(ledger, store, backend, clock, ids);
    }
    /// Settles until done() holds or ten seconds pass: a fixed count of rounds alone can run out
    /// before the flow's last step on a busy machine.
    bool waitFor(const std::function<bool()> &done) { return ledger.settleUntil(done, 10000); }

    kp::test::TestLedger ledger;
    std::shared_ptr<MemorySecureStoreBackend> storeBackend
        = std::make_shared<MemorySecureStoreBackend>();
    std::shared_ptr<SecureStore> store = std::make_shared<SecureStore>(storeBackend);
    kp::test::FakeRestBackend backend;
    FakeClock clock;
    SequentialIds ids;
    MemoryPreferences preferences;
};

} // namespace

TEST_F(FirstStart, WelcomeThenGuestBusinessThenHomeOnEveryRestart)
{
    auto run = start();
    EXPECT_EQ(awaitTask(resumeGuestStart(run->guest, *run->businesses)), u"/");

    WelcomeController welcome;
    welcome.setGuestMode([&run]() -> GuestModeService & { return run->guest; });
    welcome.setPreferences([this]() -> Preferences & { return preferences; });
    welcome.setBusinessService(run->businesses.get());
    QSignalSpy home(&welcome, &WelcomeController::homeRequested);
    QSignalSpy errors(&welcome, &WelcomeController::errorOccurred);

    welcome.startWithoutAccount();
    EXPECT_TRUE(welcome.starting());
    welcome.startWithoutAccount(); // a second press while starting does nothing
    // A fresh guest shop still carries the product's name: the screen asks for the shop's
    // own before the home.
    ASSERT_TRUE(waitFor([&] { return welcome.step() == WelcomeController::Step::ShopDetails; }));
    EXPECT_TRUE(home.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(welcome.starting());
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM businesses")), 1);

    const QString businessId = run->businesses->currentBusinessId();
    ASSERT_FALSE(businessId.isEmpty());
    EXPECT_EQ(run->businesses->currentBusiness()->userId, u"guest-local-user");
    // The guest business is a retail shop: the retail sector's categories, in order.
    const QStringList names = ledger.sync([&](db::SqliteConnection &c) {
        QStringList out;
        for (const db::Row &r :
            c.query(QStringLiteral("SELECT name FROM categories WHERE business_id = ? "
                                   "ORDER BY sort_order"),
                { businessId }))
            out << r.at(0).toString();
        return out;
    });
    EXPECT_EQ(names, QStringList({ "Ürünler", "Kampanyalı", "Sarf Malzeme", "Aksesuar", "Diğer" }));

    // The next start of the program goes straight home, on the same business.
    run = start();
    EXPECT_EQ(awaitTask(resumeGuestStart(run->guest, *run->businesses)), u"/home");
    EXPECT_EQ(run->businesses->currentBusinessId(), businessId);
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM businesses")), 1);
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM categories")), 5);
}

TEST_F(FirstStart, FailedGuestStartStaysOnTheWelcomeScreen)
{
    GuestModeService broken(store, kp::test::closedLedger(), clock, ids);
    auto run = start();
    WelcomeController welcome;
    welcome.setGuestMode([&broken]() -> GuestModeService & { return broken; });
    welcome.setBusinessService(run->businesses.get());
    QSignalSpy home(&welcome, &WelcomeController::homeRequested);
    QSignalSpy errors(&welcome, &WelcomeController::errorOccurred);
    welcome.startWithoutAccount();
    ASSERT_TRUE(waitFor([&] { return errors.size() > 0; }));
    EXPECT_TRUE(errors.first().first().toString().startsWith(u"Deneme modu başlatılamadı: "));
    EXPECT_TRUE(home.isEmpty());
    EXPECT_FALSE(welcome.starting());

    // Guest mode is on but the ledger does not answer: the start falls back to "/".
    EXPECT_EQ(awaitTask(resumeGuestStart(broken, *run->businesses)), u"/");
}

TEST_F(FirstStart, StoredPhoneOfAnEarlierSignInLeadsOnOnce)
{
    WelcomeController welcome;
    welcome.setPreferences([this]() -> Preferences & { return preferences; });
    QSignalSpy phone(&welcome, &WelcomeController::phoneContinueRequested);
    welcome.checkLastPhone();
    EXPECT_TRUE(phone.isEmpty());

    WelcomeController again;
    again.setPreferences([this]() -> Preferences & { return preferences; });
    preferences.setValue(WelcomeController::lastPhoneKey, QStringLiteral("+905321234567"));
    QSignalSpy phoneAgain(&again, &WelcomeController::phoneContinueRequested);
    again.checkLastPhone();
    again.checkLastPhone();
    ASSERT_EQ(phoneAgain.size(), 1);
    EXPECT_EQ(phoneAgain.first().first().toMap().value(QStringLiteral("numara")).toString(),
        u"+905321234567");
}
