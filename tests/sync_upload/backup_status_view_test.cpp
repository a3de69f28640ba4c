// The backup status view: the guest banner in place of the row while the program runs
// without an account (whatever the counts), the row otherwise, with the faces a shop owner
// sees on the desktop under a fixed clock.

#include "sync/backup_status_row_state.h"

#include "core/translation_service.h"
#include "features/auth/guest_mode_service.h"
#include "shell/routes/router.h"
#include "support/configured_backend.h"
#include "support/qml_harness.h"
#include "support/qstring_printing.h"
#include "upload_fixture.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::sync;
using namespace kp::test;

namespace {

struct ViewFixture : UploadFixture
{
    bool guest = false;
    BackupStatusRowState row { &status, clock, &ledger.database() };

    ViewFixture()
    {
        row.setGuestCheck([this]() -> QCoro::Task<bool> { co_return guest; });
    }
    /// A load still running must end before the status service it reads goes.
    ~ViewFixture() { ledger.settle(); }
    bool loaded()
    {
        return ledger.settleUntil([&] { return row.loaded(); });
    }
    static QDateTime local(int month, int day, int hour, int minute)
    {
        return QDateTime(QDate(2025, month, day), QTime(hour, minute), Qt::LocalTime);
    }
};

} // namespace

TEST(BackupStatusView, EmptyUntilTheFirstLoadThenTheGuestFaceWhateverTheCounts)
{
    ViewFixture f;
    f.guest = true;
    f.rows.customer(QStringLiteral("c1"), kShop, true);
    f.ledger.settle();
    EXPECT_FALSE(f.row.isGuest()) << "false until the first load";
    EXPECT_FALSE(f.row.loaded());

    f.row.setBusinessId(kShop);
    ASSERT_TRUE(f.loaded());
    EXPECT_TRUE(f.row.isGuest());

    // Once the records moved into an account, the next 20 s refresh shows the row.
    f.guest = false;
    f.clock.advance(BackupStatusRowState::kRefreshIntervalMs);
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !f.row.isGuest(); }));
    EXPECT_EQ(f.row.state(), BackupStatusRowState::State::offline);
}

TEST(BackupStatusView, TheDesktopFacesUnderAFixedClock)
{
    ViewFixture f;
    // Three rows waiting while offline.
    for (const char *id : { "c1", "c2", "c3" })
        f.rows.customer(QString::fromLatin1(id), kShop, true);
    f.ledger.settle();
    f.row.setBusinessId(kShop);
    ASSERT_TRUE(f.loaded());
    EXPECT_EQ(f.row.state(), BackupStatusRowState::State::offline);
    EXPECT_EQ(f.row.text(), u"İnternet yok · 3 kayıt bu bilgisayarda güvende");
    EXPECT_EQ(f.row.iconName(), u"cloudOff");
    EXPECT_EQ(f.row.toneColor(), QColor(0xF5, 0x9E, 0x0B));
    EXPECT_TRUE(f.row.showsRing());

    // All sent at 23:59 on 31 January; the face dates the stamp from the clock's day.
    f.ledger.exec(QStringLiteral("UPDATE customers SET needs_sync = 0"));
    f.clock.set(ViewFixture::local(1, 31, 23, 59).toUTC());
    awaitTask(f.status.writeBackupStamp(kShop, kOwner));
    struct Case
    {
        QDateTime now;
        const char *text;
    };
    for (const Case &c : { Case { ViewFixture::local(2, 1, 0, 1), "Buluta yedeklendi · dün 23:59" },
             Case { ViewFixture::local(2, 2, 0, 0), "Buluta yedeklendi · 31.1 23:59" } }) {
        SCOPED_TRACE(c.text);
        f.clock.set(c.now.toUTC());
        f.row.refresh();
        ASSERT_TRUE(f.ledger.settleUntil(
            [&] { return f.row.state() == BackupStatusRowState::State::backedUp; }));
        EXPECT_EQ(f.row.text(), QString::fromUtf8(c.text));
    }
}

TEST(BackupStatusView, TheBannerReplacesTheRowAndOpensThePhoneContinueScreen)
{
    // The account entries lead to a backend; without one the banner says how to connect it.
    test::ConfiguredBackendScope configured;
    UploadFixture f;
    BackupStatusService::setInstance(&f.status);
    auto guest = std::make_shared<GuestModeService>(
        std::make_shared<SecureStore>(f.storage), f.ledger.handle(), f.clock, f.ids);
    awaitTask(guest->setGuestModeActive(true));
    GuestModeService::setInstance(guest);
    f.rows.customer(QStringLiteral("c1"), kShop, true);
    f.ledger.settle();
    Router::instance().resetTo(QStringLiteral("/home"));

    QmlHarness h({ 720, 160 });
    ASSERT_TRUE(h.load(QStringLiteral("BackupStatusView { objectName: \"view\"; x: 16; y: 16; "
                                      "width: 688; businessId: \"%1\" }")
                           .arg(kShop)))
        << h.errors().toStdString();
    const QString warning = QStringLiteral("Hesap açmazsanız kayıtlarınız bilgisayar değişince ya "
                                           "da uygulama silinince kaybolur.");
    ASSERT_TRUE(h.waitFor([&] {
        f.ledger.settle(1);
        return h.findText(warning) != nullptr;
    }));
    EXPECT_FALSE(h.findByObjectName(QStringLiteral("backupStatusRow"))->isVisible());
    EXPECT_TRUE(h.findByObjectName(QStringLiteral("guestBanner"))->isVisible());
    const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        h.settle();
        h.grab().save(dir + QStringLiteral("/guest_banner-tr.png"));
        TranslationService::instance().setCurrentLanguage(QStringLiteral("en"));
        h.settle();
        h.grab().save(dir + QStringLiteral("/guest_banner-en.png"));
        TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    }

    // Both push the phone continue screen over the current one: "Hesap aç" with the sign-up
    // intent, "Hesabım var" with the sign-in intent.
    auto signUpIntent = [] {
        return Router::instance()
            .pages()
            .last()
            .toMap()
            .value(QStringLiteral("inputs"))
            .toMap()
            .value(QStringLiteral("kayit"));
    };
    h.click(h.findByObjectName(QStringLiteral("guestBannerSignUp")));
    EXPECT_EQ(Router::instance().currentName(), u"/telefonla-devam");
    EXPECT_EQ(Router::instance().depth(), 2);
    EXPECT_EQ(signUpIntent(), true);
    Router::instance().pop();
    h.click(h.findByObjectName(QStringLiteral("guestBannerSignIn")));
    EXPECT_EQ(Router::instance().currentName(), u"/telefonla-devam");
    EXPECT_EQ(signUpIntent(), false);

    f.ledger.settle();
    GuestModeService::setInstance(nullptr);
    BackupStatusService::setInstance(nullptr);
}

TEST(BackupStatusView, WithoutABackendTheBannerSaysHowToConnectOneAndOffersNoAccount)
{
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("GuestBanner { width: 600 }"))) << h.errors().toStdString();
    const QString text
        = h.findByObjectName(QStringLiteral("guestBannerText"))->property("text").toString();
    EXPECT_TRUE(text.contains(QStringLiteral("SUPABASE_URL"))) << text.toStdString();
    EXPECT_FALSE(h.findByObjectName(QStringLiteral("guestBannerSignUp"))->isVisible())
        << "the account it would open cannot be opened here";
}
