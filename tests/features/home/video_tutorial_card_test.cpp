/*
 * Tests the tutorial video card of the home: who sees it, which link it asks for, and how closing
 * it lasts. The card gets its preferences and a link source from outside; the fixture's source
 * answers with one fixed link for each kind of business and logs every request. Setting the
 * business or role can start a request whose answer arrives asynchronously, so tests settle before
 * reading the link. The last two tests cover the built-in fallback link and the QML view.
 */
#include "core/preferences.h"
#include "features/home/video_tutorial_card.h"

#include "support/await_task.h"
#include "support/qml_harness.h"
#include "support/qstring_printing.h"
#include "support/settle.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kp {
namespace {

class TutorialVideoCardTest : public ::testing::Test
{
protected:
    // All cards of a test share `prefs` and `requests`, so a second card acts like a restart of
    // the app. The source captures the fixture and must not be called after it is gone.
    std::unique_ptr<TutorialVideoCardState> makeCard()
    {
        return std::make_unique<TutorialVideoCardState>(prefs, [this](bool wholesale) {
            requests << wholesale;
            return answer(wholesale);
        });
    }
    // Static with a by-value flag, so the coroutine refers to nothing that could go away while it
    // is pending.
    static QCoro::Task<QString> answer(bool wholesale)
    {
        co_return wholesale ? QStringLiteral("https://youtu.be/seyyar")
                            : QStringLiteral("https://www.youtube.com/watch?v=perakende");
    }

    static QVariantMap business(const QString &mode)
    {
        return { { QStringLiteral("id"), QStringLiteral("b1") },
            { QStringLiteral("businessMode"), mode } };
    }

    MemoryPreferences prefs;
    QList<bool> requests;
};

TEST_F(TutorialVideoCardTest, ShownOnlyToOwnersAndAdminsOfASelectedBusiness)
{
    struct Case
    {
        const char *name;
        bool hasBusiness;
        bool ownerOrAdmin;
        bool shown;
    };
    const QList<Case> cases {
        { "admin of a business", true, true, true },
        { "staff", true, false, false },
        { "no business", false, true, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto card = makeCard();
        card->setHasBusiness(c.hasBusiness);
        card->setOwnerOrAdmin(c.ownerOrAdmin);
        card->setBusinessMode(QStringLiteral("retail"));
        test::settleRounds();
        EXPECT_EQ(card->shown(), c.shown);
        // The link is filled exactly when the card shows, so a hidden card holds no link either.
        EXPECT_EQ(card->link().isEmpty(), !c.shown);
    }
    // Nobody who cannot see the card made the app ask for a link.
    EXPECT_EQ(requests, QList<bool> { false });
}

TEST_F(TutorialVideoCardTest, SwitchingToWholesaleChangesTheLineAndTheLink)
{
    auto card = makeCard();
    card->setOwnerOrAdmin(true);
    card->setBusiness(business(QStringLiteral("retail")));
    test::settleRounds();
    EXPECT_EQ(card->link(), QStringLiteral("https://www.youtube.com/watch?v=perakende"));
    EXPECT_EQ(card->thumbnailUrl().toString(),
        QStringLiteral("https://i.ytimg.com/vi/perakende/hqdefault.jpg"));
    EXPECT_TRUE(card->description().startsWith(QStringLiteral("Perakende rehberi")));

    // Created after the retail value is in place, so it counts only the change to wholesale.
    QSignalSpy description(card.get(), &TutorialVideoCardState::descriptionChanged);
    card->setBusiness(business(QStringLiteral("wholesale")));
    test::settleRounds();
    // The switch must announce the new text once, not once for each field of the business map.
    EXPECT_EQ(description.count(), 1);
    EXPECT_TRUE(card->description().startsWith(QStringLiteral("Seyyar rehberi")));
    EXPECT_EQ(card->link(), QStringLiteral("https://youtu.be/seyyar"));
    EXPECT_EQ(card->thumbnailUrl().toString(),
        QStringLiteral("https://i.ytimg.com/vi/seyyar/hqdefault.jpg"));

    // One request per kind of business, none again on a repeated value.
    card->setBusiness(business(QStringLiteral("wholesale")));
    // No settling is needed here: `requests` is written as soon as the source is called, before
    // any answer.
    EXPECT_EQ(requests, (QList<bool> { false, true }));

    // No business selected any more: no card, and no link asked for.
    card->setBusiness({});
    EXPECT_FALSE(card->shown());
    EXPECT_EQ(requests, (QList<bool> { false, true }));
}

TEST_F(TutorialVideoCardTest, ClosingHidesTheCardForLaterRuns)
{
    auto card = makeCard();
    card->setHasBusiness(true);
    card->setOwnerOrAdmin(true);
    // Proves that the card was visible before dismiss(); without it the hidden state below could
    // have another cause.
    ASSERT_TRUE(card->shown());
    QSignalSpy shown(card.get(), &TutorialVideoCardState::shownChanged);
    card->dismiss();
    EXPECT_FALSE(card->shown());
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(prefs.value(TutorialVideoCardState::kDismissedKey), QVariant(true));

    // A new card on the same preferences meets the conditions again, yet the stored flag keeps it
    // hidden.
    auto restarted = makeCard();
    restarted->setHasBusiness(true);
    restarted->setOwnerOrAdmin(true);
    EXPECT_FALSE(restarted->shown());
}

TEST_F(TutorialVideoCardTest, BuiltInLinkWhenTheSettingGivesNothing)
{
    // Signed out (the process-wide client has no session) with nothing stored: the setting
    // answers nothing.
    Preferences::setInstance(std::make_shared<MemoryPreferences>());
    // Both kinds are tried because each has its own built-in link.
    for (bool wholesale : { false, true }) {
        EXPECT_EQ(
            test::awaitTask(tutorialVideoLink(wholesale)), defaultTutorialVideoLink(wholesale));
    }
    // The instance is process-wide, so it is taken back to keep later tests from using this store.
    Preferences::setInstance(nullptr);
}

TEST(TutorialVideoCardView, LoadsAndStaysHiddenWithoutABusiness)
{
    test::QmlHarness harness;
    // Stops on a load error and prints the QML messages, since the lookup below needs a root item.
    ASSERT_TRUE(harness.load(QStringLiteral("Item { width: 600; height: 200; "
                                            "VideoTutorialCard { objectName: \"card\" } }")))
        << harness.errors().toStdString();
    QQuickItem *card = harness.root()->findChild<QQuickItem *>(QStringLiteral("card"));
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->isVisible());
    // Asked again after the load, so warnings raised while the bindings ran also fail the test.
    EXPECT_TRUE(harness.errors().isEmpty()) << harness.errors().toStdString();
}

} // namespace
} // namespace kp
