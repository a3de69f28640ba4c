// The app lock without a window: the stored switch at start, the 30 s rule on an injected clock,
// the prompts for turning it on and off and for unlocking, one prompt at a time, and a computer
// that cannot authenticate its user.

#include "core/clock.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "core/translation_service.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "support/settle.h"
#include "ui/app_lock.h"
#include "ui/snack_bars.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

using namespace kp;
using kp::test::awaitTask;

namespace {

/// Answers prompts as the test says; a held prompt stays open until release().
class FakeAuthenticator : public DeviceAuthenticator
{
public:
    // Each prompt reads these switches while it runs, so a test can change them between two
    // prompts on the same lock. pass is read after any hold has ended, so the answer is the one
    // set by then.
    bool supported = true;
    bool pass = true;
    bool hold = false;
    QStringList reasons;

    QCoro::Task<bool> isSupported() override { co_return supported; }
    // The reason is recorded before any waiting, so reasons counts prompts opened, held ones
    // included, and not prompts answered. While hold is set, the coroutine awaits a 5 ms
    // single-shot timer and looks again, which leaves the event loop free; a test ends the wait by
    // setting hold to false.
    QCoro::Task<bool> authenticate(QString reason) override
    {
        reasons << reason;
        while (hold) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(5);
            co_await timer;
        }
        co_return pass;
    }
};

class AppLockTest : public ::testing::Test
{
protected:
    // The tests compare reasons and messages with Turkish literals, so the shared translation
    // service is set to Turkish first.
    AppLockTest() { TranslationService::instance().setCurrentLanguage(QStringLiteral("tr")); }

    // Locks made in one test share the authenticator, store and clock, so a second one sees what
    // the first left stored, as a later run would. The clock is passed as a pointer to the
    // fixture's member, so a lock must not outlive the fixture.
    std::unique_ptr<AppLock> makeLock() { return std::make_unique<AppLock>(auth, store, &clock); }
    // Reading the backend directly shows what was really written; std::nullopt means no value,
    // which is different from a stored "0".
    std::optional<QString> stored() const { return backend->read(AppLock::storageKey); }
    void storeValue(const QString &value) { backend->write(AppLock::storageKey, value); }

    std::shared_ptr<FakeAuthenticator> auth = std::make_shared<FakeAuthenticator>();
    std::shared_ptr<MemorySecureStoreBackend> backend
        = std::make_shared<MemorySecureStoreBackend>();
    // Built from backend, so it has to stay declared after it: members are initialised in
    // declaration order.
    std::shared_ptr<SecureStore> store = std::make_shared<SecureStore>(backend);
    FakeClock clock;
};

TEST_F(AppLockTest, TheStoredSwitchDecidesTheStart)
{
    // Of these values "1" alone locks; "true" counts as off. The last row has "1" stored but a
    // failing read, and that start is open too.
    struct Case
    {
        std::optional<QString> value;
        bool failRead;
        bool lockedAtStart;
    };
    const Case cases[] = {
        { QStringLiteral("1"), false, true },
        { QStringLiteral("0"), false, false },
        { QStringLiteral("true"), false, false },
        { std::nullopt, false, false },
        { QStringLiteral("1"), true, false },
    };
    for (const Case &c : cases) {
        // Reads work again and the key is emptied before each case, so nothing carries over from
        // the one before. failRead is applied last, once the value is in place.
        backend->failReads = false;
        backend->remove(AppLock::storageKey);
        if (c.value)
            storeValue(*c.value);
        backend->failReads = c.failRead;
        auto lock = makeLock();
        int engaged = 0;
        // Connected before load(), because the signal for a locked start comes during it and would
        // otherwise be missed.
        QObject::connect(lock.get(), &AppLock::lockEngaged, [&engaged] { ++engaged; });
        awaitTask(lock->load());
        EXPECT_EQ(lock->locked(), c.lockedAtStart) << c.value.value_or("none").toStdString();
        EXPECT_EQ(lock->enabled(), c.lockedAtStart);
        EXPECT_EQ(engaged, c.lockedAtStart ? 1 : 0);
    }
}

TEST_F(AppLockTest, AStoredLockOnAComputerThatCannotAuthenticateStartsOpenAndKeepsTheValue)
{
    storeValue(QStringLiteral("1"));
    auth->supported = false;
    auto lock = makeLock();
    awaitTask(lock->load());
    EXPECT_FALSE(lock->locked()) << "nobody could ever unlock it";
    EXPECT_FALSE(lock->enabled());
    EXPECT_FALSE(lock->supported());
    EXPECT_EQ(stored(), QStringLiteral("1")) << "the next computer that can still locks";

    // The switch cannot be turned on here, and no prompt is opened for it.
    awaitTask(lock->toggleTo(true));
    EXPECT_FALSE(lock->enabled());
    EXPECT_TRUE(auth->reasons.isEmpty());
    EXPECT_EQ(lock->switchSubtitle(),
        u"Bu bilgisayarda kimlik doğrulama desteklenmiyor; uygulama kilidi kullanılamaz.");
}

TEST_F(AppLockTest, ThirtySecondsInTheBackgroundLockTheReturn)
{
    storeValue(QStringLiteral("1"));
    auto lock = makeLock();
    awaitTask(lock->load());
    ASSERT_TRUE(awaitTask(lock->unlock()));
    ASSERT_FALSE(lock->locked());
    EXPECT_EQ(auth->reasons, QStringList { QStringLiteral("Kalvoren+ kilidini açın") });

    struct Case
    {
        qint64 awayMs;
        bool locks;
    };
    // The limit is inclusive: 29,999 ms away stays open and 30,000 ms locks.
    for (const Case c : { Case { 29'999, false }, Case { 30'000, true }, Case { 600'000, true } }) {
        lock->notePaused();
        ASSERT_TRUE(lock->pausedAt().has_value());
        clock.advance(c.awayMs);
        lock->checkResume();
        EXPECT_EQ(lock->locked(), c.locks) << c.awayMs;
        EXPECT_FALSE(lock->pausedAt().has_value()) << "cleared either way";
        // Unlocking prepares the next case: a pause is not noted while locked, so the pausedAt()
        // assertion at the top of the loop would fail.
        if (lock->locked()) {
            ASSERT_TRUE(awaitTask(lock->unlock()));
        }
    }

    // A return without a pause locks nothing, however long ago the last one was.
    clock.advance(100'000);
    // The last checkResume() cleared pausedAt(), so these 100 s have no starting point to be
    // measured from.
    lock->checkResume();
    EXPECT_FALSE(lock->locked());

    // Going away while already locked notes nothing; the return changes nothing.
    lock->notePaused();
    // 31 s is past the limit, so this return locks and the next notePaused() meets a lock that is
    // already closed.
    clock.advance(31'000);
    lock->checkResume();
    ASSERT_TRUE(lock->locked());
    lock->notePaused();
    EXPECT_FALSE(lock->pausedAt().has_value());
    auth->pass = false;
    EXPECT_FALSE(awaitTask(lock->unlock())) << "a refused prompt keeps the lock";
    EXPECT_TRUE(lock->locked());
    auth->pass = true;
    EXPECT_TRUE(awaitTask(lock->unlock()));
    EXPECT_FALSE(lock->locked());
}

TEST_F(AppLockTest, TheSwitchChangesOnlyAfterAPassedPrompt)
{
    auto lock = makeLock();
    awaitTask(lock->load());
    ASSERT_FALSE(lock->enabled());

    auth->pass = false;
    awaitTask(lock->toggleTo(true));
    EXPECT_FALSE(lock->enabled());
    // A refused prompt writes nothing at all: the key is still absent, not "0".
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(SnackBars::instance().message(), u"Kimlik doğrulanamadı, ayar değiştirilmedi.");

    auth->pass = true;
    awaitTask(lock->toggleTo(true));
    EXPECT_TRUE(lock->enabled());
    EXPECT_FALSE(lock->locked()) << "turning it on does not lock the user out at once";
    EXPECT_EQ(stored(), QStringLiteral("1"));

    awaitTask(lock->toggleTo(false));
    EXPECT_FALSE(lock->enabled());
    EXPECT_EQ(stored(), QStringLiteral("0"));
    // Both attempts to turn the switch on asked, the refused one too, and turning it off asks with
    // its own wording.
    EXPECT_EQ(auth->reasons,
        QStringList({ QStringLiteral("Uygulama kilidini açmak için kimliğinizi doğrulayın"),
            QStringLiteral("Uygulama kilidini açmak için kimliğinizi doğrulayın"),
            QStringLiteral("Uygulama kilidini kapatmak için kimliğinizi doğrulayın") }));
}

TEST_F(AppLockTest, TwoQuickUnlocksOpenOnePrompt)
{
    storeValue(QStringLiteral("1"));
    auto lock = makeLock();
    awaitTask(lock->load());
    ASSERT_TRUE(lock->locked());
    // Holding the first prompt open makes the second tryUnlock() arrive while it is still
    // unanswered; a prompt that finished at once would leave nothing to overlap.
    auth->hold = true;
    lock->tryUnlock();
    lock->tryUnlock();
    ASSERT_TRUE(lock->unlocking());
    auth->hold = false;
    // tryUnlock() is not awaited here, so the end of the unlock is seen by running the event loop
    // until unlocking() turns false.
    ASSERT_TRUE(kp::test::settleUntil([&] { return !lock->unlocking(); }));
    EXPECT_EQ(auth->reasons.size(), 1);
    EXPECT_FALSE(lock->locked());
}

TEST_F(AppLockTest, SignOutForgetsTheLockForThisRunOnly)
{
    storeValue(QStringLiteral("1"));
    auto lock = makeLock();
    awaitTask(lock->load());
    ASSERT_TRUE(lock->locked());
    lock->reset();
    EXPECT_FALSE(lock->locked());
    EXPECT_FALSE(lock->enabled());
    EXPECT_EQ(stored(), QStringLiteral("1"));

    // A new lock on the same store stands for the next start: reset() cleared the state in memory
    // but left "1" stored, so this one locks again.
    auto nextRun = makeLock();
    awaitTask(nextRun->load());
    EXPECT_TRUE(nextRun->locked());
}

} // namespace
