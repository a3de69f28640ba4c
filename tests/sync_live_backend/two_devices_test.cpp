// Two devices of one business against one real gateway: each is the app's whole sync engine
// (its own ledger, backend client, action queue, upload and download runs, cursor store, write
// nudger, realtime client and realtime service), both signed in as the same owner. A record
// made on one shows up on the other through the live channels; a device that signed out and
// wiped its ledger takes nothing more from the old business.

#include "client_fixture.h"
#include "live_device.h"

#include "backend_client/realtime_client.h"
#include "core/clock.h"
#include "core/connectivity.h"
#include "core/preferences.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "support/await_task.h"
#include "support/settle.h"
#include "support/test_ledger.h"
#include "sync/action_queue_processor.h"
#include "sync/backup_status_service.h"
#include "sync/realtime_app_engine.h"
#include "sync/realtime_channel_host.h"
#include "sync/realtime_sync_service.h"
#include "sync/sync_cursor_store.h"
#include "sync/sync_service.h"
#include "sync/write_nudger.h"

using namespace kp;
using namespace kp::sync;
using namespace kp::test;
using kpb::test::row;

namespace {

const QString kEmail = QStringLiteral("iki-cihaz@example.com");

class TwoDevicesTest : public LiveDevicesTest
{
protected:
    void SetUp() override
    {
        LiveDevicesTest::SetUp();
        if (!HasFatalFailure())
            startDevices(kEmail);
    }

    /// A customer written on the device the way a screen writes it: waiting for upload.
    static void makeCustomer(
        Device &d, const QString &id, const QString &name, const QString &owner)
    {
        d.ledger.exec(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, "
                                     "needs_sync) VALUES (?, ?, 'B', ?, 1)"),
            { id, owner, name });
    }
};

} // namespace

TEST_F(TwoDevicesTest, ACustomerMadeOnOneDeviceAppearsOnTheOtherAsSynced)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    makeCustomer(a, "c1", "Ayşe Yılmaz", m_owner);
    // The nudger uploads it, the queue sends it, the gateway announces it, the other device
    // writes it: no sleep, a bounded wait for the row.
    ASSERT_TRUE(bothSettle([&] {
        return b.count("SELECT COUNT(*) FROM customers WHERE id = 'c1' AND needs_sync = 0") == 1;
    })) << "heard on b: "
        << qPrintable(b.heard.join(", "));
    EXPECT_EQ(
        b.ledger.scalar("SELECT name FROM customers WHERE id = 'c1'").toString(), "Ayşe Yılmaz");
    // The sender is synced too once its upload was acknowledged.
    ASSERT_TRUE(bothSettle(
        [&] { return a.count("SELECT needs_sync FROM customers WHERE id = 'c1'") == 0; }));

    // An edit on the other device comes back the same way.
    b.ledger.exec("UPDATE customers SET name = 'Ayşe Hanım', needs_sync = 1, updated_at = "
                  "updated_at + 5 WHERE id = 'c1'");
    ASSERT_TRUE(bothSettle([&] {
        return a.ledger.scalar("SELECT name FROM customers WHERE id = 'c1'").toString()
            == QStringLiteral("Ayşe Hanım");
    })) << "heard on a: "
        << qPrintable(a.heard.join(", ")) << " server: "
        << call("GET", "/rest/v1/customers?id=eq.c1", {}, tokenFor(m_owner)).body.constData()
        << " b waiting: " << b.count("SELECT needs_sync FROM customers WHERE id = 'c1'") << " a: "
        << qPrintable(a.ledger
                          .scalar("SELECT name || ' ' || updated_at || ' ' || needs_sync FROM "
                                  "customers WHERE id = 'c1'")
                          .toString())
        << " b: "
        << qPrintable(b.ledger
                          .scalar("SELECT name || ' ' || updated_at || ' ' || needs_sync FROM "
                                  "customers WHERE id = 'c1'")
                          .toString());
    EXPECT_EQ(a.count("SELECT needs_sync FROM customers WHERE id = 'c1'"), 0);
}

TEST_F(TwoDevicesTest, AfterSignOutAndWipeAnEventOfTheOldBusinessWritesNothing)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    makeCustomer(a, "c1", "Önceki", m_owner);
    ASSERT_TRUE(
        bothSettle([&] { return b.count("SELECT COUNT(*) FROM customers WHERE id = 'c1'") == 1; }));

    // Device b signs out: live sync ends, then the ledger is wiped.
    b.service->shutdownForSignOut();
    EXPECT_EQ(b.service->channelCount(), 0);
    EXPECT_FALSE(b.service->hasTimers());
    EXPECT_EQ(b.cursors.cursor("B"), std::nullopt);
    b.ledger.exec("DELETE FROM customers WHERE 1");
    b.ledger.exec("DELETE FROM businesses WHERE 1");

    // Device a goes on: its own channel hearing its new row shows the change went out.
    makeCustomer(a, "c2", "Sonraki", m_owner);
    ASSERT_TRUE(bothSettle([&] { return a.heard.contains("customers/c2"); }));
    settleRounds(50, [&] { b.ledger.flush(); });
    EXPECT_FALSE(b.heard.contains("customers/c2"));
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM customers"), 0);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM businesses"), 0);
    EXPECT_TRUE(b.realtime.channels().isEmpty());
}
