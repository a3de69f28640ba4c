/*
 * Checks that settings survive as text in an in-memory secure store, that the selected business is
 * copied from a fake REST backend, and that local preferences fall back to defaults. The
 * SettingsService tests each build a SettingsWorld, seed its store or backend directly, run the
 * service's tasks to their end through awaitTask, and compare the service's answer or the raw
 * stored text. Failure flags on the fakes are raised only after seeding, so the starting data is
 * in place before anything is refused. The LocalPreferences tests need no tasks and work on
 * MemoryPreferences alone.
 */
#include "backend_client/settings_service.h"
#include "core/local_preferences.h"
#include "core/preferences.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "features/business/fake_rest_backend.h"
#include "support/await_task.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;

namespace {

// Member order matters: the service is built last from the store and clock above it, and destroyed
// first, while the backend it refers to still exists. The lambda holds this, so a copied or moved
// world would have a service still pointing at the old object's backend.
struct SettingsWorld
{
    // Shared with the SecureStore inside the service, so a test can seed, break and inspect the
    // very storage that the service uses.
    std::shared_ptr<MemorySecureStoreBackend> store = std::make_shared<MemorySecureStoreBackend>();
    kp::test::FakeRestBackend backend;
    FakeClock clock;
    SettingsService service { std::make_shared<SecureStore>(store),
        [this]() -> BackendClient & { return backend; }, clock };

    // Reads the backend directly, so a test sees the text as written and not the service's
    // interpretation of it.
    std::optional<QString> stored(const QString &key) { return store->read(key); }
};

struct StoredSettings
{
    bool daily;
    bool collection;
    int dueDays;
};

// A braced list is evaluated left to right, so the three tasks run one after another in the order
// of the fields. Reordering the fields means reordering these calls, and swapping the two bools
// would still compile.
StoredSettings readAll(SettingsService &service)
{
    return { awaitTask(service.dailyReminderEnabled()),
        awaitTask(service.collectionReminderEnabled()), awaitTask(service.defaultDueDays()) };
}

} // namespace

TEST(SettingsServiceDefaults, StoredTextsReadAsTheirSettingOrTheDefault)
{
    struct Case
    {
        const char *name;
        // No value means the keys are never written, while an empty QString is written as a value;
        // the table covers both.
        std::optional<QString> reminderText; // both reminders hold it
        std::optional<QString> dueDaysText;
        bool storeFails;
        StoredSettings expected;
    };
    // A reminder is off only for the exact text "0": " 0" with a leading space, "false" and empty
    // text all read as on. Due days need the whole text to be a number, so "15 gün" gives 30 and
    // not 15, while "0" is a valid stored value and does not fall back to 30.
    const Case cases[] = {
        { "empty store", std::nullopt, std::nullopt, false, { true, true, 30 } },
        { "\"0\" turns off; no due date", QStringLiteral("0"), QStringLiteral("0"), false,
            { false, false, 0 } },
        { "\"1\" on, days stored", QStringLiteral("1"), QStringLiteral("45"), false,
            { true, true, 45 } },
        { "\"false\" is not \"0\"", QStringLiteral("false"), QStringLiteral("7"), false,
            { true, true, 7 } },
        { "empty text is not \"0\"", QString(), QString(), false, { true, true, 30 } },
        { "unreadable days", QStringLiteral("0"), QStringLiteral("abc"), false,
            { false, false, 30 } },
        { "days with trailing text", QStringLiteral(" 0"), QStringLiteral("15 gün"), false,
            { true, true, 30 } },
        { "store fails every read", QStringLiteral("0"), QStringLiteral("0"), true,
            { true, true, 30 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world for each case keeps the texts of one row from being read by the next.
        SettingsWorld w;
        if (c.reminderText) {
            w.store->write(SettingsService::dailyReminderKey, *c.reminderText);
            w.store->write(SettingsService::collectionReminderKey, *c.reminderText);
        }
        if (c.dueDaysText)
            w.store->write(SettingsService::defaultDueDaysKey, *c.dueDaysText);
        // Raised after the writes, so the failing case really holds "0" under all three keys.
        // Expecting true, true, 30 there shows that a failed read gives the defaults and not the
        // stored values.
        w.store->failReads = c.storeFails;
        const StoredSettings read = readAll(w.service);
        EXPECT_EQ(read.daily, c.expected.daily);
        EXPECT_EQ(read.collection, c.expected.collection);
        EXPECT_EQ(read.dueDays, c.expected.dueDays);
    }
}

TEST(SettingsServiceWrites, SettingsAreStoredAsTextAndReadBack)
{
    SettingsWorld w;
    // Off and 0 differ from the defaults of on and 30, so reading them back proves they came from
    // the store. The collection reminder is set to its default here, so the raw "1" checked below
    // is what proves that it was written.
    awaitTask(w.service.setDailyReminderEnabled(false));
    awaitTask(w.service.setCollectionReminderEnabled(true));
    awaitTask(w.service.setDefaultDueDays(0));
    EXPECT_EQ(w.stored(SettingsService::dailyReminderKey), QStringLiteral("0"));
    EXPECT_EQ(w.stored(SettingsService::collectionReminderKey), QStringLiteral("1"));
    EXPECT_EQ(w.stored(SettingsService::defaultDueDaysKey), QStringLiteral("0"));
    const StoredSettings read = readAll(w.service);
    EXPECT_FALSE(read.daily);
    EXPECT_TRUE(read.collection);
    EXPECT_EQ(read.dueDays, 0);

    // The second round changes all three values, which covers overwriting an existing text and
    // gives the collection reminder its non-default value.
    awaitTask(w.service.setDailyReminderEnabled(true));
    awaitTask(w.service.setCollectionReminderEnabled(false));
    awaitTask(w.service.setDefaultDueDays(60));
    const StoredSettings again = readAll(w.service);
    EXPECT_TRUE(again.daily);
    EXPECT_FALSE(again.collection);
    EXPECT_EQ(again.dueDays, 60);
}

TEST(SettingsServiceWrites, ARefusedWriteIsLoggedOnceAndTheOldValueStays)
{
    SettingsWorld w;
    // Both seeds differ from the defaults, 10 against 30 and off against on, so the final reads
    // can tell a kept old value from a fallback.
    awaitTask(w.service.setDefaultDueDays(10));
    awaitTask(w.service.setDailyReminderEnabled(false));
    w.store->failWrites = true;
    kp::test::LogCapture log;
    awaitTask(w.service.setDailyReminderEnabled(true));
    awaitTask(w.service.setCollectionReminderEnabled(false));
    awaitTask(w.service.setDefaultDueDays(90));
    const QStringList expected = {
        QStringLiteral("Günlük hatırlatma ayarı kaydedilemedi: secure store write refused"),
        QStringLiteral("Tahsilat hatırlatma ayarı kaydedilemedi: secure store write refused"),
        QStringLiteral("Vade ayarı kaydedilemedi: secure store write refused"),
    };
    // Comparing the whole list fixes the number and the order of messages: one per refused write,
    // in call order. A retry that logged again would fail here.
    EXPECT_EQ(log.errors(), expected);
    const StoredSettings read = readAll(w.service);
    EXPECT_FALSE(read.daily);
    // Nothing was stored under this key before the refusal, so true is the default and the refused
    // false left no trace.
    EXPECT_TRUE(read.collection);
    EXPECT_EQ(read.dueDays, 10);
}

TEST(SettingsServiceSelection, TheStartCopiesTheRemoteSelectionOncePerSignIn)
{
    SettingsWorld w;
    // The local and remote ids differ, so the stored text alone tells whether the copy took place.
    w.store->write(SettingsService::selectedBusinessKey, QStringLiteral("yerel"));
    w.backend.signIn(QStringLiteral("u1"));
    w.backend.tables[QStringLiteral("user_settings")] = QJsonArray { QJsonObject {
        { QStringLiteral("id"), QStringLiteral("s1") }, { QStringLiteral("user_id"), "u1" },
        { QStringLiteral("selected_business_id"), QStringLiteral("uzak") } } };

    // A failed remote read keeps the local selection, is logged and still ends the copy.
    w.backend.failRest = true;
    {
        kp::test::LogCapture log;
        awaitTask(w.service.loadOnce());
        EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Sync from remote failed: ")));
    }
    EXPECT_EQ(w.stored(SettingsService::selectedBusinessKey), QStringLiteral("yerel"));
    // The failed start does not fill the cache from the local selection either; the id stays in
    // the store only.
    EXPECT_FALSE(w.service.cachedId());
    w.backend.failRest = false;
    awaitTask(w.service.loadOnce());
    EXPECT_EQ(w.stored(SettingsService::selectedBusinessKey), QStringLiteral("yerel"))
        << "the copy runs once per process";

    // Account deletion and sign-out forget the cache and the mark: the next user's start copies.
    w.service.forgetCache();
    {
        kp::test::LogCapture log;
        awaitTask(w.service.loadOnce());
        EXPECT_TRUE(log.contains(QStringLiteral("🔄 Syncing remote → local: uzak")));
    }
    // A successful copy updates both the store and the cache, and getSelectedBusinessId then gives
    // the same id.
    EXPECT_EQ(w.stored(SettingsService::selectedBusinessKey), QStringLiteral("uzak"));
    EXPECT_EQ(w.service.cachedId(), std::optional<QString>(QStringLiteral("uzak")));
    const Result<std::optional<QString>> selected = awaitTask(w.service.getSelectedBusinessId());
    EXPECT_EQ(selected.valueOrNull(), std::optional<QString>(QStringLiteral("uzak")));
}

TEST(SettingsServiceSelection, WithoutASessionTheStartCopiesNothing)
{
    SettingsWorld w;
    awaitTask(w.service.loadOnce());
    // Zero requests shows that the missing session stops the copy before the backend is asked, not
    // after a refused call.
    EXPECT_EQ(w.backend.requests.size(), 0);
    EXPECT_FALSE(w.stored(SettingsService::selectedBusinessKey));
}

TEST(LocalPreferencesTest, NothingStoredGivesTheDefaults)
{
    MemoryPreferences prefs;
    const LocalPreferences local(prefs);
    EXPECT_EQ(local.readThemeMode(), u"system");
    // Language and last sync time have no default value; they read as an empty optional, which
    // callers must handle.
    EXPECT_FALSE(local.readLanguageCode());
    EXPECT_TRUE(local.readNotificationsEnabled());
    EXPECT_TRUE(local.readLowStockAlertEnabled());
    EXPECT_FALSE(local.readLastSyncTime());
}

TEST(LocalPreferencesTest, StoredValuesReadBackAndTheBackupTimeInLocalTime)
{
    MemoryPreferences prefs;
    LocalPreferences local(prefs);
    // The values written here differ from what an empty store gives, so no read below can pass
    // through a fallback.
    local.writeThemeMode(QStringLiteral("dark"));
    local.writeLanguageCode(QStringLiteral("en"));
    local.writeNotificationsEnabled(false);
    local.writeLowStockAlertEnabled(false);
    const QDateTime at(QDate(2026, 3, 14), QTime(14, 5), Qt::LocalTime);
    local.writeLastSyncTime(at);

    EXPECT_EQ(prefs.value(LocalPreferences::lastSyncTimeKey).toLongLong(), at.toMSecsSinceEpoch())
        << "stored as milliseconds since the epoch";
    EXPECT_EQ(local.readThemeMode(), u"dark");
    EXPECT_EQ(local.readLanguageCode(), std::optional<QString>(QStringLiteral("en")));
    EXPECT_FALSE(local.readNotificationsEnabled());
    EXPECT_FALSE(local.readLowStockAlertEnabled());
    const std::optional<QDateTime> read = local.readLastSyncTime();
    // Must stop the test on an empty result, because the lines below dereference it.
    ASSERT_TRUE(read);
    // Checked apart from the equality below, since QDateTime compares instants: where local time
    // is UTC+3, 11:05 UTC equals 14:05 local and would pass that comparison.
    EXPECT_EQ(read->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(read->time(), QTime(14, 5));
    EXPECT_EQ(*read, at);

    // Written through prefs because writeLastSyncTime takes a QDateTime and could not store such a
    // text.
    prefs.setValue(LocalPreferences::lastSyncTimeKey, QStringLiteral("dün"));
    EXPECT_FALSE(local.readLastSyncTime()) << "a stored text that is no number reads as none";
}
