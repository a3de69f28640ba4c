// Connectivity: which lists of connection kinds mean offline, the hand-set service the tests
// and the account-less desktop use, and the desktop service's stand-in answer.

#include "core/connectivity.h"
#include "core/desktop_connectivity.h"

#include "support/await_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::test;

// A "none" anywhere in the list outweighs the other kinds, so wifi together with none is offline,
// and an empty list counts the same. Any other word is enough to be online, even "other".
TEST(Connectivity, AListWithNoneOrNothingInItIsOffline)
{
    const QList<std::pair<QStringList, bool>> cases {
        { { "wifi" }, true },
        { { "ethernet", "vpn" }, true },
        { { "mobile" }, true },
        { { "other" }, true },
        { {}, false },
        { { "none" }, false },
        { { "wifi", "none" }, false },
    };
    for (const auto &[kinds, online] : cases)
        EXPECT_EQ(Connectivity::isOnline(kinds), online) << kinds.join(',').toStdString();
}

// The first half covers the signal, which goes out only when the list differs from the current
// one. The second half covers currentKinds(), whose planned failure is used up by one call and
// leaves the kinds as they were.
TEST(Connectivity, HandSetKindsAreReportedOnceAndAFailedCheckFailsOnce)
{
    ManualConnectivity connectivity({ QStringLiteral("wifi") });
    QSignalSpy changed(&connectivity, &Connectivity::kindsChanged);
    connectivity.setKinds({ QStringLiteral("wifi") });
    EXPECT_EQ(changed.count(), 0) << "the same list is no change";
    connectivity.setKinds({ QStringLiteral("none") });
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toStringList(), QStringList { QStringLiteral("none") });

    connectivity.failNextCheck(AppFailure(QStringLiteral("okunamadı")));
    EXPECT_TRUE(awaitTask(connectivity.currentKinds()).isFailure());
    const Result<QStringList> next = awaitTask(connectivity.currentKinds());
    ASSERT_TRUE(next.isSuccess());
    EXPECT_EQ(next.value(), QStringList { QStringLiteral("none") });
    // The failed check is counted as well as the successful one.
    EXPECT_EQ(connectivity.checks(), 2);
}

TEST(Connectivity, TheInstalledServiceAnswersUntilItIsGone)
{
    {
        // Destroying the installed service at the end of this block has to take it out of
        // instance(). Otherwise the check below would reach a dead object.
        ManualConnectivity manual({ QStringLiteral("none") });
        Connectivity::setInstance(&manual);
        EXPECT_EQ(&Connectivity::instance(), &manual);
    }
    // The installed one was destroyed: the desktop service answers again.
    EXPECT_NE(dynamic_cast<DesktopConnectivity *>(&Connectivity::instance()), nullptr);
}

TEST(Connectivity, WithoutASystemBackendTheDesktopLetsRequestsTry)
{
    DesktopConnectivity desktop;
    const Result<QStringList> kinds = awaitTask(desktop.currentKinds());
    ASSERT_TRUE(kinds.isSuccess());
    ASSERT_FALSE(kinds.value().isEmpty());
    // Without a system backend the answer is fixed, and "ethernet" counts as online, so requests
    // are tried rather than held back. With one, the answer depends on the machine running the
    // test, so only its vocabulary can be checked.
    if (!desktop.hasSystemBackend())
        EXPECT_EQ(kinds.value(), QStringList { QStringLiteral("ethernet") });
    else
        EXPECT_TRUE(QStringList({ "ethernet", "wifi", "mobile", "bluetooth", "other", "none" })
                        .contains(kinds.value().first()));
}

// The disconnected flag alone does not mean offline. With State { true, "other" } the result is
// "none" if no interface is live, but "other" if one is, and that still counts as online. When the
// flag is false the interfaces make no difference.
TEST(Connectivity, ADisconnectedBackendIsBelievedOnlyWithoutALiveInterface)
{
    using State = DesktopConnectivity::SystemState;
    struct Case
    {
        const char *what;
        std::optional<State> state;
        bool liveInterface;
        QStringList kinds;
    };
    const Case cases[] = {
        { "no backend", std::nullopt, false, { "ethernet" } },
        { "wifi", State { false, "wifi" }, false, { "wifi" } },
        { "truly offline", State { true, "other" }, false, { "none" } },
        { "the backend manages no link of this machine", State { true, "other" }, true,
            { "other" } },
        { "connected, interfaces aside", State { false, "ethernet" }, true, { "ethernet" } },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DesktopConnectivity::kindsFor(c.state, c.liveInterface), c.kinds) << c.what;
        // Ties the two steps together: of the lists in this table, only the plain "none" may come
        // out as offline.
        EXPECT_EQ(Connectivity::isOnline(DesktopConnectivity::kindsFor(c.state, c.liveInterface)),
            c.kinds != QStringList { "none" })
            << c.what;
    }
}
