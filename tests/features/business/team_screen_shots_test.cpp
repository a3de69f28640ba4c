// The team screen drawn for each role over a fixed team: what it shows and what it leaves out.
// With KP_SCREENSHOT_DIR set (and a real display), each test also saves the screen at 1280×720
// and at the window's smallest size.

#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/business/business_fixture.h"
#include "features/business/fake_team_repository.h"
#include "features/business/team_service.h"
#include "support/await_task.h"
#include "support/qml_harness.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

namespace {

// Draws the QML team screen for an owner, a partner and a staff member, and asserts which Turkish
// texts and row buttons each of them gets. The constructor prepares the language, the signed-in
// user, one business row and four members. open() then puts the viewer into one member's place,
// registers the service factories, selects the business and loads the QML, so it has to run before
// shows() or shoot(). StateHolders is shared by the whole process and open() registers factories
// that capture this fixture, so it is reset both before and after each test.
class TeamScreenShots : public ::testing::Test, protected kp::test::BusinessWorld
{
protected:
    TeamScreenShots()
    {
        // Holders an earlier test of this program made would stand in for the ones set here.
        StateHolders::instance().reset();
        TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
        backend.signIn(QStringLiteral("me"));
        kp::test::addBusinessRow(ledger, QStringLiteral("b1"), QStringLiteral("boss"),
            QStringLiteral("market"), QStringLiteral("Kardeşler Toptan Gıda Pazarlama"));
        TeamMember owner { QStringLiteral("boss"), TeamRole::owner };
        owner.displayName = QStringLiteral("Mehmet Kardeş");
        TeamMember partner { QStringLiteral("partner"), TeamRole::admin };
        partner.displayName = QStringLiteral("Zeynep Yılmaz");
        TeamMember ayse { QStringLiteral("ayse"), TeamRole::staff, true };
        ayse.displayName = QStringLiteral("Ayşe Demir Karaosmanoğlu Uzunsoyadlı");
        // "veli" has no display name, so as the viewer his card can only read "Siz", the text
        // ScreenshotStaff looks for.
        members = { owner, partner, ayse, TeamMember { QStringLiteral("veli"), TeamRole::staff } };
    }

    ~TeamScreenShots() override { StateHolders::instance().reset(); }

    /// The screen as the viewer "me" in the place of the member `as`, with the standing.
    void open(const QString &as, const Yetkiler &standing)
    {
        // Only the id changes; role, name, rights and position in the list stay. With "partner"
        // the second member becomes "me" and is still the admin. The standing is passed
        // separately, so the caller has to give one that matches the member.
        for (TeamMember &m : members) {
            if (m.userId == as)
                m.userId = QStringLiteral("me");
        }
        repository->members.insert(QStringLiteral("b1"), members);
        repository->standings.insert(QStringLiteral("b1"), standing);
        auto &holders = StateHolders::instance();
        holders.setFactory(QStringLiteral("TeamService"), [this](StateHolders &) {
            return new TeamService(repository, [this]() -> BackendClient & { return backend; });
        });
        // In the ledger b1 belongs to "boss", so this membership row is what ties "me" to the
        // business there.
        ledger.sync([&](db::SqliteConnection &c) {
            c.execute(QStringLiteral("INSERT INTO business_members (id, business_id, user_id, "
                                     "role) VALUES ('m-me', 'b1', 'me', ?)"),
                { teamRoleKey(standing.role) });
        });
        // After release() the fixture's pointer no longer owns the service. The factory returns
        // this same raw pointer, so the screen works on the service whose business is selected
        // below.
        BusinessService *business = service.release();
        holders.setFactory(
            QStringLiteral("BusinessService"), [business](StateHolders &) { return business; });
        kp::test::awaitTask(business->loadBusinesses(true));
        const auto row = business->findInList(QStringLiteral("b1"));
        // A failed ASSERT returns from open() only, which is why the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(row.has_value());
        kp::test::awaitTask(business->selectBusiness(*row));
        ASSERT_EQ(business->currentBusinessId(), u"b1");
        ASSERT_TRUE(harness.load(QStringLiteral("TeamScreen { anchors.fill: parent }")))
            << harness.errors().toStdString();
        // Waits for the members heading, because a text asserted to be absent would also be
        // missing from a screen that has not filled yet.
        ASSERT_TRUE(harness.waitFor([&] { return harness.findText(QStringLiteral("Üyeler")); }));
        harness.settle();
    }

    // Belongs at the end of a test: after the first picture the window stays at 360×640. The
    // second settle() lets the layout follow the new size before it is grabbed.
    void shoot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        harness.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
        harness.root()->window()->resize(360, 640);
        harness.settle();
        harness.grab().save(QDir(dir).filePath(name + QStringLiteral("_small.png")));
    }

    bool shows(const char *text) const
    {
        return harness.findText(QString::fromUtf8(text)) != nullptr;
    }

    std::shared_ptr<kp::test::FakeTeamRepository> repository
        = std::make_shared<kp::test::FakeTeamRepository>();
    QList<TeamMember> members;
    // Declared last, so it is destroyed before the repository and the members above it.
    QmlHarness harness { QSize(1280, 720) };
};

} // namespace

TEST_F(TeamScreenShots, ScreenshotOwner)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("boss"), Yetkiler::owner()));
    EXPECT_TRUE(shows("Katılım talepleri"));
    EXPECT_TRUE(shows("Doğrulama kodu: 123456"));
    EXPECT_TRUE(shows("Bekleyen davetler"));
    EXPECT_TRUE(shows("ABCD2345"));
    EXPECT_TRUE(shows("Kim neyi görür?"));
    EXPECT_TRUE(harness.findByObjectName(QStringLiteral("memberMenu_partner"))->isVisible());
    // The button is looked up and dereferenced, so a row must create its menu even where it keeps
    // it hidden.
    EXPECT_FALSE(harness.findByObjectName(QStringLiteral("memberMenu_me"))->isVisible());
    shoot(QStringLiteral("team_owner"));
}

TEST_F(TeamScreenShots, ScreenshotAdmin)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("partner"), Yetkiler { TeamRole::admin }));
    EXPECT_FALSE(shows("Katılım talepleri"));
    EXPECT_TRUE(shows("Bekleyen davetler"));
    EXPECT_TRUE(harness.findByObjectName(QStringLiteral("productRight_ayse"))->isVisible());
    EXPECT_FALSE(harness.findByObjectName(QStringLiteral("memberMenu_boss"))->isVisible());
    shoot(QStringLiteral("team_admin"));
}

TEST_F(TeamScreenShots, ScreenshotStaff)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("veli"), Yetkiler { TeamRole::staff }));
    EXPECT_TRUE(shows("Siz"));
    // The owner's display name stands for the other cards: staff get only their own.
    EXPECT_FALSE(shows("Mehmet Kardeş"));
    EXPECT_FALSE(shows("Bekleyen davetler"));
    EXPECT_FALSE(shows("Kişi davet et"));
    EXPECT_TRUE(shows("Kim neyi görür?"));
    shoot(QStringLiteral("team_staff"));
}
