// The sharing card over the sharing it follows, with a fake phone: hidden on the desktop; a
// refused switch-on stays off with its reason; a switch-on shares and says so, a switch-off
// stops; while a switch-on runs the switch cannot be toggled again; deleting the history asks
// the backend to remove only the member's own rows of the business and leaves sharing on.

#include "features/business/fake_rest_backend.h"
#include "features/field/location_sharing_card_state.h"
#include "features/field/member_location_sharing.h"

#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "support/await_task.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"

#include <QCoreApplication>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

namespace kp::test {
namespace {

/// A phone whose permission request waits until the test answers it.
class AskingPhone : public PositionSource
{
public:
    bool isDesktop() const override { return desktop; }
    bool serviceEnabled() const override { return service; }
    Permission permission() const override { return granted; }
    QCoro::Task<Permission> requestPermission() override
    {
        // Counted before the wait, so a test can tell that the question is open while it is still
        // unanswered.
        ++asked;
        // The answer comes when the test renames the gate.
        auto waiting = qCoro(&m_answer, &QObject::objectNameChanged);
        co_await waiting;
        // Read only after the wait, so the value given to answerWith() is used, and permission()
        // agrees with it from then on.
        granted = answer;
        co_return answer;
    }
    QCoro::Task<std::optional<PositionFix>> currentPosition() override
    {
        co_return PositionFix { { 37.87, 32.49 }, 5, 0 };
    }
    std::optional<int> batteryPercent() const override { return 50; }

    void answerWith(Permission p)
    {
        // The answer must be stored before the rename, because the rename emits the signal that
        // lets the waiting request go on.
        answer = p;
        // QObject emits objectNameChanged only when the name really differs. Appending a character
        // makes each call a change, even with the same answer twice.
        m_answer.setObjectName(m_answer.objectName() + QLatin1Char('!'));
    }

    bool desktop = false;
    bool service = true;
    // Permission is granted from the start, so a switch-on completes without a question; a test
    // that wants the question sets this to denied.
    Permission granted = Permission::whileInUse;
    Permission answer = Permission::denied;
    int asked = 0;

private:
    QObject m_answer;
};

class LocationSharingCardTest : public ::testing::Test
{
protected:
    LocationSharingCardTest()
    {
        backend.signIn(QStringLiteral("u1"));
        session.setBusinessId(QStringLiteral("b1"));
        session.setClock(&clock);
        LedgerScreenSession::setInstance(&session);
        // The snack bars are shared by the whole process, so a message left by an earlier test
        // could satisfy a check here.
        SnackBars::instance().dismiss();
        card = std::make_unique<LocationSharingCardState>();
        card->setSharing(&sharing);
    }
    ~LocationSharingCardTest() override { LedgerScreenSession::setInstance(nullptr); }

    bool eventually(const std::function<bool()> &done)
    {
        // The limit is 200 rounds, not a time: processEvents() returns early once no events are
        // pending. The last call of the condition decides the result.
        for (int i = 0; i < 200 && !done(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
    int rows() const
    {
        // A table never written to is missing from the map and yields an empty list, so "nothing
        // uploaded" reads as 0.
        return int(backend.tables.value(QStringLiteral("member_locations")).size());
    }

    AskingPhone phone;
    FakeRestBackend backend;
    FakeClock clock { QDateTime(QDate(2025, 3, 20), QTime(9, 0), Qt::UTC) };
    std::shared_ptr<SecureStore> store
        = std::make_shared<SecureStore>(std::make_shared<MemorySecureStoreBackend>());
    MemberLocationSharing sharing { phone, backend, clock, store };
    LedgerScreenSession session { nullptr };
    // Declared last and so destroyed first, while the sharing it follows still exists.
    std::unique_ptr<LocationSharingCardState> card;
};

TEST_F(LocationSharingCardTest, TheDesktopNeverShowsTheCardAndItsSwitchDoesNothing)
{
    phone.desktop = true;
    // The card was given the sharing in the constructor, when the phone was not yet a desktop, so
    // it is set again after the change.
    card->setSharing(&sharing);
    EXPECT_FALSE(card->shown());
    card->setOn(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(card->on());
    EXPECT_FALSE(card->busy());
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(backend.requests.isEmpty());
}

TEST_F(LocationSharingCardTest, SwitchingOnSharesAndSwitchingOffStops)
{
    ASSERT_TRUE(card->shown());
    EXPECT_FALSE(card->on());
    EXPECT_EQ(card->subtitle(), QStringLiteral("Kapalı — kimse konumunuzu göremez."));
    card->setOn(true);
    ASSERT_TRUE(eventually([&] { return card->on() && !card->busy(); }));
    EXPECT_EQ(SnackBars::instance().message(), QStringLiteral("Konumunuz ekiple paylaşılıyor"));
    EXPECT_EQ(card->subtitle(),
        QStringLiteral("Açık — konumunuz dakikada bir gönderiliyor. Uygulama kapalıyken "
                       "gönderilmez."));
    EXPECT_FALSE(card->paused());
    // The card can be on before the first row is stored, so the upload is waited for separately.
    EXPECT_TRUE(eventually([&] { return rows() == 1; }));

    sharing.stop(); // the app went to the background
    EXPECT_TRUE(card->paused());
    // Uploading is resumed first, so the isUploading() check below is about the switch-off and not
    // about the stop() above.
    sharing.resume();

    card->setOn(false);
    // No waiting here: switching off takes effect within the call, unlike switching on.
    EXPECT_FALSE(card->on());
    EXPECT_FALSE(sharing.isUploading());
    EXPECT_EQ(SnackBars::instance().message(), QStringLiteral("Konum paylaşımı durduruldu"));
}

TEST_F(LocationSharingCardTest, ARefusalStaysOffWithItsReasonAndASecondToggleWaits)
{
    // Permission is granted here, so the location service alone causes the refusal. No question is
    // asked, which is why the count below reaches only 1.
    phone.service = false;
    card->setOn(true);
    ASSERT_TRUE(eventually([&] { return SnackBars::instance().isVisible(); }));
    EXPECT_EQ(SnackBars::instance().message(),
        QStringLiteral("Telefonun konum servisi kapalı. Ayarlardan konumu açıp tekrar deneyin."));
    EXPECT_FALSE(card->on());
    EXPECT_FALSE(card->busy());

    phone.service = true;
    phone.granted = PositionSource::Permission::denied;
    SnackBars::instance().dismiss();
    card->setOn(true);
    ASSERT_TRUE(eventually([&] { return phone.asked == 1; }));
    EXPECT_TRUE(card->busy()) << "the switch is disabled while the question is open";
    // Toggles made while busy are dropped, not queued: the count stays at 1 and the card is still
    // off after the answer.
    card->setOn(true);
    card->setOn(false);
    EXPECT_EQ(phone.asked, 1);
    phone.answerWith(PositionSource::Permission::denied);
    ASSERT_TRUE(eventually([&] { return !card->busy(); }));
    EXPECT_EQ(SnackBars::instance().message(), QStringLiteral("Konum izni verilmedi."));
    EXPECT_FALSE(card->on());
    EXPECT_EQ(rows(), 0);

    // Without a current business the switch does nothing.
    session.setBusinessId({});
    // With the service on and the permission granted, the missing business is the only obstacle
    // left.
    phone.granted = PositionSource::Permission::always;
    card->setOn(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(card->on());
}

TEST_F(LocationSharingCardTest, DeletingTheHistoryRemovesOnlyTheMembersRowsAndKeepsSharing)
{
    card->setOn(true);
    ASSERT_TRUE(eventually([&] { return card->on() && !card->busy(); }));
    card->deleteHistory();
    ASSERT_TRUE(eventually([&] {
        return SnackBars::instance().message() == QStringLiteral("Konum geçmişiniz silindi");
    }));
    const auto deletes = backend.countRequests(RestRequest::Method::Delete, "member_locations");
    ASSERT_EQ(deletes, 1);
    // The count of 1 asserted above guarantees a match, so the iterator can be dereferenced below.
    const auto it = std::find_if(backend.requests.cbegin(), backend.requests.cend(),
        [](const RestRequest &r) { return r.method == RestRequest::Method::Delete; });
    QStringList filters;
    for (const RestFilter &f : it->filters)
        filters << f.column + QLatin1Char(' ') + f.op + QLatin1Char(' ') + f.value.toString();
    // The whole list is compared, so losing either filter fails: without the user, teammates' rows
    // would match, and without the business, the member's rows elsewhere.
    EXPECT_EQ(filters, (QStringList { "business_id eq b1", "user_id eq u1" }));
    EXPECT_TRUE(card->on()) << "deleting does not switch sharing off";

    // The earlier message is still showing, so each step waits for a different text; the same text
    // would pass at once.
    backend.failRest = true;
    card->deleteHistory();
    ASSERT_TRUE(eventually([&] {
        return SnackBars::instance().message() == QStringLiteral("Konum geçmişi silinemedi");
    }));
    // Restored before the sign-out, so the next message comes from the missing session and not
    // from a failing request.
    backend.failRest = false;

    backend.signOut();
    card->deleteHistory();
    ASSERT_TRUE(eventually([&] {
        return SnackBars::instance().message()
            == QStringLiteral("Oturumunuz sona erdi. Lütfen tekrar giriş yapın.");
    }));
}

} // namespace
} // namespace kp::test
