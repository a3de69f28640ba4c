// The shell's start of live sync: a signed-in user with a selected business gets the realtime
// service running for that business (initial sync, the write nudger pointed at it, one channel
// per synced table); the account-less user and a user without a business start nothing.

#include "sync_live/live_fakes.h"

#include "core/clock.h"
#include "shell/sync_engine_startup.h"
#include "support/qstring_printing.h"
#include "support/test_ledger.h"
#include "sync/realtime_rules.h"
#include "sync/realtime_sync_service.h"

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::test;

TEST(LiveSyncWiringTest, StartsOnlyForASignedInUserWithABusiness)
{
    struct Case
    {
        const char *name;
        bool signedIn;
        const char *businessId;
        bool starts;
    };
    const Case cases[] = {
        { "signed in with a business", true, "B", true },
        { "account-less user", false, "B", false },
        { "signed in, no business yet", true, "", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestLedger ledger;
        FakeClock clock;
        FakeSyncEngine engine;
        engine.signedIn = c.signedIn;
        FakeChannelHost channels;
        sync::RealtimeSyncService live(engine, channels, ledger.handle(), clock);

        EXPECT_EQ(startLiveSync(live, c.signedIn, QString::fromLatin1(c.businessId)), c.starts);
        ledger.settle();

        EXPECT_EQ(live.businessId(), c.starts ? QStringLiteral("B") : QString());
        EXPECT_EQ(engine.watched, c.starts ? QStringList { QStringLiteral("B") } : QStringList {});
        EXPECT_EQ(engine.uploads, c.starts ? 1 : 0);
        EXPECT_EQ(live.channelCount(), c.starts ? int(sync::realtimeTables().size()) : 0);
        EXPECT_EQ(live.status(),
            c.starts ? sync::RealtimeSyncService::Status::connected
                     : sync::RealtimeSyncService::Status::disconnected);
    }
}
